// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/shown_range.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace voltrix {
namespace {

// The blocks of the index in the view, and the one just after it.
std::pair<std::size_t, std::size_t> shownBlocks(const RecordedIndex& index, const ShownView& view) {
    // last is one past the block found for view.upper, capped at the block count so it can index
    // blocks; the max keeps first <= last, so callers' last - first never wraps.
    const std::size_t first = index.blockAtOrAfter(view.lower);
    const std::size_t last = std::min(index.blockAtOrAfter(view.upper) + 1, index.blocks().size());
    return {first, std::max(first, last)};
}

// The bytes of the file that hold lines first..end-1: from their first
// block's start to the start of the block after their last.
std::uint64_t bytesOf(const RecordedIndex& index, std::size_t first, std::size_t end) {
    // An empty line range or an index without blocks counts as no bytes.
    if (first >= end || index.blocks().empty()) {
        return 0;
    }
    const std::vector<IndexBlock>& blocks = index.blocks();
    // The end is the start of the block after the one holding line end-1, or the index's end
    // offset when that block is the last.
    const std::size_t after = index.blockOf(end - 1) + 1;
    const std::uint64_t to = after < blocks.size() ? blocks[after].offset : index.endOffset();
    const std::uint64_t from = blocks[std::min(index.blockOf(first), blocks.size() - 1)].offset;
    // Returns 0 rather than letting the unsigned subtraction wrap when the offsets are not
    // increasing.
    return to > from ? to - from : 0;
}

// An infinite value is drawn to the edge; it cannot set the scale.
void addFinite(MinMax& into, const MinMax& values) {
    // A whole MinMax is skipped when either end is infinite or NaN, not just that end, so one such
    // sample drops that quantity from the scale.
    if (!values.empty() && std::isfinite(values.min) && std::isfinite(values.max)) {
        into.add(values);
    }
}

}  // namespace

std::pair<double, double> paddedValueRange(const MinMax& values) {
    const double low = values.min;
    const double high = values.max;
    // With low 2 and high 12 the margin is 0.5, giving 1.5..12.5; a single value 100 gets max(5,
    // 0.5) = 5, giving 95..105; a single 0 gets 0.5, giving -0.5..0.5.
    const double margin = high > low ? (high - low) * 0.05 : std::max(std::abs(high) * 0.05, 0.5);
    return {low - margin, high + margin};
}

bool ShownRange::Kept::holds(std::size_t needFirst, std::size_t needEnd,
                             std::uint32_t nowReloads) const {
    // The kept lines first..first+size-1 must cover needFirst..needEnd-1, and they must have been
    // read under the current reload count.
    return valid && reloads == nowReloads && first <= needFirst && first + lines.size() >= needEnd;
}

void ShownRange::setLoader(const RecordedFileLoader* loader) {
    // Everything kept belongs to the old loader, so it is dropped; resetting shown_ makes the next
    // show() work even for an unchanged view.
    loader_ = loader;
    shown_.reset();
    window_ = Kept{};
    near_ = Kept{};
    frameBuilt_ = false;
    frame_.clear();
}

void ShownRange::setQuantities(const std::array<bool, kQuantityCount>& quantities) {
    // Lines read back hold every quantity, so only the frame is rebuilt, never a read.
    if (quantities != quantities_) {
        quantities_ = quantities;
        frameBuilt_ = false;
    }
}

std::optional<std::pair<double, double>> ShownRange::wholeRange() const {
    if (loader_ == nullptr) {
        return std::nullopt;
    }
    const auto snap = loader_->snapshot();
    if (snap.index().size() == 0) {
        return std::nullopt;
    }
    const double first = snap.index().firstX();
    const double last = snap.index().lastX();
    // When every line has the same x, say 7, the range is 6.5..7.5.
    return last > first ? std::pair{first, last} : std::pair{first - 0.5, first + 0.5};
}

std::array<bool, kQuantityCount> ShownRange::quantitiesHeld() const {
    std::array<bool, kQuantityCount> held{};
    // Without a loader every quantity counts as held.
    held.fill(true);
    if (loader_ != nullptr) {
        const auto snap = loader_->snapshot();
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            held[q] = snap.index().layout().hasQuantity(q);
        }
    }
    return held;
}

XSource ShownRange::xSource() const {
    return loader_ != nullptr ? loader_->snapshot().index().xSource() : XSource::LineNumber;
}

std::uint32_t ShownRange::reloads() const {
    return loader_ != nullptr ? loader_->progress().reloads : 0;
}

void ShownRange::show(const ShownView& view) {
    view_ = view;
    if (loader_ == nullptr) {
        shown_.reset();
        window_ = Kept{};
        frameBuilt_ = false;
        return;
    }
    // The state compares loader, line count, reload count and view; the line count is filled in
    // below from the snapshot.
    State state{loader_, 0, reloads(), view};
    std::size_t want = 0;
    std::size_t wantEnd = 0;
    {
        const auto snap = loader_->snapshot();
        const RecordedIndex& index = snap.index();
        state.lines = index.size();
        // An unchanged state returns before anything is reset, so the kept window and the built
        // frame stay.
        if (shown_ == state) {
            return;
        }
        frameBuilt_ = false;
        const auto [first, last] = shownBlocks(index, view);
        // The one rule: blocks at least two pixels apart are too coarse, each
        // would be a step of its own, so the lines are read back. But the
        // blocks of days of lines are large: more lines than a redraw can
        // read back are drawn from the blocks still, until a closer zoom.
        const auto columns = static_cast<std::size_t>(std::max(view.width, 1));
        // For example, 800 columns allow up to 400 blocks in view, and 300 blocks of 1000 lines
        // each would be 300,000 lines, over kMostLinesReadBack, so the blocks draw it; window_ is
        // cleared, sending frame() and valueRange() to the blocks.
        if (index.size() == 0 || last - first > columns / 2 ||
            (last - first) * index.blockLines() > kMostLinesReadBack) {
            window_ = Kept{};
        } else {
            // A block more on each side for the lines just outside the range.
            const std::size_t from = first > 0 ? first - 1 : 0;
            const std::size_t to = std::min(last + 1, index.blocks().size());
            // Nothing is read when the window already covers the range padded by one block, under
            // the current reload count.
            if (!window_.holds(index.firstLineOf(from), index.endLineOf(to - 1), state.reloads)) {
                // A quarter more on each side: a short pan reads nothing.
                const std::size_t room = (to - from) / 4 + 1;
                // With from 10 and to 20, room is 3, so blocks 7..22 are asked for.
                want = index.firstLineOf(from > room ? from - room : 0);
                wantEnd = index.endLineOf(std::min(to + room, index.blocks().size()) - 1);
            }
        }
    }
    // The read happens after the snapshot's scope has closed.
    if (want < wantEnd && !readBack(want, wantEnd, window_)) {
        window_ = Kept{};  // the blocks still draw it
    }
    // shown_ is set even after a failed read, so the same view and data do not retry until
    // something changes.
    shown_ = state;
}

bool ShownRange::readBack(std::size_t first, std::size_t end, Kept& into) {
    // Taken before the read: a reload during it leaves the lines with an older count, and holds()
    // then rejects them.
    const std::uint32_t nowReloads = reloads();
    std::uint64_t bytes = 0;
    {
        const auto snap = loader_->snapshot();
        // The byte count comes from the index's block offsets, not from what the read reports.
        bytes = bytesOf(snap.index(), first, end);
    }
    // Marked invalid before reading, so a failed read leaves nothing usable in `into`.
    into.valid = false;
    std::string error;
    if (!loader_->readLines(first, end, into.lines, error)) {
        return false;
    }
    into.valid = true;
    into.first = first;
    into.reloads = nowReloads;
    bytesRead_ += bytes;
    ++reads_;
    return true;
}

ShownRange::DrawnBlocks ShownRange::drawnBlocks(const RecordedIndex& index) const {
    const auto [first, last] = shownBlocks(index, view_);
    const auto columns = static_cast<std::size_t>(std::max(view_.width, 1));
    // Many coarse blocks to a column still: the picture is the same.
    const bool coarse = last - first >= 2 * RecordedIndex::kCoarseFanOut * columns;
    const std::vector<IndexBlock>* blocks = index.level(coarse).blocks;
    if (!coarse) {
        return {blocks, first, last};
    }
    const std::size_t fan = RecordedIndex::kCoarseFanOut;
    // Fine indices map to coarse ones, first rounded down and last up, so the coarse blocks cover
    // every shown fine block: with a fan of 16, fine blocks 33..69 become coarse 2..5.
    return {blocks, first / fan, (last + fan - 1) / fan};
}

const ShownFrame& ShownRange::frame() {
    // The cached frame stays until show(), setQuantities() or setLoader() clears frameBuilt_.
    if (frameBuilt_) {
        return frame_;
    }
    frameBuilt_ = true;
    // Kept lines win over blocks whenever the window is valid.
    if (window_.valid) {
        frame_.buildFromLines(window_.lines, view_, quantities_);
        return frame_;
    }
    // Without a loader or lines, the frame stays cleared.
    frame_.clear();
    if (loader_ == nullptr) {
        return frame_;
    }
    const auto snap = loader_->snapshot();
    const RecordedIndex& index = snap.index();
    if (index.size() > 0) {
        const DrawnBlocks drawn = drawnBlocks(index);
        frame_.buildFromBlocks(*drawn.blocks, drawn.first, drawn.last, index.layout(), view_,
                               quantities_);
    }
    return frame_;
}

MinMax ShownRange::valueRange(const std::array<bool, kQuantityCount>& quantities) {
    MinMax shown;
    if (window_.valid) {
        const RecordedData& data = window_.lines;
        // The +1 takes in the line at or after the right edge, matching the lines the frame joins
        // to the edge.
        const std::size_t first = data.indexAtOrAfter(view_.lower);
        const std::size_t last = std::min(data.indexAtOrAfter(view_.upper) + 1, data.size());
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            if (quantities[q] && data.layout().hasQuantity(q) && first < last) {
                addFinite(shown, data.minMax(q, first, last));
            }
        }
        return shown;
    }
    if (loader_ == nullptr) {
        return shown;
    }
    const auto snap = loader_->snapshot();
    const RecordedIndex& index = snap.index();
    if (index.size() == 0) {
        return shown;
    }
    const DrawnBlocks drawn = drawnBlocks(index);
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        if (!quantities[q] || !index.layout().hasQuantity(q)) {
            continue;
        }
        MinMax values;
        // Each block's stored range for the quantity is merged, so an infinite value in any one
        // block drops the quantity's whole range in addFinite.
        for (std::size_t b = drawn.first; b < drawn.last; ++b) {
            values.add((*drawn.blocks)[b].range[q]);
        }
        addFinite(shown, values);
    }
    return shown;
}

const ShownRange::Kept* ShownRange::linesHolding(std::size_t first, std::size_t end) {
    const std::uint32_t nowReloads = reloads();
    // The window is checked before near_; only when neither covers the lines is near_ overwritten
    // by a read.
    for (const Kept* kept : {&window_, &near_}) {
        if (kept->holds(first, end, nowReloads)) {
            return kept;
        }
    }
    if (!readBack(first, end, near_)) {
        // A failed read leaves near_ empty rather than holding lines partly read.
        near_ = Kept{};
        return nullptr;
    }
    return &near_;
}

std::optional<ShownLine> ShownRange::lineAt(double x) {
    // A non-finite x has no nearest line.
    if (loader_ == nullptr || !std::isfinite(x)) {
        return std::nullopt;
    }
    std::size_t first = 0;
    std::size_t end = 0;
    XSource source = XSource::LineNumber;
    {
        const auto snap = loader_->snapshot();
        const RecordedIndex& index = snap.index();
        source = index.xSource();
        if (index.size() == 0) {
            return std::nullopt;
        }
        // The nearest line is in the block where x ends, or the last of the one before.
        const std::size_t block = std::min(index.blockAtOrAfter(x), index.blocks().size() - 1);
        first = index.firstLineOf(block > 0 ? block - 1 : 0);
        end = index.endLineOf(block);
    }
    // linesHolding may read the file, so it is called only after the snapshot has been released.
    const Kept* kept = first < end ? linesHolding(first, end) : nullptr;
    if (kept == nullptr || kept->lines.size() == 0) {
        return std::nullopt;
    }
    const RecordedData& data = kept->lines;
    const std::size_t i = data.nearestLine(x);
    ShownLine line;
    // i counts from the kept lines' start, so adding kept->first gives the line's number in the
    // index.
    line.number = kept->first + i;
    line.x = data.x()[i];
    line.source = source;
    line.layout = data.layout();
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        // A quantity the file does not hold reads as NaN.
        line.values[q] = data.values(q).empty() ? std::numeric_limits<float>::quiet_NaN()
                                                : data.values(q)[i];
    }
    line.outputs = data.outputs().empty() ? 0 : data.outputs()[i];
    return line;
}

std::pair<std::size_t, std::size_t> ShownRange::shownLines() {
    if (loader_ == nullptr) {
        return {0, 0};
    }
    std::size_t lines = 0;
    std::array<std::pair<std::size_t, std::size_t>, 2> edges{};
    {
        const auto snap = loader_->snapshot();
        const RecordedIndex& index = snap.index();
        lines = index.size();
        const auto linesOf = [&](std::size_t b) {
            // A block index past the end maps to the empty range lines..lines.
            return b < index.blocks().size() ? std::pair{index.firstLineOf(b), index.endLineOf(b)}
                                             : std::pair{lines, lines};
        };
        // The block where the shown lines begin, and the one where the lines
        // beyond the right edge begin.
        edges = {linesOf(index.blockAtOrAfter(view_.lower)),
                 linesOf(index.blockAtOrAfter(std::nextafter(view_.upper, HUGE_VAL)))};
    }
    // Within the edge blocks, line by line.
    const auto firstAtOrAfter = [&](std::pair<std::size_t, std::size_t> block, double x,
                                    bool after) {
        // When the block's lines cannot be had, the answer falls back to the block's first line,
        // exact only to the block.
        const Kept* kept = block.first < block.second ? linesHolding(block.first, block.second)
                                                      : nullptr;
        if (kept == nullptr) {
            return block.first;
        }
        // from is where the block starts within the kept lines; the span is capped at what is
        // kept.
        const std::size_t from = block.first - kept->first;
        const std::span<const double> xs = kept->lines.x().subspan(
            from, std::min(block.second - block.first, kept->lines.size() - from));
        // upper_bound on the right edge counts a line exactly at view_.upper as shown, and
        // lower_bound on the left counts one exactly at view_.lower.
        const auto it = after ? std::upper_bound(xs.begin(), xs.end(), x)
                              : std::lower_bound(xs.begin(), xs.end(), x);
        return block.first + static_cast<std::size_t>(it - xs.begin());
    };
    const std::size_t first = firstAtOrAfter(edges[0], view_.lower, false);
    // The line exactly at the right edge is shown too.
    const std::size_t last = std::max(first, firstAtOrAfter(edges[1], view_.upper, true));
    // The result is capped at the index's line count.
    return {first, std::min(last, lines)};
}

}  // namespace voltrix

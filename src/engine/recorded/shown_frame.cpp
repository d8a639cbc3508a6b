// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/shown_frame.h"

#include <algorithm>
#include <cmath>

#include "engine/recorded/time_gap.h"

namespace voltrix {
namespace {

ShownValues single(float v) { return {v, v, v, v}; }

}  // namespace

double ShownView::pixel(double x) const {
    const double size = upper - lower;
    const double scale = size > 0 ? static_cast<double>(width) / size : 0;
    // NaN stays NaN.
    return std::clamp((x - lower) * scale, -ShownView::kFarPixel, ShownView::kFarPixel);
}

void ShownFrame::clear() {
    marks_.clear();
    for (auto& values : values_) {
        values.clear();
    }
    built_.fill(false);
    hasOutputs_ = false;
}

void ShownFrame::start(const std::array<bool, kQuantityCount>& built,
                       const RecordedLayout& layout) {
    clear();
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        built_[q] = built[q] && layout.hasQuantity(q);
    }
    hasOutputs_ = layout.has(LogColumn::Output);
}

ShownMark& ShownFrame::addMark(double x, bool breakBefore) {
    ShownMark& mark = marks_.emplace_back();
    mark.x = x;
    mark.breakBefore = breakBefore;
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        if (built_[q]) {
            values_[q].emplace_back();
        }
    }
    return mark;
}

void ShownFrame::buildFromLines(const RecordedData& data, const ShownView& view,
                                const std::array<bool, kQuantityCount>& built) {
    start(built, data.layout());
    const std::span<const double> x = data.x();
    const std::span<const std::uint8_t> outputs = data.outputs();
    const int width = std::max(view.width, 1);
    // The first line of each pixel column, and one past the last.
    std::vector<std::size_t> starts(static_cast<std::size_t>(width) + 1);
    const double perColumn = (view.upper - view.lower) / width;
    for (int c = 0; c <= width; ++c) {
        starts[static_cast<std::size_t>(c)] = data.indexAtOrAfter(view.lower + c * perColumn);
    }
    const std::size_t first = starts.front();
    const std::size_t last = starts.back();
    // Few lines are drawn line by line, many a pixel column at a time; a
    // jump in time breaks the line either way: between two lines, two
    // columns of lines, or a column and a line just outside.
    const bool perLine = last - first <= 2 * static_cast<std::size_t>(width);
    const TimeGapRule gap = perLine ? TimeGapRule(width, last - first) : TimeGapRule::forColumns();
    double previousX = std::numeric_limits<double>::quiet_NaN();
    const auto mark = [&](double px) -> ShownMark& {
        ShownMark& m = addMark(px, gap.between(previousX, px));
        previousX = px;
        return m;
    };
    const auto line = [&](std::size_t i) {
        ShownMark& m = mark(view.pixel(x[i]));
        m.step = perLine;
        if (!outputs.empty()) {
            m.outputsFirst = m.outputsAll = m.outputsAny = m.outputsLast = outputs[i];
        }
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            if (built_[q]) {
                values_[q].back() = single(data.values(q)[i]);
            }
        }
    };
    // The lines just outside the range too, so that the line reaches the edges.
    if (first > 0) {
        line(first - 1);
    }
    if (perLine) {
        for (std::size_t i = first; i < last; ++i) {
            line(i);
        }
    } else {
        for (int c = 0; c < width; ++c) {
            const std::size_t a = starts[static_cast<std::size_t>(c)];
            const std::size_t b = starts[static_cast<std::size_t>(c) + 1];
            if (a == b) {
                continue;  // a run of such columns is a jump in time
            }
            ShownMark& m = mark(c + 0.5);
            if (!outputs.empty()) {
                m.outputsFirst = outputs[a];
                m.outputsLast = outputs[b - 1];
                for (std::size_t i = a; i < b; ++i) {
                    m.outputsAll &= outputs[i];
                    m.outputsAny |= outputs[i];
                }
            }
            for (std::size_t q = 0; q < kQuantityCount; ++q) {
                if (!built_[q]) {
                    continue;
                }
                const std::span<const float> values = data.values(q);
                const MinMax range = data.minMax(q, a, b);
                values_[q].back() = {values[a], range.min, range.max, values[b - 1]};
            }
        }
    }
    if (last < data.size()) {
        line(last);
    }
}

void ShownFrame::buildFromBlocks(const std::vector<IndexBlock>& blocks, std::size_t first,
                                 std::size_t last, const RecordedLayout& layout,
                                 const ShownView& view,
                                 const std::array<bool, kQuantityCount>& built) {
    start(built, layout);
    const int width = std::max(view.width, 1);
    // Where the time jumps (a recording stopped and started again, the next
    // file of a split set) the line breaks.
    const TimeGapRule gap(width, last - first);
    // A block's edge as a mark of its own: its first or last line.
    const auto point = [&](double px, const IndexBlock& block, bool atEnd, bool breakBefore) {
        ShownMark& m = addMark(px, breakBefore);
        const std::uint8_t states = atEnd ? block.outputsLast : block.outputsFirst;
        m.outputsFirst = m.outputsAll = m.outputsAny = m.outputsLast = states;
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            if (built_[q]) {
                values_[q].back() = single(atEnd ? block.last[q] : block.first[q]);
            }
        }
    };
    double previousEnd = std::numeric_limits<double>::quiet_NaN();
    if (first > 0) {
        previousEnd = view.pixel(blocks[first - 1].lastX);
        point(previousEnd, blocks[first - 1], true, false);
    }
    int column = -1;  // of the last mark, while it gathers the blocks of a column
    std::array<MinMax, kQuantityCount> ranges;
    const auto closeColumn = [&] {
        if (column < 0) {
            return;
        }
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            if (built_[q]) {
                values_[q].back().low = ranges[q].min;
                values_[q].back().high = ranges[q].max;
            }
        }
        column = -1;
    };
    for (std::size_t b = first; b < last; ++b) {
        const IndexBlock& block = blocks[b];
        const double start = view.pixel(block.firstX);
        const double end = view.pixel(block.lastX);
        const bool jump = gap.between(previousEnd, start);
        const int c = std::clamp(static_cast<int>(std::floor(start)), 0, width - 1);
        if (jump || c != column) {
            closeColumn();
            ShownMark& m = addMark(c + 0.5, jump);
            m.outputsFirst = block.outputsFirst;
            column = c;
            for (std::size_t q = 0; q < kQuantityCount; ++q) {
                ranges[q] = MinMax();
                if (built_[q]) {
                    values_[q].back().first = block.first[q];
                }
            }
        }
        ShownMark& m = marks_.back();
        m.outputsAll &= block.outputsAll;
        m.outputsAny |= block.outputsAny;
        m.outputsLast = block.outputsLast;
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            if (built_[q]) {
                ranges[q].add(block.range[q]);
                values_[q].back().last = block.last[q];
            }
        }
        if (gap.between(start, end)) {
            // The jump is inside the block: its last line stands after it.
            closeColumn();
            point(end, block, true, true);
        }
        previousEnd = end;
    }
    closeColumn();
    if (last < blocks.size()) {
        const double next = view.pixel(blocks[last].firstX);
        point(next, blocks[last], false, gap.between(previousEnd, next));
    }
}

}  // namespace voltrix

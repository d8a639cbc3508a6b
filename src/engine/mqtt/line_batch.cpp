// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/line_batch.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace voltrix {
namespace {

// The payload must begin with these five bytes, space included; the run's digits follow directly
// after them.
constexpr std::string_view kMagic = "VXL1 ";

}  // namespace

// Example: run 0x2a, sequence 7 gives "VXL1 000000000000002a 7\n". The longest header is 5 + 16 +
// 1 + 20 + 1 = 43 bytes, which fits in the 64-byte buffer.
std::string lineBatchHeader(std::uint64_t run, std::uint64_t sequence) {
    char text[64];
    const int length = std::snprintf(text, sizeof text, "VXL1 %016llx %llu\n",
                                     static_cast<unsigned long long>(run),
                                     static_cast<unsigned long long>(sequence));
    return std::string(text, static_cast<std::size_t>(length));
}

std::optional<LineBatch> parseLineBatch(std::string_view payload) {
    if (!payload.starts_with(kMagic)) {
        return std::nullopt;
    }
    const std::size_t end = payload.find('\n');
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    const char* first = payload.data() + kMagic.size();
    const char* last = payload.data() + end;
    LineBatch batch;
    auto [afterRun, runError] = std::from_chars(first, last, batch.run, 16);
    // from_chars stops at the first character that is not hex. So a run such as "2a", or 18 digits
    // with leading zeros, fails the 16-digit check, as does a run not followed by a space.
    if (runError != std::errc() || afterRun - first != 16 || afterRun == last || *afterRun != ' ') {
        return std::nullopt;
    }
    auto [afterSequence, sequenceError] = std::from_chars(afterRun + 1, last, batch.sequence);
    // The sequence must fill the rest of the header line in decimal. It cannot be 0, since
    // sequences count from 1. The lines after the '\n' may be empty.
    if (sequenceError != std::errc() || afterSequence != last || batch.sequence == 0) {
        return std::nullopt;
    }
    batch.lines = payload.substr(end + 1);
    return batch;
}

std::string runText(std::uint64_t run) {
    char text[24];
    const int length =
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(run));
    return std::string(text, static_cast<std::size_t>(length));
}

BatchOrder::Verdict BatchOrder::accept(std::uint64_t run, std::uint64_t sequence) {
    Verdict verdict;
    const auto place = std::find_if(runs_.begin(), runs_.end(),
                                    [run](const Place& p) { return p.run == run; });
    // For a run not seen before (or already forgotten), the batch is taken whole and marked as a
    // new run. With 16 runs kept, the oldest is dropped first, so a forgotten run that returns has
    // its repeats taken again.
    if (place == runs_.end()) {
        // A subscriber that joins a run late misses its beginning by choice,
        // not by a gap.
        if (runs_.size() == kRunsKept) {
            runs_.erase(runs_.begin());
        }
        runs_.push_back({run, sequence});
        verdict.take = true;
        verdict.newRun = true;
        return verdict;
    }
    if (sequence <= place->last) {
        return verdict;  // a repeat
    }
    verdict.take = true;
    // Example: last taken 5, now 9 gives missing 3 (batches 6, 7 and 8).
    verdict.missing = sequence - place->last - 1;
    if (place + 1 != runs_.end()) {
        // Runs are never drawn twice: this one came back after another, so
        // two recorders publish under the prefix.
        verdict.newRun = true;
        const std::uint64_t before = runs_.back().run;
        // minmax makes (a, b) and (b, a) the same pair, so a pair is reported once. After 64 pairs
        // the oldest is forgotten and may be reported again.
        const std::pair<std::uint64_t, std::uint64_t> pair = std::minmax(run, before);
        if (std::find(toldPairs_.begin(), toldPairs_.end(), pair) == toldPairs_.end()) {
            if (toldPairs_.size() == kPairsKept) {
                toldPairs_.erase(toldPairs_.begin());
            }
            toldPairs_.push_back(pair);
            verdict.returnedAfter = before;
        }
        // rotate moves this run to the back and keeps the others in order. This keeps the
        // invariant that runs_.back() is the run taken last, which the next line relies on.
        std::rotate(place, place + 1, runs_.end());
    }
    runs_.back().last = sequence;
    return verdict;
}

std::optional<LineBatchReader::Taken> LineBatchReader::read(std::string_view payload) {
    const std::optional<LineBatch> batch = parseLineBatch(payload);
    if (!batch) {
        return std::nullopt;
    }
    Taken taken;
    taken.run = batch->run;
    taken.sequence = batch->sequence;
    const BatchOrder::Verdict verdict = order_.accept(batch->run, batch->sequence);
    if (!verdict.take) {
        return taken;
    }
    taken.take = true;
    taken.missing = verdict.missing;
    taken.newRun = verdict.newRun;
    taken.returnedAfter = verdict.returnedAfter;
    // A held piece is dropped before the new lines are cut. Otherwise it would be joined to the
    // start of another run's batch or to the batch after a gap.
    if (verdict.newRun || verdict.missing != 0) {
        // The piece's end was in a batch that never came, or is another
        // run's.
        taken.piecesDropped += cutter_.drop() ? 1 : 0;
    }
    // A piece too long is dropped, and the rest of its line after it.
    const LineCutter::Cut cut = cutter_.cut(batch->lines);
    taken.lines = cut.lines;
    taken.piecesDropped += cut.tooLong;
    return taken;
}

// Called when no batch comes any more; the piece still held cannot be completed, so it counts as
// dropped.
std::uint64_t LineBatchReader::end() {
    return cutter_.drop() ? 1 : 0;
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/line_batch.h"

#include <charconv>
#include <cstdio>

namespace voltrix {
namespace {

constexpr std::string_view kMagic = "VXL1 ";

}  // namespace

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
    if (runError != std::errc() || afterRun - first != 16 || afterRun == last || *afterRun != ' ') {
        return std::nullopt;
    }
    auto [afterSequence, sequenceError] = std::from_chars(afterRun + 1, last, batch.sequence);
    if (sequenceError != std::errc() || afterSequence != last || batch.sequence == 0) {
        return std::nullopt;
    }
    batch.lines = payload.substr(end + 1);
    return batch;
}

BatchOrder::Verdict BatchOrder::accept(std::uint64_t run, std::uint64_t sequence) {
    Verdict verdict;
    if (!run_ || *run_ != run) {
        // A subscriber that joins a run late misses its beginning by choice,
        // not by a gap.
        verdict.newRun = true;
        run_ = run;
        verdict.take = true;
        last_ = sequence;
        return verdict;
    }
    if (sequence <= last_) {
        return verdict;  // a repeat
    }
    verdict.take = true;
    verdict.missing = sequence - last_ - 1;
    last_ = sequence;
    return verdict;
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/recorded/line_cutter.h"

// The payload of the `lines` topic: the measurement file's lines exactly as
// written, a batch at a time, after one header line
//
//     VXL1 <run> <sequence>\n
//
// `run` (16 hex digits) is drawn afresh each time a recorder starts, and
// `sequence` counts that run's batches from 1. A subscriber rebuilds the file
// byte for byte by appending the batches in sequence order, each once: QoS 1
// may bring a batch twice, and a batch the publisher dropped or the broker
// lost leaves a gap in the sequence.

namespace voltrix {

struct LineBatch {
    std::uint64_t run = 0;
    std::uint64_t sequence = 0;
    std::string_view lines;  // into the payload it was read from
};

// The header line of a batch.
std::string lineBatchHeader(std::uint64_t run, std::uint64_t sequence);

// The batch a payload holds; nothing when it is not one.
std::optional<LineBatch> parseLineBatch(std::string_view payload);

// A run as the header writes it, for messages: 16 hex digits.
std::string runText(std::uint64_t run);

// Takes each batch of a run once, in order, and tells the gaps. A number
// never wraps: after 2^64-1 a smaller one is a repeat. Each run's place is
// kept, so that a run that comes back after another (two recorders under
// one prefix) still has its repeats skipped and its gaps counted.
class BatchOrder {
public:
    struct Verdict {
        bool take = false;          // new: its lines belong in the file
        std::uint64_t missing = 0;  // batches of its run skipped just before this one
        bool newRun = false;        // its run is not the one of the batch taken before
        // The run taken before, when this batch's run had been taken before
        // that one: told once for each pair of runs.
        std::optional<std::uint64_t> returnedAfter;
    };

    Verdict accept(std::uint64_t run, std::uint64_t sequence);

    // How many runs and pairs of runs are remembered.
    static constexpr std::size_t kRunsKept = 16;
    static constexpr std::size_t kPairsKept = 64;

private:
    struct Place {
        std::uint64_t run = 0;
        std::uint64_t last = 0;  // the sequence number last taken
    };
    std::vector<Place> runs_;  // the run taken last at the back
    std::vector<std::pair<std::uint64_t, std::uint64_t>> toldPairs_;  // the smaller run first
};

// The batches of a `lines` topic, payload by payload, as whole lines: each
// batch once, in order (BatchOrder), and what follows a batch's last line
// end held back until the next batch of its run brings the rest. That piece
// is never glued to another run's lines or across a gap: it is dropped and
// counted instead, as it is when the lines end.
class LineBatchReader {
public:
    struct Taken {
        std::uint64_t run = 0;
        std::uint64_t sequence = 0;
        bool take = false;  // false: a repeat, nothing else here holds
        // Whole lines, each ending with its line end; valid until the next
        // call, and only while the payload read lives (they may point into
        // it).
        std::string_view lines;
        std::uint64_t missing = 0;
        bool newRun = false;
        std::optional<std::uint64_t> returnedAfter;  // as in BatchOrder::Verdict
        // Pieces of lines whose end never came, dropped with this batch.
        std::uint64_t piecesDropped = 0;
    };

    // Nothing when the payload is no batch.
    std::optional<Taken> read(std::string_view payload);
    // No batch comes any more: the piece still waiting is dropped; how
    // many were (0 or 1).
    std::uint64_t end();

    // A piece longer than this is no line of a recorder's: dropped, and
    // the rest of it up to its line end after it (the one rule for lines).
    static constexpr std::size_t kLongestPiece = kLongestLine;

private:
    BatchOrder order_;
    LineCutter cutter_;  // the piece after the last line end of the batch taken last
};

}  // namespace voltrix

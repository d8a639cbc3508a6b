// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "engine/protocol/quantities.h"
#include "engine/recorded/recorded_data.h"
#include "engine/recorded/recorded_file_loader.h"
#include "engine/recorded/shown_frame.h"

// What is shown of a recorded file: the one answer a chart, its cursor
// readout and "save the shown lines" ask for. Given the x range shown
// across a width of pixel columns, it decides once whether the range is
// drawn from the index's blocks (a long range) or from its lines read back
// from the file (a short one), keeps the lines read back with some room on
// each side while the range stays inside them, and builds the frame the
// chart paints (shown_frame.h) once for each range, width and state of the
// data.
//
// Reads the file only in show(), lineAt() and shownLines(), and only what
// it does not keep: a cursor moving over a range read back reads nothing.
//
// Not thread-safe: the window's thread owns it. It takes the loader's
// snapshot only briefly and never while reading lines back.

namespace voltrix {

// One line, for a readout.
struct ShownLine {
    std::size_t number = 0;  // in the index, from 0
    double x = 0;
    XSource source = XSource::LineNumber;
    RecordedLayout layout;  // which quantities and outputs the line holds
    std::array<float, kQuantityCount> values{};
    std::uint8_t outputs = 0;
};

// The value axis's range for `values`: 5 % more on each side, and some
// room around a single value.
std::pair<double, double> paddedValueRange(const MinMax& values);

class ShownRange {
public:
    // The most lines read back for a range (some 30 ms): beyond them the
    // blocks still draw it, until a closer zoom.
    static constexpr std::size_t kMostLinesReadBack = 250'000;

    // The loader read from; nullptr shows nothing. It must outlive its use here.
    void setLoader(const RecordedFileLoader* loader);
    // The quantities the frame is built for (all at first).
    void setQuantities(const std::array<bool, kQuantityCount>& quantities);

    // The whole file's x range, one wide around a single x; none
    // before the first line.
    std::optional<std::pair<double, double>> wholeRange() const;
    // The quantities the file holds (all while there is no file), and
    // where its x comes from.
    std::array<bool, kQuantityCount> quantitiesHeld() const;
    XSource xSource() const;

    // Shows `view`: reads lines back when it is drawn from lines and they
    // are not kept. Nothing is done when the view and the data are as at
    // the last call.
    void show(const ShownView& view);
    const ShownView& view() const { return view_; }
    // Whether the shown range is drawn from lines read back (else from blocks).
    bool fromLines() const { return window_.valid; }
    // The frame of the last show(), built on first asking; never reads the file.
    const ShownFrame& frame();
    // The smallest and largest finite value shown of `quantities`; empty
    // when none has one.
    MinMax valueRange(const std::array<bool, kQuantityCount>& quantities);

    // The line nearest `x` (within the block holding x and the one before
    // it); read back only when no kept lines hold that block.
    std::optional<ShownLine> lineAt(double x);
    // Lines first..last-1 are in the shown x range, the one at its right
    // edge included.
    std::pair<std::size_t, std::size_t> shownLines();

    // Bytes of the file read back so far (from the blocks' offsets), and
    // how many reads.
    std::uint64_t bytesRead() const { return bytesRead_; }
    std::uint64_t reads() const { return reads_; }

private:
    // Lines read back, kept: line 0 of `lines` is line `first` of the index.
    struct Kept {
        bool valid = false;
        std::size_t first = 0;
        std::uint32_t reloads = 0;  // the loader's count when they were read
        RecordedData lines{RecordedLayout{}};
        // Holds lines first..end-1 of the file as it is now: lines a growing
        // file gained since are not held, and a file read anew holds none.
        bool holds(std::size_t needFirst, std::size_t needEnd, std::uint32_t nowReloads) const;
    };
    // What the data is: the frame is rebuilt when it changes.
    struct State {
        const RecordedFileLoader* loader = nullptr;
        std::size_t lines = 0;
        std::uint32_t reloads = 0;
        ShownView view;
        friend bool operator==(const State&, const State&) = default;
    };

    // Reads lines first..end-1 into `into`; false when the file could not be read.
    bool readBack(std::size_t first, std::size_t end, Kept& into);
    // Lines first..end-1 from the window or `near_` when either holds
    // them, else read back into `near_`; nullptr when unreadable.
    const Kept* linesHolding(std::size_t first, std::size_t end);
    // The blocks (or coarse blocks) the view is drawn from, when not from
    // lines: first..last-1 of `blocks`.
    struct DrawnBlocks {
        const std::vector<IndexBlock>* blocks = nullptr;
        std::size_t first = 0;
        std::size_t last = 0;
    };
    DrawnBlocks drawnBlocks(const RecordedIndex& index) const;
    std::uint32_t reloads() const;

    const RecordedFileLoader* loader_ = nullptr;
    std::array<bool, kQuantityCount> quantities_ = [] {
        std::array<bool, kQuantityCount> all{};
        all.fill(true);
        return all;
    }();
    ShownView view_;
    std::optional<State> shown_;  // at the last show()
    bool frameBuilt_ = false;
    ShownFrame frame_;
    Kept window_;  // the shown range's lines and room around them
    Kept near_;    // the lines around the cursor, or around an edge, when not in the window
    std::uint64_t bytesRead_ = 0;
    std::uint64_t reads_ = 0;
};

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/protocol/quantities.h"
#include "engine/recorded/recorded_data.h"
#include "engine/recorded/recorded_index.h"

// What a chart draws of a shown x range, per pixel column: the marks from
// left to right (a line, or the lines or blocks of one pixel column, or a
// line just outside the range so that the line reaches the edges), where
// the time jumps before each (TimeGapRule), and for each quantity its first,
// lowest, highest and last value there, for the outputs their states. A
// painter only maps the values to pixels and joins the marks.

namespace voltrix {

// One mark, x in pixels from the left edge of the drawn area.
struct ShownMark {
    double x = 0;
    bool breakBefore = false;  // the time jumps between the mark before and this one
    bool step = false;         // a line drawn line by line: an output steps at its x
    std::uint8_t outputsFirst = 0;
    std::uint8_t outputsAll = 0xFF;  // bit n: output n + 1 HI on every line of the mark
    std::uint8_t outputsAny = 0;     // on some line
    std::uint8_t outputsLast = 0;
};

// A quantity's values at one mark; low > high (or NaN) when it has none there.
struct ShownValues {
    float first = std::numeric_limits<float>::quiet_NaN();
    float low = std::numeric_limits<float>::quiet_NaN();
    float high = std::numeric_limits<float>::quiet_NaN();
    float last = std::numeric_limits<float>::quiet_NaN();
    bool empty() const { return !(low <= high); }
};

// The x range shown across a width of pixel columns.
struct ShownView {
    // Beyond this a pixel is off the area whatever its size: an infinite
    // value is drawn as a line to the edge.
    static constexpr double kFarPixel = 1e5;

    double lower = 0;
    double upper = 0;
    int width = 1;
    // x to pixels from the left edge; far off values stay far off but finite.
    double pixel(double x) const;
    friend bool operator==(const ShownView&, const ShownView&) = default;
};

class ShownFrame {
public:
    std::span<const ShownMark> marks() const { return marks_; }
    // Parallel to marks(); empty for a quantity not built.
    std::span<const ShownValues> values(std::size_t quantity) const { return values_[quantity]; }
    // Whether the marks' outputs are the file's.
    bool hasOutputs() const { return hasOutputs_; }

    // Built from lines read back (`data`), for the quantities of `built`
    // the data holds: line by line when there are few, else per column.
    void buildFromLines(const RecordedData& data, const ShownView& view,
                        const std::array<bool, kQuantityCount>& built);
    // Built from index blocks first..last-1 of `blocks` (blocks or coarse blocks).
    void buildFromBlocks(const std::vector<IndexBlock>& blocks, std::size_t first, std::size_t last,
                         const RecordedLayout& layout, const ShownView& view,
                         const std::array<bool, kQuantityCount>& built);
    void clear();

private:
    void start(const std::array<bool, kQuantityCount>& built, const RecordedLayout& layout);
    ShownMark& addMark(double x, bool breakBefore);

    std::vector<ShownMark> marks_;
    std::array<std::vector<ShownValues>, kQuantityCount> values_;
    std::array<bool, kQuantityCount> built_{};
    bool hasOutputs_ = false;
};

}  // namespace voltrix

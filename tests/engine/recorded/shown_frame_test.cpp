// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/shown_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace voltrix {
namespace {

constexpr std::size_t kAdc1 = 0;

RecordedLayout adcAndOutputs() {
    RecordedLayout::Columns columns;
    columns.set(static_cast<std::size_t>(LogColumn::Adc1));
    columns.set(static_cast<std::size_t>(LogColumn::Output));
    return RecordedLayout(columns);
}

std::array<bool, kQuantityCount> all() {
    std::array<bool, kQuantityCount> quantities{};
    quantities.fill(true);
    return quantities;
}

// Lines at the given x; ADC 1 is 10 times the line's number, the outputs
// its number.
RecordedData linesAt(const std::vector<double>& xs) {
    RecordedBatch batch;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        batch.x.push_back(xs[i]);
        batch.values[kAdc1].push_back(static_cast<float>(10 * i));
        batch.outputs.push_back(static_cast<std::uint8_t>(i));
    }
    RecordedData data(adcAndOutputs());
    data.append(batch);
    return data;
}

// Lines 0..count-1 at x 0..count-1.
RecordedData evenLines(std::size_t count) {
    std::vector<double> xs(count);
    for (std::size_t i = 0; i < count; ++i) {
        xs[i] = static_cast<double>(i);
    }
    return linesAt(xs);
}

std::size_t breaks(const ShownFrame& frame) {
    return static_cast<std::size_t>(std::count_if(frame.marks().begin(), frame.marks().end(),
                                                  [](const ShownMark& m) { return m.breakBefore; }));
}

TEST(ShownFrameTest, DrawsFewLinesOneByOneAndManyAColumnAtATime) {
    // Lines 10..49 shown across `width` columns, a line outside on each side.
    struct Case {
        int width;
        bool perLine;
    };
    for (const Case c : {Case{20, true}, Case{19, false}}) {
        SCOPED_TRACE(c.width);
        const RecordedData data = evenLines(60);
        ShownFrame frame;
        const ShownView view{9.5, 49.5, c.width};
        frame.buildFromLines(data, view, all());
        ASSERT_FALSE(frame.values(kAdc1).empty());
        EXPECT_TRUE(frame.values(1).empty());  // ADC 2 is not in the lines
        EXPECT_TRUE(frame.hasOutputs());
        const auto marks = frame.marks();
        const auto values = frame.values(kAdc1);
        // The lines just outside: 9 and 50.
        EXPECT_LT(marks.front().x, 0);
        EXPECT_FLOAT_EQ(values.front().first, 90);
        EXPECT_GT(marks.back().x, c.width);
        EXPECT_FLOAT_EQ(values.back().last, 500);
        EXPECT_EQ(breaks(frame), 0u);
        if (c.perLine) {
            ASSERT_EQ(marks.size(), 42u);
            for (std::size_t i = 1; i + 1 < marks.size(); ++i) {
                EXPECT_TRUE(marks[i].step);
                EXPECT_DOUBLE_EQ(marks[i].x, view.pixel(static_cast<double>(i + 9)));
                EXPECT_FLOAT_EQ(values[i].low, static_cast<float>(10 * (i + 9)));
            }
        } else {
            ASSERT_EQ(marks.size(), static_cast<std::size_t>(c.width) + 2);
            // Column 0 holds lines 10 and 11 (x 9.5 to 11.6).
            EXPECT_DOUBLE_EQ(marks[1].x, 0.5);
            EXPECT_FALSE(marks[1].step);
            EXPECT_FLOAT_EQ(values[1].first, 100);
            EXPECT_FLOAT_EQ(values[1].low, 100);
            EXPECT_FLOAT_EQ(values[1].high, 110);
            EXPECT_FLOAT_EQ(values[1].last, 110);
            EXPECT_EQ(marks[1].outputsFirst, 10);
            EXPECT_EQ(marks[1].outputsLast, 11);
            EXPECT_EQ(marks[1].outputsAll, 10 & 11);
            EXPECT_EQ(marks[1].outputsAny, 10 | 11);
        }
    }
}

TEST(ShownFrameTest, ATimeJumpBreaksTheLineOnce) {
    // 100 lines a step apart, then 100 more after a jump of 1000 steps.
    std::vector<double> xs;
    for (int i = 0; i < 200; ++i) {
        xs.push_back(i < 100 ? i : 1000 + i);
    }
    const RecordedData data = linesAt(xs);
    for (const int width : {50, 1000, 3000}) {  // columns of lines, or line by line
        SCOPED_TRACE(width);
        ShownFrame frame;
        const ShownView view{0, 1199, width};
        frame.buildFromLines(data, view, all());
        ASSERT_EQ(breaks(frame), 1u);
        const auto marks = frame.marks();
        const auto jump = std::find_if(marks.begin(), marks.end(),
                                       [](const ShownMark& m) { return m.breakBefore; });
        ASSERT_NE(jump, marks.begin());
        EXPECT_LE((jump - 1)->x, view.pixel(99) + 1);
        EXPECT_GE(jump->x, view.pixel(1100) - 1);
    }
}

TEST(ShownFrameTest, BlocksGatherIntoColumnsAndBreakWhereTheTimeJumps) {
    // A hundred blocks of ten steps; the time jumps inside block 40 and
    // before block 70. Block b holds b to b + 0.5, from b + 0.25.
    std::vector<IndexBlock> blocks(100);
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        IndexBlock& block = blocks[b];
        const double shift = b >= 70 ? 2000 : b > 40 ? 1000 : 0;
        block.firstX = static_cast<double>(10 * b) + shift;
        block.lastX = static_cast<double>(10 * b + 9) + (b == 40 ? 1000 : shift);
        const auto v = static_cast<float>(b);
        block.range[kAdc1].add(v);
        block.range[kAdc1].add(v + 0.5f);
        block.first[kAdc1] = v + 0.25f;
        block.last[kAdc1] = v + 0.5f;
        block.outputsFirst = block.outputsLast = block.outputsAll = block.outputsAny =
            static_cast<std::uint8_t>(b);
    }
    for (const int width : {4000, 100}) {  // a column each, or many blocks to a column
        SCOPED_TRACE(width);
        ShownFrame frame;
        // Blocks 1..98 shown; 0 and 99 are just outside.
        const ShownView view{blocks[1].firstX, blocks[98].lastX, width};
        frame.buildFromBlocks(blocks, 1, 99, adcAndOutputs(), view, all());
        const auto marks = frame.marks();
        const auto values = frame.values(kAdc1);
        ASSERT_GT(marks.size(), 3u);
        EXPECT_DOUBLE_EQ(marks.front().x, view.pixel(blocks[0].lastX));
        EXPECT_FLOAT_EQ(values.front().low, 0.5f);
        EXPECT_DOUBLE_EQ(marks.back().x, view.pixel(blocks[99].firstX));
        EXPECT_FLOAT_EQ(values.back().first, 99.25f);
        EXPECT_EQ(marks.back().outputsFirst, 99);
        EXPECT_EQ(breaks(frame), 2u);
        // The line after the jump inside block 40 stands at its last x.
        const auto afterJump = std::find_if(marks.begin(), marks.end(), [&](const ShownMark& m) {
            return m.x == view.pixel(blocks[40].lastX);
        });
        ASSERT_NE(afterJump, marks.end());
        EXPECT_TRUE(afterJump->breakBefore);
        EXPECT_FLOAT_EQ(values[static_cast<std::size_t>(afterJump - marks.begin())].first, 40.5f);
        const auto at70 = std::find_if(marks.begin(), marks.end(), [&](const ShownMark& m) {
            return m.x >= view.pixel(blocks[70].firstX) - 1;
        });
        ASSERT_NE(at70, marks.end());
        EXPECT_TRUE(at70->breakBefore);
        // The first column: block 1 alone, or block 1 and those after it.
        EXPECT_FLOAT_EQ(values[1].first, 1.25f);
        EXPECT_FLOAT_EQ(values[1].low, 1);
        EXPECT_FLOAT_EQ(values[1].high, values[1].last);
        if (width == 4000) {
            EXPECT_EQ(marks.size(), 101u);  // two edges, 98 columns, the line after the jump
            EXPECT_FLOAT_EQ(values[1].high, 1.5f);
        } else {
            EXPECT_LT(marks.size(), 50u);
            EXPECT_GT(values[1].high, 1.5f);
            EXPECT_EQ(marks[1].outputsAny & 1, 1);  // block 1's output 1 is HI
        }
    }
}

}  // namespace
}  // namespace voltrix

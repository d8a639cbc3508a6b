// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/time_gap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace voltrix {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The rule the quantities and the outputs' step lines both draw by: a jump
// is a step of more than four mean spacings of what is drawn, and never one
// of three pixels or less.
TEST(TimeGapRule, AJumpIsSeveralMeanSpacingsAndNeverAFewPixels) {
    struct Case {
        double width;
        std::size_t neighbours;
        double from;
        double to;
        bool jump;
    };
    const Case cases[] = {
        {1000, 100, 0, 40, false},     // four spacings of ten pixels: still no jump
        {1000, 100, 0, 40.5, true},
        {1000, 100, 500, 540.5, true},  // where it stands does not matter
        {1000, 10'000, 0, 3, false},   // dense: the least step holds
        {1000, 10'000, 0, 3.5, true},
        {1000, 0, 0, 4000, false},     // nothing drawn counts as one
        {1000, 0, 0, 4001, true},
        // Three years between two files of a minute each, drawn from 1,875
        // blocks over 1,000 pixels: the far edges are a jump, however few
        // pixel columns hold lines.
        {1000, 1875, 1, 999, true},
        {1000, 100, kNaN, 500, false},  // no neighbour before
        {1000, 100, 0, kNaN, false},
    };
    for (const Case& c : cases) {
        const TimeGapRule rule(c.width, c.neighbours);
        EXPECT_EQ(rule.between(c.from, c.to), c.jump)
            << c.width << " px, " << c.neighbours << " neighbours, " << c.from << " to " << c.to;
    }
    EXPECT_DOUBLE_EQ(TimeGapRule(1000, 100).pixels(), 40);
    EXPECT_DOUBLE_EQ(TimeGapRule(1000, 1'000'000).pixels(), TimeGapRule::kLeastPixels);
}

TEST(TimeGapRule, PixelColumnsBreakOnlyAfterMoreThanTheLeastStep) {
    const TimeGapRule columns = TimeGapRule::forColumns();
    EXPECT_FALSE(columns.between(10, 13));
    EXPECT_TRUE(columns.between(10, 14));
    EXPECT_FALSE(columns.between(10, 10));
}

}  // namespace
}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/topics.h"

#include <gtest/gtest.h>

namespace voltrix {
namespace {

// The names are a published interface (the README, the manual page): this
// copy of them is the test's own.
TEST(Topics, EachTopicOfARecorderStandsUnderItsPrefix) {
    const topics::UnderPrefix under("voltrix/bench1");
    EXPECT_EQ(under.status, "voltrix/bench1/status");
    EXPECT_EQ(under.module, "voltrix/bench1/module");
    EXPECT_EQ(under.meta, "voltrix/bench1/meta");
    EXPECT_EQ(under.values, "voltrix/bench1/values");
    EXPECT_EQ(under.lines, "voltrix/bench1/lines");
    EXPECT_EQ(topics::kLongestName, 6u);
}

}  // namespace
}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/line_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace voltrix {
namespace {

TEST(LineBatch, HeaderAndLinesReadBackExactly) {
    const std::string lines = "2026-12-11;10:00:00.001;1;\r\n2026-12-11;10:00:00.002;2;\r\n";
    const std::string payload = lineBatchHeader(0x0123456789abcdefULL, 42) + lines;
    EXPECT_EQ(payload.substr(0, payload.find('\n') + 1), "VXL1 0123456789abcdef 42\n");
    const auto batch = parseLineBatch(payload);
    ASSERT_TRUE(batch);
    EXPECT_EQ(batch->run, 0x0123456789abcdefULL);
    EXPECT_EQ(batch->sequence, 42u);
    EXPECT_EQ(batch->lines, lines);
}

TEST(LineBatch, RefusesPayloadsThatAreNoBatch) {
    for (const char* payload :
         {"", "VXL1 0123456789abcdef 1", "VXL2 0123456789abcdef 1\n", "VXL1 0123 1\n",
          "VXL1 0123456789abcdef 0\n", "VXL1 0123456789abcdef x\n", "VXL1 0123456789abcdefg 1\n",
          "VXL1 0123456789abcdef 1 2\n", "{\"time\":1}"}) {
        EXPECT_FALSE(parseLineBatch(payload)) << payload;
    }
}

TEST(BatchOrder, TakesEachBatchOnceAndCountsGaps) {
    BatchOrder order;
    struct Step {
        std::uint64_t run, sequence;
        bool take;
        std::uint64_t missing;
        bool newRun;
    };
    // Joined late (at 5), a repeat, a gap of two, a restarted recorder.
    const Step steps[] = {{7, 5, true, 0, true},  {7, 6, true, 0, false}, {7, 6, false, 0, false},
                          {7, 5, false, 0, false}, {7, 9, true, 2, false}, {7, 10, true, 0, false},
                          {8, 1, true, 0, true},  {8, 1, false, 0, false}, {8, 2, true, 0, false}};
    for (const Step& step : steps) {
        const BatchOrder::Verdict verdict = order.accept(step.run, step.sequence);
        EXPECT_EQ(verdict.take, step.take) << step.run << '/' << step.sequence;
        EXPECT_EQ(verdict.missing, step.missing) << step.run << '/' << step.sequence;
        EXPECT_EQ(verdict.newRun, step.newRun) << step.run << '/' << step.sequence;
    }
}

// A number never wraps: after the largest one, a smaller one of the same
// run is a repeat, not the next batch.
TEST(BatchOrder, TheLargestSequenceNumberIsFollowedByNothing) {
    BatchOrder order;
    constexpr std::uint64_t last = std::numeric_limits<std::uint64_t>::max();
    EXPECT_TRUE(order.accept(7, 1).take);
    const BatchOrder::Verdict largest = order.accept(7, last);
    EXPECT_TRUE(largest.take);
    EXPECT_EQ(largest.missing, last - 2);
    for (const std::uint64_t sequence : {std::uint64_t{2}, std::uint64_t{1}, last}) {
        const BatchOrder::Verdict repeat = order.accept(7, sequence);
        EXPECT_FALSE(repeat.take) << sequence;
        EXPECT_EQ(repeat.missing, 0u) << sequence;
    }
    // Another run starts afresh.
    EXPECT_TRUE(order.accept(8, 2).take);
}

}  // namespace
}  // namespace voltrix

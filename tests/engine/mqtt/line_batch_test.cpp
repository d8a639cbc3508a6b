// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/line_batch.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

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

// Runs are drawn afresh at each start, so a run taken again after another
// is a second recorder: told once for the pair, naming both, with each
// run's repeats and gaps still its own.
TEST(BatchOrder, ARunThatComesBackAfterAnotherIsToldOncePerPair) {
    BatchOrder order;
    struct Step {
        std::uint64_t run, sequence;
        bool take;
        std::uint64_t missing;
        bool newRun;
        std::optional<std::uint64_t> returnedAfter;
    };
    const Step steps[] = {
        {1, 10, true, 0, true, {}},  {1, 11, true, 0, false, {}}, {2, 5, true, 0, true, {}},
        {1, 11, false, 0, false, {}},  // a repeat of the first run, late
        {1, 12, true, 0, true, 2},     // back after 2: told
        {2, 7, true, 1, true, {}},     // 2 after 1: the same pair
        {1, 13, true, 0, true, {}},    {3, 1, true, 0, true, {}},
        {2, 8, true, 0, true, 3},  // a new pair
        {2, 9, true, 0, false, {}},
    };
    for (const Step& step : steps) {
        const BatchOrder::Verdict verdict = order.accept(step.run, step.sequence);
        EXPECT_EQ(verdict.take, step.take) << step.run << '/' << step.sequence;
        EXPECT_EQ(verdict.missing, step.missing) << step.run << '/' << step.sequence;
        EXPECT_EQ(verdict.newRun, step.newRun) << step.run << '/' << step.sequence;
        EXPECT_EQ(verdict.returnedAfter, step.returnedAfter) << step.run << '/' << step.sequence;
    }
}

TEST(LineBatchReader, RefusesWhatIsNoBatch) {
    LineBatchReader reader;
    EXPECT_FALSE(reader.read("online"));
}

// Only whole lines come out: what follows a batch's last line end waits
// for the next batch of its run, and is dropped and counted when a gap,
// another run or the end comes first.
TEST(LineBatchReader, GivesWholeLinesOnly) {
    struct Step {
        std::uint64_t run, sequence;
        std::string_view lines;
        bool take;
        std::string_view whole;
        std::uint64_t piecesDropped;
    };
    const Step steps[] = {
        {1, 1, "a1\r\na2\r\na", true, "a1\r\na2\r\n", 0},
        {1, 2, "3\r", true, "", 0},  // the line goes on
        {1, 2, "3\r", false, "", 0},  // a repeat adds nothing
        {1, 3, "\nb1\r\nb", true, "a3\r\nb1\r\n", 0},
        {1, 5, "c1\r\nc", true, "c1\r\n", 1},  // 4 is missing: so is the end of "b"
        {2, 1, "d1\r\n", true, "d1\r\n", 1},  // another run: "c" never ends
        {2, 2, "", true, "", 0},
        {2, 3, "no end", true, "", 0},
        {2, 4, "\n", true, "no end\n", 0},
        {2, 5, "e1\n", true, "e1\n", 0},
    };
    LineBatchReader reader;
    for (const Step& step : steps) {
        // The lines taken may point into the payload: it outlives them.
        const std::string payload = lineBatchHeader(step.run, step.sequence) + std::string(step.lines);
        const auto taken = reader.read(payload);
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->run, step.run);
        EXPECT_EQ(taken->sequence, step.sequence);
        EXPECT_EQ(taken->take, step.take) << step.run << '/' << step.sequence;
        EXPECT_EQ(taken->lines, step.whole) << step.run << '/' << step.sequence;
        EXPECT_EQ(taken->piecesDropped, step.piecesDropped) << step.run << '/' << step.sequence;
    }
    EXPECT_EQ(reader.end(), 0u);
    ASSERT_TRUE(reader.read(lineBatchHeader(2, 6) + "f1\nf"));
    EXPECT_EQ(reader.end(), 1u);
    EXPECT_EQ(reader.end(), 0u);
    // Nothing of the dropped piece comes back.
    const std::string last = lineBatchHeader(2, 7) + "2\ng1\n";
    EXPECT_EQ(reader.read(last)->lines, "2\ng1\n");
}

TEST(LineBatchReader, ALineLongerThanAnyRecordersIsDropped) {
    LineBatchReader reader;
    const std::string longPiece(LineBatchReader::kLongestPiece / 2 + 1, 'x');
    EXPECT_EQ(reader.read(lineBatchHeader(1, 1) + longPiece)->piecesDropped, 0u);
    const auto taken = reader.read(lineBatchHeader(1, 2) + longPiece);
    EXPECT_EQ(taken->piecesDropped, 1u);
    // Nor its rest, up to its line end.
    EXPECT_EQ(reader.read(lineBatchHeader(1, 3) + "x\nh1\nh")->lines, "h1\n");
    EXPECT_EQ(reader.read(lineBatchHeader(1, 4) + "2\n")->lines, "h2\n");
}

}  // namespace
}  // namespace voltrix

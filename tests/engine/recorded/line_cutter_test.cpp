// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/line_cutter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace voltrix {
namespace {

struct Result {
    std::vector<std::string> lines;  // with their ends, the last one from finish()
    std::uint64_t tooLong = 0;
    friend bool operator==(const Result&, const Result&) = default;
};

// Collects the lines a reader takes: a whole line too long counts as one
// too long, as one the cutter dropped does.
void take(std::string_view whole, Result& into) {
    const char* p = whole.data();
    const char* const end = p + whole.size();
    while (p < end) {
        const std::string_view line = lineAt(p, end);
        if (tooLongLine(line)) {
            ++into.tooLong;
        } else {
            into.lines.emplace_back(line);
        }
        p += line.size();
    }
}

Result cutPieces(const std::vector<std::string>& pieces) {
    LineCutter cutter;
    Result result;
    for (const std::string& piece : pieces) {
        const LineCutter::Cut cut = cutter.cut(piece);
        take(cut.lines, result);
        result.tooLong += cut.tooLong;
    }
    take(cutter.finish(), result);
    return result;
}

// The same pieces read the loader's way: each into a buffer that starts with
// the half line.
Result cutInPlace(const std::vector<std::string>& pieces) {
    LineCutter cutter;
    Result result;
    for (const std::string& piece : pieces) {
        const std::string buffer = std::string(cutter.halfLine()) + piece;
        const LineCutter::Span span = cutter.cutInPlace(buffer);
        take(std::string_view(buffer).substr(span.begin, span.end - span.begin), result);
        result.tooLong += span.tooLong;
    }
    take(cutter.finish(), result);
    return result;
}

TEST(LineCutter, OneRuleForEveryLineHoweverItsBytesCome) {
    const std::string atLimit = std::string(kLongestLine - 1, 'a') + "\n";
    const std::string overLimit = std::string(kLongestLine, 'b') + "\n";
    const std::string halfOver(kLongestLine + 1, 'c');  // no end yet, already too long
    struct Case {
        const char* name;
        std::vector<std::string> pieces;
        Result expected;
    };
    const std::vector<Case> cases = {
        {"nothing", {}, {}},
        {"empty pieces", {"", ""}, {}},
        {"one empty line", {"\n"}, {{"\n"}, 0}},
        {"CR LF kept with the line", {"1;2\r\n3;4\r\n"}, {{"1;2\r\n", "3;4\r\n"}, 0}},
        {"a half line at the end of a piece waits for its end",
         {"1;2\n3;", "4\n5;6\n"},
         {{"1;2\n", "3;4\n", "5;6\n"}, 0}},
        {"CR LF cut between its two bytes", {"1;2\r", "\n"}, {{"1;2\r\n"}, 0}},
        {"a half line at the end of it all is a line", {"1;2\n3;4"}, {{"1;2\n", "3;4"}, 0}},
        {"a line over many pieces", {"1", ";", "2", "\n"}, {{"1;2\n"}, 0}},
        {"a line exactly at the limit", {atLimit, "x\n"}, {{atLimit, "x\n"}, 0}},
        {"a line at the limit in pieces",
         {atLimit.substr(0, 100), atLimit.substr(100), "x\n"},
         {{atLimit, "x\n"}, 0}},
        {"a whole line one over the limit", {overLimit + "x\n"}, {{"x\n"}, 1}},
        {"a line over the limit in pieces is dropped up to its end, once",
         {"1;2\n" + halfOver, std::string(1000, 'c'), "cc\nx\n"},
         {{"1;2\n", "x\n"}, 1}},
        {"a line over the limit at the end of it all", {"1;2\n" + halfOver}, {{"1;2\n"}, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cutPieces(c.pieces), c.expected) << c.name;
        EXPECT_EQ(cutInPlace(c.pieces), c.expected) << c.name << ", in place";
    }
}

// Whole lines of a piece that starts with no half line are not copied.
TEST(LineCutter, WholeLinesStayWhereTheyCame) {
    LineCutter cutter;
    const std::string piece = "1;2\n3;4\n5;";
    const LineCutter::Cut cut = cutter.cut(piece);
    EXPECT_EQ(cut.lines.data(), piece.data());
    EXPECT_EQ(cut.lines, "1;2\n3;4\n");
    EXPECT_EQ(cutter.halfLine(), "5;");
}

// A stream that never ends a line is told by the bytes since the last end;
// a gap drops the half line.
TEST(LineCutter, CountsTheBytesWithoutALineEndAndDropsAHalfLineAtAGap) {
    LineCutter cutter;
    cutter.cut("1;2\n3");
    EXPECT_EQ(cutter.bytesWithoutLineEnd(), 1u);
    cutter.cut(std::string(kLongestLine + 10, 'z'));
    EXPECT_TRUE(cutter.dropping());
    cutter.cut(std::string(100, 'z'));
    EXPECT_EQ(cutter.bytesWithoutLineEnd(), 1u + kLongestLine + 10 + 100);
    cutter.cut("z\n4;");
    EXPECT_EQ(cutter.bytesWithoutLineEnd(), 2u);
    EXPECT_TRUE(cutter.drop());
    EXPECT_FALSE(cutter.drop());
    EXPECT_EQ(cutter.cut("5;6\n").lines, "5;6\n");
}

}  // namespace
}  // namespace voltrix

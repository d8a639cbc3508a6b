// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/shown_range.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/engine/recorded_test_support.h"

namespace voltrix {
namespace {

using namespace std::chrono_literals;

// How long waitFor may wait for the loader to reach an expected state before the check fails.
constexpr auto kPatience = 20s;
// Quantity indexes: ADC1 is quantity 0 and MATH2 quantity 13.
constexpr std::size_t kAdc1 = 0;
constexpr std::size_t kMath2 = 13;

// Date and time give each line its x. Three decimals keep every read value within 5e-4 of the
// written one, the tolerance the checks use.
LogLineSettings fileSettings() {
    LogLineSettings s;
    s.set(LogColumn::Date);
    s.set(LogColumn::Time);
    s.set(LogColumn::Adc1);
    s.set(LogColumn::Math2);
    s.set(LogColumn::Output);
    s.decimals = 3;
    s.decimalSeparator = ",";
    return s;
}

// Line i: i milliseconds after 8-12-2026 9:00; ADC 1 is i / 2, MATH 2
// (i % 7) * 1.5, the outputs i % 64 (test::sampleMeasurement).
std::int64_t msOf(int i) {
    // Milliseconds of the day count plus 9:00 plus i, so lines are one millisecond apart and a
    // line's x, in seconds, is this over 1000.
    return daysFromCivil(2026, 12, 8) * kMillisecondsPerDay + 9 * 3'600'000 + i;
}

// Half a millisecond before line i: a view's edge that no line is on.
double justBefore(int i) { return (static_cast<double>(msOf(i)) - 0.5) / 1000; }

// Lines first..first+count-1, with the values of lines `valuesFrom` on.
std::string lines(int first, int count, int valuesFrom = -1) {
    std::string text;
    for (int i = first; i < first + count; ++i) {
        const int values = valuesFrom < 0 ? i : valuesFrom + i - first;
        text += test::writtenLine(fileSettings(), test::clockFromMilliseconds(msOf(i)),
                                  static_cast<std::uint32_t>(i), test::sampleMeasurement(values));
    }
    return text;
}

std::array<bool, kQuantityCount> only(std::initializer_list<std::size_t> quantities) {
    std::array<bool, kQuantityCount> chosen{};
    for (const std::size_t q : quantities) {
        chosen[q] = true;
    }
    return chosen;
}

std::size_t breaks(const ShownFrame& frame) {
    return static_cast<std::size_t>(std::count_if(frame.marks().begin(), frame.marks().end(),
                                                  [](const ShownMark& m) { return m.breakBefore; }));
}

class ShownRangeTest : public ::testing::Test {
protected:
    // Appends, so writing the same name again grows the file, as the growing-file test needs.
    std::filesystem::path write(const char* name, const std::string& text) const {
        const auto path = std::filesystem::path(dir_.path().toStdString()) / name;
        std::ofstream(path, std::ios::binary | std::ios::app) << text;
        return path;
    }
    // The files read whole (or, following, as far as they go).
    static std::unique_ptr<RecordedFileLoader> load(std::vector<std::filesystem::path> files,
                                                    std::size_t lines,
                                                    RecordedFileLoader::Options options = {}) {
        auto loader = std::make_unique<RecordedFileLoader>(
            std::move(files), RecordedLayout::fromSettings(fileSettings()), options);
        // Waits until the expected count is in and the read is finished or, when following, caught
        // up. A timeout fails the check but still returns the loader.
        EXPECT_TRUE(loader->waitFor(
            [&](const RecordedLoadProgress& p) { return p.lines == lines && (p.finished || p.caughtUp); },
            kPatience));
        return loader;
    }
    // A file followed as it grows or is replaced, read as far as it goes.
    static std::unique_ptr<RecordedFileLoader> follow(const std::filesystem::path& file,
                                                      std::size_t lines) {
        RecordedFileLoader::Options options;
        options.follow = true;
        // A short poll, so growth or replacement is seen well within kPatience.
        options.pollInterval = 10ms;
        return load({file}, lines, options);
    }
    static ShownView wholeFile(const RecordedFileLoader& loader, int width) {
        const auto snapshot = loader.snapshot();
        return {snapshot->firstX(), snapshot->lastX(), width};
    }
    static std::vector<IndexBlock> blocksOf(const RecordedFileLoader& loader) {
        return loader.snapshot()->blocks();
    }

    QTemporaryDir dir_;
};

TEST_F(ShownRangeTest, ReadsLinesBackOnlyWhenTheBlocksAreTwoPixelsApart) {
    const auto loader = load({write("a.csv", lines(0, 1280))}, 1280);
    const std::vector<IndexBlock> blocks = blocksOf(*loader);
    ASSERT_EQ(blocks.size(), 20u);  // of 64 lines
    // `shown` blocks from block 2 on, across `width` columns.
    struct Case {
        std::size_t shown;
        int width;
        bool fromLines;
    };
    // Lines are read when the view gives at least two columns a block. 5 blocks need 10 columns,
    // so 10 and 11 read lines and 9 does not; 6 blocks need 12, so 11 does not.
    for (const Case c : {Case{5, 10, true}, Case{5, 11, true}, Case{5, 9, false},
                         Case{6, 11, false}, Case{6, 12, true}}) {
        SCOPED_TRACE(testing::Message() << c.shown << " blocks in " << c.width << " columns");
        ShownRange range;
        range.setLoader(loader.get());
        range.show({blocks[2].firstX, blocks[2 + c.shown - 1].lastX, c.width});
        EXPECT_EQ(range.fromLines(), c.fromLines);
        // reads counts trips to the file for lines: one when the frame comes from lines, none when
        // it comes from blocks.
        EXPECT_EQ(range.reads(), c.fromLines ? 1u : 0u);
        const ShownFrame& frame = range.frame();
        ASSERT_FALSE(frame.marks().empty());
        // Either way the line reaches the edges: block 1's last line is the
        // first mark, drawn before the area.
        EXPECT_LT(frame.marks().front().x, 0);
        EXPECT_FLOAT_EQ(frame.values(kAdc1).front().last, 127 * 0.5f);
    }
}

TEST_F(ShownRangeTest, BreaksTheLineWhereTheTimeJumps) {
    // 640 lines, then 640 more a thousand seconds later.
    const auto loader = load({write("a.csv", lines(0, 640) + lines(1'000'000, 640))}, 1280);
    const double jumpFrom = justBefore(640);
    const double jumpTo = justBefore(1'000'000);
    for (const int width : {20, 200, 1000}) {  // blocks, columns of lines, lines
        SCOPED_TRACE(width);
        ShownRange range;
        range.setLoader(loader.get());
        range.show(wholeFile(*loader, width));
        // 20 blocks in 20 columns is under two columns a block, so only width 20 draws blocks.
        EXPECT_EQ(range.fromLines(), width > 20);
        const ShownFrame& frame = range.frame();
        ASSERT_EQ(breaks(frame), 1u);
        const auto marks = frame.marks();
        const auto jump = std::find_if(marks.begin(), marks.end(),
                                       [](const ShownMark& m) { return m.breakBefore; });
        ASSERT_NE(jump, marks.begin());
        // The mark before the break stays within a pixel of the jump's start, and the break mark
        // within a pixel of its end.
        EXPECT_LE((jump - 1)->x, range.view().pixel(jumpFrom) + 1);
        EXPECT_GE(jump->x, range.view().pixel(jumpTo) - 1);
    }
}

TEST_F(ShownRangeTest, ShowsARangeAcrossTheFilesOfASplitRecording) {
    const auto loader =
        load({write("a.csv", lines(0, 500)), write("b.csv", lines(500, 500))}, 1000);
    ShownRange range;
    range.setLoader(loader.get());
    range.show({justBefore(450), justBefore(550), 1000});
    ASSERT_TRUE(range.fromLines());
    const ShownFrame& frame = range.frame();
    // Line by line, from 449 (just outside) to 550 (just outside), unbroken.
    ASSERT_EQ(frame.marks().size(), 102u);
    EXPECT_EQ(breaks(frame), 0u);
    for (std::size_t n = 0; n < frame.marks().size(); ++n) {
        const int i = 449 + static_cast<int>(n);
        ASSERT_NEAR(frame.values(kAdc1)[n].low, test::sampleMeasurement(i).adc[0].value, 5e-4);
        ASSERT_EQ(frame.marks()[n].outputsLast, i % 64);
    }
    // The shown lines are 450 up to, not including, 550; 449 and 550 only lie outside the edges.
    EXPECT_EQ(range.shownLines(), (std::pair<std::size_t, std::size_t>{450, 550}));
    const std::optional<ShownLine> line = range.lineAt(justBefore(520) + 0.0001);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->number, 520u);
    EXPECT_NEAR(line->values[kAdc1], 260, 5e-4);
    EXPECT_EQ(line->outputs, 520 % 64);
}

TEST_F(ShownRangeTest, ReadsAGrowingFileAgainAtItsEnd) {
    const auto path = write("growing.csv", lines(0, 300));
    const auto loader = follow(path, 300);
    ShownRange range;
    range.setLoader(loader.get());
    // Lines 250 to 349 (of which only 250 to 299 are there yet).
    const ShownView view{justBefore(250), justBefore(350), 1000};
    range.show(view);
    ASSERT_TRUE(range.fromLines());
    EXPECT_EQ(range.frame().marks().size(), 51u);  // 249 just outside, 250 to 299
    const std::uint64_t reads = range.reads();

    write("growing.csv", lines(300, 100));
    ASSERT_TRUE(loader->waitFor([](const auto& p) { return p.lines == 400; }, kPatience));
    range.show(view);
    EXPECT_EQ(range.reads(), reads + 1);
    const ShownFrame& frame = range.frame();
    ASSERT_EQ(frame.marks().size(), 102u);  // 249 to 350
    EXPECT_NEAR(frame.values(kAdc1).back().last, 175, 5e-4);
}

TEST_F(ShownRangeTest, ReadsAFileReplacedUnderItAgain) {
    const auto path = write("replaced.csv", lines(0, 300));
    const auto loader = follow(path, 300);
    ShownRange range;
    range.setLoader(loader.get());
    const ShownView view{justBefore(100), justBefore(200), 1000};
    range.show(view);
    ASSERT_TRUE(range.fromLines());
    EXPECT_NEAR(range.frame().values(kAdc1)[51].low, 75, 5e-4);  // line 150

    // The same times with other values.
    const auto other = write("other.csv", lines(0, 300, 5000));
    // The rename replaces the file under the followed path; the loader counts one reload and reads
    // its 300 lines again.
    std::filesystem::rename(other, path);
    ASSERT_TRUE(loader->waitFor(
        [](const auto& p) { return p.reloads == 1 && p.caughtUp && p.lines == 300; }, kPatience));
    range.show(view);
    EXPECT_EQ(range.reads(), 2u);
    EXPECT_NEAR(range.frame().values(kAdc1)[51].low, 2575, 5e-4);  // from line 5150's values
}

TEST_F(ShownRangeTest, TheValueRangeIsThatOfTheShownQuantities) {
    const auto loader = load({write("a.csv", lines(0, 1280))}, 1280);
    ShownRange range;
    range.setLoader(loader.get());
    // From lines: 100 to 199, and 200 just after the edge, which the line reaches.
    range.show({justBefore(100), justBefore(200), 1000});
    ASSERT_TRUE(range.fromLines());
    MinMax values = range.valueRange(only({kAdc1}));
    EXPECT_NEAR(values.min, 50, 5e-4);
    EXPECT_NEAR(values.max, 100, 5e-4);
    values = range.valueRange(only({kMath2}));
    EXPECT_NEAR(values.min, 0, 5e-4);
    EXPECT_NEAR(values.max, 9, 5e-4);
    EXPECT_TRUE(range.valueRange(only({1})).empty());  // ADC 2 is not in the file
    // From blocks: the whole file.
    range.show(wholeFile(*loader, 20));
    ASSERT_FALSE(range.fromLines());
    values = range.valueRange(only({kAdc1, kMath2}));
    EXPECT_NEAR(values.min, 0, 5e-4);
    // Over the whole file ADC1 reaches 1279/2 = 639.5 and MATH2 stays within 0 to 9, so together
    // they span 0 to 639.5.
    EXPECT_NEAR(values.max, 639.5, 5e-4);

    struct Case {
        float low, high;
        double axisLow, axisHigh;
    };
    // A span of 10 gains 0.5 on each side, and a single value still gets a span: ±0.5 around 2 and
    // ±5 around 100.
    for (const Case c : {Case{0, 10, -0.5, 10.5}, Case{2, 2, 1.5, 2.5}, Case{100, 100, 95, 105}}) {
        MinMax shown;
        shown.add(c.low);
        shown.add(c.high);
        const auto [low, high] = paddedValueRange(shown);
        EXPECT_DOUBLE_EQ(low, c.axisLow);
        EXPECT_DOUBLE_EQ(high, c.axisHigh);
    }
}

TEST_F(ShownRangeTest, FindsTheLineNearestAnX) {
    const auto loader = load({write("a.csv", lines(0, 1280))}, 1280);
    struct Case {
        double x;
        std::size_t line;
    };
    for (const Case c : {Case{justBefore(300) + 0.0001, 300}, Case{justBefore(300) - 0.0001, 299},
                         Case{justBefore(0) - 10, 0}, Case{justBefore(1280) + 10, 1279}}) {
        SCOPED_TRACE(c.line);
        ShownRange range;
        range.setLoader(loader.get());
        range.show(wholeFile(*loader, 20));  // blocks
        const std::optional<ShownLine> line = range.lineAt(c.x);
        ASSERT_TRUE(line);
        EXPECT_EQ(line->number, c.line);
        EXPECT_NEAR(line->x, static_cast<double>(msOf(static_cast<int>(c.line))) / 1000, 1e-6);
        EXPECT_NEAR(line->values[kAdc1], static_cast<float>(c.line) * 0.5f, 5e-4);
        EXPECT_NEAR(line->values[kMath2], static_cast<float>(c.line % 7) * 1.5f, 5e-4);
        // ADC2 is not in the file, so its value is NaN.
        EXPECT_TRUE(std::isnan(line->values[1]));
        EXPECT_EQ(line->outputs, c.line % 64);
        // The line's x is reported as coming from the date and time columns the file has.
        EXPECT_EQ(line->source, XSource::DateTime);
    }
}

TEST_F(ShownRangeTest, TellsTheWholeFileAndItsQuantities) {
    ShownRange range;
    // Without a loader there is no whole range, and every quantity counts as held.
    EXPECT_FALSE(range.wholeRange());
    const auto held = range.quantitiesHeld();
    EXPECT_EQ(std::count(held.begin(), held.end(), true), static_cast<long>(kQuantityCount));
    const auto one = load({write("one.csv", lines(7, 1))}, 1);
    range.setLoader(one.get());
    const double x = static_cast<double>(msOf(7)) / 1000;
    ASSERT_TRUE(range.wholeRange());
    // A single line still gets a range, half a second on each side of its x.
    EXPECT_NEAR(range.wholeRange()->first, x - 0.5, 1e-6);
    EXPECT_NEAR(range.wholeRange()->second, x + 0.5, 1e-6);
    EXPECT_EQ(range.quantitiesHeld(), only({kAdc1, kMath2}));
    EXPECT_EQ(range.xSource(), XSource::DateTime);
    const auto many = load({write("many.csv", lines(0, 1280))}, 1280);
    range.setLoader(many.get());
    EXPECT_NEAR(range.wholeRange()->first, static_cast<double>(msOf(0)) / 1000, 1e-6);
    EXPECT_NEAR(range.wholeRange()->second, static_cast<double>(msOf(1279)) / 1000, 1e-6);
}

TEST_F(ShownRangeTest, QueriesInsideTheKeptLinesReadNothing) {
    const auto loader = load({write("a.csv", lines(0, 12'800))}, 12'800);
    ShownRange range;
    range.setLoader(loader.get());
    range.show({justBefore(5000), justBefore(5500), 1000});
    ASSERT_TRUE(range.fromLines());
    // bytesRead and reads after the first show are the baseline that the queries below must leave
    // unchanged.
    const std::uint64_t bytes = range.bytesRead();
    EXPECT_GT(bytes, 0u);
    EXPECT_EQ(range.reads(), 1u);
    // A cursor sweep, a short pan, the value range, the frame and the lines to save.
    for (int i = 5000; i < 5500; i += 3) {
        const std::optional<ShownLine> line = range.lineAt(justBefore(i) + 0.0001);
        ASSERT_TRUE(line);
        ASSERT_EQ(line->number, static_cast<std::size_t>(i));
    }
    range.show({justBefore(5050), justBefore(5550), 1000});
    EXPECT_FALSE(range.valueRange(only({kAdc1})).empty());
    EXPECT_EQ(range.frame().marks().size(), 502u);
    EXPECT_EQ(range.shownLines(), (std::pair<std::size_t, std::size_t>{5050, 5550}));
    EXPECT_EQ(range.bytesRead(), bytes);
    EXPECT_EQ(range.reads(), 1u);
    // A cursor outside the kept lines reads the blocks around it, once.
    ASSERT_TRUE(range.lineAt(justBefore(100)));
    // The second cursor, one line on, lands in the blocks just read, so reads goes from 1 to 2
    // only.
    ASSERT_TRUE(range.lineAt(justBefore(101)));
    EXPECT_EQ(range.reads(), 2u);
    EXPECT_GT(range.bytesRead(), bytes);
}

}  // namespace
}  // namespace voltrix

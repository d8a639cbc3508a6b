// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/logging/splitting_log_sink.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "engine/logging/log_writer.h"
#include "engine/logging/split_files.h"
#include "log_test_support.h"
#include "support/engine/qt_printers.h"
#include "support/engine/time_zone.h"

#if defined(__unix__)
#include "file_size_limit.h"
#endif

// A recording split into files: names, the lines across the splits, and the
// old files deleted or kept.

namespace voltrix {
namespace {

using namespace std::chrono_literals;
using namespace log_test;
using TimePoint = std::chrono::system_clock::time_point;

// 2026-12-11 06:00:00 UTC; the names use whatever local time that is.
const TimePoint kStart = TimePoint(std::chrono::seconds(1796968800));

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Succeeds when each file holds whole lines only, the first a line start,
// and the files one after another hold `expected` byte for byte.
::testing::AssertionResult joinTo(const QStringList& files, const QByteArray& expected) {
    QByteArray joined;
    for (const QString& file : files) {
        const QByteArray bytes = contents(file);
        if (bytes.isEmpty() || !bytes.endsWith("\r\n") || bytes.front() == '\r' ||
            bytes.front() == '\n') {
            return ::testing::AssertionFailure() << "not whole lines: " << file.toStdString();
        }
        joined += bytes;
    }
    if (joined != expected) {
        return ::testing::AssertionFailure()
               << "the files join to " << joined.size() << " bytes, not " << expected.size();
    }
    return ::testing::AssertionSuccess();
}

SplittingLogSink::Options splitOptions(SplitLimit limit, SplittingLogSink::Clock clock,
                                       std::size_t keep = 0) {
    SplittingLogSink::Options options;
    options.limit = limit;
    options.clock = std::move(clock);
    options.keep = keep;
    return options;
}

SplitLimit bySize(std::uint64_t bytes) {
    SplitLimit limit;
    limit.bytes = bytes;
    return limit;
}

SplitLimit byTime(std::chrono::milliseconds duration) {
    SplitLimit limit;
    limit.duration = duration;
    return limit;
}

// 2026-10-25 00:00 UTC: at 01:00 UTC central European summer time ends, and
// the clocks go from 03:00 back to 02:00.
const TimePoint kNightSummerTimeEnds = TimePoint(std::chrono::seconds(1792886400));

struct NameCase {
    const char* zone;
    const char* base;
    TimePoint start;
    int number;
    const char* expected;
};

// Local time with its offset from UTC, so that the two 02:30 of the night
// summer time ends have names of their own.
TEST(SplitFiles, NamesCarryTheLocalStartTimeAndItsOffset) {
    const NameCase cases[] = {
        {testing::kCentralEuropeanTime, "bench.csv", kNightSummerTimeEnds + 30min, 1,
         "bench_2026-10-25T02-30-00+0200.csv"},
        {testing::kCentralEuropeanTime, "bench.csv", kNightSummerTimeEnds + 90min, 1,
         "bench_2026-10-25T02-30-00+0100.csv"},
        {testing::kCentralEuropeanTime, "bench.csv", kNightSummerTimeEnds + 90min + 999ms, 2,
         "bench_2026-10-25T02-30-00+0100_2.csv"},
        {"UTC0", "logs/day.1.txt", kStart, 1, "logs/day.1_2026-12-11T06-00-00+0000.txt"},
        {"EST5EDT,M3.2.0,M11.1.0", "/tmp/bench", kStart, 12, "/tmp/bench_2026-12-11T01-00-00-0500_12"},
        {"<+0530>-5:30", ".csv", kStart, 1, ".csv_2026-12-11T11-30-00+0530"},
    };
    for (const NameCase& c : cases) {
        testing::ScopedTimeZone zone(c.zone);
        EXPECT_EQ(splitFileName(QString::fromUtf8(c.base), c.start, c.number),
                  QString::fromUtf8(c.expected))
            << c.base;
    }
}

// Each name reads back as the start, offset and number it was given (the
// milliseconds are not in it), whatever the recording's name; the names of
// earlier versions, without an offset, read too.
TEST(SplitFiles, ANamesStartReadsBackAsGiven) {
    const ClockReading halfPastTwo{2026, 10, 25, 2, 30, 0, 0};
    const struct {
        const char* base;
        SplitFileStart start;
    } cases[] = {
        {"bench.csv", {halfPastTwo, 1, 120}},
        {"bench.csv", {halfPastTwo, 2, 60}},
        {"logs/day.1.txt", {{2027, 1, 2, 23, 59, 58, 0}, 1, -300}},
        {"/tmp/bench", {{2026, 3, 4, 5, 6, 7, 0}, 12, 330}},
        {".csv", {{2026, 3, 4, 5, 6, 7, 0}, 3, 0}},
        {"x_2025-01-01T00-00-00+0100.csv", {{2026, 3, 4, 5, 6, 7, 0}, 1, 60}},
        {"bench.", {{1999, 12, 31, 23, 59, 60, 0}, 1, 0}},
        // Earlier versions' names.
        {"bench.csv", {{2026, 12, 11, 6, 0, 0, 0}, 1, std::nullopt}},
        {"bench.csv", {{2026, 12, 11, 6, 0, 0, 0}, 2, std::nullopt}},
        {"x_2025-01-01_00-00-00.csv", {{2026, 3, 4, 5, 6, 7, 0}, 1, std::nullopt}},
    };
    for (const auto& c : cases) {
        const QString name = splitFileName(QString::fromUtf8(c.base), c.start);
        const std::optional<SplitFileStart> start = parseSplitFileName(name);
        ASSERT_TRUE(start.has_value()) << name.toStdString();
        EXPECT_EQ(*start, c.start) << name.toStdString();
    }
    EXPECT_EQ(parseSplitFileName(QStringLiteral("bench_2026-12-11T06-00-00Z.csv")),
              (SplitFileStart{{2026, 12, 11, 6, 0, 0, 0}, 1, 0}));
    EXPECT_EQ(splitFileName(QStringLiteral("bench.csv"),
                            SplitFileStart{{2026, 12, 11, 6, 0, 0, 0}, 2, std::nullopt}),
              QStringLiteral("bench_2026-12-11_06-00-00_2.csv"));
}

TEST(SplitFiles, NamesWithoutAStartReadAsNone) {
    const char* const names[] = {
        "bench.csv",
        "bench_2026-12-11_06-00.csv",
        "bench_2026-12-11_06-00-00.csv.bak.old",
        "bench_2026-13-11_06-00-00.csv",
        "bench_2026-12-00_06-00-00.csv",
        "bench_2026-12-11_24-00-00.csv",
        "bench_2026-12-11_06-60-00.csv",
        "bench_2026-12-11_06-00-00_0.csv",
        "bench_2026-12-11_06-00-00_99999999999.csv",
        "bench_2026-12-11_06-00-00x.csv",
        "bench2026-12-11_06-00-00.csv",
        "bench_2026-12-11T06-00-00.csv",       // the new separator without an offset
        "bench_2026-12-11_06-00-00+0100.csv",  // the old one with an offset
        "bench_2026-12-11T06-00-00+2400.csv",
        "bench_2026-12-11T06-00-00+0160.csv",
        "bench_2026-12-11T06-00-00+01.csv",
        "bench_2026-12-11T06-00-00+0100_0.csv",
    };
    for (const char* name : names) {
        EXPECT_FALSE(parseSplitFileName(QString::fromUtf8(name)).has_value()) << name;
    }
}

TEST(SplitFiles, StartsOrderByInstantThenNumber) {
    const SplitFileStart earlier{{2026, 12, 11, 6, 0, 0, 0}, 2, 60};
    const SplitFileStart sameSecond{{2026, 12, 11, 6, 0, 0, 0}, 10, 60};
    const SplitFileStart later{{2026, 12, 11, 6, 0, 1, 0}, 1, 60};
    EXPECT_TRUE(earlier < sameSecond);
    EXPECT_TRUE(sameSecond < later);
    EXPECT_FALSE(later < earlier);
    EXPECT_FALSE(earlier < earlier);
    // 02:10 in winter time is 40 minutes after 02:30 in summer time.
    const SplitFileStart summer{{2026, 10, 25, 2, 30, 0, 0}, 1, 120};
    const SplitFileStart winter{{2026, 10, 25, 2, 10, 0, 0}, 1, 60};
    EXPECT_TRUE(summer < winter);
    EXPECT_FALSE(winter < summer);
    EXPECT_EQ(*winter.instant() - *summer.instant(), 40 * 60);
}

TEST(SplitFiles, TheRecordingsFilesOldestFirstAndNoOthers) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("bench.csv"));
    const QStringList ours = {QStringLiteral("bench_2026-10-25T02-30-00+0200.csv"),
                              QStringLiteral("bench_2026-10-25T02-10-00+0100.csv"),
                              QStringLiteral("bench_2026-12-11T06-00-00+0100.csv"),
                              QStringLiteral("bench_2026-12-11T06-00-00+0100_2.csv"),
                              QStringLiteral("bench_2026-12-11T06-00-00+0100_10.csv"),
                              QStringLiteral("bench_2026-12-12T00-00-00+0100.csv")};
    const QStringList others = {QStringLiteral("bench.csv"),
                                QStringLiteral("benchmark_2026-12-11T04-00-00+0100.csv"),
                                QStringLiteral("bench_2026-12-11T04-00-00+0100.txt"),
                                QStringLiteral("bench_2026-12-11_04-00.csv"),
                                QStringLiteral("old_bench_2026-12-11T04-00-00+0100.csv")};
    for (const QString& name : ours + others) {
        writeFile(dir.filePath(name), "1;\r\n");
    }
    // A link is none of them, whatever it points to.
    ASSERT_TRUE(QFile::link(dir.filePath(ours.back()),
                            dir.filePath(QStringLiteral("bench_2026-12-13T00-00-00+0100.csv"))));
    QStringList expected;
    for (const QString& name : ours) {
        expected.push_back(dir.filePath(name));
    }
    EXPECT_EQ(filesOfRecording(base), expected);
}

// --keep counts this run's files as newest, in the order they were started.
TEST(SplitFiles, TheSurplusIsTheOldestBeyondTheKept) {
    const QStringList existing = {"a", "b", "c", "d", "e"};
    const struct {
        QStringList ours;
        std::size_t keep;
        QStringList surplus;
    } cases[] = {
        {{}, 0, {}},
        {{"e"}, 0, {}},
        {{"e"}, 2, {"a", "b", "c"}},
        {{"e"}, 9, {}},
        // The newest by name was made first.
        {{"e", "a"}, 2, {"b", "c", "d"}},
        {{"e", "a"}, 1, {"b", "c", "d", "e"}},
        // One of ours that is gone counts no more.
        {{"x", "c", "a"}, 2, {"b", "d", "e"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(surplusFiles(existing, c.ours, c.keep), c.surplus)
            << c.ours.join(',').toStdString() << " keep " << c.keep;
    }
}

TEST(SplittingLogSink, SplitBySizeJoinsToOneFileWithClashingNamesNumbered) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("bench.csv"));
    std::vector<QString> started;
    SplittingLogSink::Options options = splitOptions(bySize(100), [] { return kStart; });
    options.onFileStarted = [&](const QString& name) { started.push_back(name); };
    SplittingLogSink sink(options);
    QByteArray expected;
    for (int i = 0; i < 10; ++i) {
        const std::string line = makeLine(i);
        ASSERT_EQ(sink.append(base, line), LogSink::Result::Written);
        expected += QByteArray::fromStdString(line);
    }
    sink.close();
    const QStringList files = {splitFileName(base, kStart), splitFileName(base, kStart, 2),
                               splitFileName(base, kStart, 3)};
    EXPECT_EQ(filesOfRecording(base), files);
    EXPECT_EQ(started, std::vector<QString>(files.begin(), files.end()));
    EXPECT_TRUE(joinTo(files, expected));
    EXPECT_EQ(contents(files[0]).size(), 96);  // four lines of 24 bytes fit in 100
    EXPECT_EQ(contents(files[2]).size(), 48);
    EXPECT_FALSE(QFileInfo::exists(base));  // the name given is never written itself
}

TEST(SplittingLogSink, SplitByTimeNamesEachFileFromItsFirstLine) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("bench.csv"));
    TimePoint now = kStart;
    SplittingLogSink sink(splitOptions(byTime(1s), [&] { return now; }));
    QByteArray expected;
    // A line every 300 ms: files start with lines 0 (0 s), 4 (1.2 s) and 8 (2.4 s).
    for (int i = 0; i < 10; ++i) {
        now = kStart + i * 300ms;
        const std::string line = makeLine(i);
        ASSERT_EQ(sink.append(base, line), LogSink::Result::Written);
        expected += QByteArray::fromStdString(line);
    }
    sink.close();
    const QStringList files = {splitFileName(base, kStart), splitFileName(base, kStart + 1200ms),
                               splitFileName(base, kStart + 2400ms)};
    EXPECT_EQ(filesOfRecording(base), files);
    EXPECT_TRUE(joinTo(files, expected));
    EXPECT_TRUE(contents(files[1]).startsWith("4;"));
    EXPECT_TRUE(contents(files[2]).startsWith("8;"));
}

TEST(SplittingLogSink, AnExistingFileIsNeitherAppendedToNorOverwritten) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("bench.csv"));
    writeFile(splitFileName(base, kStart), "someone else's\r\n");
    SplittingLogSink sink(splitOptions(bySize(1000), [] { return kStart; }));
    ASSERT_EQ(sink.append(base, makeLine(0)), LogSink::Result::Written);
    sink.close();
    EXPECT_EQ(contents(splitFileName(base, kStart)), QByteArray("someone else's\r\n"));
    EXPECT_EQ(contents(splitFileName(base, kStart, 2)), QByteArray::fromStdString(makeLine(0)));
}

// Through the writer, whose blocks must be cut between lines: a clock
// moving on at every reading and a size limit, both splitting.
TEST(SplittingLogSink, TheWritersLinesJoinAcrossSplitsByteForByte) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("bench.csv"));
    auto ticks = std::make_shared<std::atomic<int>>(0);
    SplitLimit limit = bySize(5000);
    limit.duration = 2s;
    const SplittingLogSink::Options options =
        splitOptions(limit, [ticks] { return kStart + ticks->fetch_add(1) * 100ms; });
    LogWriter writer(std::make_unique<SplittingLogSink>(options));
    writer.start(base);
    QByteArray expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string line = makeLine(i, 20 + static_cast<std::size_t>(i % 17));
        ASSERT_TRUE(writer.submit(line));
        expected += QByteArray::fromStdString(line);
    }
    writer.stop();
    EXPECT_EQ(writer.linesWritten(), 3000u);
    const QStringList files = filesOfRecording(base);
    EXPECT_GE(files.size(), 15);  // about 84 KB in files of at most 5000 bytes
    for (const QString& file : files) {
        EXPECT_LE(QFileInfo(file).size(), 5000) << file.toStdString();
    }
    EXPECT_TRUE(joinTo(files, expected));
}

TEST(SplittingLogSink, KeepDeletesOnlyThisRecordingsOldestFiles) {
    for (const std::size_t keep : {std::size_t{0}, std::size_t{2}}) {
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("bench.csv"));
        const QStringList older = {dir.filePath(QStringLiteral("bench_2020-01-01_00-00-00.csv")),
                                   dir.filePath(QStringLiteral("bench_2020-01-02_00-00-00.csv"))};
        const QStringList others = {base, dir.filePath(QStringLiteral("bench_2020-01-01_00-00-00.txt")),
                                    dir.filePath(QStringLiteral("other_2020-01-01_00-00-00.csv"))};
        for (const QString& file : older + others) {
            writeFile(file, "old\r\n");
        }
        TimePoint now = kStart;
        SplittingLogSink sink(splitOptions(byTime(1h), [&] { return now; }, keep));
        for (int i = 0; i < 3; ++i) {
            now = kStart + i * 1h;
            ASSERT_EQ(sink.append(base, makeLine(i)), LogSink::Result::Written);
        }
        sink.close();
        const QStringList made = {splitFileName(base, kStart), splitFileName(base, kStart + 1h),
                                  splitFileName(base, kStart + 2h)};
        if (keep == 0) {
            EXPECT_EQ(filesOfRecording(base), older + made);
        } else {
            EXPECT_EQ(filesOfRecording(base), made.mid(1));
        }
        for (const QString& file : others) {
            EXPECT_EQ(contents(file), QByteArray("old\r\n")) << file.toStdString();
        }
    }
}

// --keep leaves the files last started, the one being written among them,
// however the clock or the names go: a clock set back an hour, the end of
// summer time, and many files a second, whose numbers are never handed out
// twice. Every file it deletes is told.
TEST(SplittingLogSink, KeepLeavesTheFilesLastStarted) {
    const struct {
        const char* name;
        const char* zone;
        std::vector<TimePoint> lineTimes;  // one file each
        std::size_t keep;
    } cases[] = {
        {"the clock set back an hour",
         testing::kCentralEuropeanTime,
         {kStart, kStart + 1h, kStart + 2h, kStart + 1h + 1s, kStart + 1h + 2s, kStart + 1h + 3s},
         2},
        {"summer time ends",
         testing::kCentralEuropeanTime,
         {kNightSummerTimeEnds + 30min, kNightSummerTimeEnds + 50min, kNightSummerTimeEnds + 70min,
          kNightSummerTimeEnds + 90min, kNightSummerTimeEnds + 110min},
         2},
        {"many files a second",
         "UTC0",
         std::vector<TimePoint>(10, kStart + 500ms),
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::ScopedTimeZone zone(c.zone);
        QTemporaryDir dir;
        const QString base = dir.filePath(QStringLiteral("bench.csv"));
        TimePoint now{};
        // Each line of 24 bytes gets a file of its own.
        SplittingLogSink::Options options = splitOptions(bySize(30), [&] { return now; }, c.keep);
        std::vector<QString> started;
        std::vector<QString> removed;
        options.onFileStarted = [&](const QString& file) { started.push_back(file); };
        options.onFileRemoved = [&](const QString& file, int errorCode) {
            EXPECT_EQ(errorCode, 0) << file.toStdString();
            removed.push_back(file);
        };
        SplittingLogSink sink(options);
        for (std::size_t i = 0; i < c.lineTimes.size(); ++i) {
            now = c.lineTimes[i];
            ASSERT_EQ(sink.append(base, makeLine(static_cast<int>(i))), LogSink::Result::Written);
            // The file being written is never deleted.
            EXPECT_EQ(contents(started.back()), QByteArray::fromStdString(makeLine(static_cast<int>(i))));
        }
        sink.close();
        ASSERT_EQ(started.size(), c.lineTimes.size());
        const std::vector<QString> kept(started.end() - static_cast<std::ptrdiff_t>(c.keep),
                                        started.end());
        const std::vector<QString> deleted(started.begin(),
                                           started.end() - static_cast<std::ptrdiff_t>(c.keep));
        EXPECT_EQ(removed, deleted);
        QStringList left = filesOfRecording(base);
        left.sort();
        QStringList expected(kept.begin(), kept.end());
        expected.sort();
        EXPECT_EQ(left, expected);
        for (std::size_t i = 0; i < c.keep; ++i) {
            const int line = static_cast<int>(c.lineTimes.size() - c.keep + i);
            EXPECT_EQ(contents(kept[i]), QByteArray::fromStdString(makeLine(line)));
        }
        // By their names too the files come in the order they were started,
        // where the clock went only forward.
        if (std::string(c.name) != "the clock set back an hour") {
            EXPECT_EQ(filesOfRecording(base), QStringList(kept.begin(), kept.end()));
        }
    }
}

#if defined(__unix__)
// A file is made with its first line: when that line cannot be written, no
// file is left behind, and the file that at last takes it is named from the
// time it does.
TEST(SplittingLogSink, AFileIsMadeOnlyWithItsFirstLine) {
    QTemporaryDir dir;
    const QString base = dir.filePath(QStringLiteral("bench.csv"));
    TimePoint now = kStart;
    SplittingLogSink sink(splitOptions(bySize(30), [&] { return now; }));
    ASSERT_EQ(sink.append(base, makeLine(0)), LogSink::Result::Written);
    {
        // The disk takes ten bytes of a file at most: the next files fail.
        testing::FileSizeLimit full(10);
        ASSERT_TRUE(full.set());
        for (int i = 1; i <= 3; ++i) {
            now = kStart + i * 1s;
            EXPECT_EQ(sink.append(base, makeLine(i)), LogSink::Result::Failed);
        }
    }
    now = kStart + 3200ms;
    ASSERT_EQ(sink.append(base, makeLine(4)), LogSink::Result::Written);
    sink.close();
    EXPECT_EQ(filesOfRecording(base),
              (QStringList{splitFileName(base, kStart), splitFileName(base, kStart + 3200ms)}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);
    EXPECT_EQ(contents(splitFileName(base, kStart + 3200ms)), QByteArray::fromStdString(makeLine(4)));
}

// No file is written through a link, nor one deleted: a link planted under
// the next file's name, under an old file's name for --keep, or in place of
// the file being written between two of its lines.
TEST(SplittingLogSink, NoLinkIsWrittenThroughNorDeleted) {
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString base = dir.filePath(QStringLiteral("bench.csv"));
    const QString target = elsewhere.filePath(QStringLiteral("precious"));
    writeFile(target, "theirs\r\n");
    const QString oldLink = dir.filePath(QStringLiteral("bench_2020-01-01T00-00-00+0000.csv"));
    ASSERT_TRUE(QFile::link(target, oldLink));
    ASSERT_TRUE(QFile::link(target, splitFileName(base, kStart)));
    TimePoint now = kStart;
    SplittingLogSink sink(splitOptions(bySize(60), [&] { return now; }, 1));
    ASSERT_EQ(sink.append(base, makeLine(0)), LogSink::Result::Written);
    EXPECT_EQ(sink.currentFile(), splitFileName(base, kStart, 2));
    // The file written is closed each second; meanwhile a link takes its place.
    sink.sync();
    const QString written = sink.currentFile();
    ASSERT_TRUE(QFile::remove(written));
    ASSERT_TRUE(QFile::link(target, written));
    now = kStart + 1s;
    EXPECT_EQ(sink.append(base, makeLine(1)), LogSink::Result::Failed);
    // The next line starts a file of its own.
    now = kStart + 2s;
    ASSERT_EQ(sink.append(base, makeLine(2)), LogSink::Result::Written);
    EXPECT_EQ(sink.currentFile(), splitFileName(base, kStart + 2s));
    sink.close();
    EXPECT_EQ(contents(target), QByteArray("theirs\r\n"));
    EXPECT_TRUE(QFileInfo(oldLink).isSymLink());
    EXPECT_TRUE(QFileInfo(written).isSymLink());
    EXPECT_EQ(contents(splitFileName(base, kStart + 2s)), QByteArray::fromStdString(makeLine(2)));
}
#endif

}  // namespace
}  // namespace voltrix

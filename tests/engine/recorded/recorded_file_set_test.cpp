// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/recorded_file_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#if defined(__unix__) || defined(__APPLE__)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "support/engine/language_fixture.h"
#include "support/engine/recorded_test_support.h"

// Which files an opened path stands for, and their order in time.

namespace voltrix {
namespace {

namespace fs = std::filesystem;

// 2026-12-11 06:00:00 of the local calendar.
constexpr std::int64_t kSixOClock = daysFromCivil(2026, 12, 11) * kMillisecondsPerDay + 6 * 3'600'000;
// One hour in milliseconds, the unit of kSixOClock and FileSpec::time; the cases shift a file's
// first line by whole multiples of it.
constexpr std::int64_t kHour = 3'600'000;

// Sets the given columns and then always Adc1, so every selection read or written here carries at
// least one measurement field whatever the list holds, including an empty list.
LogLineSettings settingsOf(std::initializer_list<LogColumn> columns) {
    LogLineSettings settings;
    for (LogColumn column : columns) {
        settings.set(column);
    }
    settings.set(LogColumn::Adc1);
    return settings;
}

// Three lines a second apart from `time` and `count` on.
QByteArray linesFrom(const LogLineSettings& settings, std::int64_t time, std::uint32_t count) {
    // Line i is stamped time + i*1000 ms with counter count + i. For example, time T and count 50
    // give counters 50, 51, 52 at T, T+1 s and T+2 s. The measurement depends only on i, so files
    // built here differ only in their time and counter.
    QByteArray bytes;
    for (int i = 0; i < 3; ++i) {
        bytes += QByteArray::fromStdString(
            test::writtenLine(settings, test::clockFromMilliseconds(time + i * 1000),
                              count + static_cast<std::uint32_t>(i), test::sampleMeasurement(i)));
    }
    return bytes;
}

void put(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // An ASSERT in a void helper returns from put alone, not from the test. The path is streamed
    // so that a failed open names the file it could not create.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

fs::path pathOf(const QString& name) {
    // Goes through UTF-16 so that names outside ASCII keep their characters. Expected paths built
    // the same way then compare equal to the paths the resolver returns.
    return fs::path(name.toStdU16String());
}

// Keeps only the bare file names, so expectations do not depend on where the temporary folder was
// made.
std::vector<std::string> namesOf(const std::vector<fs::path>& files) {
    std::vector<std::string> names;
    for (const fs::path& file : files) {
        names.push_back(file.filename().string());
    }
    return names;
}

// One file of an order case: the name it is written under and what its first line carries.
struct FileSpec {
    const char* name;
    std::int64_t time;      // of its first line; -1: no measurement line at all
    std::uint32_t counter;  // of its first line
};

// One parameterised ordering case. Its columns decide which cues the lines hold, such as date,
// time of day or counter, and so which of them the resolver can order by.
struct OrderCase {
    const char* title;
    std::vector<LogColumn> columns;  // besides Adc1; written and read
    // Files are written and handed to the resolver in the order given. The expected list is the
    // order resolveRecordedFiles must return them in.
    std::vector<FileSpec> opened;    // in the order given
    std::vector<std::string> expected;
};

// Named by its title in the test output.
void PrintTo(const OrderCase& c, std::ostream* out) {
    *out << c.title;
}

// Empty fixture; each case reaches the test through GetParam.
class RecordedFileOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(RecordedFileOrder, SeveralFilesComeInTimeOrder) {
    const OrderCase& c = GetParam();
    // The same settings write the files and build the layout, so every measurement line written
    // here is one the layout reads.
    LogLineSettings settings;
    for (LogColumn column : c.columns) {
        settings.set(column);
    }
    settings.set(LogColumn::Adc1);
    QTemporaryDir dir;
    std::vector<fs::path> opened;
    for (const FileSpec& file : c.opened) {
        const QString path = dir.filePath(QString::fromUtf8(file.name));
        // A negative time writes a single note line that no selection reads, leaving the file
        // nothing to be ordered by but its name.
        put(path, file.time < 0 ? QByteArray("a note, no measurement\r\n")
                                : linesFrom(settings, file.time, file.counter));
        opened.push_back(pathOf(path));
    }
    const RecordedFileSetResult result =
        resolveRecordedFiles(opened, RecordedLayout::fromSettings(settings));
    // An empty QString stands for success; any error text fails the case.
    EXPECT_EQ(result.error, QString());
    EXPECT_EQ(namesOf(result.files), c.expected);
}

using enum LogColumn;

// In the first case the offset is what decides. Local 02:30 at +0200 is 00:30 UTC, which is
// earlier than 02:10 at +0100 (01:10 UTC), so that file comes first although its first line is the
// latest. Split suffixes then go _2 before _10, as numbers rather than as text.
const OrderCase kOrderCases[] = {
    // The lines would give another order: the names with their offsets tell
    // first, across the end of summer time too.
    {"SplitNamesTellFirst",
     {Date, Time, Counter},
     {{"b_2026-10-25T02-10-00+0100.csv", kSixOClock, 0},
      {"b_2026-10-25T02-10-00+0100_10.csv", kSixOClock + 3 * kHour, 1},
      {"b_2026-10-25T02-10-00+0100_2.csv", kSixOClock + 2 * kHour, 2},
      {"b_2026-10-25T02-30-00+0200.csv", kSixOClock + 5 * kHour, 3}},
     {"b_2026-10-25T02-30-00+0200.csv", "b_2026-10-25T02-10-00+0100.csv",
      "b_2026-10-25T02-10-00+0100_2.csv", "b_2026-10-25T02-10-00+0100_10.csv"}},
    // The old names, without an offset, do not tell the hour summer time
    // ends, nor a number --keep handed out again: the first lines do.
    {"OldNamesGoByTheirFirstLines",
     {Date, Time},
     {{"b_2026-10-25_02-10-00.csv", kSixOClock + kHour, 0},
      {"b_2026-10-25_02-30-00.csv", kSixOClock, 0},
      {"b_2026-12-11_06-00-00.csv", kSixOClock + 3 * kHour, 0},
      {"b_2026-12-11_06-00-00_2.csv", kSixOClock + 2 * kHour, 0}},
     {"b_2026-10-25_02-30-00.csv", "b_2026-10-25_02-10-00.csv", "b_2026-12-11_06-00-00_2.csv",
      "b_2026-12-11_06-00-00.csv"}},
    // When the lines do not tell either, the old names still do.
    {"OldNamesWhenTheLinesDoNotTell",
     {Time},
     {{"b_2026-12-11_07-00-00.csv", kHour, 0},
      {"b_2026-12-11_06-00-00_10.csv", 2 * kHour, 0},
      {"b_2026-12-11_06-00-00_2.csv", 3 * kHour, 0},
      {"b_2026-12-11_06-00-00.csv", 4 * kHour, 0}},
     {"b_2026-12-11_06-00-00.csv", "b_2026-12-11_06-00-00_2.csv", "b_2026-12-11_06-00-00_10.csv",
      "b_2026-12-11_07-00-00.csv"}},
    // Counters and names would each give another order.
    {"FirstLineDateAndTimeWhenANameDoesNotTell",
     {Date, Time, Counter},
     {{"c.csv", kSixOClock + 2 * kHour, 0},
      {"a.csv", kSixOClock + kHour, 50},
      {"b_2026-12-11T06-00-00+0100.csv", kSixOClock, 100}},
     {"b_2026-12-11T06-00-00+0100.csv", "a.csv", "c.csv"}},
    // A time of day alone does not tell a file after midnight.
    {"FirstLineCounterWithoutADate",
     {Time, Counter},
     {{"c.csv", 23 * kHour, 0}, {"a.csv", 1 * kHour, 50}, {"b.csv", 12 * kHour, 100}},
     {"c.csv", "a.csv", "b.csv"}},
    {"NamesWhenTheLinesHoldNoDateNorCounter",
     {Time},
     {{"c.csv", 1 * kHour, 0}, {"a.csv", 3 * kHour, 0}, {"b.csv", 2 * kHour, 0}},
     {"a.csv", "b.csv", "c.csv"}},
    {"NamesWhenAFileHasNoLineToTell",
     {Date, Time},
     {{"a.csv", kSixOClock + 2 * kHour, 0}, {"b.csv", -1, 0}, {"c.csv", kSixOClock, 0}},
     {"a.csv", "b.csv", "c.csv"}},
    {"EqualFirstLinesByName",
     {Date, Time},
     {{"z.csv", kSixOClock, 0}, {"m.csv", kSixOClock, 0}, {"a.csv", kSixOClock, 0}},
     {"a.csv", "m.csv", "z.csv"}},
};

// Each instance is named by its title, for example Cases/SplitNamesTellFirst, so titles must stay
// valid test-name characters.
INSTANTIATE_TEST_SUITE_P(Cases, RecordedFileOrder, ::testing::ValuesIn(kOrderCases),
                         [](const auto& info) { return std::string(info.param.title); });

// A folder gives its measurement files only: not a note, a hidden file, an
// empty one, a FIFO, nor what is in its subfolders.
TEST(RecordedFileSet, AFolderGivesItsMeasurementFilesInTimeOrder) {
    const LogLineSettings settings = settingsOf({Date, Time});
    QTemporaryDir dir;
    // The lines' times agree with the names here, so the expected order holds by either cue. The
    // _2 split lies an hour after its base file.
    put(dir.filePath("rec_2026-12-11_06-00-00_2.csv"), linesFrom(settings, kSixOClock + kHour, 0));
    put(dir.filePath("rec_2026-12-11_06-00-00.csv"), linesFrom(settings, kSixOClock, 0));
    put(dir.filePath("rec_2026-12-11_05-59-59.csv"), linesFrom(settings, kSixOClock - 1000, 0));
    put(dir.filePath("notes.txt"), "measured on bench 3\r\nby hand\r\n");
    // A hidden file with a valid name and the earliest lines would sort first if it were taken, so
    // its absence shows that hidden files are dropped.
    put(dir.filePath(".rec_2026-12-11_04-00-00.csv"), linesFrom(settings, kSixOClock - kHour, 0));
    // An empty file has no line to read, so it is left out even though its extension matches.
    put(dir.filePath("empty.csv"), "");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // The subfolder holds a file with valid lines that the folder listing must not reach.
    put(dir.filePath("sub/rec_2026-12-11_03-00-00.csv"), linesFrom(settings, kSixOClock, 0));
#if defined(__unix__) || defined(__APPLE__)
    // A FIFO exists only on Unix-like systems. Opening it for reading would wait for a writer, so
    // it has to be left out by its file type.
    ASSERT_EQ(::mkfifo(dir.filePath("fifo.csv").toLocal8Bit().constData(), 0600), 0);
#endif

    const RecordedFileSetResult result =
        resolveRecordedFiles({pathOf(dir.path())}, RecordedLayout::fromSettings(settings));
    EXPECT_EQ(result.error, QString());
    EXPECT_EQ(namesOf(result.files),
              (std::vector<std::string>{"rec_2026-12-11_05-59-59.csv", "rec_2026-12-11_06-00-00.csv",
                                        "rec_2026-12-11_06-00-00_2.csv"}));
    // Each result is a path directly inside the opened folder, not one resolved somewhere else.
    for (const fs::path& file : result.files) {
        EXPECT_EQ(file.parent_path(), pathOf(dir.path()));
    }
}

// One file is that file alone, though others of its recording lie beside it;
// what it is is for the opening to find out.
TEST(RecordedFileSet, OneFileIsJustIt) {
    const LogLineSettings settings = settingsOf({Date, Time});
    QTemporaryDir dir;
    put(dir.filePath("rec_2026-12-11_06-00-00.csv"), linesFrom(settings, kSixOClock, 0));
    put(dir.filePath("rec_2026-12-11_07-00-00.csv"), linesFrom(settings, kSixOClock + kHour, 0));
    const RecordedLayout layout = RecordedLayout::fromSettings(settings);
    // missing.csv is never written. A single path still comes back unchanged and with no error.
    for (const char* name : {"rec_2026-12-11_07-00-00.csv", "missing.csv"}) {
        const fs::path path = pathOf(dir.filePath(name));
        const RecordedFileSetResult result = resolveRecordedFiles({path}, layout);
        EXPECT_EQ(result.error, QString()) << name;
        EXPECT_EQ(result.files, std::vector<fs::path>{path}) << name;
    }
}

// LanguageTest supplies use(), which switches the language that error and notice texts come in.
// Each check sets it before calling.
class RecordedFileSetErrors : public testing::LanguageTest {};

TEST_F(RecordedFileSetErrors, AFolderWithoutMeasurementFiles) {
    QTemporaryDir empty;
    QTemporaryDir notesOnly;
    put(notesOnly.filePath("notes.txt"), "measured on bench 3\r\n");
    // A folder holding only a note and an empty .csv counts as holding no measurement files, just
    // like a folder that is wholly empty.
    put(notesOnly.filePath("empty.csv"), "");
    const RecordedLayout layout = RecordedLayout::fromSettings(settingsOf({Date, Time}));
    for (const QTemporaryDir* dir : {&empty, &notesOnly}) {
        use(Language::Polish);
        // Each call leaves files empty and reports its error only in the language chosen by use.
        RecordedFileSetResult result = resolveRecordedFiles({pathOf(dir->path())}, layout);
        EXPECT_EQ(result.error, QStringLiteral("w folderze nie ma plików pomiarowych"));
        EXPECT_TRUE(result.files.empty());
        use(Language::English);
        result = resolveRecordedFiles({pathOf(dir->path())}, layout);
        EXPECT_EQ(result.error, QStringLiteral("the folder holds no measurement files"));
    }
}

TEST_F(RecordedFileSetErrors, AFolderAmongSeveralFiles) {
    QTemporaryDir dir;
    put(dir.filePath("a.csv"), "1;2;\r\n");
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    // A folder is accepted only as the sole opened path. Among several paths it is an error that
    // names it with native separators, and no files are returned.
    const std::vector<fs::path> opened = {pathOf(dir.filePath("a.csv")),
                                          pathOf(dir.filePath("sub"))};
    const RecordedLayout layout = RecordedLayout::fromSettings(settingsOf({Counter}));
    use(Language::Polish);
    RecordedFileSetResult result = resolveRecordedFiles(opened, layout);
    EXPECT_EQ(result.error,
              QStringLiteral("%1 nie jest zwykłym plikiem, a tylko takie można otworzyć razem")
                  .arg(QDir::toNativeSeparators(dir.filePath("sub"))));
    EXPECT_TRUE(result.files.empty());
    use(Language::English);
    result = resolveRecordedFiles(opened, layout);
    EXPECT_EQ(result.error,
              QStringLiteral("%1 is not a regular file, and only those can be opened together")
                  .arg(QDir::toNativeSeparators(dir.filePath("sub"))));
}

// A file is taken once however many paths name it: the same path twice, a
// ../ path, a hard link, a link to the newest file. The path that is no link
// is kept, and the others are told.
TEST_F(RecordedFileSetErrors, AFileIsTakenOnce) {
    const LogLineSettings settings = settingsOf({Date, Time});
    const RecordedLayout layout = RecordedLayout::fromSettings(settings);
    QTemporaryDir dir;
    const QString a = dir.filePath("rec_2026-12-11T06-00-00+0100.csv");
    const QString b = dir.filePath("rec_2026-12-11T07-00-00+0100.csv");
    put(a, linesFrom(settings, kSixOClock, 0));
    put(b, linesFrom(settings, kSixOClock + kHour, 0));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    const QString latest = dir.filePath("latest.csv");
    // latest.csv is a symbolic link to b, the newest file.
    ASSERT_TRUE(QFile::link(b, latest));
#if defined(__unix__) || defined(__APPLE__)
    const QString hardLink = dir.filePath("rec_2026-12-11T07-00-00+0100_2.csv");
    // A hard link is a second name of b with nothing marking it as a link. Its name is a split of
    // b's, so name order alone would put it after b.
    ASSERT_EQ(::link(b.toLocal8Bit().constData(), hardLink.toLocal8Bit().constData()), 0);
#endif
    // Resolves to b through sub, which exists so that the ../ step is valid.
    const QString viaParent = dir.filePath("sub/../rec_2026-12-11T07-00-00+0100.csv");
    const struct {
        const char* title;
        std::vector<QString> opened;
        std::vector<QString> files;
        std::vector<QString> skipped;
    } cases[] = {
        {"the same path twice", {a, b, b}, {a, b}, {b}},
        {"a ../ path", {b, viaParent, a}, {a, b}, {viaParent}},
        {"a link to the newest file first", {latest, a, b}, {a, b}, {latest}},
#if defined(__unix__) || defined(__APPLE__)
        {"a hard link", {a, hardLink, b}, {a, hardLink}, {b}},
        {"a folder with a link and a hard link to its newest file", {dir.path()}, {a, b},
         {latest, hardLink}},
#endif
    };
    // The notice strings checked below are English, so the language is set before the cases run.
    use(Language::English);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::vector<fs::path> opened;
        for (const QString& path : c.opened) {
            opened.push_back(pathOf(path));
        }
        // In "a hard link", neither name is a symbolic link, and the one given first, hardLink, is
        // kept while b is skipped. In "a link to the newest file first", latest is skipped even
        // though it comes first, because b is not a link.
        const RecordedFileSetResult result = resolveRecordedFiles(opened, layout);
        EXPECT_EQ(result.error, QString());
        std::vector<fs::path> files;
        for (const QString& path : c.files) {
            files.push_back(pathOf(path));
        }
        EXPECT_EQ(result.files, files);
        std::vector<fs::path> skipped;
        for (const QString& path : c.skipped) {
            skipped.push_back(pathOf(path));
        }
        // skipped must list the dropped paths exactly, in the order given.
        EXPECT_EQ(result.skipped, skipped);
        // Every skipped path must appear in the notice next to the phrase that names what it
        // duplicates.
        for (const QString& path : c.skipped) {
            EXPECT_TRUE(result.notice.contains(QDir::toNativeSeparators(path) +
                                               QStringLiteral(" skipped: the same file as ")))
                << result.notice.toStdString();
        }
    }
    use(Language::Polish);
    // Giving the same path twice yields a notice with that one path on both sides, so both
    // placeholders receive a.
    EXPECT_EQ(resolveRecordedFiles({pathOf(a), pathOf(a)}, layout).notice,
              QStringLiteral("pominięto %1: to ten sam plik co %1").arg(QDir::toNativeSeparators(a)));
}

// An empty list is an error in each language, checked without touching the file system.
TEST_F(RecordedFileSetErrors, NothingOpened) {
    const RecordedLayout layout = RecordedLayout::fromSettings(settingsOf({Counter}));
    use(Language::Polish);
    EXPECT_EQ(resolveRecordedFiles({}, layout).error, QStringLiteral("nie wybrano pliku"));
    use(Language::English);
    EXPECT_EQ(resolveRecordedFiles({}, layout).error, QStringLiteral("no file was chosen"));
}

}  // namespace
}  // namespace voltrix

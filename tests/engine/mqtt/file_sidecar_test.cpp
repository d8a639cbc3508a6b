// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/file_sidecar.h"

#include <gtest/gtest.h>

#include <cerrno>

#include <QFile>
#include <QTemporaryDir>

#include "support/engine/qt_printers.h"

// The sidecar beside a measurement file: written, read back as written, and
// made new only, never through a link or over another file.

namespace voltrix {
namespace {

// All three tests share these facts. The module's five strings are compared as one value, not
// field by field.
SidecarFacts facts() {
    SidecarFacts facts;
    facts.module = {QStringLiteral("bench-a"), QStringLiteral("AB/12 x-y"), QStringLiteral("1-1.4"),
                    QStringLiteral("/dev/hidraw3"), QStringLiteral("bench-a")};
    facts.host = QStringLiteral("lab-pc");
    facts.utcOffsetSeconds = 3600;
    facts.timeZone = QStringLiteral("Europe/Warsaw");
    facts.line.set(LogColumn::Date);
    facts.line.set(LogColumn::Time);
    facts.line.set(LogColumn::Adc2);
    facts.line.set(LogColumn::Math1);
    facts.line.set(LogColumn::Output);
    facts.line.decimals = 4;
    facts.line.decimalSeparator = ",";
    // The unit arrays are zero-based: adc[1] holds the unit of adc2 and math[0] that of math1. The
    // expected columns below carry "mV" and "bar" at those places.
    facts.units.adc[1] = QStringLiteral("mV");
    facts.units.math[0] = QStringLiteral("bar");
    return facts;
}

TEST(FileSidecar, ReadsBackWhatWasWritten) {
    const SidecarFacts written = facts();
    const std::optional<FileSidecar> read = readSidecar(sidecarJson(written));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->module, written.module);
    EXPECT_EQ(read->host, QStringLiteral("lab-pc"));
    EXPECT_EQ(read->utcOffsetSeconds, 3600);
    EXPECT_EQ(read->timeZone, QStringLiteral("Europe/Warsaw"));
    EXPECT_EQ(read->decimalSeparator, QStringLiteral(","));
    EXPECT_EQ(read->layout, RecordedLayout::fromSettings(written.line));
    // Date and time carry no unit and no decimals. Measured columns carry their unit and the four
    // decimals set in facts().
    std::vector<SidecarColumn> columns = {
        {QStringLiteral("date"), {}, std::nullopt},
        {QStringLiteral("time"), {}, std::nullopt},
        {QStringLiteral("adc2"), QStringLiteral("mV"), 4},
        {QStringLiteral("math1"), QStringLiteral("bar"), 4},
    };
    // The single Output column reads back as six columns, out1 to out6, each with no unit or
    // decimals.
    for (int o = 1; o <= 6; ++o) {
        columns.push_back({QStringLiteral("out%1").arg(o), {}, std::nullopt});
    }
    EXPECT_EQ(read->columns, columns);
}

TEST(FileSidecar, AnythingElseIsNoSidecar) {
    QByteArray other = sidecarJson(facts());
    // An unknown format marker or an unknown column name makes the whole read give nothing rather
    // than a partial sidecar.
    EXPECT_EQ(readSidecar(QByteArray(other).replace("voltrix-sidecar", "something")), std::nullopt);
    EXPECT_EQ(readSidecar(QByteArray(other).replace("\"adc2\"", "\"adc9\"")), std::nullopt);
    EXPECT_EQ(readSidecar("{}"), std::nullopt);
    EXPECT_EQ(readSidecar("not json"), std::nullopt);
}

TEST(FileSidecar, IsMadeNewAndNeverWrittenThroughALinkOrOverAFile) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.csv"));
    // The sidecar's path is the measurement file's path with ".meta.json" appended.
    EXPECT_EQ(sidecarPath(file), file + QStringLiteral(".meta.json"));

    const QByteArray json = sidecarJson(facts());
    // writeNewSidecar returns 0 on success and an errno value on failure. A second write to a path
    // that already exists gives EEXIST.
    EXPECT_EQ(writeNewSidecar(sidecarPath(file), json), 0);
    QFile written(sidecarPath(file));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), json);
    EXPECT_EQ(writeNewSidecar(sidecarPath(file), "{}"), EEXIST);

    const QString target = dir.filePath(QStringLiteral("target"));
    const QString link = dir.filePath(QStringLiteral("link.csv.meta.json"));
    // The link points at a file that does not exist yet, so a write that followed it would create
    // target. The final check shows that no such file was made.
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_NE(writeNewSidecar(link, json), 0);
    EXPECT_FALSE(QFile::exists(target));
}

}  // namespace
}  // namespace voltrix

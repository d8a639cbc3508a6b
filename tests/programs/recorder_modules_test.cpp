// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/record/recorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "device/module_choice.h"
#include "engine/logging/split_files.h"
#include "engine/mqtt/file_sidecar.h"
#include "programs/record/module_list.h"
#include "recorder_fixture.h"
#include "session/device_link.h"
#include "support/device/module_rack.h"
#include "support/session/settings_folder_fixture.h"

// The recorder among several modules: the one --module names, never one
// picked among several, a module another program holds, the names of its
// files, the sidecar beside each file, and --list-modules.

namespace voltrix {
namespace {

// Runs the recorder against a rack of modules instead of the fixture's single bus. `told` collects
// every line the recorder reports through the fixture's tell callback.
class RecorderModulesTest : public testing::RecorderFixture<testing::SettingsFolderTest> {
protected:
    // Starts from the fixture's environment and swaps the backend for the rack, so the recorder
    // enumerates and opens the rack's modules. The host name "lab" is what a {host} placeholder in
    // an output name turns into, as the file-name test shows.
    RecorderEnvironment rackEnvironment() {
        RecorderEnvironment environment = this->environment();
        environment.backend = &rack;
        environment.hostName = QStringLiteral("lab");
        return environment;
    }

    // Parses selector text the way --module does. std::get throws std::bad_variant_access if
    // parsing yields the other alternative, so this only suits well-formed text such as "B" or
    // "port:1-1.2".
    static ModuleSelector selector(const char* text) {
        return std::get<ModuleSelector>(parseModuleSelector(QString::fromUtf8(text)));
    }

    // Unlike the fixture's toldLine, which needs an exact line, this accepts any told line that
    // contains the part. It suits messages that carry paths or counts.
    bool toldContaining(const QString& part) const {
        return std::any_of(told.begin(), told.end(),
                           [&](const QString& line) { return line.contains(part); });
    }

    // Each test plugs its own modules. rack.bus() is the bus underneath, and its written reports
    // show which modules were actually opened.
    testing::ModuleRack rack;
};

// Two modules, one with an empty serial, and no --module: start refuses with Usage in a single
// told line, and no output file is made. Then a second module with serial "AB 12" makes that
// serial ambiguous, so the hint must point to selecting by port.
TEST_F(RecorderModulesTest, SeveralModulesAndNoneNamedIsAUsageErrorNamingEach) {
    rack.plug(QStringLiteral("AB 12"), "1-1.1");
    rack.plug(QString(), "1-1.2");
    RecordOptions options;
    options.output = dir_.filePath(QStringLiteral("x.csv"));
    Recorder recorder(options, rackEnvironment());
    EXPECT_EQ(recorder.start(), RecordExit::Usage);
    ASSERT_EQ(told.size(), 1u);
    // Every plugged module, including the one with no serial, must appear exactly as
    // describeModule renders it.
    for (const HidDeviceInfo& module : rack.enumerate()) {
        EXPECT_TRUE(told.front().contains(describeModule(module))) << told.front().toStdString();
    }
    EXPECT_TRUE(told.front().contains(QStringLiteral("--module")));
    EXPECT_FALSE(QFile::exists(options.output));

    // The copy reuses the same output path, which still does not exist after the first refusal.
    RecordOptions twins = options;
    rack.plug(QStringLiteral("AB 12"), "1-1.3");
    twins.module = selector("AB 12");
    Recorder shared(twins, rackEnvironment());
    EXPECT_EQ(shared.start(), RecordExit::Usage);
    EXPECT_TRUE(told.back().contains(QStringLiteral("--module port:PORT"))) << told.back().toStdString();
}

// A module named but not there is waited for, and the operator is told.
TEST_F(RecorderModulesTest, ANamedModuleNotThereIsWaitedFor) {
    rack.plug(QStringLiteral("A"), "1-1");
    RecordOptions options;
    options.output = dir_.filePath(QStringLiteral("b.csv"));
    options.module = selector("B");
    Recorder recorder(options, rackEnvironment());
    // nullopt means start did not refuse, and the recorder is now waiting. The told line counts
    // the one module that is not the named one.
    ASSERT_EQ(recorder.start(), std::nullopt);
    EXPECT_TRUE(toldLine(QStringLiteral("no module serial:B is plugged in (1 other): waiting for it")));
    const std::string path = rack.plug(QStringLiteral("B"), "1-2");
    // The link's connected path equalling the newly plugged path shows the recorder took the named
    // module once it arrived.
    ASSERT_TRUE(waitFor([&] { return recorder.session().link().connectedPath() == path; }));
    recorder.stop(RecordExit::Done);
}

// A second module that arrives while the recorder waits for its only one is
// no reason to pick: the recording ends as a usage error, naming both.
TEST_F(RecorderModulesTest, ASecondModuleArrivingIsRefusedToo) {
    RecordOptions options;
    options.output = dir_.filePath(QStringLiteral("x.csv"));
    Recorder recorder(options, rackEnvironment());
    // -1 marks "not finished yet"; the finished signal carries the RecordExit as an int, and Done
    // is 0.
    int exitCode = -1;
    QObject::connect(&recorder, &Recorder::finished, [&](int code) { exitCode = code; });
    ASSERT_EQ(recorder.start(), std::nullopt);
    // No module was there at start, so the recorder waits. Once A and then B are both present, it
    // refuses instead of picking one.
    rack.plug(QStringLiteral("A"), "2-1");
    rack.plug(QStringLiteral("B"), "2-2");
    ASSERT_TRUE(waitFor([&] { return exitCode != -1; }));
    EXPECT_EQ(exitCode, static_cast<int>(RecordExit::Usage));
    EXPECT_TRUE(toldContaining(QStringLiteral("2 modules are plugged in")));
}

// The named module only, into a file named by it, with its sidecar; the
// file's lines are as ever.
TEST_F(RecorderModulesTest, TheNamedModuleIsRecordedIntoItsOwnFileWithASidecar) {
    const std::string other = rack.plug(QStringLiteral("AB 12"), "1-1.1");
    const std::string wanted = rack.plug(QStringLiteral("AB/12"), "1-1.2");
    RecordOptions options;
    options.module = selector("port:1-1.2");
    // Selected by port, so the ambiguity of the serial does not matter. {module} and {serial} both
    // become "AB_12" from serial "AB/12", and {host} becomes "lab", which gives the name checked
    // below.
    options.output = dir_.filePath(QStringLiteral("{module}_{host}_{serial}.csv"));
    Recorder recorder(options, rackEnvironment());
    ASSERT_EQ(recorder.start(), std::nullopt);
    const QString file = dir_.filePath(QStringLiteral("AB_12_lab_AB_12.csv"));
    EXPECT_EQ(recorder.output(), file);
    // More than 50 written lines shows data is flowing before the other module's reports are
    // inspected.
    ASSERT_TRUE(waitFor([&] { return recorder.session().logStatus().linesWritten > 50; }));
    EXPECT_TRUE(rack.bus().writtenReports(other).empty()) << "the other module was never opened";
    EXPECT_FALSE(rack.bus().writtenReports(wanted).empty());
    recorder.stop(RecordExit::Done);

    // Lines end in CRLF, so splitting leaves an empty last element that the loop skips with i + 1
    // < size. The third field of each line counts up from 0 with no gaps.
    const QStringList lines = readFile(file).split(QStringLiteral("\r\n"));
    ASSERT_GT(lines.size(), 50);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        ASSERT_EQ(lines[i].split(QLatin1Char(';'))[2].toLongLong(), i) << "line " << i + 1;
    }
    QFile sidecarFile(sidecarPath(file));
    ASSERT_TRUE(sidecarFile.open(QIODevice::ReadOnly));
    const std::optional<FileSidecar> sidecar = readSidecar(sidecarFile.readAll());
    ASSERT_TRUE(sidecar.has_value());
    // Unlike the file name, the sidecar keeps the serial as is, slash included, along with the
    // port and the device path.
    EXPECT_EQ(sidecar->module, (SidecarModule{QStringLiteral("AB/12"), QStringLiteral("AB/12"),
                                              QStringLiteral("1-1.2"), QString::fromStdString(wanted),
                                              QString()}));
    EXPECT_EQ(sidecar->host, QStringLiteral("lab"));
    // Compared against the test's own current local offset from UTC.
    EXPECT_EQ(sidecar->utcOffsetSeconds, QDateTime::currentDateTime().offsetFromUtc());
    // The columns are those of the lines.
    EXPECT_EQ(sidecar->layout.fieldCount(),
              static_cast<std::size_t>(lines.front().count(QLatin1Char(';'))));
    // Nothing else was written beside it.
    EXPECT_EQ(QDir(dir_.path()).entryList(QDir::Files).size(), 2);
}

// With one-second splits, waits until a second file and its sidecar exist. After stopping, it
// checks that the sidecar of every file parses.
TEST_F(RecorderModulesTest, EachFileOfASplitRecordingHasItsSidecar) {
    rack.plug(QStringLiteral("S1"), "1-3");
    RecordOptions options;
    options.output = dir_.filePath(QStringLiteral("{serial}.csv"));
    options.split.duration = std::chrono::seconds(1);
    Recorder recorder(options, rackEnvironment());
    ASSERT_EQ(recorder.start(), std::nullopt);
    const QString base = dir_.filePath(QStringLiteral("S1.csv"));
    ASSERT_TRUE(waitFor([&] {
        const QStringList files = filesOfRecording(base);
        // A sidecar beside files[1] shows that a rollover writes one too, not only the first file.
        return files.size() >= 2 && QFile::exists(sidecarPath(files[1]));
    }));
    recorder.stop(RecordExit::Done);
    for (const QString& file : filesOfRecording(base)) {
        QFile sidecar(sidecarPath(file));
        ASSERT_TRUE(sidecar.open(QIODevice::ReadOnly)) << file.toStdString();
        ASSERT_TRUE(readSidecar(sidecar.readAll()).has_value());
    }
}

// Another program holds the module: the recorder says who and ends, or
// with --wait waits until it is let go.
TEST_F(RecorderModulesTest, AHeldModuleEndsTheRecordingUnlessWaitedFor) {
    const std::string path = rack.plug(QStringLiteral("H"), "4-1");
    // Marks the module as held by process 4242 named voltrix-record, with no unit. The told line
    // must repeat these together with serial, port and node.
    rack.holdElsewhere(path, {4242, QStringLiteral("voltrix-record"), QString()});
    RecordOptions options;
    options.output = dir_.filePath(QStringLiteral("held.csv"));
    {
        Recorder recorder(options, rackEnvironment());
        int exitCode = -1;
        QObject::connect(&recorder, &Recorder::finished, [&](int code) { exitCode = code; });
        ASSERT_EQ(recorder.start(), std::nullopt);
        ASSERT_TRUE(waitFor([&] { return exitCode != -1; }));
        EXPECT_EQ(exitCode, static_cast<int>(RecordExit::ModuleNotFound));
        EXPECT_TRUE(toldContaining(QStringLiteral(
            "the module (serial 'H', port 4-1, %1) is held by process 4242 (voltrix-record)")
                                       .arg(QString::fromStdString(path))));
    }
    // With --wait the held module is waited for instead of ending the run. letGo frees it, and
    // lines then start being written.
    options.waitSeconds = 60;
    Recorder waiting(options, rackEnvironment());
    ASSERT_EQ(waiting.start(), std::nullopt);
    ASSERT_TRUE(waitFor([&] { return toldContaining(QStringLiteral("waiting for it (--wait)")); }));
    rack.letGo(path);
    ASSERT_TRUE(waitFor([&] { return waiting.session().logStatus().linesWritten > 10; }));
    waiting.stop(RecordExit::Done);
}

TEST_F(RecorderModulesTest, TheModuleListNamesEachWithItsFirmwareAndHolder) {
    rack.plug(QStringLiteral("AB 12"), "1-1.1");
    const std::string held = rack.plug(QStringLiteral("AB/12"), "1-1.2");
    // A module with both serial and port empty; the text list shows "-" for each.
    rack.plug(QString(), "");
    rack.holdElsewhere(held, {4242, QStringLiteral("voltrix-record"),
                              QStringLiteral("voltrix-record-module@AB-12.service")});
    // The mouse on the bus is not a module, so the listing holds exactly three entries.
    rack.bus().plugMouse();
    const std::vector<ListedModule> modules = listModules(rack);
    ASSERT_EQ(modules.size(), 3u);
    // The node paths are taken from the listing itself so the expected lines can include them.
    const std::vector<std::string> paths = {modules[0].device.path, modules[1].device.path,
                                            modules[2].device.path};

    const QStringList lines = moduleListText(modules).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("serial 'AB 12'  port 1-1.1  node %1  firmware 1.02  access "
                                       "yes  free")
                            .arg(QString::fromStdString(paths[0])));
    // The held module shows "-" for firmware, and its holder together with the unit.
    EXPECT_EQ(lines[1], QStringLiteral("serial 'AB/12'  port 1-1.2  node %1  firmware -  access yes  "
                                       "held by process 4242 (voltrix-record), unit "
                                       "voltrix-record-module@AB-12.service")
                            .arg(QString::fromStdString(paths[1])));
    EXPECT_EQ(lines[2], QStringLiteral("serial -  port -  node %1  firmware 1.02  access yes  free")
                            .arg(QString::fromStdString(paths[2])));

    const QByteArray json = moduleListJson(modules);
    EXPECT_EQ(json.count('\n'), 4) << "one module a line";
    QJsonParseError error{};
    const QJsonArray array = QJsonDocument::fromJson(json, &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    ASSERT_EQ(array.size(), 3);
    EXPECT_EQ(array[0].toObject().value(QStringLiteral("serial")).toString(), QStringLiteral("AB 12"));
    EXPECT_EQ(array[0].toObject().value(QStringLiteral("firmware")).toString(), QStringLiteral("1.02"));
    // A free module's holder is JSON null, while a held one's holder is an object carrying its
    // pid.
    EXPECT_TRUE(array[0].toObject().value(QStringLiteral("holder")).isNull());
    EXPECT_EQ(array[1].toObject().value(QStringLiteral("port")).toString(), QStringLiteral("1-1.2"));
    EXPECT_EQ(array[1].toObject().value(QStringLiteral("holder")).toObject().value(QStringLiteral("pid")).toInt(),
              4242);
    // An empty serial comes out in JSON as an empty string, not as the "-" the text list uses.
    EXPECT_EQ(array[2].toObject().value(QStringLiteral("serial")).toString(), QString());
    EXPECT_EQ(array[2].toObject().value(QStringLiteral("node")).toString(),
              QString::fromStdString(paths[2]));
    // Access is reported true even for the module that has neither serial nor port.
    EXPECT_TRUE(array[2].toObject().value(QStringLiteral("access")).toBool());
    // Listing let go of every module it asked.
    EXPECT_EQ(rack.holder(paths[0]), std::nullopt);
}

}  // namespace
}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include "engine/text/program_version.h"
#include "support/engine/broker_argument_cases.h"

namespace voltrix {
namespace {

// Pairs a name, used for test names and failure messages, with the path of the executable that
// QProcess starts.
struct Program {
    const char* name;
    const char* path;
};

// exitCode stays -1 when the program timed out or did not end normally, so a test expecting 0, 1
// or 64 fails in those cases instead of passing on a stale value.
struct Finished {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs the program with QT_QPA_PLATFORM set to offscreen, so a program that opens a window can
// still start on a machine without a display. It waits up to 30 seconds; on a timeout it records a
// failure and returns a Finished with exit code -1 and empty output.
Finished start(const Program& program, const QStringList& arguments) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(program.path), arguments);
    Finished run;
    if (!process.waitForFinished(30000)) {
        // The kill is followed by a wait so the child is reaped before the QProcess goes out of
        // scope.
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << program.name << " did not end";
        return run;
    }
    // A crash leaves exitCode() with no meaning, so -1 is kept instead; that value never equals an
    // expected code.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Instantiated below for all three programs, voltrix_view included.
class CommandLineTest : public ::testing::TestWithParam<Program> {};

// --version and --help answer and end without opening a window.
TEST_P(CommandLineTest, VersionAndHelpAnswerAndEnd) {
    // The output is trimmed, so a trailing newline does not matter. Each program answers with the
    // same "VOLTRIX - PC " text followed by the shared version.
    const Finished version = start(GetParam(), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out.trimmed(),
              QStringLiteral("VOLTRIX - PC ") + QString::fromLatin1(kProgramVersion));

    const Finished help = start(GetParam(), {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--version"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("VOLTRIX"))) << help.out.toStdString();
    // Where the settings are, for whoever looks for them.
    EXPECT_TRUE(help.out.contains(QStringLiteral("Settings file: "))) << help.out.toStdString();
    // Only the file name is checked, because the folder in front of it depends on the environment.
    EXPECT_TRUE(help.out.contains(QStringLiteral("config.ini"))) << help.out.toStdString();
}

// The answers need no display: over SSH, or a package's smoke test.
TEST_P(CommandLineTest, VersionAnswersWithoutADisplay) {
    // Uses its own QProcess rather than start(), since start() sets the offscreen platform. Here
    // QT_QPA_PLATFORM is removed along with both display variables.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        environment.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(GetParam().path), {QStringLiteral("--version")});
    // ASSERT rather than EXPECT: the checks that follow read the output of a process that has
    // finished.
    ASSERT_TRUE(process.waitForFinished(30000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
              QStringLiteral("VOLTRIX - PC ") + QString::fromLatin1(kProgramVersion));
}

// A mistyped option is refused with a message and a failing exit code,
// rather than silently opening the window.
TEST_P(CommandLineTest, AnUnknownOptionIsRefused) {
    const Finished run = start(GetParam(), {QStringLiteral("--no-such-option")});
    // Any non-zero code passes; the message only has to name the option it refused.
    EXPECT_NE(run.exitCode, 0);
    EXPECT_TRUE(run.err.contains(QStringLiteral("no-such-option"))) << run.err.toStdString();
}

// Instantiated only for the two window programs, since voltrix_view is not expected to offer
// --module.
class WindowCommandLineTest : public ::testing::TestWithParam<Program> {};

// The window takes --module; a selector that names nothing is refused before any
// window opens.
TEST_P(WindowCommandLineTest, ModuleIsOfferedAndAnEmptySelectorRefused) {
    const Finished help = start(GetParam(), {QStringLiteral("--help")});
    EXPECT_TRUE(help.out.contains(QStringLiteral("--module <MODULE>"))) << help.out.toStdString();
    // Three empty selectors: a "serial:" or "port:" prefix with nothing after it, and an empty
    // argument. Each must end with exactly 1 and print the usage text of --module.
    for (const char* empty : {"serial:", "port:", ""}) {
        const Finished run = start(GetParam(), {QStringLiteral("--module"), QString::fromUtf8(empty)});
        EXPECT_EQ(run.exitCode, 1) << empty;
        EXPECT_TRUE(run.err.contains(QStringLiteral("--module takes serial:SERIAL"))) << run.err.toStdString();
    }
}

// The name generator returns param.name, so gtest names each case after its program; those names
// must stay valid identifiers, which is why they use underscores.
INSTANTIATE_TEST_SUITE_P(Windows, WindowCommandLineTest,
                         ::testing::Values(Program{"voltrix_pc", VOLTRIX_PC_PATH},
                                           Program{"voltrix_pc_demo", VOLTRIX_PC_DEMO_PATH}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Programs, CommandLineTest,
                         ::testing::Values(Program{"voltrix_pc", VOLTRIX_PC_PATH},
                                           Program{"voltrix_pc_demo", VOLTRIX_PC_DEMO_PATH},
                                           Program{"voltrix_view", VOLTRIX_VIEW_PATH}),
                         [](const auto& info) { return std::string(info.param.name); });


// Without a display: a refused broker URL ends before any window would open.
Finished startWithoutDisplay(const char* path, const QStringList& arguments) {
    // Like start(), but it also removes VOLTRIX_MQTT_PASSWORD, so a password inherited from the
    // test's environment cannot change which refusal is printed.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "VOLTRIX_MQTT_PASSWORD"}) {
        environment.remove(QString::fromLatin1(name));
    }
    process.setProcessEnvironment(environment);
    process.start(QString::fromUtf8(path), arguments);
    Finished run;
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << path << " did not end";
        return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// `why` is matched as a substring of standard error, not as the whole message.
struct RefusedFollow {
    const char* name;
    QStringList arguments;
    QString why;  // a part of the message
};

// Found by gtest through argument-dependent lookup, so a failing case is printed by its name
// rather than as the bytes of its QStringList.
void PrintTo(const RefusedFollow& c, std::ostream* out) {
    *out << c.name;
}

class ViewFollowCommandLineTest : public ::testing::TestWithParam<RefusedFollow> {};

// Every refusal must end with 64, and its message must start with the program's own prefix before
// the matched reason.
TEST_P(ViewFollowCommandLineTest, ABadBrokerIsRefusedWithUsageExit) {
    const Finished run = startWithoutDisplay(VOLTRIX_VIEW_PATH, GetParam().arguments);
    EXPECT_EQ(run.exitCode, 64) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith(QStringLiteral("voltrix-view: "))) << run.err.toStdString();
    EXPECT_TRUE(run.err.contains(GetParam().why)) << run.err.toStdString();
}

// badPort's 99999 is above the 65535 ports allow, and it is refused with the same "no broker URL"
// wording as a foreign scheme. urlAndFile gives --follow together with a file;
// brokerOptionsWithoutUrl gives --ca-file with no --follow at all.
INSTANTIATE_TEST_SUITE_P(
    Arguments, ViewFollowCommandLineTest,
    ::testing::Values(
        RefusedFollow{"otherScheme", {QStringLiteral("--follow"), QStringLiteral("http://broker/p")},
                      QStringLiteral("no broker URL: mqtt://[user@]host[:port]/prefix")},
        RefusedFollow{"noPrefix", {QStringLiteral("--follow"), QStringLiteral("mqtt://broker")},
                      QStringLiteral("names no topic prefix")},
        RefusedFollow{"badPort", {QStringLiteral("--follow"), QStringLiteral("mqtt://broker:99999/p")},
                      QStringLiteral("no broker URL")},
        RefusedFollow{"passwordInUrl", {QStringLiteral("--follow"), QStringLiteral("mqtt://op:pw@broker/p")},
                      QStringLiteral("--password-file or VOLTRIX_MQTT_PASSWORD")},
        RefusedFollow{"urlAndFile",
                      {QStringLiteral("--follow"), QStringLiteral("mqtt://broker/p"), QStringLiteral("a.csv")},
                      QStringLiteral("followed alone")},
        RefusedFollow{"missingPasswordFile",
                      {QStringLiteral("--follow"), QStringLiteral("--password-file"),
                       QStringLiteral("/no/such/password"), QStringLiteral("mqtt://op@broker/p")},
                      QStringLiteral("/no/such/password")},
        RefusedFollow{"brokerOptionsWithoutUrl",
                      {QStringLiteral("--ca-file"), QStringLiteral("/no/such/ca.pem"), QStringLiteral("a.csv")},
                      QStringLiteral("for a broker's URL")}),
    [](const auto& info) { return std::string(info.param.name); });

// The recorder and the viewer, as started, refuse the same broker options
// with the same words, and end: a FIFO nobody writes to among them.
TEST(BrokerCommandLineTest, BothProgramsRefuseTheSameBrokerOptions) {
    // The refused cases are built with paths under this folder, which is removed when the test
    // ends.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const test::RefusedBroker& c : test::refusedBrokerCases(folder.path())) {
        QStringList options;
        // An empty caFile or passwordFile means that option is left off the command line.
        if (!c.caFile.isEmpty()) {
            options << QStringLiteral("--ca-file") << c.caFile;
        }
        if (!c.passwordFile.isEmpty()) {
            options << QStringLiteral("--password-file") << c.passwordFile;
        }
        // Each case runs against both programs, the viewer with --follow and the recorder with
        // --publish. Both must end with 64 and print the same words, c.said.
        for (const auto& [path, option] : {std::pair{VOLTRIX_VIEW_PATH, "--follow"},
                                           std::pair{VOLTRIX_RECORD_PATH, "--publish"}}) {
            SCOPED_TRACE(std::string(c.name) + " " + path);
            QProcess process;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
                environment.remove(QString::fromLatin1(name));
            }
            // When the case sets no password variable, it is removed from the environment, so one
            // inherited from the test's environment cannot change the result.
            if (c.passwordVariable) {
                environment.insert(QStringLiteral("VOLTRIX_MQTT_PASSWORD"), *c.passwordVariable);
            } else {
                environment.remove(QStringLiteral("VOLTRIX_MQTT_PASSWORD"));
            }
            process.setProcessEnvironment(environment);
            process.start(QString::fromUtf8(path),
                          QStringList{QString::fromLatin1(option), c.url} + options);
            if (!process.waitForFinished(30000)) {
                process.kill();
                process.waitForFinished();
                ADD_FAILURE() << "did not end";
                // continue, not return, so the remaining program and cases still run after one of
                // them hangs.
                continue;
            }
            const QString err = QString::fromUtf8(process.readAllStandardError());
            EXPECT_EQ(process.exitCode(), 64) << err.toStdString();
            EXPECT_TRUE(err.contains(c.said)) << err.toStdString();
        }
    }
}

TEST(BrokerCommandLineTest, NeitherProgramShowsTheUrlsPassword) {
    for (const char* url : test::kUrlsWithPassword) {
        for (const auto& [path, option] : {std::pair{VOLTRIX_VIEW_PATH, "--follow"},
                                           std::pair{VOLTRIX_RECORD_PATH, "--from"}}) {
            const Finished run = startWithoutDisplay(
                path, {QString::fromLatin1(option), QString::fromUtf8(url)});
            EXPECT_EQ(run.exitCode, 64) << path << " " << url;
            // Standard error and standard output are joined, so the password may appear in neither
            // stream.
            EXPECT_FALSE(test::showsThePassword(run.err + run.out)) << run.err.toStdString();
        }
    }
}

TEST(ViewCommandLineTest, TheHelpNamesTheBrokersUrl) {
    const Finished help = startWithoutDisplay(VOLTRIX_VIEW_PATH, {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains(QStringLiteral("--follow mqtt://[user@]host[:port]/prefix")))
        << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--password-file"))) << help.out.toStdString();
    EXPECT_TRUE(help.out.contains(QStringLiteral("--ca-file"))) << help.out.toStdString();
}

// A cache folder others may write to: the viewer says so once on standard
// error, keeps no index there and goes on (its window stays open).
TEST(ViewCommandLineTest, ACacheFolderOthersMayWriteToIsToldAndLeftAlone) {
    // Both the cache and the config folder live under this temporary home, so the user's real
    // folders are not touched.
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString cache = home.filePath(QStringLiteral("cache"));
    ASSERT_TRUE(QDir().mkpath(cache + QStringLiteral("/voltrix")));
    // Sets owner and group access with write and none for others; even group write access must
    // draw the warning.
    ASSERT_TRUE(QFile::setPermissions(cache + QStringLiteral("/voltrix"),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), cache);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    process.setProcessEnvironment(environment);
    // Sets standard error as the read channel, so waitForReadyRead wakes when the viewer writes
    // there.
    process.setReadChannel(QProcess::StandardError);
    // Started with no arguments, the viewer opens its (offscreen) window and keeps running until
    // it is killed.
    process.start(QString::fromUtf8(VOLTRIX_VIEW_PATH), {});
    const QString told = QStringLiteral("voltrix-view: file indexes are not kept in ") + cache +
                         QStringLiteral("/voltrix: other users may write to it\n");
    QString err;
    // Keeps reading until the warning appears, or until waitForReadyRead returns false after 30
    // seconds with nothing new or because the process ended.
    while (!err.contains(told) && process.waitForReadyRead(30000)) {
        err += QString::fromUtf8(process.readAllStandardError());
    }
    EXPECT_TRUE(err.contains(told)) << err.toStdString();
    // Still running: the warning did not end the program.
    EXPECT_EQ(process.state(), QProcess::Running) << err.toStdString();
    process.kill();
    process.waitForFinished();
    // Reads again after the kill, so the count also covers anything written after the first match.
    err += QString::fromUtf8(process.readAllStandardError());
    // A count of exactly 1 checks that the warning is given once and not repeated.
    EXPECT_EQ(err.count(told), 1) << err.toStdString();
    // An empty folder shows that no index was written there.
    EXPECT_TRUE(QDir(cache + QStringLiteral("/voltrix")).isEmpty());
}

}  // namespace
}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/record/record_options.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include <QFile>
#include <QTemporaryDir>

#include "support/engine/broker_argument_cases.h"

namespace voltrix {
namespace {

// Puts the program's name first, where argv[0] would be, and passes the password variable on
// unchanged. Most tests leave that variable unset.
RecordCommand parse(const QStringList& arguments,
                    const std::optional<QString>& passwordVariable = std::nullopt) {
    return parseRecordOptions(QStringList{QStringLiteral("voltrix-record")} + arguments,
                              passwordVariable);
}

TEST(RecordOptions, ValuesAreTakenAsGiven) {
    const RecordCommand command =
        parse({"--output", "-", "--duration", "2.5", "--count", "1000", "--wait", "30",
               "--config", "/etc/voltrix/config.ini", "--virtual", "-q"});
    ASSERT_TRUE(std::holds_alternative<RecordOptions>(command));
    const auto& options = std::get<RecordOptions>(command);
    EXPECT_EQ(options.output, QStringLiteral("-"));
    // The optional fields compare equal only when they are set to exactly that value.
    EXPECT_EQ(options.durationSeconds, 2.5);
    EXPECT_EQ(options.count, 1000u);
    EXPECT_EQ(options.waitSeconds, 30.0);
    EXPECT_EQ(options.config, QStringLiteral("/etc/voltrix/config.ini"));
    EXPECT_TRUE(options.useVirtual);
    EXPECT_TRUE(options.quiet);

    const RecordCommand none = parse({});
    const auto& plain = std::get<RecordOptions>(none);
    EXPECT_TRUE(plain.output.isEmpty());
    // An optional converts to false only when it is unset, so this checks that none of the three
    // gets a default.
    EXPECT_FALSE(plain.durationSeconds || plain.count || plain.waitSeconds);
}

// Each mistake is refused with a message that names it and the usage code.
TEST(RecordOptions, TheModuleIsNamedAndListed) {
    const RecordCommand command =
        parse({"--module", "serial:AB 12/x", "--alias", "bench a", "--output", "{module}_{host}.csv",
               "--publish", "mqtt://broker"});
    ASSERT_TRUE(std::holds_alternative<RecordOptions>(command));
    const auto& options = std::get<RecordOptions>(command);
    // Everything after "serial:" is the module's name, the blank and the slash included.
    EXPECT_EQ(options.module, (ModuleSelector{ModuleSelector::Kind::Serial, QStringLiteral("AB 12/x")}));
    EXPECT_EQ(options.alias, QStringLiteral("bench a"));
    // The placeholders are kept exactly as written; parsing does not fill them in.
    EXPECT_EQ(options.output, QStringLiteral("{module}_{host}.csv"));
    // Each computer and module its own prefix, unless the URL names one.
    EXPECT_EQ(options.publish->prefix, QStringLiteral("voltrix/{host}/{module}"));
    EXPECT_FALSE(options.listModules);

    // --json is taken only together with --list-modules, as the refusal "--json needs
    // --list-modules" below shows.
    const RecordCommand list = parse({"--list-modules", "--json"});
    ASSERT_TRUE(std::holds_alternative<RecordOptions>(list));
    EXPECT_TRUE(std::get<RecordOptions>(list).listModules);
    EXPECT_TRUE(std::get<RecordOptions>(list).json);
}

// Each case must be refused with the usage code. --duration must be a finite number above zero,
// --wait must not be NaN, and --count must be a whole number above zero. An option without its
// value is refused too, and so is a bare argument.
TEST(RecordOptions, MistakesAreRefusedWithTheirReason) {
    struct Case {
        QStringList arguments;
        // A piece of text that the refusal must contain, so a case fails if the message names the
        // wrong mistake.
        const char* named;
    };
    // --split needs a number with a unit. These forms are refused: a bare number, zero, "0.5s",
    // "0.5KB", a sign, an unknown unit, a blank inside, an exponent, a lone unit, nothing at all,
    // and "40000d". --keep needs a whole number above zero and needs --split. --min-free takes no
    // bare number other than "0", and no time unit.
    const Case cases[] = {
        {{"--bogus"}, "bogus"},
        {{"--duration", "0"}, "--duration"},
        {{"--duration", "-3"}, "--duration"},
        {{"--duration", "soon"}, "--duration"},
        {{"--duration", "inf"}, "--duration"},
        {{"--count", "0"}, "--count"},
        {{"--count", "-5"}, "--count"},
        {{"--count", "1.5"}, "--count"},
        {{"--wait", "nan"}, "--wait"},
        {{"--output", ""}, "--output"},
        {{"--config", ""}, "--config"},
        {{"--duration"}, "duration"},
        {{"extra.csv"}, "extra.csv"},
        {{"--split", "10"}, "--split"},
        {{"--split", "0s"}, "--split"},
        {{"--split", "0.5s"}, "--split"},
        {{"--split", "0.5KB"}, "--split"},
        {{"--split", "-1h"}, "--split"},
        {{"--split", "1w"}, "--split"},
        {{"--split", "1 h"}, "--split"},
        {{"--split", "2e3GB"}, "--split"},
        {{"--split", "h"}, "--split"},
        {{"--split", ""}, "--split"},
        {{"--split", "40000d"}, "--split"},
        {{"--split", "1h", "--keep", "0"}, "--keep"},
        {{"--split", "1h", "--keep", "-2"}, "--keep"},
        {{"--split", "1h", "--keep", "two"}, "--keep"},
        {{"--keep", "3"}, "--keep needs --split"},
        {{"--min-free", "1"}, "--min-free"},
        {{"--min-free", "1h"}, "--min-free"},
        {{"--min-free", "-1GB"}, "--min-free"},
        {{"--min-free", "lots"}, "--min-free"},
        {{"--min-free", ""}, "--min-free"},
        {{"--publish", "http://broker/x"}, "http://broker/x"},
        {{"--publish", "mqtt://u:pw@broker/x"}, "--password-file"},
        {{"--from", "mqtt://broker"}, "names no topic prefix"},
        {{"--from", "mqtt://broker/a", "--virtual"}, "--from"},
        {{"--from", "mqtt://broker/a", "--publish", "mqtt://broker/b"}, "--from"},
        {{"--ca-file", "ca.pem"}, "--ca-file"},
        {{"--password-file", "pw"}, "--password-file"},
        {{"--publish-queue", "64MiB"}, "--publish-queue"},
        {{"--publish", "mqtt://broker/x", "--publish-queue", "10KB"}, "--publish-queue"},
        {{"--module", ""}, "--module takes"},
        {{"--module", "serial:"}, "serial:"},
        {{"--module", "port:"}, "port:"},
        {{"--alias", ""}, "--alias"},
        {{"--json"}, "--json needs --list-modules"},
        {{"--output", "{date}.csv"}, "{date} is no placeholder"},
        {{"--publish", "mqtt://broker/plant/{bench}"}, "{bench} is no placeholder"},
        {{"--from", "mqtt://broker/a", "--module", "X"}, "--from"},
    };
    // Only mqtt URLs are taken, and none with a password inside. --from needs a topic path and
    // cannot be combined with --virtual, --publish or --module. --ca-file, --password-file and
    // --publish-queue are refused when given alone, and "10KB" is refused for --publish-queue even
    // with --publish. Empty modules and unknown placeholders are refused as well.
    for (const Case& c : cases) {
        const RecordCommand command = parse(c.arguments);
        // The assertion ends the test at the first case that parses, and names that case.
        ASSERT_TRUE(std::holds_alternative<PrintAndExit>(command)) << c.named;
        const auto& refusal = std::get<PrintAndExit>(command);
        EXPECT_EQ(refusal.code, RecordExit::Usage) << c.named;
        EXPECT_TRUE(refusal.text.contains(QLatin1String(c.named))) << refusal.text.toStdString();
    }
}

TEST(RecordOptions, BrokerOptionsAreTakenAsGiven) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // One file serves as both the CA file and the password file. The CA path is kept as given, and
    // the password is read from the file's contents.
    const QString passwordFile = folder.filePath(QStringLiteral("pw"));
    QFile made(passwordFile);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    // The line end is written so the test shows it is not part of the password: "s3cret\n" gives
    // "s3cret".
    made.write("s3cret\n");
    made.close();
    // mqtts turns on TLS. The name before "@" becomes the user, and the path, without its leading
    // slash, becomes the prefix.
    const RecordCommand command =
        parse({"--virtual", "--publish", "mqtts://plant@broker.lan/voltrix/bench1", "--ca-file",
               passwordFile, "--password-file", passwordFile, "--publish-queue", "8MiB"});
    ASSERT_TRUE(std::holds_alternative<RecordOptions>(command))
        << std::get<PrintAndExit>(command).text.toStdString();
    const auto& options = std::get<RecordOptions>(command);
    ASSERT_TRUE(options.publish);
    EXPECT_TRUE(options.publish->tls);
    EXPECT_EQ(options.publish->user, QStringLiteral("plant"));
    EXPECT_EQ(options.publish->prefix, QStringLiteral("voltrix/bench1"));
    EXPECT_EQ(options.caFile, passwordFile);
    EXPECT_EQ(options.password, QStringLiteral("s3cret"));
    // 8MiB is 8 × 1048576 = 8388608 bytes, which is 8 << 20.
    EXPECT_EQ(options.publishQueueBytes, std::size_t{8} << 20);

    // Without a path the recorder publishes under its host's name.
    const auto plain = std::get<RecordOptions>(parse({"--publish", "mqtt://broker"}));
    // Only the fixed start of the prefix is checked here; TheModuleIsNamedAndListed checks the
    // whole of it.
    EXPECT_TRUE(plain.publish->prefix.startsWith(QStringLiteral("voltrix/")));
    // --from sets the prefix to archive from and leaves publishing unset.
    const auto archive = std::get<RecordOptions>(parse({"--from", "mqtt://broker/voltrix/b1"}));
    EXPECT_EQ(archive.from->prefix, QStringLiteral("voltrix/b1"));
    EXPECT_FALSE(archive.publish);
}

// The broker's options are refused as the viewer refuses them.
TEST(RecordOptions, BrokerOptionsAreRefusedAsTheViewerRefusesThem) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // These cases are shared with the viewer's tests. Each gives a URL, optional CA and password
    // files, an optional password variable, and the text the refusal must contain.
    for (const test::RefusedBroker& c : test::refusedBrokerCases(folder.path())) {
        SCOPED_TRACE(c.name);
        QStringList arguments{QStringLiteral("--publish"), c.url};
        // An empty path means the option is left out, so a case can test the URL alone.
        if (!c.caFile.isEmpty()) {
            arguments << QStringLiteral("--ca-file") << c.caFile;
        }
        if (!c.passwordFile.isEmpty()) {
            arguments << QStringLiteral("--password-file") << c.passwordFile;
        }
        const RecordCommand command = parse(arguments, c.passwordVariable);
        ASSERT_TRUE(std::holds_alternative<PrintAndExit>(command));
        const auto& refusal = std::get<PrintAndExit>(command);
        EXPECT_EQ(refusal.code, RecordExit::Usage);
        EXPECT_TRUE(refusal.text.contains(c.said)) << refusal.text.toStdString();
    }
}

TEST(RecordOptions, ARefusedUrlNeverShowsItsPassword) {
    // Each URL that carries a password must be refused under both options, and the message must
    // not show the password.
    for (const char* url : test::kUrlsWithPassword) {
        for (const char* option : {"--publish", "--from"}) {
            const RecordCommand command = parse({option, url});
            ASSERT_TRUE(std::holds_alternative<PrintAndExit>(command)) << url;
            EXPECT_FALSE(test::showsThePassword(std::get<PrintAndExit>(command).text))
                << std::get<PrintAndExit>(command).text.toStdString();
        }
    }
}

TEST(RecordOptions, SplitTakesASpanOrASize) {
    using std::chrono::milliseconds;
    struct Case {
        const char* value;
        std::uint64_t bytes;
        milliseconds duration;
    };
    // In these cases a span leaves bytes at zero and a size leaves the duration at zero. Units
    // ignore case, as "1H" and "500mb" show. KB, MB, GB and TB count in thousands, while KiB, MiB
    // and GiB count in 1024s: 1.5GiB is 1.5 × 1073741824 = 1610612736 bytes.
    const Case cases[] = {
        {"10s", 0, milliseconds(10000)},    {"1.5s", 0, milliseconds(1500)},
        {"1s", 0, milliseconds(1000)},      {"2m", 0, milliseconds(120000)},
        {"1h", 0, milliseconds(3600000)},   {"1H", 0, milliseconds(3600000)},
        {"1d", 0, milliseconds(86400000)},  {"2GB", 2000000000, milliseconds(0)},
        {"500MB", 500000000, milliseconds(0)}, {"500mb", 500000000, milliseconds(0)},
        {"1KB", 1000, milliseconds(0)},     {"2KiB", 2048, milliseconds(0)},
        {"1MiB", 1048576, milliseconds(0)}, {"1.5GiB", 1610612736, milliseconds(0)},
        {"1TB", 1000000000000, milliseconds(0)},
    };
    for (const Case& c : cases) {
        // --keep is given with every case, so the test also shows that each form satisfies
        // --keep's need for --split.
        const RecordCommand command = parse({"--split", c.value, "--keep", "24"});
        ASSERT_TRUE(std::holds_alternative<RecordOptions>(command)) << c.value;
        const auto& options = std::get<RecordOptions>(command);
        EXPECT_EQ(options.split.bytes, c.bytes) << c.value;
        EXPECT_EQ(options.split.duration, c.duration) << c.value;
        EXPECT_EQ(options.keep, 24u);
    }
    // Without them: one file, nothing deleted.
    const auto plain = std::get<RecordOptions>(parse({}));
    // any() is false when neither bytes nor duration is set.
    EXPECT_FALSE(plain.split.any());
    EXPECT_EQ(plain.keep, 0u);
}

TEST(RecordOptions, MinFreeTakesASizeOrZero) {
    struct Case {
        QStringList arguments;
        std::uint64_t bytes;
    };
    // Without the option the floor is 1 << 30 = 1073741824 bytes. "0" is the one bare number
    // taken, 2GB is 2000000000 bytes, and 500MiB is 500 × 1048576 = 524288000 bytes.
    const Case cases[] = {
        {{}, std::uint64_t{1} << 30},
        {{"--min-free", "0"}, 0},
        {{"--min-free", "2GB"}, 2000000000},
        {{"--min-free", "500MiB"}, 524288000},
        {{"--min-free", "1.5gib"}, 1610612736},
    };
    for (const Case& c : cases) {
        const RecordCommand command = parse(c.arguments);
        ASSERT_TRUE(std::holds_alternative<RecordOptions>(command))
            << c.arguments.join(QLatin1Char(' ')).toStdString();
        EXPECT_EQ(std::get<RecordOptions>(command).minFreeBytes, c.bytes)
            << c.arguments.join(QLatin1Char(' ')).toStdString();
    }
}

// --duration and --wait take a month and more, beyond the 24.8 days a Qt
// timer counts, up to the limit that the refusal names.
TEST(RecordOptions, LongSpansAreTakenUpToTheLimitTheRefusalNames) {
    struct Case {
        const char* option;
        const char* value;
        std::optional<double> taken;  // none: refused
    };
    // The limit is inclusive: 1000000000 seconds is taken and one second more is refused. Exponent
    // forms such as "1e9" are read too, and "1e10" and "1e300" fall beyond the limit.
    const Case cases[] = {
        {"--duration", "2592000", 2592000.0},  // a month
        {"--wait", "2592000", 2592000.0},
        {"--duration", "2147484", 2147484.0},  // just beyond INT_MAX milliseconds
        {"--duration", "1000000000", 1e9},
        {"--wait", "1e9", 1e9},
        {"--duration", "1000000001", std::nullopt},
        {"--wait", "1e10", std::nullopt},
        {"--duration", "1e300", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.option) + " " + c.value);
        const RecordCommand command =
            parse({QString::fromLatin1(c.option), QString::fromLatin1(c.value)});
        if (c.taken) {
            ASSERT_TRUE(std::holds_alternative<RecordOptions>(command));
            const auto& options = std::get<RecordOptions>(command);
            // The expected optional is compared with the field that the case's option sets.
            EXPECT_EQ(c.option == std::string("--duration") ? options.durationSeconds
                                                            : options.waitSeconds,
                      c.taken);
        } else {
            ASSERT_TRUE(std::holds_alternative<PrintAndExit>(command));
            const auto& refusal = std::get<PrintAndExit>(command);
            EXPECT_EQ(refusal.code, RecordExit::Usage);
            EXPECT_TRUE(refusal.text.contains(QLatin1String(c.option)));
            // Each refused value must name its option and the limit.
            EXPECT_TRUE(refusal.text.contains(QStringLiteral("up to 1000000000")))
                << refusal.text.toStdString();
        }
    }
}

// --help exits with the Done code, not Usage. std::get expects the command to be a PrintAndExit.
TEST(RecordOptions, HelpListsTheExitCodes) {
    const RecordCommand command = parse({"--help"});
    const auto& help = std::get<PrintAndExit>(command);
    EXPECT_EQ(help.code, RecordExit::Done);
    // The help must name the exit codes, the options, the binary size unit and an example file
    // name.
    for (const char* code : {"64", "66", "69", "70", "73", "74", "75", "--output", "--wait",
                             "--split", "--keep", "KiB", "76", "--min-free", "bench_2026-12-11T06-00-00+0100.csv"}) {
        EXPECT_TRUE(help.text.contains(QLatin1String(code))) << code;
    }
}

}  // namespace
}  // namespace voltrix

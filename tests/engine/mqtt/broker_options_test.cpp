// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/broker_options.h"

#include <QCommandLineParser>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/engine/broker_argument_cases.h"

namespace voltrix {
namespace {

// A password file in `folder` holding "from the file"; empty when it could
// not be made.
QString passwordFileIn(const QTemporaryDir& folder) {
    // The file is made inside the temporary folder, so it is removed along with the folder when
    // the test ends.
    QFile made(folder.filePath(QStringLiteral("pw")));
    // An invalid folder, a failed open or a failed write all give an empty string. Each caller
    // asserts that the string is not empty before using it.
    if (!folder.isValid() || !made.open(QIODevice::WriteOnly) || made.write("from the file\n") < 0) {
        return {};
    }
    // fileName() returns the path the file was opened with, which the cases below pass on as the
    // password file.
    return made.fileName();
}

TEST(BrokerOptions, RefusalsSayWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // The refused cases are built against this folder, so any file paths they name point inside
    // it.
    for (const test::RefusedBroker& c : test::refusedBrokerCases(folder.path())) {
        SCOPED_TRACE(c.name);
        // The arguments are positional: URL, prefix, CA file, password file and password variable.
        // The prefix is fixed here, so only the case's own fields decide the refusal.
        const auto checked =
            checkBrokerOptions({c.url, QStringLiteral("voltrix/here"), c.caFile, c.passwordFile,
                                c.passwordVariable});
        // The result is a variant: a QString is a refusal and a BrokerOptions is an acceptance.
        // The refusal must contain the words the case expects.
        ASSERT_TRUE(std::holds_alternative<QString>(checked));
        EXPECT_TRUE(std::get<QString>(checked).contains(c.said))
            << std::get<QString>(checked).toStdString();
    }
}

TEST(BrokerOptions, ARefusalNeverShowsTheUrlsPassword) {
    for (const char* url : test::kUrlsWithPassword) {
        // Only the URL is given, so the refusal comes from the URL alone. The support helper then
        // judges whether the text reveals the password.
        const auto checked = checkBrokerOptions({QString::fromUtf8(url), {}, {}, {}, {}});
        ASSERT_TRUE(std::holds_alternative<QString>(checked)) << url;
        EXPECT_FALSE(test::showsThePassword(std::get<QString>(checked)))
            << url << ": " << std::get<QString>(checked).toStdString();
    }
}

TEST(BrokerOptions, WhatIsTakenComesBackChecked) {
    QTemporaryDir folder;
    // The folder's validity is not asserted here. A bad folder shows up instead as an empty path
    // from passwordFileIn.
    const QString file = passwordFileIn(folder);
    ASSERT_FALSE(file.isEmpty());
    struct Case {
        const char* name;
        BrokerArguments arguments;
        QString prefix;
        QString caFile;
        std::optional<QString> password;
    };
    // In fileWinsOverVariable the URL has no path, so the prefix comes from the second argument.
    // The file's first line, without its newline, beats the variable. In the other cases the URL
    // path "/p" gives the prefix "p".
    const Case cases[] = {
        {"tlsWithCaFile", {QStringLiteral("mqtts://op@broker/p"), {}, file, {}, {}},
         QStringLiteral("p"), file, std::nullopt},
        {"fileWinsOverVariable",
         {QStringLiteral("mqtt://op@broker"), QStringLiteral("voltrix/here"), {}, file,
          QStringLiteral("from the variable")},
         QStringLiteral("voltrix/here"), {}, QStringLiteral("from the file")},
        {"variable", {QStringLiteral("mqtt://op@broker/p"), {}, {}, {}, QStringLiteral("v")},
         QStringLiteral("p"), {}, QStringLiteral("v")},
        // Nothing would be lost: an empty variable is no password.
        {"emptyVariableWithoutUser",
         {QStringLiteral("mqtt://broker/p"), {}, {}, {}, QString()}, QStringLiteral("p"), {},
         std::nullopt},
        {"noPassword", {QStringLiteral("mqtt://broker/p"), {}, {}, {}, {}}, QStringLiteral("p"),
         {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto checked = checkBrokerOptions(c.arguments);
        // gtest evaluates the streamed message only when the assertion fails. The std::get on the
        // refusal text therefore runs only when the variant holds a QString.
        ASSERT_TRUE(std::holds_alternative<BrokerOptions>(checked))
            << std::get<QString>(checked).toStdString();
        const BrokerOptions& options = std::get<BrokerOptions>(checked);
        EXPECT_EQ(options.url.prefix, c.prefix);
        EXPECT_EQ(options.caFile, c.caFile);
        EXPECT_EQ(options.password, c.password);
    }
}

// Both programs take --ca-file and --password-file through this: named and
// explained once, and refused without a URL in the program's own words.
TEST(BrokerCommandLine, TakesTheBrokersOptionsOnlyWithAUrl) {
    QTemporaryDir folder;
    const QString file = passwordFileIn(folder);
    ASSERT_FALSE(file.isEmpty());
    // This wording is passed to check() and quoted back at the end of a refusal, as the
    // caFileWithoutUrl case expects.
    const QString urlOptions = QStringLiteral("--follow URL");
    struct Case {
        const char* name;
        QStringList arguments;
        std::optional<QString> url;
        QString refusal;  // empty: taken
        std::optional<QString> password;
    };
    // A url of std::nullopt means no URL was given at all, while an empty QString means a URL was
    // given empty. An empty refusal marks a case that must be accepted.
    const Case cases[] = {
        {"nothing", {}, std::nullopt, {}, std::nullopt},
        {"caFileWithoutUrl", {QStringLiteral("--ca-file"), file}, std::nullopt,
         QStringLiteral("--ca-file and --password-file are for a broker's URL: --follow URL"),
         std::nullopt},
        {"passwordFileWithoutUrl", {QStringLiteral("--password-file"), file}, std::nullopt,
         QStringLiteral("are for a broker's URL"), std::nullopt},
        {"passwordFile", {QStringLiteral("--password-file"), file},
         QStringLiteral("mqtt://op@broker/p"), {}, QStringLiteral("from the file")},
        {"checkedAsEverywhere", {QStringLiteral("--ca-file"), file},
         QStringLiteral("mqtt://op@broker/p"), QStringLiteral("mqtts://"), std::nullopt},
        {"emptyUrl", {}, QString(), QStringLiteral("no broker URL"), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QCommandLineParser parser;
        // The BrokerCommandLine must be built on the parser before parse(). QCommandLineParser
        // refuses options it was not told of, so parsing --ca-file would fail otherwise.
        const BrokerCommandLine broker(parser);
        // QCommandLineParser takes the first entry as the program name, so the case's arguments
        // follow it.
        ASSERT_TRUE(parser.parse(QStringList{QStringLiteral("program")} + c.arguments))
            << parser.errorText().toStdString();
        // The second and third arguments are left empty in every case. Only the URL and the parsed
        // options decide the result.
        const auto checked = broker.check(c.url, {}, std::nullopt, urlOptions);
        if (!c.refusal.isEmpty()) {
            ASSERT_TRUE(std::holds_alternative<QString>(checked));
            EXPECT_TRUE(std::get<QString>(checked).contains(c.refusal))
                << std::get<QString>(checked).toStdString();
            continue;
        }
        // An accepted result is an optional BrokerOptions. The next assertion requires it to hold
        // a value exactly when a URL was given.
        ASSERT_TRUE(std::holds_alternative<std::optional<BrokerOptions>>(checked))
            << std::get<QString>(checked).toStdString();
        const std::optional<BrokerOptions>& options = std::get<std::optional<BrokerOptions>>(checked);
        ASSERT_EQ(options.has_value(), c.url.has_value());
        if (options) {
            EXPECT_EQ(options->password, c.password);
        }
    }
    // A fresh parser that is never parsed is enough to read the help text the options add to it.
    QCommandLineParser parser;
    const BrokerCommandLine broker(parser);
    // The help must name both options with their placeholder and the environment variable the
    // password can come from.
    for (const char* option : {"--ca-file <FILE>", "--password-file <FILE>", "VOLTRIX_MQTT_PASSWORD"}) {
        EXPECT_TRUE(parser.helpText().contains(QLatin1String(option))) << option;
    }
}

}  // namespace
}  // namespace voltrix

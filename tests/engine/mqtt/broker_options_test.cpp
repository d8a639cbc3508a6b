// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/broker_options.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "support/engine/broker_argument_cases.h"

namespace voltrix {
namespace {

TEST(BrokerOptions, RefusalsSayWhy) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const test::RefusedBroker& c : test::refusedBrokerCases(folder.path())) {
        SCOPED_TRACE(c.name);
        const auto checked =
            checkBrokerOptions({c.url, QStringLiteral("voltrix/here"), c.caFile, c.passwordFile,
                                c.passwordVariable});
        ASSERT_TRUE(std::holds_alternative<QString>(checked));
        EXPECT_TRUE(std::get<QString>(checked).contains(c.said))
            << std::get<QString>(checked).toStdString();
    }
}

TEST(BrokerOptions, ARefusalNeverShowsTheUrlsPassword) {
    for (const char* url : test::kUrlsWithPassword) {
        const auto checked = checkBrokerOptions({QString::fromUtf8(url), {}, {}, {}, {}});
        ASSERT_TRUE(std::holds_alternative<QString>(checked)) << url;
        EXPECT_FALSE(test::showsThePassword(std::get<QString>(checked)))
            << url << ": " << std::get<QString>(checked).toStdString();
    }
}

TEST(BrokerOptions, WhatIsTakenComesBackChecked) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(QStringLiteral("pw"));
    QFile made(file);
    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
    made.write("from the file\n");
    made.close();
    struct Case {
        const char* name;
        BrokerArguments arguments;
        QString prefix;
        QString caFile;
        std::optional<QString> password;
    };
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
        ASSERT_TRUE(std::holds_alternative<BrokerOptions>(checked))
            << std::get<QString>(checked).toStdString();
        const BrokerOptions& options = std::get<BrokerOptions>(checked);
        EXPECT_EQ(options.url.prefix, c.prefix);
        EXPECT_EQ(options.caFile, c.caFile);
        EXPECT_EQ(options.password, c.password);
    }
}

}  // namespace
}  // namespace voltrix

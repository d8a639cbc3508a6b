// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/broker_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include "support/engine/broker_argument_cases.h"

namespace voltrix {
namespace {

TEST(BrokerOptionsTest, AUrlIsToldFromAFileName) {
    EXPECT_TRUE(looksLikeUrl(QStringLiteral("mqtt://broker/voltrix/bench")));
    EXPECT_TRUE(looksLikeUrl(QStringLiteral("MQTTS://broker/p")));
    EXPECT_TRUE(looksLikeUrl(QStringLiteral("http://broker/p")));
    EXPECT_FALSE(looksLikeUrl(QStringLiteral("runs/bench.csv")));
    EXPECT_FALSE(looksLikeUrl(QStringLiteral("/tmp/mqtt:/x.csv")));
    EXPECT_FALSE(looksLikeUrl(QStringLiteral("C:\\runs\\bench.csv")));
}

// A viewer keeps no session on the broker and never takes another
// client's place there.
TEST(BrokerOptionsTest, AViewerHasACleanSessionAndAClientIdOfItsRun) {
    const auto options =
        viewerBrokerOptions({QStringLiteral("mqtt://op@broker:1884/voltrix/bench"), {}, {}, {}, {}});
    ASSERT_TRUE(std::holds_alternative<MqttClient::Options>(options))
        << std::get<QString>(options).toStdString();
    const MqttClient::Options& client = std::get<MqttClient::Options>(options);
    EXPECT_TRUE(client.cleanSession);
    EXPECT_EQ(client.url.host, QStringLiteral("broker"));
    EXPECT_EQ(client.url.port, 1884);
    EXPECT_EQ(client.url.user, QStringLiteral("op"));
    EXPECT_EQ(client.url.prefix, QStringLiteral("voltrix/bench"));
    EXPECT_FALSE(client.password.has_value());
    EXPECT_TRUE(client.clientId.starts_with("voltrix-view-")) << client.clientId;
    EXPECT_TRUE(client.clientId.ends_with("-" + std::to_string(QCoreApplication::applicationPid())))
        << client.clientId;
    EXPECT_EQ(brokerText(client.url), QStringLiteral("mqtt://broker:1884/voltrix/bench"));
}

TEST(BrokerOptionsTest, ThePasswordIsTheFilesFirstLineElseTheVariable) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("password"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("s3cret pass\r\nsecond line\n");
    file.close();
    const QString url = QStringLiteral("mqtts://op@broker/voltrix/bench");

    const auto fromFile =
        viewerBrokerOptions({url, {}, {}, path, QStringLiteral("from the variable")});
    ASSERT_TRUE(std::holds_alternative<MqttClient::Options>(fromFile));
    EXPECT_EQ(std::get<MqttClient::Options>(fromFile).password, QStringLiteral("s3cret pass"));

    const auto fromVariable =
        viewerBrokerOptions({url, {}, {}, {}, QStringLiteral("from the variable")});
    ASSERT_TRUE(std::holds_alternative<MqttClient::Options>(fromVariable));
    EXPECT_EQ(std::get<MqttClient::Options>(fromVariable).password,
              QStringLiteral("from the variable"));
    EXPECT_EQ(std::get<MqttClient::Options>(fromVariable).url.port, kMqttTlsPort);
}

// The URL must name the prefix: the recorder's default is its own host's.
TEST(BrokerOptionsTest, AUrlWithoutAPrefixIsRefused) {
    const auto options = viewerBrokerOptions(
        {QStringLiteral("mqtt://broker"), QStringLiteral("voltrix/here"), {}, {}, {}});
    ASSERT_TRUE(std::holds_alternative<QString>(options));
    EXPECT_TRUE(std::get<QString>(options).contains(QStringLiteral("names no topic prefix")));
}

// The broker's options are refused as the recorder refuses them.
TEST(BrokerOptionsTest, RefusedAsTheRecorderRefusesThem) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const test::RefusedBroker& c : test::refusedBrokerCases(folder.path())) {
        SCOPED_TRACE(c.name);
        const auto options =
            viewerBrokerOptions({c.url, {}, c.caFile, c.passwordFile, c.passwordVariable});
        ASSERT_TRUE(std::holds_alternative<QString>(options));
        EXPECT_TRUE(std::get<QString>(options).contains(c.said))
            << std::get<QString>(options).toStdString();
    }
}

TEST(BrokerOptionsTest, ARefusedUrlNeverShowsItsPassword) {
    for (const char* url : test::kUrlsWithPassword) {
        const auto options = viewerBrokerOptions({QString::fromUtf8(url), {}, {}, {}, {}});
        ASSERT_TRUE(std::holds_alternative<QString>(options)) << url;
        EXPECT_FALSE(test::showsThePassword(std::get<QString>(options)))
            << std::get<QString>(options).toStdString();
    }
}

}  // namespace
}  // namespace voltrix

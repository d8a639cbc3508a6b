// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/broker_options.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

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
    const auto options = viewerBrokerOptions(
        {QStringLiteral("mqtt://op@broker:1884/voltrix/bench"), {}, {}}, std::nullopt);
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

    const auto fromFile = viewerBrokerOptions({url, path, {}}, QStringLiteral("from the variable"));
    ASSERT_TRUE(std::holds_alternative<MqttClient::Options>(fromFile));
    EXPECT_EQ(std::get<MqttClient::Options>(fromFile).password, QStringLiteral("s3cret pass"));

    const auto fromVariable =
        viewerBrokerOptions({url, {}, {}}, QStringLiteral("from the variable"));
    ASSERT_TRUE(std::holds_alternative<MqttClient::Options>(fromVariable));
    EXPECT_EQ(std::get<MqttClient::Options>(fromVariable).password,
              QStringLiteral("from the variable"));
    EXPECT_EQ(std::get<MqttClient::Options>(fromVariable).url.port, kMqttTlsPort);
}

struct Refused {
    const char* name;
    QString url;
    QString passwordFile;
    QString caFile;
    QString why;  // a part of the message
};

void PrintTo(const Refused& c, std::ostream* out) {
    *out << c.name;
}

class RefusedBrokerTest : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedBrokerTest, SaysWhy) {
    const Refused& c = GetParam();
    const auto options = viewerBrokerOptions({c.url, c.passwordFile, c.caFile}, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<QString>(options));
    EXPECT_TRUE(std::get<QString>(options).contains(c.why))
        << std::get<QString>(options).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Arguments, RefusedBrokerTest,
                         ::testing::Values(Refused{"otherScheme",
                                                   QStringLiteral("http://broker/p"),
                                                   {},
                                                   {},
                                                   QStringLiteral("no broker URL")},
                                           Refused{"noPrefix",
                                                   QStringLiteral("mqtt://broker"),
                                                   {},
                                                   {},
                                                   QStringLiteral("names no topic prefix")},
                                           Refused{"passwordInUrl",
                                                   QStringLiteral("mqtt://op:pw@broker/p"),
                                                   {},
                                                   {},
                                                   QStringLiteral("--password-file")},
                                           Refused{"wildcard",
                                                   QStringLiteral("mqtt://broker/voltrix/+"),
                                                   {},
                                                   {},
                                                   QStringLiteral("+ or #")},
                                           Refused{"caFileWithoutTls",
                                                   QStringLiteral("mqtt://broker/p"),
                                                   {},
                                                   QStringLiteral("/etc/hostname"),
                                                   QStringLiteral("mqtts://")},
                                           Refused{"unreadableCaFile",
                                                   QStringLiteral("mqtts://broker/p"),
                                                   {},
                                                   QStringLiteral("/no/such/ca.pem"),
                                                   QStringLiteral("/no/such/ca.pem")},
                                           Refused{"unreadablePasswordFile",
                                                   QStringLiteral("mqtt://op@broker/p"),
                                                   QStringLiteral("/no/such/password"),
                                                   {},
                                                   QStringLiteral("/no/such/password")}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace voltrix

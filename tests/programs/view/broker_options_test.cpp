// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/broker_options.h"

#include <gtest/gtest.h>

#include <string>

#include <QCoreApplication>

namespace voltrix {
namespace {

// A name reads as a URL only when a scheme and "://" open it, whatever the scheme's case; anything
// else is taken as a file name.
TEST(BrokerOptionsTest, AUrlIsToldFromAFileName) {
    EXPECT_TRUE(looksLikeUrl(QStringLiteral("mqtt://broker/voltrix/bench")));
    EXPECT_TRUE(looksLikeUrl(QStringLiteral("MQTTS://broker/p")));
    EXPECT_TRUE(looksLikeUrl(QStringLiteral("http://broker/p")));
    EXPECT_FALSE(looksLikeUrl(QStringLiteral("runs/bench.csv")));
    // Here "mqtt:" sits inside the path, not at its start, so this stays a file path.
    EXPECT_FALSE(looksLikeUrl(QStringLiteral("/tmp/mqtt:/x.csv")));
    EXPECT_FALSE(looksLikeUrl(QStringLiteral("C:\\runs\\bench.csv")));
}

// A viewer keeps no session on the broker and never takes another
// client's place there; what the command line gave goes on unchanged.
TEST(BrokerOptionsTest, AViewerHasACleanSessionAndAClientIdOfItsRun) {
    // The URL alone carries user, host, port and prefix; the password comes as its own field.
    const auto checked = checkBrokerOptions(
        {QStringLiteral("mqtts://op@broker:1884/voltrix/bench"), {}, {}, {}, QStringLiteral("pw")});
    // On failure the variant holds the error text, which the assertion prints.
    ASSERT_TRUE(std::holds_alternative<BrokerOptions>(checked))
        << std::get<QString>(checked).toStdString();
    const MqttClient::Options client = viewerBrokerOptions(std::get<BrokerOptions>(checked));
    EXPECT_TRUE(client.cleanSession);
    // The "mqtts" scheme turns TLS on.
    EXPECT_TRUE(client.url.tls);
    EXPECT_EQ(client.url.host, QStringLiteral("broker"));
    EXPECT_EQ(client.url.port, 1884);
    EXPECT_EQ(client.url.user, QStringLiteral("op"));
    EXPECT_EQ(client.url.prefix, QStringLiteral("voltrix/bench"));
    EXPECT_EQ(client.password, QStringLiteral("pw"));
    EXPECT_TRUE(client.caFile.isEmpty());
    // With process id 4242 the id ends in "-4242", so viewers on one machine do not share a client
    // id.
    EXPECT_TRUE(client.clientId.starts_with("voltrix-view-")) << client.clientId;
    EXPECT_TRUE(client.clientId.ends_with("-" + std::to_string(QCoreApplication::applicationPid())))
        << client.clientId;
    // The user "op" from the URL is left out of the text shown for the broker.
    EXPECT_EQ(brokerText(client.url), QStringLiteral("mqtts://broker:1884/voltrix/bench"));
}

}  // namespace
}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/engine/wait_for.h"
#include "support/mqtt/mosquitto_broker.h"
#include "support/mqtt/mqtt_test_client.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>

namespace voltrix::testing {
namespace {

using Message = MqttTestClient::Message;

const std::string kUser = MosquittoBroker::user().toStdString();
const std::string kPassword = MosquittoBroker::password().toStdString();

::testing::AssertionResult started(MosquittoBroker& broker) {
    if (broker.start()) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the broker did not start:\n"
                                         << broker.logText().toStdString();
}

::testing::AssertionResult loggedIn(MqttTestClient& client, const MosquittoBroker& broker) {
    if (client.connect(broker.port(), kUser, kPassword)) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "no login: " << client.lastError() << "\n"
                                         << broker.logText().toStdString();
}

#if defined(__linux__)
// The local addresses the kernel lists as listening on `port` in `table`
// (/proc/net/tcp or tcp6), written as the table writes them.
std::vector<std::string> listeningAddresses(const char* table, quint16 port) {
    std::vector<std::string> addresses;
    QFile file(QString::fromLatin1(table));
    if (!file.open(QIODevice::ReadOnly)) {
        return addresses;
    }
    const QString wanted = QStringLiteral("%1").arg(port, 4, 16, QLatin1Char('0')).toUpper();
    const QStringList lines = QString::fromLatin1(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& line : lines.mid(1)) {
        const QStringList fields = line.simplified().split(QLatin1Char(' '));
        constexpr auto kListen = "0A";
        if (fields.size() < 4 || fields[3] != QLatin1String(kListen)) {
            continue;
        }
        const QStringList local = fields[1].split(QLatin1Char(':'));
        if (local.size() == 2 && local[1] == wanted) {
            addresses.push_back(local[0].toStdString());
        }
    }
    return addresses;
}

TEST(MosquittoBroker, ListensOnTheLoopbackAddressOnly) {
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));
    // The table prints the address as the kernel holds it, in network order.
    const std::string loopback = QStringLiteral("%1")
                                     .arg(htonl(INADDR_LOOPBACK), 8, 16, QLatin1Char('0'))
                                     .toUpper()
                                     .toStdString();
    for (const quint16 port : {broker.port(), broker.tlsPort()}) {
        EXPECT_EQ(listeningAddresses("/proc/net/tcp", port), std::vector<std::string>{loopback})
            << "port " << port;
        EXPECT_TRUE(listeningAddresses("/proc/net/tcp6", port).empty()) << "port " << port;
    }
}
#endif

TEST(MosquittoBroker, DeliversARetainedMessageToItsPublisherLoggedInWithThePassword) {
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));
    MqttTestClient client;
    ASSERT_TRUE(loggedIn(client, broker));

    ASSERT_TRUE(client.publish("fixture/retained", "kept", 1, true)) << client.lastError();
    ASSERT_TRUE(client.subscribe("fixture/#", 1)) << client.lastError();

    const std::optional<Message> message = client.waitForMessage("fixture/retained");
    ASSERT_TRUE(message) << broker.logText().toStdString();
    EXPECT_EQ(message->topic, "fixture/retained");
    EXPECT_EQ(message->payload, "kept");
    EXPECT_TRUE(message->retained);
    EXPECT_EQ(message->qos, 1);
}

struct RefusedLogin {
    const char* name;
    std::string user;
    std::string password;
};

class MosquittoBrokerRefuses : public ::testing::TestWithParam<RefusedLogin> {};

TEST_P(MosquittoBrokerRefuses, TheLoginAndSaysItIsNotAuthorised) {
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));
    MqttTestClient client;

    EXPECT_FALSE(client.connect(broker.port(), GetParam().user, GetParam().password));
    EXPECT_FALSE(client.connected());
    EXPECT_NE(client.lastError().find("not authorised"), std::string::npos) << client.lastError();
}

INSTANTIATE_TEST_SUITE_P(Logins, MosquittoBrokerRefuses,
                         ::testing::Values(RefusedLogin{"WrongPassword", kUser, "not-the-password"},
                                           RefusedLogin{"UnknownUser", "somebody", kPassword},
                                           RefusedLogin{"Anonymous", "", ""}),
                         [](const ::testing::TestParamInfo<RefusedLogin>& info) {
                             return info.param.name;
                         });

TEST(MosquittoBroker, KeepsItsPortsAndRetainedMessagesAcrossARestart) {
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));
    const quint16 port = broker.port();
    const quint16 tlsPort = broker.tlsPort();
    const QString url = broker.url(QStringLiteral("fixture"));
    {
        MqttTestClient publisher;
        ASSERT_TRUE(loggedIn(publisher, broker));
        ASSERT_TRUE(publisher.publish("fixture/state", "before the restart", 1, true))
            << publisher.lastError();
    }

    broker.stop();
    EXPECT_FALSE(broker.running());
    MqttTestClient meanwhile;
    EXPECT_FALSE(meanwhile.connect(port, kUser, kPassword)) << "the broker still answers";

    ASSERT_TRUE(started(broker));
    EXPECT_EQ(broker.port(), port);
    EXPECT_EQ(broker.tlsPort(), tlsPort);
    EXPECT_EQ(broker.url(QStringLiteral("fixture")), url);
    MqttTestClient reader;
    ASSERT_TRUE(loggedIn(reader, broker));
    ASSERT_TRUE(reader.subscribe("fixture/state", 1)) << reader.lastError();
    const std::optional<Message> message = reader.waitForMessage("fixture/state");
    ASSERT_TRUE(message) << broker.logText().toStdString();
    EXPECT_EQ(message->payload, "before the restart");
    EXPECT_TRUE(message->retained);
}

TEST(MosquittoBroker, QueuesEverythingForAnAbsentPersistentSessionAcrossARestart) {
    // More than mosquitto queues for a client by default (1000).
    constexpr int kCount = 1500;
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));
    const std::string id = "fixture-archive";
    {
        MqttTestClient archive(id, false);
        ASSERT_TRUE(loggedIn(archive, broker));
        ASSERT_TRUE(archive.subscribe("fixture/queue", 1)) << archive.lastError();
    }
    MqttTestClient publisher;
    ASSERT_TRUE(loggedIn(publisher, broker));
    for (int i = 0; i < kCount; ++i) {
        ASSERT_TRUE(publisher.publish("fixture/queue", std::to_string(i), 1))
            << i << ": " << publisher.lastError();
    }

    broker.stop();
    ASSERT_TRUE(started(broker));

    MqttTestClient archive(id, false);
    ASSERT_TRUE(loggedIn(archive, broker));
    ASSERT_TRUE(archive.waitFor([](const std::vector<Message>& received) {
        return received.size() >= static_cast<std::size_t>(kCount);
    })) << archive.messages("#").size()
        << " of " << kCount << " arrived\n"
        << broker.logText().toStdString();
    const std::vector<Message> received = archive.messages("fixture/queue");
    ASSERT_EQ(received.size(), static_cast<std::size_t>(kCount));
    for (int i = 0; i < kCount; ++i) {
        EXPECT_EQ(received[static_cast<std::size_t>(i)].payload, std::to_string(i));
    }
}

TEST(MosquittoBroker, ClientSubscribedAcrossARestartComesBackAndHearsAgain) {
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));
    MqttTestClient listener;
    ASSERT_TRUE(loggedIn(listener, broker));
    ASSERT_TRUE(listener.subscribe("fixture/live", 1)) << listener.lastError();

    broker.stop();
    ASSERT_TRUE(started(broker));

    ASSERT_TRUE(listener.waitUntilConnected()) << listener.lastError();
    MqttTestClient publisher;
    ASSERT_TRUE(loggedIn(publisher, broker));
    // Retained: heard whether the subscription is made again before or
    // after it is published.
    ASSERT_TRUE(publisher.publish("fixture/live", "after the restart", 1, true))
        << publisher.lastError();
    const std::optional<Message> message = listener.waitForMessage("fixture/live");
    ASSERT_TRUE(message) << listener.lastError() << "\n" << broker.logText().toStdString();
    EXPECT_EQ(message->payload, "after the restart");
}

TEST(MosquittoBroker, KillEndsItAtOnceAndStartBringsItBack) {
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));

    broker.kill();
    EXPECT_FALSE(broker.running());
    MqttTestClient meanwhile;
    EXPECT_FALSE(meanwhile.connect(broker.port(), kUser, kPassword)) << "the broker still answers";

    ASSERT_TRUE(started(broker));
    EXPECT_TRUE(broker.running());
    MqttTestClient client;
    EXPECT_TRUE(loggedIn(client, broker));
}

TEST(MosquittoBroker, EndsWithTheObject) {
    quint16 port = 0;
    {
        MosquittoBroker broker;
        ASSERT_TRUE(started(broker));
        port = broker.port();
    }
    MqttTestClient client;
    EXPECT_FALSE(client.connect(port, kUser, kPassword)) << "a broker still answers on " << port;
}

TEST(MosquittoBroker, TlsClientTrustingItsCaLogsInAndExchangesMessages) {
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));
    MqttTestClient client;
    ASSERT_TRUE(
        client.connectTls(broker.tlsPort(), broker.caFile().toStdString(), kUser, kPassword))
        << client.lastError() << "\n"
        << broker.logText().toStdString();

    ASSERT_TRUE(client.subscribe("fixture/tls", 1)) << client.lastError();
    ASSERT_TRUE(client.publish("fixture/tls", "sealed", 1)) << client.lastError();
    const std::optional<Message> message = client.waitForMessage("fixture/tls");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->payload, "sealed");
}

TEST(MosquittoBroker, TlsClientTrustingAnotherCaIsRefused) {
    MosquittoBroker broker;
    ASSERT_TRUE(started(broker));
    MqttTestClient client;

    EXPECT_FALSE(
        client.connectTls(broker.tlsPort(), broker.otherCaFile().toStdString(), kUser, kPassword));
    EXPECT_FALSE(client.connected());
    EXPECT_NE(client.lastError().find("TLS"), std::string::npos) << client.lastError();
    // Refused for its issuer, not for a name or a port.
    EXPECT_TRUE(waitFor([&] { return broker.logText().contains(QLatin1String("unknown ca")); }))
        << broker.logText().toStdString();
}

TEST(MosquittoBroker, UrlsNameTheUserAndThePortButNeverThePassword) {
    MosquittoBroker broker;
    const QString plain =
        QStringLiteral("mqtt://%1@127.0.0.1:%2").arg(broker.user()).arg(broker.port());
    const QString tls =
        QStringLiteral("mqtts://%1@127.0.0.1:%2").arg(broker.user()).arg(broker.tlsPort());

    EXPECT_EQ(broker.url(QStringLiteral("voltrix/test")), plain + QStringLiteral("/voltrix/test"));
    EXPECT_EQ(broker.url(QStringLiteral("voltrix/test"), true),
              tls + QStringLiteral("/voltrix/test"));
    EXPECT_EQ(broker.url(QString()), plain);
    for (const QString& url :
         {broker.url(QStringLiteral("x")), broker.url(QStringLiteral("x"), true)}) {
        EXPECT_FALSE(url.contains(broker.password())) << url.toStdString();
    }
    EXPECT_NE(broker.port(), 0);
    EXPECT_NE(broker.tlsPort(), 0);
    EXPECT_NE(broker.port(), broker.tlsPort());
}

TEST(MosquittoBroker, PasswordFileHoldsThePasswordAloneOnOneLine) {
    MosquittoBroker broker;
    QFile file(broker.passwordFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << broker.logText().toStdString();
    EXPECT_EQ(file.readAll(), broker.password().toUtf8() + '\n');
}

TEST(MosquittoBroker, TwoBrokersHaveTheirOwnPortsAndFolders) {
    MosquittoBroker first;
    MosquittoBroker second;
    ASSERT_TRUE(started(first));
    ASSERT_TRUE(started(second));
    EXPECT_NE(first.folder(), second.folder());
    const std::vector<quint16> ports = {first.port(), first.tlsPort(), second.port(),
                                        second.tlsPort()};
    for (std::size_t i = 0; i < ports.size(); ++i) {
        for (std::size_t j = i + 1; j < ports.size(); ++j) {
            EXPECT_NE(ports[i], ports[j]);
        }
    }

    MqttTestClient onFirst;
    ASSERT_TRUE(loggedIn(onFirst, first));
    ASSERT_TRUE(onFirst.publish("fixture/which", "first", 1, true)) << onFirst.lastError();
    MqttTestClient onSecond;
    ASSERT_TRUE(loggedIn(onSecond, second));
    ASSERT_TRUE(onSecond.publish("fixture/which", "second", 1, true)) << onSecond.lastError();
    ASSERT_TRUE(onFirst.subscribe("fixture/which", 1)) << onFirst.lastError();
    const std::optional<Message> message = onFirst.waitForMessage("fixture/which");
    ASSERT_TRUE(message);
    EXPECT_EQ(message->payload, "first");
}

}  // namespace
}  // namespace voltrix::testing

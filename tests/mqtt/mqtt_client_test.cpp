// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/mqtt_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/mqtt/mosquitto_broker.h"
#include "wait_until.h"
#include "client_options.h"

namespace voltrix {
namespace {

using namespace std::chrono_literals;
using testing::MosquittoBroker;
using testing::waitUntil;

// What the client told, and how often its thread came round.
struct Seen {
    std::mutex mutex;
    MqttClient::State state;
    std::atomic<std::uint64_t> rounds{0};

    MqttClient::State last() {
        std::lock_guard lock(mutex);
        return state;
    }
};

// Nothing listens on the broker's ports before it starts (they are only
// reserved): a client tells that it cannot reach the broker, over TLS as
// over plain TCP, waits between its attempts instead of polling a dead
// socket, and connects once the broker is there.
TEST(MqttClient, ABrokerNotListeningYetIsToldWaitedForAndReachedLater) {
    MosquittoBroker broker;
    for (const bool tls : {true, false}) {
        SCOPED_TRACE(tls ? "mqtts" : "mqtt");
        MqttClient::Options options;
        options.url.host = QStringLiteral("127.0.0.1");
        options.url.port = tls ? broker.tlsPort() : broker.port();
        options.url.tls = tls;
        options.url.user = MosquittoBroker::user();
        options.url.prefix = QStringLiteral("voltrix/late");
        options.password = MosquittoBroker::password();
        options.caFile = broker.caFile();
        options.clientId = tls ? "late-tls" : "late-plain";
        options.maxRetryDelay = 2s;
        Seen seen;
        MqttClient::Callbacks callbacks;
        callbacks.onState = [&](const MqttClient::State& state) {
            std::lock_guard lock(seen.mutex);
            seen.state = state;
        };
        callbacks.onTick = [&] {
            ++seen.rounds;
            return std::optional<std::chrono::steady_clock::time_point>();
        };
        MqttClient client(options, callbacks);
        ASSERT_FALSE(client.start());
        ASSERT_TRUE(waitUntil([&] { return !seen.last().problem.isEmpty(); }))
            << "nothing was told";
        EXPECT_TRUE(seen.last().problem.startsWith(
            QStringLiteral("cannot reach the broker at 127.0.0.1:%1").arg(options.url.port)))
            << seen.last().problem.toStdString();

        // The thread sleeps between its attempts; a loop on a socket that
        // never answers comes round thousands of times.
        const std::uint64_t before = seen.rounds.load();
        std::this_thread::sleep_for(1s);
        const std::uint64_t rounds = seen.rounds.load() - before;
        EXPECT_LE(rounds, 10u) << rounds << " rounds in a second";

        ASSERT_TRUE(broker.start()) << broker.logText().toStdString();
        EXPECT_TRUE(waitUntil([&] { return seen.last().connected; }))
            << seen.last().problem.toStdString();
        client.finish();
        broker.stop();
    }
}

// The network thread comes round for the socket, a wake and the time its
// user asked for, and otherwise sleeps: connected and idle, it comes round
// for libmosquitto's housekeeping alone.
TEST(MqttClient, ItsThreadComesRoundForWorkNotOnATimer) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start()) << broker.logText().toStdString();
    Seen seen;
    std::atomic<bool> askAgain{false};
    std::atomic<std::uint64_t> asked{0};
    MqttClient::Callbacks callbacks;
    callbacks.onState = [&](const MqttClient::State& state) {
        std::lock_guard lock(seen.mutex);
        seen.state = state;
    };
    callbacks.onTick = [&]() -> std::optional<std::chrono::steady_clock::time_point> {
        ++seen.rounds;
        // Asked once: called again at that time without a wake.
        if (askAgain.exchange(false)) {
            ++asked;
            return std::chrono::steady_clock::now() + 10ms;
        }
        return std::nullopt;
    };
    MqttClient client(testing::brokerClientOptions(broker, "voltrix/rounds", "rounds"), callbacks);
    ASSERT_FALSE(client.start());
    ASSERT_TRUE(waitUntil([&] { return seen.last().connected; })) << seen.last().problem.toStdString();

    std::this_thread::sleep_for(200ms);  // the connection's own rounds pass
    const std::uint64_t idle = seen.rounds.load();
    std::this_thread::sleep_for(2s);
    const std::uint64_t idleRounds = seen.rounds.load() - idle;
    EXPECT_LE(idleRounds, 2 * (2000 / MqttClient::kHousekeeping.count()) + 1)
        << idleRounds << " rounds in two idle seconds";

    // A wake from another thread brings a round.
    const std::uint64_t beforeWake = seen.rounds.load();
    client.wake();
    EXPECT_TRUE(waitUntil([&] { return seen.rounds.load() > beforeWake; }));

    // The time asked for brings one too.
    askAgain.store(true);
    client.wake();
    ASSERT_TRUE(waitUntil([&] { return asked.load() == 1; }));
    const std::uint64_t afterAsking = seen.rounds.load();
    EXPECT_TRUE(waitUntil([&] { return seen.rounds.load() > afterAsking; }));
    client.finish();
}

// Without --ca-file the system's certificate authorities are trusted the
// way OpenSSL finds them (here SSL_CERT_FILE names the test's): the broker
// signed by one of them is taken, and with the system's own the handshake
// is refused, so the broker's certificate is checked either way.
TEST(MqttClient, TrustsTheSystemsCertificateAuthorities) {
    MosquittoBroker broker;
    ASSERT_TRUE(broker.start()) << broker.logText().toStdString();
    const QByteArray saved = qgetenv("SSL_CERT_FILE");
    const bool wasSet = qEnvironmentVariableIsSet("SSL_CERT_FILE");
    for (const bool trusted : {true, false}) {
        SCOPED_TRACE(trusted ? "the broker's CA among the system's" : "the system's own");
        if (trusted) {
            qputenv("SSL_CERT_FILE", broker.caFile().toLocal8Bit());
        } else if (wasSet) {
            qputenv("SSL_CERT_FILE", saved);
        } else {
            qunsetenv("SSL_CERT_FILE");
        }
        MqttClient::Options options = testing::brokerClientOptions(
            broker, "voltrix/rounds", trusted ? "os-ca-trusted" : "os-ca-not");
        options.url.tls = true;
        options.url.port = broker.tlsPort();
        Seen seen;
        MqttClient::Callbacks callbacks;
        callbacks.onState = [&](const MqttClient::State& state) {
            std::lock_guard lock(seen.mutex);
            seen.state = state;
        };
        MqttClient client(options, callbacks);
        ASSERT_FALSE(client.start());
        if (trusted) {
            EXPECT_TRUE(waitUntil([&] { return seen.last().connected; }))
                << seen.last().problem.toStdString();
        } else {
            ASSERT_TRUE(waitUntil([&] { return !seen.last().problem.isEmpty(); }));
            EXPECT_TRUE(seen.last().problem.contains(QStringLiteral("TLS handshake")))
                << seen.last().problem.toStdString();
        }
        client.finish();
    }
    if (wasSet) {
        qputenv("SSL_CERT_FILE", saved);
    } else {
        qunsetenv("SSL_CERT_FILE");
    }
}

// The owner's calls and the network thread's are checked, as every
// thread contract of the program is: a call from another thread stops the
// program naming the function.
TEST(MqttClientDeathTest, CallsFromTheWrongThreadStopTheProgram) {
    if (!kThreadChecks) {
        GTEST_SKIP() << "thread checks are compiled out of release builds";
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const MosquittoBroker broker;  // its ports reserved, nothing listening
    const MqttClient::Options options = testing::brokerClientOptions(broker, "voltrix/wrong", "wrong-thread");
    EXPECT_DEATH(
        {
            MqttClient client(options, {});
            testing::onAnotherThread([&] { (void)client.start(); });
        },
        "start.*not on the thread its object is bound to");
    EXPECT_DEATH(
        {
            std::atomic<bool> running{false};
            MqttClient::Callbacks callbacks;
            callbacks.onTick = [&] {
                running.store(true);
                return std::optional<std::chrono::steady_clock::time_point>();
            };
            MqttClient client(options, callbacks);
            (void)client.start();
            (void)waitUntil([&] { return running.load(); });
            (void)client.publish("voltrix/wrong/lines", "x", 1, false);
        },
        "publish.*not on the thread its object is bound to");
}

// A listener that takes the connection and never answers (a broker hung,
// or something else on its port): each attempt ends after answerTime and
// says so, plain or TLS.
TEST(MqttClient, AnAttemptWithoutAnswerEndsAfterItsTime) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size), 0);
    for (const bool tls : {false, true}) {
        SCOPED_TRACE(tls ? "mqtts" : "mqtt");
        MqttClient::Options options;
        options.url.host = QStringLiteral("127.0.0.1");
        options.url.port = ntohs(address.sin_port);
        options.url.tls = tls;
        options.url.prefix = QStringLiteral("voltrix/silent");
        options.clientId = "silent";
        options.answerTime = 1s;
        Seen seen;
        MqttClient::Callbacks callbacks;
        callbacks.onState = [&](const MqttClient::State& state) {
            std::lock_guard lock(seen.mutex);
            seen.state = state;
        };
        MqttClient client(options, callbacks);
        ASSERT_FALSE(client.start());
        ASSERT_TRUE(waitUntil([&] { return !seen.last().problem.isEmpty(); }, 10s))
            << "nothing was told";
        EXPECT_EQ(seen.last().problem,
                  QStringLiteral("cannot reach the broker at 127.0.0.1:%1: no answer within 1 s")
                      .arg(options.url.port));
        client.abandon();
    }
    ::close(listener);
}

}  // namespace
}  // namespace voltrix

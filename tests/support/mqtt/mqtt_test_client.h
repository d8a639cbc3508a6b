// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct mosquitto;
struct mosquitto_message;

// An MQTT client for tests, on libmosquitto, that always talks to 127.0.0.1.
// Its calls wait for the broker's answer, so a test reads straight down.
// libmosquitto's own thread runs the connection and reconnects after the
// broker comes back; what arrives is kept, in order, until clear().
// Once logged in, a client keeps to that broker; another needs a client of
// its own.

namespace voltrix::testing {

class MqttTestClient {
public:
    struct Message {
        std::string topic;
        std::string payload;
        bool retained = false;
        int qos = 0;
    };
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout kTimeout{10000};

    // An empty id makes a unique one. With cleanSession false the broker
    // keeps the subscriptions and queues messages while the client is away,
    // under the same id.
    explicit MqttTestClient(std::string clientId = {}, bool cleanSession = true);
    ~MqttTestClient();

    MqttTestClient(const MqttTestClient&) = delete;
    MqttTestClient& operator=(const MqttTestClient&) = delete;

    // Whether the broker accepted the login; why not is in lastError(). An
    // empty user logs in anonymously.
    bool connect(int port, const std::string& user, const std::string& password,
                 Timeout timeout = kTimeout);
    // The same over TLS, trusting the CA certificate in `caFile` alone and
    // checking that the broker's certificate names 127.0.0.1.
    bool connectTls(int port, const std::string& caFile, const std::string& user,
                    const std::string& password, Timeout timeout = kTimeout);
    bool connected() const;
    // After the broker went away: until the client is back.
    bool waitUntilConnected(Timeout timeout = kTimeout);

    // Whether the broker granted the subscription. Kept: made again when a
    // clean session reconnects.
    bool subscribe(const std::string& filter, int qos = 1, Timeout timeout = kTimeout);
    // Whether the message went out (qos 0) or the broker acknowledged it.
    bool publish(const std::string& topic, const std::string& payload, int qos = 1,
                 bool retain = false, Timeout timeout = kTimeout);

    // The first message received whose topic matches `filter` (MQTT
    // wildcards allowed), waiting for one if none came yet.
    std::optional<Message> waitForMessage(const std::string& filter, Timeout timeout = kTimeout);
    // Every message received whose topic matches `filter`, in order.
    std::vector<Message> messages(const std::string& filter) const;
    // Until `done` holds for everything received, in order; whether it did.
    // `done` runs under the client's lock: it may not call the client.
    bool waitFor(const std::function<bool(const std::vector<Message>&)>& done,
                 Timeout timeout = kTimeout);
    // Forgets what was received.
    void clear();

    const std::string& clientId() const { return clientId_; }
    std::string lastError() const;

private:
    bool open(int port, const std::string& user, const std::string& password, Timeout timeout);
    void fail(const std::string& why);
    static void onConnect(mosquitto* client, void* self, int result, int flags);
    static void onDisconnect(mosquitto* client, void* self, int result);
    static void onSubscribe(mosquitto* client, void* self, int id, int count, const int* granted);
    static void onPublish(mosquitto* client, void* self, int id);
    static void onMessage(mosquitto* client, void* self, const mosquitto_message* message);

    const std::string clientId_;
    const bool cleanSession_;
    mosquitto* client_ = nullptr;
    bool looping_ = false;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<int> connectResult_;
    bool connected_ = false;
    std::string lastError_;
    std::map<std::string, int> subscriptions_;
    std::map<int, int> granted_;
    std::set<int> published_;
    std::vector<Message> received_;
};

}  // namespace voltrix::testing

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QString>

#include "engine/mqtt/broker_options.h"
#include "engine/mqtt/mqtt_url.h"
#include "engine/platform/thread_affinity.h"

struct mosquitto;
struct mosquitto_message;
struct pollfd;

// A connection to an MQTT broker (libmosquitto) that keeps itself up: it
// connects on a network thread of its own and, whatever went wrong (an
// unknown host, a refused password, a TLS handshake that failed, a broker
// that went away), says why and tries again, waiting longer each time.
//
// Threads (checked, thread_affinity.h):
// - the owner constructs and destroys the client and calls start(),
//   finish() and abandon();
// - publish() on the network thread, from a callback;
// - wake(), connectSoon() and connected() from any thread;
// - every callback runs on the network thread.
//
// The network thread sleeps until the socket, a wake() or the time onTick
// asked for: it does not come round on a timer of its own but for
// libmosquitto's housekeeping (kHousekeeping).
//
// An attempt ends when the broker refuses it, when the socket is refused or
// cut before the broker answered, or when no answer came within answerTime.

namespace voltrix {

class MqttClient {
public:
    struct Will {
        std::string topic;
        std::string payload;
        bool retain = true;
    };

    struct Options {
        MqttUrl url;
        std::optional<QString> password;
        std::string clientId;
        // False keeps the broker's session (subscriptions and the QoS 1
        // messages for them) while the client is away.
        bool cleanSession = true;
        // TLS: empty trusts the system's certificate authorities.
        QString caFile;
        std::optional<Will> will;
        // Subscribed with QoS 1 on every connection.
        std::vector<std::string> subscriptions;
        // The longest wait between two connection attempts.
        std::chrono::seconds maxRetryDelay{30};
        // How long an attempt waits for the broker's answer.
        std::chrono::seconds answerTime{15};

        // The broker a command line named, checked (checkBrokerOptions);
        // the rest as above.
        static Options of(BrokerOptions broker) {
            Options options;
            options.url = std::move(broker.url);
            options.password = std::move(broker.password);
            options.caFile = std::move(broker.caFile);
            return options;
        }
    };

    struct State {
        bool connected = false;
        // Why the client is not connected; empty while it is, or before the
        // first attempt ended.
        QString problem;
    };

    struct Callbacks {
        std::function<void(const State&)> onState;
        // `retained`: the broker kept it from before this subscription.
        std::function<void(std::string_view topic, std::string_view payload, bool retained)> onMessage;
        // A QoS 1 message reached the broker.
        std::function<void(int messageId)> onPublished;
        // After each round of the network thread (something came, went, or
        // was woken), connected or not; gives the time it wants to be called
        // again at the latest, or nothing when only a wake() or the network
        // has work for it.
        std::function<std::optional<std::chrono::steady_clock::time_point>()> onTick;
    };

    // The longest the network thread sleeps: libmosquitto's keep-alive and
    // the answer time are checked this often.
    static constexpr std::chrono::milliseconds kHousekeeping{1000};

    MqttClient(Options options, Callbacks callbacks);
    MqttClient(const MqttClient&) = delete;
    MqttClient& operator=(const MqttClient&) = delete;
    // Ends the thread without a goodbye: the broker tells the Last Will.
    ~MqttClient();

    // Starts the network thread; the reason when the client cannot be made
    // at all (a CA file that cannot be read).
    std::optional<QString> start();
    // Disconnects properly (no Last Will) and ends the thread.
    void finish();
    // Ends the thread without a goodbye, as the destructor does: the broker
    // tells the Last Will.
    void abandon();

    // The message ID, or nothing when the message was not taken (not
    // connected, or the connection just failed).
    std::optional<int> publish(std::string_view topic, std::string_view payload, int qos,
                               bool retain);
    bool connected() const { return connected_.load(); }
    // Calls onTick soon on the network thread: there is work for it.
    void wake();
    // Cuts the wait before the next connection attempt short, and wakes:
    // there is something to send before the end.
    void connectSoon();

private:
    static void onConnect(struct mosquitto*, void* self, int result, int flags);
    static void onDisconnect(struct mosquitto*, void* self, int result);
    static void onPublish(struct mosquitto*, void* self, int messageId);
    static void onMessage(struct mosquitto*, void* self, const ::mosquitto_message* message);
    static void onLog(struct mosquitto*, void* self, int level, const char* text);

    void run();
    // One round: sleeps until the socket is ready, a wake, the time onTick
    // asked for or kHousekeeping; then lets libmosquitto read and write
    // what is ready, and calls onTick. libmosquitto's result.
    int serve();
    // Sleeps until `until`, a wake or the time onTick asked for, on `fds`
    // (the wake pipe first); then calls onTick. The ready events of each.
    void sleep(std::chrono::steady_clock::time_point until, struct pollfd* fds, int count);
    // Waits up to `delay` between two attempts, calling onTick as it asks,
    // or less when finish() or connectSoon() is called.
    void pause(std::chrono::milliseconds delay);
    void tell(bool connected, const QString& problem);
    QString describe(int result) const;
    QString unreachable(const QString& why) const;

    Options options_;
    Callbacks callbacks_;
    struct mosquitto* handle_ = nullptr;
    std::thread thread_;
    ThreadAffinity ownerThread_;    // bound when constructed
    ThreadAffinity networkThread_;  // bound when the thread starts
    std::atomic<bool> connected_{false};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> goodbye_{false};  // finish(): disconnect properly
    std::atomic<bool> connectSoon_{false};
    // Written by wake() and the stopping owner, read by the network thread.
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    // The network thread's: when onTick wants to be called again.
    std::optional<std::chrono::steady_clock::time_point> tickDue_;
    // The network thread's: the last error libmosquitto logged (TLS tells
    // its reasons only there), and why the broker refused the connection.
    std::string lastLoggedError_;
    QString refusal_;
};

// libmosquitto's global state, made once for the program; libmosquitto's
// result.
int initialiseMqttLibrary();

}  // namespace voltrix

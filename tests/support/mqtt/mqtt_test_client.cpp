// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/mqtt/mqtt_test_client.h"

#include <mosquitto.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include <unistd.h>

namespace voltrix::testing {

namespace {

// Keep-alive handed to mosquitto_connect: with no other traffic for this many seconds libmosquitto
// pings the broker, and the broker may drop a client that stays silent for about one and a half
// times as long.
constexpr int kKeepAliveSeconds = 30;

// mosquitto_lib_init has to run before the first mosquitto_new; std::call_once runs it once per
// process, even when clients are built on several threads at the same moment.
void initialiseLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mosquitto_lib_init(); });
}

// Joins the process id with a per-process counter, so clients within one test process and clients
// of test processes running side by side get different ids; the third client made in process 4242
// is "voltrix-test-4242-2".
std::string uniqueId() {
    static std::atomic<unsigned> next{0};
    return "voltrix-test-" + std::to_string(::getpid()) + "-" + std::to_string(next++);
}

// Returns false both when the topic does not match and when libmosquitto rejects the filter or
// topic as malformed, so a bad filter matches nothing.
bool matches(const std::string& filter, const std::string& topic) {
    bool result = false;
    return mosquitto_topic_matches_sub(filter.c_str(), topic.c_str(), &result) ==
               MOSQ_ERR_SUCCESS &&
           result;
}

// MOSQ_ERR_ERRNO means the cause is in errno, so errno must be read here, before another call can
// overwrite it; every other code has its own text in libmosquitto.
std::string describe(int result) {
    if (result == MOSQ_ERR_ERRNO) {
        return std::strerror(errno);
    }
    return mosquitto_strerror(result);
}

}  // namespace

MqttTestClient::MqttTestClient(std::string clientId, bool cleanSession)
    : clientId_(clientId.empty() ? uniqueId() : std::move(clientId)), cleanSession_(cleanSession) {
    initialiseLibrary();
    // `this` becomes the userdata that every callback receives as `self`, so the object must stay
    // at this address as long as libmosquitto may call back.
    client_ = mosquitto_new(clientId_.c_str(), cleanSession_, this);
    // client_ stays null on failure; every later call that needs it returns false at once, and
    // lastError() says why.
    if (client_ == nullptr) {
        lastError_ = "libmosquitto made no client: " + std::string(std::strerror(errno));
        return;
    }
    // The flags variant of the connect callback passes the CONNACK flags, whose session-present
    // bit onConnect needs.
    mosquitto_connect_with_flags_callback_set(client_, &MqttTestClient::onConnect);
    mosquitto_disconnect_callback_set(client_, &MqttTestClient::onDisconnect);
    mosquitto_subscribe_callback_set(client_, &MqttTestClient::onSubscribe);
    mosquitto_publish_callback_set(client_, &MqttTestClient::onPublish);
    mosquitto_message_callback_set(client_, &MqttTestClient::onMessage);
    // Back soon after a broker restart.
    mosquitto_reconnect_delay_set(client_, 1, 2, false);
}

MqttTestClient::~MqttTestClient() {
    if (client_ == nullptr) {
        return;
    }
    // looping_ is set only once libmosquitto's thread runs. The disconnect comes first, so
    // loop_stop, which does not force the thread, can wait for it to end after the DISCONNECT.
    if (looping_) {
        mosquitto_disconnect(client_);
        mosquitto_loop_stop(client_, false);
    }
    mosquitto_destroy(client_);
}

bool MqttTestClient::connect(int port, const std::string& user, const std::string& password,
                             Timeout timeout) {
    return open(port, user, password, timeout);
}

bool MqttTestClient::connectTls(int port, const std::string& caFile, const std::string& user,
                                const std::string& password, Timeout timeout) {
    if (client_ == nullptr) {
        return false;
    }
    // Only the CA file is given: no CA directory, client certificate or key, so the client proves
    // itself only by user and password, if any.
    const int result =
        mosquitto_tls_set(client_, caFile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
        fail("cannot use " + caFile + " for TLS: " + describe(result));
        return false;
    }
    return open(port, user, password, timeout);
}

bool MqttTestClient::open(int port, const std::string& user, const std::string& password,
                          Timeout timeout) {
    if (client_ == nullptr) {
        return false;
    }
    // A second open while libmosquitto's thread owns the connection would run two loops on one
    // socket; it is refused instead.
    if (looping_) {
        fail("this client is connected already");
        return false;
    }
    if (!user.empty()) {
        mosquitto_username_pw_set(client_, user.c_str(), password.c_str());
    }
    {
        const std::lock_guard lock(mutex_);
        // Cleared, so that the wait below reacts only to the answer to this login.
        connectResult_.reset();
    }
    // mosquitto_connect opens the socket and sends CONNECT; the broker's reply is read by the loop
    // below, which also runs the callbacks on this thread.
    int result = mosquitto_connect(client_, "127.0.0.1", port, kKeepAliveSeconds);
    if (result != MOSQ_ERR_SUCCESS) {
        fail("cannot connect to 127.0.0.1:" + std::to_string(port) + ": " + describe(result));
        return false;
    }
    // The login runs on this thread, so that a failed TLS handshake, which
    // ends libmosquitto's own thread without a word, is seen here.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Ends on one of three things: an answer recorded in connectResult_ by onConnect or
    // onDisconnect, the deadline, or an error from mosquitto_loop.
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (connectResult_) {
                break;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            fail("the broker did not answer the login in time");
            break;
        }
        // Each pass waits up to 100 ms for network traffic and handles at most one packet, so the
        // deadline is checked at least about every 100 ms.
        result = mosquitto_loop(client_, 100, 1);
        if (result != MOSQ_ERR_SUCCESS) {
            const std::lock_guard lock(mutex_);
            // onDisconnect may already have recorded a more precise reason during mosquitto_loop;
            // that one is kept.
            if (!connectResult_) {
                connectResult_ = -1;
                lastError_ = "the login failed: " + describe(result);
            }
            break;
        }
    }
    bool accepted = false;
    {
        const std::lock_guard lock(mutex_);
        // 0 is the broker's acceptance. A refusal code from the CONNACK or the -1 set on a failure
        // both count as rejection.
        accepted = connectResult_ && *connectResult_ == 0;
    }
    if (!accepted) {
        // Ends the connection after a refused or unanswered login; looping_ stays false, so open
        // may be tried again.
        mosquitto_disconnect(client_);
        return false;
    }
    // Only after an accepted login does libmosquitto's thread take over the socket, including the
    // reconnects after a broker restart.
    result = mosquitto_loop_start(client_);
    if (result != MOSQ_ERR_SUCCESS) {
        fail("libmosquitto's thread did not start: " + describe(result));
        return false;
    }
    looping_ = true;
    return true;
}

bool MqttTestClient::connected() const {
    const std::lock_guard lock(mutex_);
    return connected_;
}

bool MqttTestClient::waitUntilConnected(Timeout timeout) {
    std::unique_lock lock(mutex_);
    // Returns at once if connected_ is already true. onConnect sets it only after it has sent the
    // resubscriptions, so those requests are out when this returns.
    return changed_.wait_for(lock, timeout, [this] { return connected_; });
}

bool MqttTestClient::subscribe(const std::string& filter, int qos, Timeout timeout) {
    if (client_ == nullptr) {
        return false;
    }
    {
        const std::lock_guard lock(mutex_);
        // Recorded before the request, so a reconnect meanwhile resubscribes to it as well; every
        // failure below removes it again.
        subscriptions_[filter] = qos;
    }
    int id = 0;
    // libmosquitto stores the SUBSCRIBE's message id in `id`; onSubscribe files the broker's
    // answer under the same id.
    const int result = mosquitto_subscribe(client_, &id, filter.c_str(), qos);
    // The answer may arrive before the wait starts. granted_ keeps it, so the predicate still
    // finds it.
    std::unique_lock lock(mutex_);
    if (result != MOSQ_ERR_SUCCESS) {
        subscriptions_.erase(filter);
        lastError_ = "cannot subscribe to " + filter + ": " + describe(result);
        return false;
    }
    if (!changed_.wait_for(lock, timeout, [&] { return granted_.count(id) != 0; })) {
        lastError_ = "the broker did not answer the subscription to " + filter + " in time";
        return false;
    }
    // Granted QoS 0 to 2 is success, even when lower than asked. The SUBACK failure code 128, or
    // -1 for an answer with no entries, means refusal.
    const int granted = granted_[id];
    granted_.erase(id);
    if (granted < 0 || granted > 2) {
        subscriptions_.erase(filter);
        lastError_ = "the broker refused the subscription to " + filter;
        return false;
    }
    return true;
}

bool MqttTestClient::publish(const std::string& topic, const std::string& payload, int qos,
                             bool retain, Timeout timeout) {
    if (client_ == nullptr) {
        return false;
    }
    int id = 0;
    // The payload goes out as raw bytes with its length, so it may hold zero bytes.
    const int result = mosquitto_publish(
        client_, &id, topic.c_str(), static_cast<int>(payload.size()), payload.data(), qos, retain);
    std::unique_lock lock(mutex_);
    if (result != MOSQ_ERR_SUCCESS) {
        lastError_ = "cannot publish to " + topic + ": " + describe(result);
        return false;
    }
    // As in subscribe, onPublish may fire before this wait starts; published_ keeps the id until
    // it is erased below.
    if (!changed_.wait_for(lock, timeout, [&] { return published_.count(id) != 0; })) {
        lastError_ = "the message to " + topic + " did not go out in time";
        return false;
    }
    published_.erase(id);
    return true;
}

std::optional<MqttTestClient::Message> MqttTestClient::waitForMessage(const std::string& filter,
                                                                      Timeout timeout) {
    std::unique_lock lock(mutex_);
    std::optional<Message> found;
    // The predicate scans from the oldest message each time it runs and removes nothing. Repeated
    // calls therefore return the same first match until clear(); on timeout `found` stays empty.
    changed_.wait_for(lock, timeout, [&] {
        for (const Message& message : received_) {
            if (matches(filter, message.topic)) {
                found = message;
                return true;
            }
        }
        return false;
    });
    return found;
}

std::vector<MqttTestClient::Message> MqttTestClient::messages(const std::string& filter) const {
    const std::lock_guard lock(mutex_);
    std::vector<Message> result;
    for (const Message& message : received_) {
        if (matches(filter, message.topic)) {
            result.push_back(message);
        }
    }
    return result;
}

bool MqttTestClient::waitFor(const std::function<bool(const std::vector<Message>&)>& done,
                             Timeout timeout) {
    std::unique_lock lock(mutex_);
    // `done` runs once at the start and again on every notify from a callback, always over the
    // whole history.
    return changed_.wait_for(lock, timeout, [&] { return done(received_); });
}

void MqttTestClient::clear() {
    const std::lock_guard lock(mutex_);
    received_.clear();
}

std::string MqttTestClient::lastError() const {
    const std::lock_guard lock(mutex_);
    return lastError_;
}

void MqttTestClient::fail(const std::string& why) {
    const std::lock_guard lock(mutex_);
    lastError_ = why;
}

// The callbacks run on libmosquitto's thread.

void MqttTestClient::onConnect(mosquitto* client, void* self, int result, int flags) {
    auto* that = static_cast<MqttTestClient*>(self);
    // A session the broker kept still holds the subscriptions; a new one
    // gets them again before the client counts as connected.
    const bool sessionPresent = (flags & 1) != 0;
    // A copy is taken under the lock so that mosquitto_subscribe runs without holding it while the
    // test thread may change subscriptions_.
    std::map<std::string, int> again;
    if (result == 0 && !sessionPresent) {
        const std::lock_guard lock(that->mutex_);
        again = that->subscriptions_;
    }
    for (const auto& [filter, qos] : again) {
        // A null id: nothing waits for the answers to these resubscriptions.
        mosquitto_subscribe(client, nullptr, filter.c_str(), qos);
    }
    {
        const std::lock_guard lock(that->mutex_);
        that->connectResult_ = result;
        // Only result 0 counts as connected. Any refusal keeps connected_ false and stores the
        // broker's reason.
        that->connected_ = result == 0;
        if (result != 0) {
            that->lastError_ = mosquitto_connack_string(result);
        }
    }
    that->changed_.notify_all();
}

void MqttTestClient::onDisconnect(mosquitto*, void* self, int result) {
    auto* that = static_cast<MqttTestClient*>(self);
    {
        const std::lock_guard lock(that->mutex_);
        // An empty connectResult_ means the login had no answer yet; -1 lets open's loop stop
        // waiting.
        if (!that->connectResult_) {
            // The connection ended before any answer to the login.
            that->connectResult_ = -1;
            that->lastError_ =
                "the connection ended before the login was answered: " + describe(result);
        } else if (that->connected_ && result != MOSQ_ERR_SUCCESS) {
            that->lastError_ = "the connection was lost: " + describe(result);
        }
        // Every disconnect clears connected_, so waitUntilConnected blocks until onConnect runs
        // again after a reconnect.
        that->connected_ = false;
    }
    that->changed_.notify_all();
}

void MqttTestClient::onSubscribe(mosquitto*, void* self, int id, int count, const int* granted) {
    auto* that = static_cast<MqttTestClient*>(self);
    {
        const std::lock_guard lock(that->mutex_);
        // subscribe sends one filter per request, so only the first granted QoS matters.
        that->granted_[id] = count > 0 ? granted[0] : -1;
    }
    that->changed_.notify_all();
}

void MqttTestClient::onPublish(mosquitto*, void* self, int id) {
    auto* that = static_cast<MqttTestClient*>(self);
    {
        const std::lock_guard lock(that->mutex_);
        that->published_.insert(id);
    }
    that->changed_.notify_all();
}

void MqttTestClient::onMessage(mosquitto*, void* self, const mosquitto_message* message) {
    auto* that = static_cast<MqttTestClient*>(self);
    {
        const std::lock_guard lock(that->mutex_);
        std::string payload;
        // A message without payload becomes an empty string, and the null pointer is never read.
        if (message->payload != nullptr && message->payloadlen > 0) {
            payload.assign(static_cast<const char*>(message->payload),
                           static_cast<std::size_t>(message->payloadlen));
        }
        // Appended in arrival order. Topic and payload are copied into std::string, so the stored
        // Message does not depend on libmosquitto's buffers.
        that->received_.push_back(
            Message{message->topic, std::move(payload), message->retain, message->qos});
    }
    that->changed_.notify_all();
}

}  // namespace voltrix::testing

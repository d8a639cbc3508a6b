// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/mqtt_client.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <mosquitto.h>

#include "engine/platform/thread_name.h"

namespace voltrix {
namespace {

// Passed to mosquitto_connect_async, so libmosquitto pings the broker at about this interval.
// serve() wakes at least every kHousekeeping, so the ping is never late by more than that.
constexpr int kKeepAliveSeconds = 30;
// How long finish() waits for the broker to take the goodbye.
constexpr std::chrono::seconds kGoodbyeTime{2};

// `self` is the `this` that start() gave mosquitto_new as user data, so every libmosquitto
// callback gets this client back.
MqttClient* clientOf(void* self) {
    return static_cast<MqttClient*>(self);
}

QString libraryError(int result) {
    return QString::fromUtf8(mosquitto_strerror(result));
}

// Whether a connection that has not been answered yet was refused or cut:
// libmosquitto's TLS path takes such a socket for one still connecting and
// polls it without end. The socket's own error, 0 when it gave none.
std::optional<int> hungUp(struct mosquitto* handle) {
    // A zero timeout only samples the socket's current state. POLLIN and POLLOUT are asked for,
    // but only POLLHUP or POLLERR counts as hung up.
    pollfd socket{mosquitto_socket(handle), POLLIN | POLLOUT, 0};
    if (socket.fd < 0 || ::poll(&socket, 1, 0) != 1 ||
        (socket.revents & (POLLHUP | POLLERR)) == 0) {
        return std::nullopt;
    }
    int error = 0;
    socklen_t size = sizeof error;
    // When the socket's error cannot be read, 0 is returned, and the caller falls back to a
    // generic "refused or closed".
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) {
        error = 0;
    }
    return error;
}

}  // namespace

// The first caller's result is kept and returned to every later caller, so a failed initialisation
// is not retried.
int initialiseMqttLibrary() {
    static std::once_flag once;
    static int result = MOSQ_ERR_SUCCESS;
    std::call_once(once, [] { result = mosquitto_lib_init(); });
    return result;
}

MqttClient::MqttClient(Options options, Callbacks callbacks)
    : options_(std::move(options)), callbacks_(std::move(callbacks)) {
    ownerThread_.bindToCurrentThread();
    // Made before any other thread may wake it; start() tells a failure.
    int ends[2] = {-1, -1};
    // When the pipe cannot be made, wakeRead_ stays -1 and start() refuses. Non-blocking ends keep
    // wake() from ever blocking on a full pipe, and let sleep()'s drain loop stop once the pipe is
    // empty.
    if (::pipe(ends) == 0) {
        for (const int end : ends) {
            ::fcntl(end, F_SETFL, ::fcntl(end, F_GETFL) | O_NONBLOCK);
            ::fcntl(end, F_SETFD, FD_CLOEXEC);
        }
        wakeRead_ = ends[0];
        wakeWrite_ = ends[1];
    }
}

// The thread uses handle_ and both pipe ends, so it is joined before they are destroyed. For a
// client never started, abandon() finds nothing to join.
MqttClient::~MqttClient() {
    abandon();
    if (handle_ != nullptr) {
        mosquitto_destroy(handle_);
    }
    for (const int end : {wakeRead_, wakeWrite_}) {
        if (end >= 0) {
            ::close(end);
        }
    }
}

std::optional<QString> MqttClient::start() {
    ownerThread_.assertOnThread();
    if (wakeRead_ < 0) {
        return QStringLiteral("cannot make an MQTT client: no pipe for its thread");
    }
    if (const int result = initialiseMqttLibrary(); result != MOSQ_ERR_SUCCESS) {
        return QStringLiteral("cannot start the MQTT library: %1").arg(libraryError(result));
    }
    // `this` becomes the user data that clientOf() turns back into the client in each callback.
    handle_ = mosquitto_new(options_.clientId.c_str(), options_.cleanSession, this);
    if (handle_ == nullptr) {
        return QStringLiteral("cannot make an MQTT client: %1").arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    const auto failed = [](const char* what, int result) -> std::optional<QString> {
        if (result == MOSQ_ERR_SUCCESS) {
            return std::nullopt;
        }
        return QStringLiteral("cannot make an MQTT client (%1): %2")
            .arg(QString::fromLatin1(what), libraryError(result));
    };
    if (auto problem = failed("threads", mosquitto_threaded_set(handle_, true))) {
        return problem;
    }
    // The publishers here keep their own window of messages on the way.
    if (auto problem = failed("messages in flight", mosquitto_max_inflight_messages_set(handle_, 0))) {
        return problem;
    }
    const MqttUrl& url = options_.url;
    // Either a user name or a password alone is enough to set credentials; the one not given goes
    // to libmosquitto as null.
    if (!url.user.isEmpty() || options_.password) {
        const QByteArray user = url.user.toUtf8();
        const QByteArray password = options_.password.value_or(QString()).toUtf8();
        const int result =
            mosquitto_username_pw_set(handle_, url.user.isEmpty() ? nullptr : user.constData(),
                                      options_.password ? password.constData() : nullptr);
        if (auto problem = failed("user name and password", result)) {
            return problem;
        }
    }
    if (url.tls) {
        const QByteArray caFile = options_.caFile.toLocal8Bit();
        int result = MOSQ_ERR_SUCCESS;
        if (options_.caFile.isEmpty()) {
            // Wherever the system keeps them (OpenSSL's default paths,
            // SSL_CERT_FILE and SSL_CERT_DIR included).
            result = mosquitto_int_option(handle_, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
        } else {
            result = mosquitto_tls_set(handle_, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
        }
        if (result != MOSQ_ERR_SUCCESS) {
            return QStringLiteral("cannot use the certificate authority %1: %2")
                .arg(options_.caFile.isEmpty() ? QStringLiteral("of the system") : options_.caFile,
                     libraryError(result));
        }
    }
    if (options_.will) {
        const Will& will = *options_.will;
        // The will is sent with QoS 1, and it is kept retained only when `will.retain` says so.
        const int result = mosquitto_will_set(handle_, will.topic.c_str(),
                                              static_cast<int>(will.payload.size()),
                                              will.payload.data(), 1, will.retain);
        if (result != MOSQ_ERR_SUCCESS) {
            return QStringLiteral("cannot set the Last Will on %1: %2")
                .arg(QString::fromStdString(will.topic).left(200), libraryError(result));
        }
    }
    mosquitto_connect_with_flags_callback_set(handle_, &MqttClient::onConnect);
    mosquitto_disconnect_callback_set(handle_, &MqttClient::onDisconnect);
    mosquitto_publish_callback_set(handle_, &MqttClient::onPublish);
    mosquitto_message_callback_set(handle_, &MqttClient::onMessage);
    mosquitto_log_callback_set(handle_, &MqttClient::onLog);
    // The thread starts last, after every callback and option is set, because it calls back into
    // them from its first round.
    thread_ = std::thread([this] { run(); });
    return std::nullopt;
}

// goodbye_ stays false, so run() skips its closing disconnect and only the thread ends.
void MqttClient::abandon() {
    ownerThread_.assertOnThread();
    stopping_.store(true);
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MqttClient::finish() {
    ownerThread_.assertOnThread();
    // goodbye_ is stored before stopping_, so the thread can never see stopping without the
    // goodbye.
    goodbye_.store(true);
    stopping_.store(true);
    wake();
    if (thread_.joinable()) {
        thread_.join();
    }
}

void MqttClient::wake() {
    // A full pipe has woken the thread already.
    const char byte = 1;
    if (wakeWrite_ >= 0) {
        [[maybe_unused]] const ssize_t written = ::write(wakeWrite_, &byte, 1);
    }
}

void MqttClient::connectSoon() {
    connectSoon_.store(true);
    wake();
}

std::optional<int> MqttClient::publish(std::string_view topic, std::string_view payload, int qos,
                                       bool retain) {
    networkThread_.assertOnThread();
    // Nothing is returned while not connected, so the caller keeps the message and sends it again
    // on a later connection.
    if (!connected_.load()) {
        return std::nullopt;
    }
    int messageId = 0;
    const std::string topicText(topic);
    const int result = mosquitto_publish(handle_, &messageId, topicText.c_str(),
                                         static_cast<int>(payload.size()), payload.data(), qos, retain);
    if (result != MOSQ_ERR_SUCCESS) {
        return std::nullopt;
    }
    return messageId;
}

// The thread makes one connection attempt per outer round until stopping_ is set; a lost
// connection is just the end of an attempt.
void MqttClient::run() {
    nameThisThread("voltrix-mqtt");
    networkThread_.bindToCurrentThread();
    const QByteArray host = options_.url.host.toUtf8();
    // The wait doubles after each failed attempt up to maxRetryDelay. With the default of 30 s the
    // pauses run 1, 2, 4, 8 and 16 s, then 30 s, because 32 s is capped at 30 s.
    std::chrono::milliseconds delay{1000};
    while (!stopping_.load()) {
        // Cleared for each attempt, so a refusal or TLS log line from an earlier attempt never
        // explains a new failure.
        refusal_.clear();
        lastLoggedError_.clear();
        int result = mosquitto_connect_async(handle_, host.constData(), options_.url.port,
                                             kKeepAliveSeconds);
        // The answer deadline counts from the start of this attempt, and it stops mattering once
        // the attempt has connected.
        const auto answerBy = std::chrono::steady_clock::now() + options_.answerTime;
        bool wasConnected = false;
        QString unanswered;
        while (result == MOSQ_ERR_SUCCESS && !stopping_.load()) {
            result = serve();
            // Once connected during this attempt, it stays so, and the hung-up and answer-time
            // checks below no longer apply.
            wasConnected = wasConnected || connected_.load();
            if (!refusal_.isEmpty()) {
                // Refused by the broker, or refused a subscription: this
                // attempt is over whatever the socket does next.
                result = result == MOSQ_ERR_SUCCESS ? MOSQ_ERR_NO_CONN : result;
                continue;
            }
            if (result != MOSQ_ERR_SUCCESS || wasConnected) {
                continue;
            }
            // Not answered yet: a socket that was refused or cut, or a broker
            // that keeps silent, ends the attempt.
            if (const std::optional<int> error = hungUp(handle_)) {
                // Whatever libmosquitto still reads from it (a TLS alert)
                // says more.
                result = mosquitto_loop(handle_, 0, 1);
                // A CONNACK in that last round means the connection went through after all; the
                // attempt then goes on.
                if (result == MOSQ_ERR_SUCCESS && !connected_.load()) {
                    unanswered = *error != 0 ? QString::fromLocal8Bit(std::strerror(*error))
                                             : QStringLiteral("the connection was refused or closed");
                    result = MOSQ_ERR_NO_CONN;
                }
            } else if (std::chrono::steady_clock::now() >= answerBy) {
                unanswered = QStringLiteral("no answer within %1 s").arg(options_.answerTime.count());
                result = MOSQ_ERR_NO_CONN;
            }
        }
        // When the owner stops the client, the loop leaves at once: no state is told and there is
        // no pause.
        if (stopping_.load()) {
            break;
        }
        // The broker's refusal wins over an unanswered attempt, which wins over libmosquitto's
        // result code.
        const QString why = !refusal_.isEmpty()     ? refusal_
                            : !unanswered.isEmpty() ? unreachable(unanswered)
                                                    : describe(result);
        connected_.store(false);
        tell(false, why);
        // An attempt that did connect starts the backoff over, so a broker that went away is
        // retried after 1 s, not after the longest delay.
        if (wasConnected) {
            delay = std::chrono::milliseconds(1000);
        }
        pause(delay);
        delay = std::min<std::chrono::milliseconds>(delay * 2, options_.maxRetryDelay);
        // Fails when there is no connection left to end, which is no fault:
        // the next attempt starts afresh either way.
        (void)mosquitto_disconnect(handle_);
    }
    // The goodbye happens only after finish(), and only while connected; abandon() and a dropped
    // connection leave the broker to publish the Last Will.
    if (goodbye_.load() && connected_.load() && mosquitto_disconnect(handle_) == MOSQ_ERR_SUCCESS) {
        // libmosquitto waits on the socket until the broker closes it.
        const auto until = std::chrono::steady_clock::now() + kGoodbyeTime;
        // Each round waits for at most the time left, for example 1300 ms after 700 ms have
        // passed. It stops when mosquitto_loop fails, as it does once the broker has closed the
        // socket, or when the 2 s are over.
        for (std::chrono::milliseconds left = kGoodbyeTime; left.count() > 0;
             left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now())) {
            if (mosquitto_loop(handle_, static_cast<int>(left.count()), 1) != MOSQ_ERR_SUCCESS) {
                break;
            }
        }
    }
    connected_.store(false);
}

int MqttClient::serve() {
    networkThread_.assertOnThread();
    // mosquitto_socket() is negative without a connection; only the wake pipe is then polled.
    const int socket = mosquitto_socket(handle_);
    // POLLOUT only while libmosquitto has something to write: a TLS
    // handshake waiting for the broker's answer wants to read alone.
    pollfd fds[2] = {
        {wakeRead_, POLLIN, 0},
        {socket, static_cast<short>(POLLIN | (mosquitto_want_write(handle_) ? POLLOUT : 0)), 0}};
    sleep(std::chrono::steady_clock::now() + kHousekeeping, fds, socket >= 0 ? 2 : 1);
    // libmosquitto's own round, without waiting: it reads and writes what is
    // ready (the TLS handshake too), and pings the broker when it is time.
    const int result = mosquitto_loop(handle_, 0, 1);
    // Reset before onTick, so a tick that asks for nothing leaves no old deadline to cut the next
    // sleep short.
    tickDue_.reset();
    if (callbacks_.onTick) {
        tickDue_ = callbacks_.onTick();
    }
    return result;
}

void MqttClient::sleep(std::chrono::steady_clock::time_point until, pollfd* fds, int count) {
    // The tick's deadline shortens the sleep. For example, with the housekeeping at now+1000 ms
    // and the tick due at now+20 ms, poll waits 20 ms.
    if (tickDue_ && *tickDue_ < until) {
        until = *tickDue_;
    }
    // Rounding up turns a wait of 0.3 ms into 1 ms rather than 0, so the thread does not spin
    // until a deadline. A deadline already past is clamped to 0 below.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    // Once stopping, the poll is skipped, and revents stays as the caller initialised it (0).
    if (!stopping_.load()) {
        ::poll(fds, static_cast<nfds_t>(count), static_cast<int>(std::max<std::int64_t>(0, left.count())));
    }
    // The whole pipe is drained, so many wake() calls since the last round cost a single round.
    // The non-blocking read ends when the pipe is empty.
    if ((fds[0].revents & POLLIN) != 0) {
        char bytes[64];
        while (::read(wakeRead_, bytes, sizeof bytes) > 0) {
        }
    }
}

void MqttClient::pause(std::chrono::milliseconds delay) {
    networkThread_.assertOnThread();
    const auto until = std::chrono::steady_clock::now() + delay;
    // exchange() consumes a connectSoon() request, so it shortens one pause only.
    while (!stopping_.load() && !connectSoon_.exchange(false) &&
           std::chrono::steady_clock::now() < until) {
        pollfd wake{wakeRead_, POLLIN, 0};
        sleep(until, &wake, 1);
        tickDue_.reset();
        // onTick is not called once stopping, so no tick work runs while finish() or abandon()
        // waits on the thread.
        if (callbacks_.onTick && !stopping_.load()) {
            tickDue_ = callbacks_.onTick();
        }
    }
}

void MqttClient::tell(bool connected, const QString& problem) {
    networkThread_.assertOnThread();
    if (callbacks_.onState) {
        callbacks_.onState(State{connected, problem});
    }
}

QString MqttClient::unreachable(const QString& why) const {
    return QStringLiteral("cannot reach the broker at %1:%2: %3")
        .arg(options_.url.host)
        .arg(options_.url.port)
        .arg(why);
}

QString MqttClient::describe(int result) const {
    const QString where = QStringLiteral("%1:%2").arg(options_.url.host).arg(options_.url.port);
    switch (result) {
    // The host name could not be resolved.
    case MOSQ_ERR_EAI:
        return QStringLiteral("cannot find the broker's host %1").arg(options_.url.host);
    case MOSQ_ERR_ERRNO:
        return unreachable(QString::fromLocal8Bit(std::strerror(errno)));
    // TLS failures give their reason only through the log callback, which onLog() keeps in
    // lastLoggedError_.
    case MOSQ_ERR_TLS:
        return QStringLiteral("the TLS handshake with the broker at %1 failed: %2")
            .arg(where, lastLoggedError_.empty() ? QStringLiteral("no reason given")
                                                 : QString::fromStdString(lastLoggedError_));
    case MOSQ_ERR_CONN_LOST:
    case MOSQ_ERR_NO_CONN:
        return QStringLiteral("the connection to the broker at %1 was lost").arg(where);
    default:
        return QStringLiteral("the connection to the broker at %1 failed: %2")
            .arg(where, QString::fromUtf8(mosquitto_strerror(result)));
    }
}

void MqttClient::onConnect(struct mosquitto* handle, void* self, int result, int flags) {
    MqttClient& client = *clientOf(self);
    client.networkThread_.assertOnThread();
    // A nonzero CONNACK code only records the refusal here. run() then sees refusal_ and ends the
    // attempt, with mosquitto_connack_string() explaining the code.
    if (result != 0) {
        const QString where =
            QStringLiteral("%1:%2").arg(client.options_.url.host).arg(client.options_.url.port);
        // 4 and 5: a wrong password, or a user the broker does not let in.
        client.refusal_ =
            result == 4 || result == 5
                ? QStringLiteral("the broker at %1 refused the user name or password (%2)")
                      .arg(where, QString::fromUtf8(mosquitto_connack_string(result)))
                : QStringLiteral("the broker at %1 refused the connection: %2")
                      .arg(where, QString::fromUtf8(mosquitto_connack_string(result)));
        return;
    }
    // A session the broker kept still has its subscriptions; subscribing
    // again would only bring the retained messages a second time.
    const bool sessionPresent = (flags & 1) != 0 && !client.options_.cleanSession;
    for (const std::string& topic : client.options_.subscriptions) {
        if (sessionPresent) {
            break;
        }
        // Without its subscriptions the connection is of no use: it ends,
        // says why, and is tried again.
        if (const int failed = mosquitto_subscribe(handle, nullptr, topic.c_str(), 1);
            failed != MOSQ_ERR_SUCCESS) {
            client.refusal_ = QStringLiteral("cannot subscribe to %1: %2")
                                  .arg(QString::fromStdString(topic).left(200), libraryError(failed));
            // The attempt ends on the refusal whether or not this goes out.
            (void)mosquitto_disconnect(handle);
            return;
        }
    }
    // connected_ is set only once every subscription has been sent, or when the kept session
    // already holds them.
    client.connected_.store(true);
    client.tell(true, QString());
}

void MqttClient::onDisconnect(struct mosquitto*, void* self, int) {
    clientOf(self)->networkThread_.assertOnThread();
    // Cleared here, publish() refuses from now on, and run() sees the disconnect on its next
    // round.
    clientOf(self)->connected_.store(false);
}

void MqttClient::onPublish(struct mosquitto*, void* self, int messageId) {
    MqttClient& client = *clientOf(self);
    client.networkThread_.assertOnThread();
    if (client.callbacks_.onPublished) {
        client.callbacks_.onPublished(messageId);
    }
}

void MqttClient::onMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
    MqttClient& client = *clientOf(self);
    client.networkThread_.assertOnThread();
    // A message without a topic is skipped, and a negative payload length is treated as 0.
    if (client.callbacks_.onMessage && message->topic != nullptr) {
        client.callbacks_.onMessage(
            message->topic,
            std::string_view(static_cast<const char*>(message->payload),
                             static_cast<std::size_t>(std::max(0, message->payloadlen))),
            message->retain);
    }
}

void MqttClient::onLog(struct mosquitto*, void* self, int level, const char* text) {
    // Only error-level lines are kept, and each replaces the one before, so describe() reports the
    // latest.
    if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr) {
        clientOf(self)->networkThread_.assertOnThread();
        clientOf(self)->lastLoggedError_ = text;
    }
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/line_publisher.h"

#include <algorithm>

#include <QRandomGenerator>

#include "engine/mqtt/line_batch.h"
#include "engine/mqtt/measurement_json.h"

namespace voltrix {
namespace {

// QoS 1 for status, module, meta and line batches; the live values go out with QoS 0, not
// retained.
constexpr int kQos = 1;
// How long finish() waits for the broker to take "offline".
constexpr std::chrono::seconds kOfflineTime{1};

// A last line without '\n' is not counted.
std::uint64_t countLines(std::string_view text) {
    return static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n'));
}

// Keeps `value` in `field`, due to be sent when it changed; whether it did.
template <typename T>
bool replaced(T& field, const T& value, bool& due) {
    const bool changed = field != value;
    field = value;
    // due only ever turns on here: setting the same value again keeps an earlier change due until
    // tick clears it.
    due = due || changed;
    return changed;
}

}  // namespace

// run_ is a random number that marks this run's payloads; messageArrived compares it with the run
// of meta and values heard back on the subscriptions to spot another publisher. The will leaves a
// retained offline status if the connection is lost.
LinePublisher::LinePublisher(Options options)
    : topics_(options.client.url.prefix.toStdString()),
      queueBytes_(options.queueBytes),
      run_(QRandomGenerator::system()->generate64()) {
    ownerThread_.bindToCurrentThread();
    MqttClient::Options client = std::move(options.client);
    client.cleanSession = true;
    client.will = MqttClient::Will{topics_.status, std::string(topics::kOffline), true};
    client.subscriptions = {topics_.meta, topics_.values};
    MqttClient::Callbacks callbacks;
    callbacks.onState = [this](const MqttClient::State& state) { stateChanged(state); };
    callbacks.onMessage = [this](std::string_view topic, std::string_view payload, bool retained) {
        messageArrived(topic, payload, retained);
    };
    callbacks.onPublished = [this](int messageId) { published(messageId); };
    callbacks.onTick = [this] { return tick(); };
    client_ = std::make_unique<MqttClient>(std::move(client), std::move(callbacks));
}

std::optional<QString> LinePublisher::start() {
    ownerThread_.assertOnThread();
    return client_->start();
}

// The first wait uses `timeout` and ends once nothing is pending or queued (updateStatus notifies
// changed_ on every call). Offline is then sent whether or not that succeeded, with up to
// kOfflineTime more to wait.
void LinePublisher::finish(std::chrono::milliseconds timeout) {
    ownerThread_.assertOnThread();
    const auto until = std::chrono::steady_clock::now() + timeout;
    {
        std::lock_guard lock(mutex_);
        // Makes tick cut a batch from whatever is pending without waiting for kGatherTime.
        flushAll_ = true;
    }
    client_->connectSoon();
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, until,
                            [this] { return pending_.empty() && status_.queuedBytes == 0; });
        goingOffline_ = true;
    }
    client_->wake();
    {
        std::unique_lock lock(mutex_);
        changed_.wait_until(lock, std::chrono::steady_clock::now() + kOfflineTime,
                            [this] { return offlineSent_ || !status_.connected; });
    }
    client_->finish();
}

// Lines are taken or dropped whole per call. The network thread is woken only for a batch's first
// bytes, so tick can schedule kGatherTime from pendingSince_, or once the batch reaches
// kMaxBatchBytes.
void LinePublisher::addLines(std::string_view lines) {
    {
        std::lock_guard lock(mutex_);
        // The network thread gathers within kGatherTime; only a thread held
        // up for long (a slow name lookup) lets this fill.
        if (pending_.size() + lines.size() > queueBytes_) {
            ++status_.batchesDropped;
            status_.linesDropped += countLines(lines);
            // The next batch's number tells subscribers of the gap.
            pendingGap_ = true;
            return;
        }
        const bool first = pending_.empty();
        if (first) {
            pendingSince_ = std::chrono::steady_clock::now();
        }
        pending_.append(lines);
        if (!first && pending_.size() < kMaxBatchBytes) {
            return;  // the network thread knows when this batch is due
        }
    }
    client_->wake();
}

void LinePublisher::setModuleConnected(bool connected) {
    // Only a change in the module state makes it due.
    makeDue([&] { return replaced(moduleConnected_, std::optional<bool>(connected), moduleDue_); });
}

void LinePublisher::setMeta(const QByteArray& json) {
    makeDue([&] { return replaced(meta_, json, metaDue_); });
}

void LinePublisher::setValues(const QByteArray& json) {
    // Values are due on every call, changed or not; one set before tick took the last replaces it
    // unsent.
    makeDue([&] {
        values_ = json;
        valuesDue_ = true;
        return true;
    });
}

// change runs under mutex_; the wake comes after the lock is released.
void LinePublisher::makeDue(const std::function<bool()>& change) {
    bool due = false;
    {
        std::lock_guard lock(mutex_);
        due = change();
    }
    if (due) {
        client_->wake();
    }
}

LinePublisher::Status LinePublisher::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

void LinePublisher::setOnStatus(std::function<void(const Status&)> onStatus) {
    std::lock_guard lock(mutex_);
    onStatus_ = std::move(onStatus);
}

// Picks under mutex_ what to send and publishes outside it. While pending bytes wait, returns the
// moment the oldest of them reaches kGatherTime.
std::optional<std::chrono::steady_clock::time_point> LinePublisher::tick() {
    networkThread_.assertOnThread();
    const auto now = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> due;
    std::string batch;
    std::optional<bool> module;
    QByteArray meta;
    QByteArray values;
    bool offline = false;
    {
        std::lock_guard lock(mutex_);
        if (!pending_.empty()) {
            if (flushAll_ || pending_.size() >= kMaxBatchBytes ||
                now - *pendingSince_ >= kGatherTime) {
                batch.swap(pending_);
            } else {
                due = *pendingSince_ + kGatherTime;
            }
        }
        if (pendingGap_) {
            pendingGap_ = false;
            // Skipping a number marks the dropped lines: after batch 4 and a drop in addLines, the
            // next batch is 6.
            ++nextSequence_;
        }
        const bool connected = client_->connected();
        // After every reconnect announced_ is false, so module state and meta are sent again even
        // if not due.
        if (connected && (!announced_ || moduleDue_)) {
            module = moduleConnected_;
            moduleDue_ = false;
        }
        if (connected && (!announced_ || metaDue_)) {
            meta = meta_;
            metaDue_ = false;
        }
        // Values are taken even while disconnected; they are then not published, and only a later
        // setValues brings values again.
        if (valuesDue_) {
            values.swap(values_);
            valuesDue_ = false;
        }
        // offlineMessage_ stays 0 until offline got a message id, so it is retried each tick until
        // then and published once.
        offline = goingOffline_ && offlineMessage_ == 0;
    }
    if (!batch.empty()) {
        queueBatch(std::move(batch));
    }
    if (client_->connected()) {
        if (!announced_) {
            // Stays false when publish gives no id, so the next connected tick tries again.
            announced_ = client_->publish(topics_.status, topics::kOnline, kQos, true).has_value();
        }
        if (module) {
            client_->publish(topics_.module,
                             *module ? topics::kModuleConnected : topics::kModuleDisconnected,
                             kQos, true);
        }
        // metaConnection_ keeps the number of the first connection on which meta was published;
        // messageArrived uses it.
        if (!meta.isEmpty() &&
            client_->publish(topics_.meta, std::string_view(meta.constData(), meta.size()), kQos, true) &&
            metaConnection_ == 0) {
            metaConnection_ = connection_;
        }
        if (!values.isEmpty()) {
            client_->publish(topics_.values, std::string_view(values.constData(), values.size()), 0,
                             false);
        }
        sendBatches();
        if (offline) {
            if (const auto id = client_->publish(topics_.status, topics::kOffline, kQos, true)) {
                std::lock_guard lock(mutex_);
                offlineMessage_ = *id;
            }
        }
    }
    updateStatus();
    return due;
}

void LinePublisher::queueBatch(std::string lines) {
    networkThread_.assertOnThread();
    // The number is taken before the size check, so a batch dropped here leaves a gap in the
    // sequence too.
    const std::uint64_t sequence = nextSequence_++;
    const std::uint64_t count = countLines(lines);
    std::string payload = lineBatchHeader(run_, sequence);
    // queueBytes_ bounds pending_ and queue_ each on its own; queue_ counts header plus lines.
    if (queueUsed_ + payload.size() + lines.size() > queueBytes_) {
        std::lock_guard lock(mutex_);
        ++status_.batchesDropped;
        status_.linesDropped += count;
        return;
    }
    payload += lines;
    queueUsed_ += payload.size();
    queue_.push_back(Batch{std::move(payload), count, std::nullopt, false});
}

// Batches go out in queue order, at most kMaxInFlight unacknowledged at once; an acknowledged
// batch still behind an earlier one does not count. A failed publish ends the round so no later
// batch overtakes it.
void LinePublisher::sendBatches() {
    networkThread_.assertOnThread();
    std::size_t inFlight = 0;
    for (Batch& batch : queue_) {
        if (batch.messageId) {
            inFlight += batch.acknowledged ? 0 : 1;
            continue;
        }
        if (inFlight == kMaxInFlight) {
            return;
        }
        batch.messageId = client_->publish(topics_.lines, batch.payload, kQos, false);
        if (!batch.messageId) {
            return;
        }
        ++inFlight;
    }
}

void LinePublisher::published(int messageId) {
    networkThread_.assertOnThread();
    {
        std::lock_guard lock(mutex_);
        if (offlineMessage_ != 0 && messageId == offlineMessage_) {
            offlineSent_ = true;
            changed_.notify_all();
            return;
        }
    }
    // Only the acknowledged front of the queue is removed, so queueUsed_ and batchesSent change in
    // sequence order; a batch acknowledged early waits for those before it.
    for (Batch& batch : queue_) {
        if (batch.messageId == messageId) {
            batch.acknowledged = true;
            break;
        }
    }
    std::uint64_t sent = 0;
    while (!queue_.empty() && queue_.front().acknowledged) {
        queueUsed_ -= queue_.front().payload.size();
        queue_.pop_front();
        ++sent;
    }
    std::lock_guard lock(mutex_);
    status_.batchesSent += sent;
}

void LinePublisher::messageArrived(std::string_view topic, std::string_view payload,
                                   bool retained) {
    networkThread_.assertOnThread();
    if (topic != topics_.meta && topic != topics_.values) {
        return;
    }
    const std::optional<std::uint64_t> run = payloadRun(payload);
    if (!run || *run == run_) {
        return;
    }
    // A retained one may be left by a run that ended; once this run's meta
    // was on the broker, one that replaced it came from another publisher.
    if (retained && (metaConnection_ == 0 || connection_ == metaConnection_)) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        // Each other run is reported once, however many of its messages arrive.
        if (status_.otherRun == run) {
            return;
        }
        status_.otherRun = run;
    }
    updateStatus(true);
}

void LinePublisher::stateChanged(const MqttClient::State& state) {
    networkThread_.assertOnThread();
    if (state.connected) {
        // Counts connections; a metaConnection_ of 0 is read as meta not yet published.
        ++connection_;
    }
    if (!state.connected) {
        // What was on its way is sent again on the next connection; a
        // subscriber takes each batch once whichever copy comes.
        for (Batch& batch : queue_) {
            if (!batch.acknowledged) {
                batch.messageId.reset();
            }
        }
        // The next connected tick sends online, module state and meta again.
        announced_ = false;
    }
    {
        std::lock_guard lock(mutex_);
        status_.connected = state.connected;
        status_.problem = state.problem;
    }
    updateStatus(true);
}

// Recomputes queuedBytes and notifies changed_ on every call, for finish's waits. onStatus gets a
// copy, outside the lock, only when asked or when batchesDropped moved since last told, so drops
// counted in addLines reach it on the network thread's next call.
void LinePublisher::updateStatus(bool changed) {
    networkThread_.assertOnThread();
    Status copy;
    std::function<void(const Status&)> onStatus;
    {
        std::lock_guard lock(mutex_);
        status_.queuedBytes = queueUsed_ + pending_.size();
        changed_.notify_all();
        changed = changed || status_.batchesDropped != toldDropped_;
        toldDropped_ = status_.batchesDropped;
        if (!changed || !onStatus_) {
            return;
        }
        copy = status_;
        onStatus = onStatus_;
    }
    onStatus(copy);
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "engine/mqtt/topics.h"
#include "mqtt/mqtt_client.h"

// A recorder's measurements on a broker: the file's lines in numbered
// batches (QoS 1), the latest values, and its status and columns, retained.
//
// The file comes first: addLines() only appends to a buffer, and everything
// touching the network happens on the client's thread. While the broker is
// away the batches wait, up to a byte budget, and go out in order when it
// returns; a batch beyond the budget is dropped whole and counted, and its
// number stays unused so that subscribers see the gap.
//
// It listens to its own `meta` and `values`: one naming another run means
// that another publisher uses the same prefix (Status::otherRun).
//
// Threads (checked, thread_affinity.h): the owner constructs, starts,
// finishes and destroys it; addLines (from the log writer's thread), the
// setters and status() from any thread; the queue of batches and onStatus
// on the network thread. Whatever is added wakes the network thread; it
// sleeps otherwise.

namespace voltrix {

class LinePublisher {
public:
    // 64 MiB: at 1 kHz with every column, over three minutes of lines.
    static constexpr std::size_t kDefaultQueueBytes = std::size_t{64} << 20;
    // Batches on their way to the broker, not yet acknowledged.
    static constexpr std::size_t kMaxInFlight = 16;
    // Lines wait this long for the ones written with them.
    static constexpr std::chrono::milliseconds kGatherTime{20};
    static constexpr std::size_t kMaxBatchBytes = std::size_t{256} << 10;

    struct Options {
        MqttClient::Options client;  // its will and clean session are set here
        std::size_t queueBytes = kDefaultQueueBytes;
    };

    struct Status {
        bool connected = false;
        QString problem;  // why not connected
        std::uint64_t batchesSent = 0;  // acknowledged by the broker
        std::uint64_t batchesDropped = 0;
        std::uint64_t linesDropped = 0;
        std::size_t queuedBytes = 0;
        // The run of another publisher seen under the same prefix.
        std::optional<std::uint64_t> otherRun;
    };

    explicit LinePublisher(Options options);

    std::optional<QString> start();
    // Sends what waits (for at most `timeout`, also while the broker is
    // away: it may be back in time), says "offline" and disconnects. Waits
    // for the network thread to say the queue is empty, not on a timer.
    void finish(std::chrono::milliseconds timeout);

    // Whole lines just written to the file.
    void addLines(std::string_view lines);
    void setModuleConnected(bool connected);
    void setMeta(const QByteArray& json);
    // The newest values; sent when the network thread comes to it, or
    // replaced by newer ones before. Never queued while the broker is away.
    void setValues(const QByteArray& json);

    Status status() const;
    // Called when `connected`, the problem or the drop counts change.
    void setOnStatus(std::function<void(const Status&)> onStatus);

    // Drawn afresh for each publisher: the header of its batches, and its
    // values and meta, name it.
    std::uint64_t run() const { return run_; }

private:
    struct Batch {
        std::string payload;
        std::uint64_t lines = 0;
        std::optional<int> messageId;  // sent on the current connection
        bool acknowledged = false;
    };

    // The network thread's round: the lines gathered into batches, what is
    // due sent. When it wants to be called again at the latest.
    std::optional<std::chrono::steady_clock::time_point> tick();
    void queueBatch(std::string lines);
    void sendBatches();
    void published(int messageId);
    void stateChanged(const MqttClient::State& state);
    void messageArrived(std::string_view topic, std::string_view payload, bool retained);
    // Refreshes the queued bytes and calls onStatus when something worth
    // telling changed.
    void updateStatus(bool changed = false);
    // Runs `change` under the mutex; wakes the network thread when it made
    // something due.
    void makeDue(const std::function<bool()>& change);

    topics::UnderPrefix topics_;
    std::size_t queueBytes_;
    std::uint64_t run_;

    ThreadAffinity ownerThread_;    // bound when constructed
    ThreadAffinity networkThread_;  // bound by the first callback

    // Shared with the producers.
    mutable std::mutex mutex_;
    // Told when the queue or the connection changed, or "offline" went out:
    // finish() waits on it.
    std::condition_variable changed_;
    std::string pending_;
    std::optional<std::chrono::steady_clock::time_point> pendingSince_;
    std::optional<bool> moduleConnected_;
    QByteArray meta_;
    QByteArray values_;
    bool moduleDue_ = false, metaDue_ = false, valuesDue_ = false;
    bool pendingGap_ = false;   // lines were dropped before they made a batch
    bool flushAll_ = false;     // finish(): every line goes out now
    bool goingOffline_ = false;  // finish(): "offline" is due
    int offlineMessage_ = 0;     // its message ID once sent
    bool offlineSent_ = false;
    std::uint64_t toldDropped_ = 0;
    Status status_;
    std::function<void(const Status&)> onStatus_;

    // The network thread's.
    std::deque<Batch> queue_;
    std::size_t queueUsed_ = 0;
    std::uint64_t nextSequence_ = 1;
    bool announced_ = false;  // status online on this connection
    std::uint64_t connection_ = 0;  // counts the connections
    std::uint64_t metaConnection_ = 0;  // the first on which the meta went out; 0: none yet

    // Last, so destroyed first: its thread, which calls back into the
    // members above, ends before any of them goes.
    std::unique_ptr<MqttClient> client_;
};

}  // namespace voltrix

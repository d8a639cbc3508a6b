// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/remote_follow.h"

#include "engine/mqtt/meta_layout.h"

namespace voltrix {
namespace {

// Turns the subscriber's raw bytes into text by UTF-8 decoding, for the recorder's and module's
// status signals.
QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// The callbacks capture `this` and are called on the subscriber's network thread. That is why the
// destructor resets the subscriber before anything else of this object goes.
RemoteFollow::RemoteFollow(MqttClient::Options options, QObject* parent)
    : QObject(parent), feed_(std::make_shared<LineFeed>()) {
    LineSubscriber::Callbacks callbacks;
    callbacks.onLines = [this](const LineBatchReader::Taken& batch) { append(batch); };
    callbacks.onState = [this](const MqttClient::State& state) {
        emit brokerState(state.connected, state.problem);
    };
    callbacks.onStatus = [this](std::string_view status) { emit recorderStatus(text(status)); };
    callbacks.onModule = [this](std::string_view module) { emit moduleStatus(text(module)); };
    callbacks.onMeta = [this](const QByteArray& meta) {
        {
            const std::lock_guard lock(mutex_);
            // A meta message whose columns are unknown, or that names none, stores nothing. A
            // later meta can therefore clear a layout an earlier one gave.
            layout_ = layoutFromMeta(meta);
        }
        // Emitted after the lock is released. A slot that calls layout() in the same thread would
        // otherwise block on the non-recursive mutex.
        emit columnsChanged();
    };
    subscriber_ = std::make_unique<LineSubscriber>(std::move(options), std::move(callbacks));
}

RemoteFollow::~RemoteFollow() {
    // The network thread ends before the feed it writes to.
    subscriber_.reset();
    feed()->close();
}

std::optional<QString> RemoteFollow::start() {
    return subscriber_->start();
}

void RemoteFollow::finish() {
    // The subscriber disconnects before the feed closes, so no batch is fed after its end and the
    // reader sees every line that came.
    subscriber_->finish();
    feed()->close();
}

std::shared_ptr<LineFeed> RemoteFollow::feed() const {
    const std::lock_guard lock(mutex_);
    // Returns a copy of the pointer. A caller keeps its feed alive even if restartFeed() swaps in
    // another one meanwhile.
    return feed_;
}

std::shared_ptr<LineFeed> RemoteFollow::restartFeed() {
    std::shared_ptr<LineFeed> old;
    std::shared_ptr<LineFeed> fresh = std::make_shared<LineFeed>();
    {
        const std::lock_guard lock(mutex_);
        // append() looks the feed up for each batch, so after this swap the network thread writes
        // only to the fresh one.
        old = std::exchange(feed_, fresh);
    }
    // Closed outside the lock, so the old feed's reader sees an end after its last line.
    old->close();
    return fresh;
}

std::optional<RecordedLayout> RemoteFollow::layout() const {
    const std::lock_guard lock(mutex_);
    return layout_;
}

void RemoteFollow::append(const LineBatchReader::Taken& batch) {
    // Losses and cut lines are reported even when the batch holds no lines. Such an empty batch
    // then feeds nothing and emits no linesArrived.
    if (batch.missing > 0) {
        emit linesLost(batch.missing);
    }
    if (batch.piecesDropped > 0) {
        emit linesCut(batch.piecesDropped);
    }
    if (batch.lines.empty()) {
        return;
    }
    // Whole lines only (LineBatchReader): the loader takes them as they are.
    feed()->feed(batch.lines);
    // Emitted after feeding, so a receiver finds the lines already in the feed.
    emit linesArrived();
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <QObject>
#include <QString>

#include "engine/recorded/recorded_layout.h"
#include "engine/recorded/recorded_stream.h"
#include "mqtt/line_subscriber.h"

// A recorder's lines from a broker, handed to the viewer's loader as they
// come, through a LineFeed the loader reads as a stream: no file between
// them and no clock. Each batch is fed once and in order, on the
// subscriber's network thread; what happens is told by signals, which reach
// an object of another thread queued.

namespace voltrix {

class RemoteFollow : public QObject {
    Q_OBJECT

public:
    explicit RemoteFollow(MqttClient::Options options, QObject* parent = nullptr);
    ~RemoteFollow() override;

    // Starts subscribing; why not, when it cannot.
    std::optional<QString> start();
    // Disconnects; the feed ends after what came.
    void finish();

    // Where the lines go: every line from the start, until restartFeed().
    std::shared_ptr<LineFeed> feed() const;
    // A new feed for the lines from now on (a recorder started with other
    // columns); the old one ends.
    std::shared_ptr<LineFeed> restartFeed();
    // The columns the recorder's meta topic names, once it came and when
    // this program knows them.
    std::optional<RecordedLayout> layout() const;

signals:
    // New lines are in the feed.
    void linesArrived();
    // `missing` batches of lines were lost on the way, just before new ones.
    void linesLost(quint64 missing);
    // `pieces` unfinished lines were dropped: their end never came.
    void linesCut(quint64 pieces);
    // The connection to the broker: up, or why not.
    void brokerState(bool connected, const QString& problem);
    // The recorder's status ("online", "offline") and its module's
    // ("connected", "disconnected"), as it publishes them.
    void recorderStatus(const QString& status);
    void moduleStatus(const QString& module);
    // The recorder's columns changed; layout() has them.
    void columnsChanged();

private:
    // The network thread's.
    void append(const LineBatchReader::Taken& batch);

    mutable std::mutex mutex_;  // guards feed_ and layout_
    std::shared_ptr<LineFeed> feed_;
    std::optional<RecordedLayout> layout_;
    std::unique_ptr<LineSubscriber> subscriber_;
};

}  // namespace voltrix

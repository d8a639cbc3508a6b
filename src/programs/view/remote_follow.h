// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include <QFile>
#include <QObject>
#include <QString>

#include "engine/recorded/recorded_layout.h"
#include "mqtt/line_subscriber.h"

// A recorder's lines from a broker, appended to a file as they come: the
// file the viewer follows as it follows a growing file. Each batch is
// written once and in order, on the subscriber's network thread, so that a
// slow disk never holds up the window; what happens is told by signals,
// which reach an object of another thread queued.

namespace voltrix {

class RemoteFollow : public QObject {
    Q_OBJECT

public:
    // `filePath`: the file the lines go to, made empty here.
    RemoteFollow(MqttClient::Options options, const QString& filePath, QObject* parent = nullptr);
    ~RemoteFollow() override;

    // Opens the file and starts subscribing; why not, when it cannot.
    std::optional<QString> start();
    // Disconnects; the file keeps what came.
    void finish();

    QString filePath() const { return path_; }
    // The columns the recorder's meta topic names, once it came and when
    // this program knows them.
    std::optional<RecordedLayout> layout() const;

signals:
    // New lines are in the file.
    void linesWritten();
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
    // The lines could not be written to the file; told once.
    void writeFailed(const QString& error);

private:
    // The network thread's.
    void append(const LineBatchReader::Taken& batch);

    QString path_;
    QFile file_;  // written on the network thread only, once started
    bool writeFailed_ = false;
    mutable std::mutex mutex_;
    std::optional<RecordedLayout> layout_;
    std::unique_ptr<LineSubscriber> subscriber_;
};

}  // namespace voltrix

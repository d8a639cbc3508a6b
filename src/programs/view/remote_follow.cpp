// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/remote_follow.h"

#include "engine/mqtt/meta_layout.h"

namespace voltrix {
namespace {

QString text(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

RemoteFollow::RemoteFollow(MqttClient::Options options, const QString& filePath, QObject* parent)
    : QObject(parent), path_(filePath), file_(filePath) {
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
            layout_ = layoutFromMeta(meta);
        }
        emit columnsChanged();
    };
    subscriber_ = std::make_unique<LineSubscriber>(std::move(options), std::move(callbacks));
}

RemoteFollow::~RemoteFollow() {
    // The network thread ends before the file it writes.
    subscriber_.reset();
}

std::optional<QString> RemoteFollow::start() {
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        return QStringLiteral("cannot write %1: %2").arg(path_, file_.errorString());
    }
    return subscriber_->start();
}

void RemoteFollow::finish() {
    subscriber_->finish();
}

std::optional<RecordedLayout> RemoteFollow::layout() const {
    const std::lock_guard lock(mutex_);
    return layout_;
}

void RemoteFollow::append(const LineBatchReader::Taken& batch) {
    if (batch.missing > 0) {
        emit linesLost(batch.missing);
    }
    if (batch.piecesDropped > 0) {
        emit linesCut(batch.piecesDropped);
    }
    if (writeFailed_ || batch.lines.empty()) {
        return;
    }
    // Whole lines only (LineBatchReader): the viewer reads what is flushed.
    const auto size = static_cast<qint64>(batch.lines.size());
    if (file_.write(batch.lines.data(), size) != size || !file_.flush()) {
        writeFailed_ = true;
        emit writeFailed(file_.errorString());
        return;
    }
    emit linesWritten();
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "mqtt/line_subscriber.h"

namespace voltrix {

// Any subscriptions given in `options` are replaced by these four topics, so this subscriber
// always listens to exactly the recorder's lines, status, module and meta.
LineSubscriber::LineSubscriber(MqttClient::Options options, Callbacks callbacks)
    : topics_(options.url.prefix.toStdString()), callbacks_(std::move(callbacks)) {
    ownerThread_.bindToCurrentThread();
    options.subscriptions = {topics_.lines, topics_.status, topics_.module, topics_.meta};
    MqttClient::Callbacks client;
    client.onState = callbacks_.onState;
    // The retained flag is dropped here; received() routes only by topic.
    client.onMessage = [this](std::string_view topic, std::string_view payload, bool) {
        received(topic, payload);
    };
    client_ = std::make_unique<MqttClient>(std::move(options), std::move(client));
}

std::optional<QString> LineSubscriber::start() {
    ownerThread_.assertOnThread();
    return client_->start();
}

std::uint64_t LineSubscriber::finish() {
    ownerThread_.assertOnThread();
    client_->finish();
    // The network thread has ended: no batch brings the rest any more.
    return reader_.end();
}

void LineSubscriber::received(std::string_view topic, std::string_view payload) {
    networkThread_.assertOnThread();
    if (topic == topics_.lines) {
        // Only a batch that the reader returns and marks with `take` reaches onLines. A nullopt or
        // an untaken batch is skipped here, and the reader alone decides which is which.
        const std::optional<LineBatchReader::Taken> batch = reader_.read(payload);
        if (batch && batch->take && callbacks_.onLines) {
            callbacks_.onLines(*batch);
        }
    } else if (topic == topics_.status && callbacks_.onStatus) {
        // A topic with no callback set, or a topic other than the four, is ignored.
        callbacks_.onStatus(payload);
    } else if (topic == topics_.module && callbacks_.onModule) {
        callbacks_.onModule(payload);
    } else if (topic == topics_.meta && callbacks_.onMeta) {
        // This QByteArray constructor copies the bytes, so onMeta may keep the meta after the
        // payload view is gone.
        callbacks_.onMeta(QByteArray(payload.data(), static_cast<qsizetype>(payload.size())));
    }
}

}  // namespace voltrix

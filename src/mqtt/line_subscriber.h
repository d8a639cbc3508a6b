// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QString>

#include "engine/mqtt/line_batch.h"
#include "engine/mqtt/topics.h"
#include "mqtt/mqtt_client.h"

// The other end of a LinePublisher: the whole lines of one recorder's
// `lines` batches, each batch once and in order, with the gaps told
// (LineBatchReader); its status and columns too.
//
// Threads (checked, thread_affinity.h): the owner constructs, starts,
// finishes and destroys it; the callbacks run on the network thread.

namespace voltrix {

class LineSubscriber {
public:
    struct Callbacks {
        // Each new batch: its whole lines, the batches missing just before
        // it, the pieces of lines dropped.
        std::function<void(const LineBatchReader::Taken& batch)> onLines;
        std::function<void(const MqttClient::State&)> onState;
        // The recorder's status ("online", "offline") and whether its module
        // is connected.
        std::function<void(std::string_view status)> onStatus;
        std::function<void(std::string_view module)> onModule;
        std::function<void(const QByteArray& meta)> onMeta;
    };

    // A persistent session keeps the broker holding the lines while this
    // client is away, under the fixed client ID given in `options`.
    LineSubscriber(MqttClient::Options options, Callbacks callbacks);

    std::optional<QString> start();
    // Takes what has come and disconnects properly; how many pieces of
    // lines were still waiting for their end, and are dropped.
    std::uint64_t finish();

private:
    void received(std::string_view topic, std::string_view payload);

    topics::UnderPrefix topics_;
    ThreadAffinity ownerThread_;    // bound when constructed
    ThreadAffinity networkThread_;  // bound by the first message
    Callbacks callbacks_;
    LineBatchReader reader_;  // the network thread's, until finish()
    // Last, so destroyed first: its thread, which calls back into the
    // members above, ends before any of them goes.
    std::unique_ptr<MqttClient> client_;
};

}  // namespace voltrix

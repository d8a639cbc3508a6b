// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <thread>

#include "mqtt/mqtt_client.h"

// For the death tests of the thread contracts: a call made from another
// thread, and a client's options for a port nothing answers on.

namespace voltrix::testing {

inline void onAnotherThread(const std::function<void()>& work) {
    std::thread other(work);
    other.join();
}

// `port`: a MosquittoBroker's, reserved and not started.
inline MqttClient::Options wrongThreadOptions(int port) {
    MqttClient::Options options;
    options.url.host = QStringLiteral("127.0.0.1");
    options.url.port = port;
    options.url.prefix = QStringLiteral("voltrix/wrong");
    options.clientId = "wrong-thread";
    return options;
}

}  // namespace voltrix::testing

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <thread>

#include "mqtt/mqtt_client.h"
#include "support/mqtt/mosquitto_broker.h"

// The MQTT suites' clients: their options towards the test's broker, and
// for the death tests of the thread contracts a call from another thread.

namespace voltrix::testing {

inline void onAnotherThread(const std::function<void()>& work) {
    std::thread other(work);
    other.join();
}

// A client of `broker`'s plain port, with its user and password, under
// `prefix`.
inline MqttClient::Options brokerClientOptions(const MosquittoBroker& broker, const char* prefix,
                                               const char* clientId) {
    MqttClient::Options options;
    options.url.host = QStringLiteral("127.0.0.1");
    options.url.port = broker.port();
    options.url.user = MosquittoBroker::user();
    options.url.prefix = QString::fromUtf8(prefix);
    options.password = MosquittoBroker::password();
    options.clientId = clientId;
    return options;
}

}  // namespace voltrix::testing

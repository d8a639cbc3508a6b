// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

#include "engine/mqtt/broker_options.h"
#include "mqtt/mqtt_client.h"

// voltrix-view following a recorder through a broker: the URL given instead
// of a file, and the connection it asks for. The broker options are checked
// as the recorder's are (BrokerCommandLine).

namespace voltrix {

// `argument` is meant as a broker URL (scheme://...), not a file name.
bool looksLikeUrl(const QString& argument);

// The viewer's connection to the checked `broker`: clean session (a viewer
// shows what comes while it runs, the broker keeps nothing for it), and a
// client ID of its own per run (viewerClientId).
MqttClient::Options viewerBrokerOptions(BrokerOptions broker);

// The URL as the operator reads it back: scheme, host, port and prefix.
QString brokerText(const MqttUrl& url);

}  // namespace voltrix

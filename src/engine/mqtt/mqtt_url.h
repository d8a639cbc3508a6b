// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <variant>

#include <QString>

#include "engine/mqtt/topics.h"

// Where a broker is and which module's topics are meant:
// mqtt://[user@]host[:port]/prefix, or mqtts://... over TLS. The password is
// never part of it: a URL ends up in `ps`, shell histories and the journal.

namespace voltrix {

struct MqttUrl {
    bool tls = false;
    QString user;  // empty: no user name is sent
    QString host;
    int port = 0;
    // The topics' common beginning, without a '/' at either end.
    QString prefix;
};

inline constexpr int kMqttPort = 1883;
inline constexpr int kMqttTlsPort = 8883;

// MQTT's limit on a topic, in bytes of UTF-8.
inline constexpr std::size_t kMaxTopicBytes = 65535;
// The longest prefix taken, in bytes of UTF-8: room is left for the '/',
// the longest of the topics under it and 64 bytes to spare, so that no
// topic of the recorder's is ever one a broker refuses.
inline constexpr std::size_t kMaxTopicPrefixBytes = kMaxTopicBytes - 1 - topics::kLongestName - 64;

// The URL, or why it is none. A URL without a path gets `defaultPrefix`.
// The reason never holds a password the text may carry.
std::variant<MqttUrl, QString> parseMqttUrl(const QString& text, const QString& defaultPrefix);

// `text` as a message may show it: a password in it, whether the text is a
// valid URL or not, is written as ***.
QString urlWithoutPassword(const QString& text);

// The prefix a recorder publishes under when its URL names none: one per
// computer and module (name_placeholders.h), so that recorders of several
// modules never share one.
inline constexpr char kDefaultTopicPrefix[] = "voltrix/{host}/{module}";

}  // namespace voltrix

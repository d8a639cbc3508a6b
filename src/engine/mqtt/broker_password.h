// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>

// The broker password of a program's command line: never the command line
// itself, where `ps` shows it, but a file it names or the environment.

namespace voltrix {

inline constexpr char kMqttPasswordVariable[] = "VOLTRIX_MQTT_PASSWORD";

struct BrokerPassword {
    std::optional<QString> password;  // none: no password is sent
    QString error;                    // why the password file cannot be read
};

// The first line of `passwordFile` (without its line end) when one is
// named, else `variable` (the environment's kMqttPasswordVariable). The
// file is a regular file or a pipe with a writer (readFirstLine): reading
// it never waits for a writer that is not there.
BrokerPassword brokerPassword(const QString& passwordFile, const std::optional<QString>& variable);

// kMqttPasswordVariable, if the environment holds it.
std::optional<QString> passwordFromEnvironment();

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/broker_password.h"

#include "engine/platform/first_line.h"

namespace voltrix {

BrokerPassword brokerPassword(const QString& passwordFile, const std::optional<QString>& variable) {
    if (passwordFile.isEmpty()) {
        return {variable, {}};
    }
    // A password is one short line; a file of any other kind is not read
    // whole, and a pipe nobody writes to is not waited for.
    const FirstLine line = readFirstLine(passwordFile, 4096);
    if (!line.read) {
        return {std::nullopt, QStringLiteral("cannot read the password file %1: %2")
                                  .arg(passwordFile, line.error)};
    }
    return {QString::fromUtf8(line.line), {}};
}

std::optional<QString> passwordFromEnvironment() {
    if (!qEnvironmentVariableIsSet(kMqttPasswordVariable)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(kMqttPasswordVariable);
}

}  // namespace voltrix

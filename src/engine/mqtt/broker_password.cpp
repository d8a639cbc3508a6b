// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/broker_password.h"

#include <QFile>

namespace voltrix {

BrokerPassword brokerPassword(const QString& passwordFile, const std::optional<QString>& variable) {
    if (passwordFile.isEmpty()) {
        return {variable, {}};
    }
    QFile file(passwordFile);
    if (!file.open(QIODevice::ReadOnly)) {
        return {std::nullopt, QStringLiteral("cannot read the password file %1: %2")
                                  .arg(passwordFile, file.errorString())};
    }
    // A password is one short line; a file of any other kind is not read whole.
    QByteArray line = file.readLine(4096);
    while (line.endsWith('\n') || line.endsWith('\r')) {
        line.chop(1);
    }
    return {QString::fromUtf8(line), {}};
}

std::optional<QString> passwordFromEnvironment() {
    if (!qEnvironmentVariableIsSet(kMqttPasswordVariable)) {
        return std::nullopt;
    }
    return qEnvironmentVariable(kMqttPasswordVariable);
}

}  // namespace voltrix

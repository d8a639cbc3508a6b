// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/broker_options.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>

namespace voltrix {
bool looksLikeUrl(const QString& argument) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(argument).hasMatch();
}

std::variant<MqttClient::Options, QString> viewerBrokerOptions(BrokerArguments arguments) {
    // No prefix of its own: the recorder's default is made from its host's
    // name, which only the operator knows here.
    arguments.defaultPrefix.clear();
    std::variant<BrokerOptions, QString> checked = checkBrokerOptions(arguments);
    if (const QString* why = std::get_if<QString>(&checked)) {
        return *why;
    }
    BrokerOptions& broker = std::get<BrokerOptions>(checked);
    MqttClient::Options options;
    options.url = std::move(broker.url);
    options.caFile = std::move(broker.caFile);
    options.password = std::move(broker.password);
    options.cleanSession = true;
    options.clientId = QStringLiteral("voltrix-view-%1-%2")
                           .arg(QSysInfo::machineHostName())
                           .arg(QCoreApplication::applicationPid())
                           .toStdString();
    return options;
}

QString brokerText(const MqttUrl& url) {
    return QStringLiteral("%1://%2:%3/%4")
        .arg(url.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), url.host)
        .arg(url.port)
        .arg(url.prefix);
}

}  // namespace voltrix

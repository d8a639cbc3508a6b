// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/broker_options.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSysInfo>

#include "engine/mqtt/client_id.h"

namespace voltrix {

bool looksLikeUrl(const QString& argument) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(argument).hasMatch();
}

MqttClient::Options viewerBrokerOptions(BrokerOptions broker) {
    MqttClient::Options options = MqttClient::Options::of(std::move(broker));
    options.cleanSession = true;
    options.clientId =
        viewerClientId(QSysInfo::machineHostName(), QCoreApplication::applicationPid());
    return options;
}

QString brokerText(const MqttUrl& url) {
    return QStringLiteral("%1://%2:%3/%4")
        .arg(url.tls ? QStringLiteral("mqtts") : QStringLiteral("mqtt"), url.host)
        .arg(url.port)
        .arg(url.prefix);
}

}  // namespace voltrix

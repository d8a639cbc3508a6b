// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/view/broker_options.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSysInfo>

#include "engine/mqtt/broker_password.h"
#include "engine/mqtt/mqtt_url.h"

namespace voltrix {
bool looksLikeUrl(const QString& argument) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(argument).hasMatch();
}

std::variant<MqttClient::Options, QString> viewerBrokerOptions(
    const BrokerArguments& arguments, const std::optional<QString>& passwordVariable) {
    // No prefix of its own: the recorder's default is made from its host's
    // name, which only the operator knows here.
    const std::variant<MqttUrl, QString> parsed = parseMqttUrl(arguments.url, QString());
    if (const QString* why = std::get_if<QString>(&parsed)) {
        return *why;
    }
    MqttClient::Options options;
    options.url = std::get<MqttUrl>(parsed);
    if (options.url.prefix.isEmpty()) {
        return QStringLiteral(
                   "%1 names no topic prefix: the recorder's, as in "
                   "mqtt://%2/voltrix/<recorder's host>")
            .arg(arguments.url, options.url.host);
    }
    if (!arguments.caFile.isEmpty()) {
        if (!options.url.tls) {
            return QStringLiteral("--ca-file is for a broker over TLS: mqtts://...");
        }
        if (!QFileInfo(arguments.caFile).isReadable()) {
            return QStringLiteral("cannot read the certificate authority file %1")
                .arg(arguments.caFile);
        }
        options.caFile = arguments.caFile;
    }
    BrokerPassword password = brokerPassword(arguments.passwordFile, passwordVariable);
    if (!password.error.isEmpty()) {
        return password.error;
    }
    options.password = std::move(password.password);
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

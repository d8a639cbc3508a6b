// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/mqtt_url.h"

#include <QUrl>

namespace voltrix {

std::variant<MqttUrl, QString> parseMqttUrl(const QString& text, const QString& defaultPrefix) {
    const QUrl url(text, QUrl::StrictMode);
    MqttUrl result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("mqtt") && scheme != QStringLiteral("mqtts"))) {
        return QStringLiteral("%1 is no broker URL: mqtt://[user@]host[:port]/prefix or "
                              "mqtts://... expected")
            .arg(text);
    }
    if (!url.password().isEmpty()) {
        return QStringLiteral("the URL holds a password, which anyone could read there: give it "
                              "with --password-file or VOLTRIX_MQTT_PASSWORD");
    }
    result.tls = scheme == QStringLiteral("mqtts");
    result.user = url.userName();
    result.host = url.host();
    if (result.host.isEmpty()) {
        return QStringLiteral("%1 names no broker host").arg(text);
    }
    result.port = url.port(result.tls ? kMqttTlsPort : kMqttPort);
    if (result.port <= 0 || result.port > 65535) {
        return QStringLiteral("%1 names no valid port").arg(text);
    }
    QString path = url.path();
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // Wildcards would subscribe to more than one module, or publish nowhere.
    if (path.contains(QLatin1Char('+')) || path.contains(QLatin1Char('#'))) {
        return QStringLiteral("the topic prefix %1 may not hold + or #").arg(path);
    }
    if (url.hasQuery() || url.hasFragment()) {
        return QStringLiteral("%1: a broker URL takes no ? or # part (a topic prefix takes no wildcard)").arg(text);
    }
    result.prefix = path.isEmpty() ? defaultPrefix : path;
    return result;
}

QString defaultTopicPrefix(const QString& hostName) {
    QString host = hostName;
    host.replace(QLatin1Char('/'), QLatin1Char('_'));
    host.replace(QLatin1Char('+'), QLatin1Char('_'));
    host.replace(QLatin1Char('#'), QLatin1Char('_'));
    return QStringLiteral("voltrix/") + (host.isEmpty() ? QStringLiteral("localhost") : host);
}

}  // namespace voltrix

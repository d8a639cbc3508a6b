// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/mqtt_url.h"

#include <QRegularExpression>
#include <QUrl>

#include "engine/mqtt/broker_password.h"

namespace voltrix {

std::variant<MqttUrl, QString> parseMqttUrl(const QString& text, const QString& defaultPrefix) {
    // A prefix's placeholders ({host}, name_placeholders.h) are taken as
    // they are written; a strict URL would refuse the braces.
    QString braced = text;
    braced.replace(QLatin1Char('{'), QStringLiteral("%7B")).replace(QLatin1Char('}'), QStringLiteral("%7D"));
    const QUrl url(braced, QUrl::StrictMode);
    const QString shown = urlWithoutPassword(text);
    MqttUrl result;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QStringLiteral("mqtt") && scheme != QStringLiteral("mqtts"))) {
        return QStringLiteral("%1 is no broker URL: mqtt://[user@]host[:port]/prefix or "
                              "mqtts://... expected")
            .arg(shown);
    }
    if (!url.password().isEmpty()) {
        return QStringLiteral("the URL holds a password, which anyone could read there: give it "
                              "with --password-file or %1")
            .arg(QLatin1String(kMqttPasswordVariable));
    }
    result.tls = scheme == QStringLiteral("mqtts");
    result.user = url.userName();
    result.host = url.host();
    if (result.host.isEmpty()) {
        return QStringLiteral("%1 names no broker host").arg(shown);
    }
    result.port = url.port(result.tls ? kMqttTlsPort : kMqttPort);
    if (result.port <= 0 || result.port > 65535) {
        return QStringLiteral("%1 names no valid port").arg(shown);
    }
    QString path = url.path();
    while (path.startsWith(QLatin1Char('/'))) {
        path.remove(0, 1);
    }
    while (path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    // Wildcards would subscribe to more than one module, or publish nowhere.
    // The path is not shown on its own: it may hold the end of a password.
    if (path.contains(QLatin1Char('+')) || path.contains(QLatin1Char('#'))) {
        return QStringLiteral("%1: a topic prefix may not hold + or #").arg(shown);
    }
    if (url.hasQuery() || url.hasFragment()) {
        return QStringLiteral("%1: a broker URL takes no ? or # part (a topic prefix takes no wildcard)").arg(shown);
    }
    // mqtt://u:pass/word@host/x reads as host u, port pass... or, with a
    // number before the '/', as a prefix of "word@host/x": a password
    // that would be published and shown as a topic.
    if (path.contains(QLatin1Char('@'))) {
        return QStringLiteral("%1: a topic prefix takes no @ (a password belongs in "
                              "--password-file or %2)")
            .arg(shown, QLatin1String(kMqttPasswordVariable));
    }
    result.prefix = path.isEmpty() ? defaultPrefix : path;
    const qsizetype bytes = result.prefix.toUtf8().size();
    if (static_cast<std::size_t>(bytes) > kMaxTopicPrefixBytes) {
        return QStringLiteral("the topic prefix is %1 bytes long: MQTT topics are at most %2 "
                              "bytes, which leaves at most %3 bytes for a prefix")
            .arg(bytes)
            .arg(kMaxTopicBytes)
            .arg(kMaxTopicPrefixBytes);
    }
    return result;
}

QString urlWithoutPassword(const QString& text) {
    // After the scheme's "//", else from the start (u:pass@host with no scheme).
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    const QRegularExpressionMatch match = scheme.match(text);
    const qsizetype start = match.hasMatch() ? match.capturedLength() : 0;
    // Up to the last '@', not the first: a password typed without escapes
    // may hold '@', '/', '?' or '#', where a URL parser ends the user part
    // early. A prefix holding ':' and '@' is hidden too: better too much.
    const qsizetype at = text.lastIndexOf(QLatin1Char('@'));
    const qsizetype colon = text.indexOf(QLatin1Char(':'), start);
    if (at < start || colon < 0 || colon > at) {
        return text;
    }
    return text.left(colon + 1) + QStringLiteral("***") + text.mid(at);
}

}  // namespace voltrix

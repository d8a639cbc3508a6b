// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include <QDir>
#include <QFile>
#include <QString>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

// The broker options both programs refuse alike (checkBrokerOptions): one
// table, run through the engine's check, voltrix-record's command line and
// voltrix-view's.

namespace voltrix::test {

struct RefusedBroker {
    const char* name;
    QString url;
    QString caFile;
    QString passwordFile;
    std::optional<QString> passwordVariable;
    QString said;  // a part of the refusal
};

// The cases, with the files they name made in `folder`.
inline std::vector<RefusedBroker> refusedBrokerCases(const QString& folder) {
    const QDir dir(folder);
    const QString readable = dir.filePath(QStringLiteral("readable.txt"));
    QFile made(readable);
    if (made.open(QIODevice::WriteOnly)) {
        made.write("pw\n");
    }
    std::vector<RefusedBroker> cases{
        {"caFileWithPlainMqtt", QStringLiteral("mqtt://op@broker/p"), readable, {}, {},
         QStringLiteral("mqtts://")},
        {"unreadableCaFile", QStringLiteral("mqtts://broker/p"), QStringLiteral("/no/such/ca.pem"),
         {}, {}, QStringLiteral("/no/such/ca.pem")},
        {"passwordFileWithoutUser", QStringLiteral("mqtt://broker/p"), {}, readable, {},
         QStringLiteral("names no user")},
        {"variableWithoutUser", QStringLiteral("mqtt://broker/p"), {}, {}, QStringLiteral("pw"),
         QStringLiteral("VOLTRIX_MQTT_PASSWORD is set")},
        {"missingPasswordFile", QStringLiteral("mqtt://op@broker/p"), {},
         QStringLiteral("/no/such/password"), {}, QStringLiteral("/no/such/password")},
        {"passwordFileIsAFolder", QStringLiteral("mqtt://op@broker/p"), {}, folder, {},
         QStringLiteral("neither a regular file nor a pipe")},
        {"prefixTooLong", QStringLiteral("mqtt://broker/") + QString(70000, QLatin1Char('p')), {},
         {}, {}, QStringLiteral("at most 65535 bytes")},
    };
#if !defined(_WIN32)
    // Opening it for reading used to wait for a writer, for ever.
    const QString fifo = dir.filePath(QStringLiteral("fifo"));
    if (::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0) {
        cases.push_back({"passwordFifoNobodyWritesTo", QStringLiteral("mqtt://op@broker/p"), {},
                         fifo, {}, QStringLiteral("a pipe nobody writes to")});
    }
#endif
    return cases;
}

// URLs that hold the password "hunter2", in one piece or cut by a character
// that ends a URL's user part early, each refused for some reason: neither
// piece may appear in the refusal.
inline const char* const kUrlsWithPassword[] = {
    "mqtt://u:hunter2@host:99999/a", "mqtt://u:hunter2@host:port/a",
    "mqtt://u:hunter2@/a",           "http://u:hunter2@host/a",
    "mqtt://u:hunter2@host/a?b=c",   "mqtt://u:hunter2@host/a/+",
    "mqtt://u:hunter2@host/a",       "mqtt://u:hun#ter2@host/a",
    "mqtt://u:hun/ter2@host/a",      "mqtt://u:12/hunter2@host/a",
    "mqtt://u:hun@ter2@host/a",
};

inline bool showsThePassword(const QString& text) {
    return text.contains(QStringLiteral("hun")) || text.contains(QStringLiteral("ter2"));
}

}  // namespace voltrix::test

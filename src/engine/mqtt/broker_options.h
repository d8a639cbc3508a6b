// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <variant>

#include <QCommandLineOption>
#include <QString>

#include "engine/mqtt/mqtt_url.h"

class QCommandLineParser;

// A program's broker options (the URL, --ca-file, --password-file and the
// password variable) named, explained and checked in one place, so that
// voltrix-record and voltrix-view take and refuse the same.

namespace voltrix {

struct BrokerArguments {
    QString url;
    // The prefix when the URL names none; empty: the URL must name one.
    QString defaultPrefix;
    QString caFile;        // empty: the system's certificate authorities
    QString passwordFile;  // empty: passwordVariable
    std::optional<QString> passwordVariable;  // kMqttPasswordVariable, if set
};

struct BrokerOptions {
    MqttUrl url;
    QString caFile;                   // empty: the system's
    std::optional<QString> password;  // none: no password is sent
};

// The options, or the one reason (English, for standard error) why the
// arguments make none. No reason holds the URL's password, if it has one.
// The rules:
// - --ca-file only with mqtts://: with mqtt:// the operator evidently
//   expects TLS and would get none;
// - a password (--password-file, or a non-empty variable when no file is
//   named) only with a user in the URL: a broker takes no password without
//   a user name, so it would silently not be sent;
// - the password file is read without waiting for a writer (brokerPassword).
std::variant<BrokerOptions, QString> checkBrokerOptions(const BrokerArguments& arguments);

// --ca-file and --password-file on a program's command line, with their
// help, and what the parsed line gives for a broker.
class BrokerCommandLine {
public:
    // Adds the options to `parser`, which must outlive this.
    explicit BrokerCommandLine(QCommandLineParser& parser);

    // With no URL: nothing, or why --ca-file or --password-file cannot be
    // taken; `urlOptions` names what gives a URL ("--publish URL or --from
    // URL"). With one: checkBrokerOptions of it, those options and
    // `passwordVariable`; `defaultPrefix` as there.
    std::variant<std::optional<BrokerOptions>, QString> check(
        const std::optional<QString>& url, const QString& defaultPrefix,
        const std::optional<QString>& passwordVariable, const QString& urlOptions) const;

private:
    const QCommandLineParser& parser_;
    QCommandLineOption caFile_;
    QCommandLineOption passwordFile_;
};

}  // namespace voltrix

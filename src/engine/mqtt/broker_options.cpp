// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/broker_options.h"

#include <QCommandLineParser>
#include <QFileInfo>

#include "engine/mqtt/broker_password.h"

namespace voltrix {

// Checks in this order: the URL parses, it has a prefix, the CA file, then the user and password.
// The first problem is returned as a message, and options are returned only when every check
// passes. Messages quote the URL as urlWithoutPassword gives it.
std::variant<BrokerOptions, QString> checkBrokerOptions(const BrokerArguments& arguments) {
    const std::variant<MqttUrl, QString> parsed = parseMqttUrl(arguments.url, arguments.defaultPrefix);
    if (const QString* why = std::get_if<QString>(&parsed)) {
        return *why;
    }
    BrokerOptions options;
    options.url = std::get<MqttUrl>(parsed);
    const QString shown = urlWithoutPassword(arguments.url);
    // The prefix is checked after parseMqttUrl has applied defaultPrefix, so it is empty only when
    // both are missing.
    if (options.url.prefix.isEmpty()) {
        return QStringLiteral("%1 names no topic prefix: the recorder's, as in "
                              "mqtt://%2/voltrix/<recorder's host>")
            .arg(shown, options.url.host);
    }
    if (!arguments.caFile.isEmpty()) {
        if (!options.url.tls) {
            return QStringLiteral("--ca-file is for a broker over TLS: mqtts://... instead of %1")
                .arg(shown);
        }
        if (!QFileInfo(arguments.caFile).isReadable()) {
            return QStringLiteral("cannot read the certificate authority file %1")
                .arg(arguments.caFile);
        }
        options.caFile = arguments.caFile;
    }
    // Without a user, neither a password file nor a non-empty password variable is accepted.
    // Otherwise the options carry no password.
    if (options.url.user.isEmpty()) {
        if (!arguments.passwordFile.isEmpty()) {
            return QStringLiteral("--password-file gives a password, but %1 names no user, "
                                  "without whom a broker takes no password: "
                                  "mqtt://user@host/...")
                .arg(shown);
        }
        // The variable is this program's own: set, it was meant for this
        // broker, and dropping it unsaid would leave the operator wondering
        // why the broker refuses. Set but empty, there is nothing to drop.
        if (arguments.passwordVariable && !arguments.passwordVariable->isEmpty()) {
            return QStringLiteral("%1 is set, but %2 names no user, without whom a broker takes "
                                  "no password: name the user (mqtt://user@host/...) or unset "
                                  "the variable")
                .arg(QLatin1String(kMqttPasswordVariable), shown);
        }
        return options;
    }
    // A non-empty error from brokerPassword means failure, and it is returned unchanged.
    BrokerPassword password = brokerPassword(arguments.passwordFile, arguments.passwordVariable);
    if (!password.error.isEmpty()) {
        return password.error;
    }
    options.password = std::move(password.password);
    return options;
}

// Registers both options on the caller's parser. Because parser_ refers to that parser, it must
// outlive this object and be processed before check reads it.
BrokerCommandLine::BrokerCommandLine(QCommandLineParser& parser)
    : parser_(parser),
      caFile_(QStringLiteral("ca-file"),
              QStringLiteral("With mqtts://, trust the certificate authority in FILE instead of "
                             "the system's."),
              QStringLiteral("FILE")),
      passwordFile_(QStringLiteral("password-file"),
                    QStringLiteral("Read the broker password from the first line of FILE, a file "
                                   "or a pipe with a writer (default: the environment variable "
                                   "%1); it goes with the user the URL names.")
                        .arg(QLatin1String(kMqttPasswordVariable)),
                    QStringLiteral("FILE")) {
    parser.addOptions({caFile_, passwordFile_});
}

// Has three outcomes: an empty optional when no URL was given, a message, or the checked options.
std::variant<std::optional<BrokerOptions>, QString> BrokerCommandLine::check(
    const std::optional<QString>& url, const QString& defaultPrefix,
    const std::optional<QString>& passwordVariable, const QString& urlOptions) const {
    if (!url) {
        // Either broker option given without a URL is an error. urlOptions names the options that
        // give one.
        if (parser_.isSet(caFile_) || parser_.isSet(passwordFile_)) {
            return QStringLiteral("--ca-file and --password-file are for a broker's URL: %1")
                .arg(urlOptions);
        }
        return std::optional<BrokerOptions>();
    }
    // An unset option's value is an empty string, which checkBrokerOptions treats as not given.
    std::variant<BrokerOptions, QString> checked = checkBrokerOptions(
        {*url, defaultPrefix, parser_.value(caFile_), parser_.value(passwordFile_), passwordVariable});
    if (QString* why = std::get_if<QString>(&checked)) {
        return std::move(*why);
    }
    return std::optional<BrokerOptions>(std::move(std::get<BrokerOptions>(checked)));
}

}  // namespace voltrix

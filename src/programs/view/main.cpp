// SPDX-License-Identifier: GPL-3.0-or-later
// voltrix-view: recorded measurement files on a chart, days of them.

#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>

#include "engine/mqtt/broker_password.h"
#include "engine/platform/stop_requests.h"
#include "engine/settings/ini_file.h"
#include "engine/text/error_message.h"
#include "engine/settings/program_settings.h"
#include "engine/settings/settings_location.h"
#include "engine/text/language.h"
#include "engine/text/program_version.h"
#include "engine/text/string_table.h"
#include "engine/text/format_value.h"
#include "ui/viewer/viewer_choices.h"
#include "engine/recorded/recorded_index_cache.h"
#include "load_timings.h"
#include "programs/view/broker_options.h"
#include "programs/view/remote_follow.h"
#include "programs/view/remote_view.h"
#include "ui/viewer/viewer_window.h"

namespace {

void nameApplication() {
    // The name also names the user's settings folder, as the window's does.
    QCoreApplication::setApplicationName(QString::fromLatin1(voltrix::kApplicationTitle));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(voltrix::kProgramVersion));
}

// A bad command line: sysexits' EX_USAGE, as voltrix-record's.
constexpr int kUsageExit = 64;

struct ViewOptions {
    QStringList files;
    bool follow = false;
    // A recorder followed through a broker instead of files.
    std::optional<voltrix::MqttClient::Options> broker;
    QString problem;  // why the command line cannot be followed, or empty
};

// --help and --version answer here, without a display.
ViewOptions parseCommandLine(const QStringList& arguments, const QString& settingsPath) {
    QCommandLineParser parser;
    const QString settingsText =
        settingsPath.isEmpty()
            ? voltrix::settingsFilePathIn(voltrix::standardSettingsDirectories().program) +
                  QStringLiteral(" (not there yet: every column is assumed)")
            : settingsPath;
    parser.setApplicationDescription(
        QStringLiteral("Shows recorded VOLTRIX measurement files on a chart, days of them. The "
                       "columns of a file are those the window logs; when they do not read the "
                       "file's lines, they are asked for.\n\nWith --follow "
                       "mqtt://[user@]host[:port]/prefix (mqtts:// over TLS) instead of a file, "
                       "it shows live what a recorder publishes there (voltrix-record --publish); "
                       "the password comes from --password-file or the variable %4, never the "
                       "command line.\n\nSettings file: %1 (only read)\n"
                       "Viewer's own settings (the lanes' layout and heights): %2\n"
                       "Kept indexes of the files read: %3")
            .arg(settingsText, voltrix::viewerChoicesPath(),
                 QString::fromStdString(voltrix::indexCacheFolder().string()),
                 QString::fromLatin1(voltrix::kMqttPasswordVariable)));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE"),
        QStringLiteral("The measurement file; several files, or a folder, are the files of one "
                       "split recording, shown as one timeline in time order. Or a broker's "
                       "URL, mqtt://[user@]host[:port]/prefix or mqtts://..., to follow the "
                       "recorder publishing under that prefix."),
        QStringLiteral("[FILE...|URL]"));
    const QCommandLineOption follow(
        QStringList{QStringLiteral("f"), QStringLiteral("follow")},
        QStringLiteral("Keep reading what is appended to the file, or what the broker's URL brings."));
    parser.addOption(follow);
    const voltrix::BrokerCommandLine brokerOptions(parser);
    parser.process(arguments);

    ViewOptions options{parser.positionalArguments(), parser.isSet(follow), std::nullopt, {}};
    std::optional<QString> url;
    for (const QString& argument : options.files) {
        if (voltrix::looksLikeUrl(argument)) {
            url = argument;
        }
    }
    if (url && options.files.size() > 1) {
        options.problem = QStringLiteral("a broker's URL is followed alone, without files or "
                                         "another URL");
        return options;
    }
    // No prefix of its own: the recorder's default is made from its host's
    // name, which only the operator knows here.
    std::variant<std::optional<voltrix::BrokerOptions>, QString> checked = brokerOptions.check(
        url, QString(), voltrix::passwordFromEnvironment(), QStringLiteral("--follow URL"));
    if (const QString* why = std::get_if<QString>(&checked)) {
        options.problem = *why;
        return options;
    }
    auto& broker = std::get<std::optional<voltrix::BrokerOptions>>(checked);
    if (!broker) {
        return options;
    }
    options.broker = voltrix::viewerBrokerOptions(std::move(*broker));
    options.files.clear();
    options.follow = true;  // a broker's lines can only be followed
    return options;
}

}  // namespace

int main(int argc, char* argv[]) {
    try {
        ViewOptions options;
        QString settingsPath;
        {
            QCoreApplication core(argc, argv);
            nameApplication();
            const voltrix::SettingsDirectories directories = voltrix::standardSettingsDirectories();
            settingsPath = voltrix::existingSettingsPath(directories.program, directories.user);
            options = parseCommandLine(QCoreApplication::arguments(), settingsPath);
        }
        if (!options.problem.isEmpty()) {
            std::fprintf(stderr, "voltrix-view: %s\n", qPrintable(options.problem));
            return kUsageExit;
        }
        QApplication app(argc, argv);
        nameApplication();
        // The settings are only read: the columns the window logs, and its language.
        const voltrix::IniFile settingsFile(settingsPath);
        const voltrix::LoadedSettings loaded =
            voltrix::readSettings(settingsFile, voltrix::lookup(voltrix::Ids::IDS_42));
        voltrix::setActiveLanguage(voltrix::languageFromIndex(loaded.language));
        const voltrix::RecordedLayout stored = voltrix::RecordedLayout::fromSettings(
            voltrix::storedLogLineSettings(loaded, voltrix::systemDecimalSeparator().toStdString()));

        // The broker's lines go straight to the window's loader, read as a
        // stream; the subscriber outlives the window that reads them.
        std::unique_ptr<voltrix::RemoteFollow> remote;
        if (options.broker) {
            remote = std::make_unique<voltrix::RemoteFollow>(*options.broker);
        }

        // Its own choices in a file of its own: config.ini is the window's.
        voltrix::ViewerWindow window(stored, voltrix::viewerChoicesPath());
        window.setUnits({loaded.adcUnit, loaded.encUnit, loaded.mathUnit});
        if (remote) {
            new voltrix::RemoteView(*remote, window, voltrix::brokerText(options.broker->url));
            if (const std::optional<QString> why = remote->start()) {
                std::fprintf(stderr, "voltrix-view: %s\n", qPrintable(*why));
                return 1;
            }
            // Ctrl+C and SIGTERM end it as closing the window does, so that
            // the broker is left properly.
            voltrix::catchStopRequests([] { QCoreApplication::quit(); });
        } else {
            // A broker's file is new each run: its index is not worth keeping.
            // Nor is it kept where others may write: told once, and the
            // files are read whole each time.
            const std::filesystem::path cacheFolder = voltrix::indexCacheFolder();
            const std::string refusal = voltrix::indexCacheFolderRefusal(cacheFolder);
            if (refusal.empty()) {
                window.setIndexCacheFolder(QString::fromStdString(cacheFolder.string()));
            } else {
                std::fprintf(stderr, "voltrix-view: %s\n", refusal.c_str());
            }
        }
        window.show();
        voltrix::reportLoadTimingsIfAsked(window);
        window.setFollowing(options.follow);
        if (!options.files.isEmpty()) {
            QStringList paths;
            for (const QString& file : options.files) {
                paths << QFileInfo(file).absoluteFilePath();
            }
            window.openFiles(paths);
        }
        const int exitCode = QApplication::exec();
        if (remote) {
            remote->finish();
            voltrix::stopRequestsDone();
        }
        return exitCode;
    } catch (...) {
        std::fprintf(stderr, "%s\n", qPrintable(voltrix::failureText("voltrix-view")));
    }
    return 1;
}

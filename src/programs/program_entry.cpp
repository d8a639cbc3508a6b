// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/program_entry.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <variant>

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include "device/module_choice.h"
#include "engine/settings/program_settings.h"
#include "engine/settings/settings_location.h"
#include "engine/text/error_message.h"
#include "engine/text/program_version.h"

namespace voltrix {
namespace {

// Writes the message to standard error every time, and opens the error box only when the running
// application object is a QApplication.
void reportFatal(const QString& message) {
    const QString text = errorBoxText(message);
    std::fprintf(stderr, "%s\n", qPrintable(text));
    // qobject_cast yields null both for a bare QCoreApplication and when no application object
    // exists at the call, so this one test covers both cases.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QMessageBox::critical(nullptr, QString::fromLatin1(kApplicationTitle), text);
    }
}

void nameApplication() {
    // The name also names the user's settings folder.
    QCoreApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    // QCommandLineParser's --version prints the application name and this version, so both must be
    // set before parser.process runs.
    QCoreApplication::setApplicationVersion(QString::fromLatin1(kProgramVersion));
}

// The settings file the window would read now: the one it uses when there
// is one, else where it would make it.
QString settingsFileForHelp() {
    // existingSettingsPath gives an empty string when neither directory holds a settings file. The
    // help text then shows the path in the program directory, followed by the note on where the
    // file would be made.
    const SettingsDirectories directories = standardSettingsDirectories();
    const QString found = existingSettingsPath(directories.program, directories.user);
    return found.isEmpty() ? settingsFilePathIn(directories.program) +
                                 QStringLiteral(" (made at the first start; in the user's "
                                                "configuration folder when that folder is "
                                                "closed to it)")
                           : found;
}

}  // namespace

// Two application objects are made in turn: a QCoreApplication for the command line, destroyed at
// the end of its block, then the QApplication for the window. Qt allows only one application
// object at a time, which is why the first one lives in its own scope.
int runProgram(int argc, char* argv[], const ProgramDescription& description) {
    try {
        // Stays empty unless --module was given and parsed. It is carried out of the command-line
        // block into the window's session.
        std::optional<ModuleSelector> module;
        // The command line is read before the window system is reached, so
        // that --help and --version answer without a display, over SSH or
        // in a package's smoke test.
        {
            QCoreApplication core(argc, argv);
            nameApplication();
            QCommandLineParser parser;
            parser.setApplicationDescription(QString::fromUtf8(description.summary) +
                                             QStringLiteral("\n\nSettings file: ") +
                                             settingsFileForHelp());
            parser.addHelpOption();
            parser.addVersionOption();
            const QCommandLineOption moduleOption(
                QStringLiteral("module"),
                QStringLiteral("Connect only the module named by MODULE, and after a replug that "
                               "module again: serial:SERIAL (or SERIAL alone), port:PORT (its USB "
                               "port) or path:NODE (default: the last module listed)."),
                QStringLiteral("MODULE"));
            parser.addOption(moduleOption);
            // process prints help or version, or an error for a bad option, and exits the process
            // itself, so nothing after it runs in those cases.
            parser.process(core);  // --help, --version and bad options end here
            if (parser.isSet(moduleOption)) {
                std::variant<ModuleSelector, QString> selector = parseModuleSelector(parser.value(moduleOption));
                if (const auto* problem = std::get_if<QString>(&selector)) {
                    // A malformed --module value ends the program with code 1 before the window
                    // system is touched.
                    std::fprintf(stderr, "%s\n", qPrintable(*problem));
                    return 1;
                }
                module = std::get<ModuleSelector>(std::move(selector));
            }
        }
        QApplication app(argc, argv);
        // Set again for the QApplication, so the window and its settings folder see the same name
        // and version.
        nameApplication();

        WindowEnvironment environment;
        environment.session.module = module;
        // Declared before the window, so it is destroyed after it: whatever prepare returned
        // outlives the window.
        std::shared_ptr<void> keep;
        if (description.prepare) {
            keep = description.prepare(environment);
        }
        TFMain window(environment);
        window.show();
        // The event loop's own return value is not passed on; a normal close gives 0.
        QApplication::exec();
        return 0;
    } catch (const std::exception& error) {
        reportFatal(QString::fromUtf8(error.what()));
    } catch (...) {
        reportFatal(QStringLiteral("Unknown error"));
    }
    return 1;
}

}  // namespace voltrix

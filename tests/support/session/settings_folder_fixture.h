// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include "device/virtual/virtual_hid_backend.h"
#include "engine/text/language.h"
#include "session/measurement_session.h"
#include "support/engine/qt_printers.h"
#include "support/engine/wait_for.h"

namespace voltrix::testing {

// A settings folder of the test's own (and a user's configuration folder
// beside it), the HID devices a program on it sees, and the errors it
// would show: what the window's tests and the recorder's share.
class SettingsFolderTest : public ::testing::Test {
protected:
    void TearDown() override { setActiveLanguage(Language::Polish); }

    QString configPath() const { return dir_.filePath(QStringLiteral("config.ini")); }
    // The file of the user's configuration directory the programs fall back to.
    QString userConfigPath() const { return userDir_.filePath(QStringLiteral("config.ini")); }

    void writeConfig(const QString& text) {
        QFile file(configPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
    }

    QString readConfig() const { return readFile(configPath()); }

    static QString readFile(const QString& path) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll());
    }

    // The value of `key` as the file holds it, or a null string.
    QString storedValue(const QString& key) const {
        for (const QString& line : readConfig().split(QLatin1Char('\n'))) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(key + QLatin1Char('='))) {
                return trimmed.mid(key.size() + 1);
            }
        }
        return {};
    }

    // Runs the event loop until `done` holds (or `timeoutMs` passed).
    template <typename Condition>
    static bool waitFor(Condition done, qint64 timeoutMs = 5000) {
        return testing::waitFor(done, timeoutMs);
    }

    QTemporaryDir dir_;
    QTemporaryDir userDir_;
    std::vector<QString> errors;
    // The HID devices the programs see: none until a test plugs some in.
    VirtualHidBackend bus;
    // The session's clock and log sink.
    SessionOptions sessionOptions;
};

}  // namespace voltrix::testing

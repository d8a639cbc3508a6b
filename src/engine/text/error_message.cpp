// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/error_message.h"

#include <exception>

namespace voltrix {

QString errorBoxText(const QString& message) {
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

QString failureText(const char* program) {
    QString what = QStringLiteral("unknown error");
    try {
        // Rethrows the exception in flight to read its message; called outside a catch block, this
        // ends the program through std::terminate.
        throw;
    } catch (const std::exception& error) {
        what = QString::fromLocal8Bit(error.what());
    } catch (...) {
    }
    return QLatin1String(program) + QStringLiteral(": ") + what;
}

}  // namespace voltrix

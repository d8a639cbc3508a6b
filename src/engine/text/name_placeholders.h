// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QString>

// The placeholders a file name or a topic prefix may hold, so that one
// command line or one service unit serves every module: {module} (the
// module's alias, else its serial number, else its USB port), {serial} and
// {host}. The values are made safe for where they go; the pattern's own
// characters are kept as they are.

namespace voltrix {

struct PlaceholderValues {
    QString module;
    QString serial;
    QString host;
};

enum class PlaceholderUse {
    FileName,  // a value holds no folder: '/' and '\' become '_'
    Topic,     // a value holds no topic level or wildcard: '/', '+', '#' become '_'
};

// The value an empty one is written as: a folder or a topic level is never
// empty.
inline constexpr char kUnknownPlaceholderValue[] = "unknown";

// Why `pattern` cannot be expanded (a '{' that starts no known placeholder,
// named in the text); nothing when it can.
std::optional<QString> placeholderProblem(const QString& pattern);

// Whether `pattern` holds {module} or {serial}, which need the module known.
bool namesTheModule(const QString& pattern);

// `pattern` with each placeholder replaced by its value, made safe for `use`:
// characters that would make another folder or topic level or a wildcard
// become '_', control characters too, and a value of "." or ".." or none
// at all is written kUnknownPlaceholderValue. A pattern
// placeholderProblem refuses is given back as it is.
QString expandPlaceholders(const QString& pattern, const PlaceholderValues& values,
                           PlaceholderUse use);

}  // namespace voltrix

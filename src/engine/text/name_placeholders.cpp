// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/name_placeholders.h"

#include <array>

namespace voltrix {
namespace {

enum class Name { Module, Serial, Host };

// Pairs the exact text looked for in a pattern with the PlaceholderValues field that replaces it.
struct Placeholder {
    QLatin1String text;
    Name name;
};
// The one table of known placeholders: a new entry also needs a case in expandPlaceholders'
// switch, and placeholderProblem's message names the three by hand.
constexpr std::array kPlaceholders{
    Placeholder{QLatin1String("{module}"), Name::Module},
    Placeholder{QLatin1String("{serial}"), Name::Serial},
    Placeholder{QLatin1String("{host}"), Name::Host},
};

// The whole entry must start at index `at`, case included, so "{Module}" or "{mod" match nothing.
const Placeholder* placeholderAt(const QString& pattern, qsizetype at) {
    for (const Placeholder& placeholder : kPlaceholders) {
        if (QStringView(pattern).mid(at).startsWith(placeholder.text)) {
            return &placeholder;
        }
    }
    return nullptr;
}

// "." and ".." are checked on the raw value, so "a/.." passes that check and becomes "a_..". For
// FileName "x\y" gives "x_y", while a Topic keeps the backslash and turns "a+b" into "a_b".
QString safeValue(const QString& value, PlaceholderUse use) {
    if (value.isEmpty() || value == QStringLiteral(".") || value == QStringLiteral("..")) {
        return QString::fromLatin1(kUnknownPlaceholderValue);
    }
    QString safe;
    safe.reserve(value.size());
    for (const QChar c : value) {
        const bool folder = c == QLatin1Char('/') ||
                            (use == PlaceholderUse::FileName && c == QLatin1Char('\\'));
        const bool wildcard =
            use == PlaceholderUse::Topic && (c == QLatin1Char('+') || c == QLatin1Char('#'));
        safe += folder || wildcard || c.category() == QChar::Other_Control ? QLatin1Char('_') : c;
    }
    return safe;
}

}  // namespace

// Checks every '{', one inside other braces too: "{{module}" is refused and named whole, and an
// unclosed "{mod" names the rest of the pattern. A lone '}' is never a problem.
std::optional<QString> placeholderProblem(const QString& pattern) {
    for (qsizetype at = pattern.indexOf(QLatin1Char('{')); at >= 0;
         at = pattern.indexOf(QLatin1Char('{'), at + 1)) {
        if (placeholderAt(pattern, at) == nullptr) {
            const qsizetype end = pattern.indexOf(QLatin1Char('}'), at);
            return QStringLiteral("%1 is no placeholder: {module}, {serial} and {host} are")
                .arg(end < 0 ? pattern.mid(at) : pattern.mid(at, end - at + 1));
        }
    }
    return std::nullopt;
}

bool namesTheModule(const QString& pattern) {
    return pattern.contains(QLatin1String("{module}")) || pattern.contains(QLatin1String("{serial}"));
}

QString expandPlaceholders(const QString& pattern, const PlaceholderValues& values,
                           PlaceholderUse use) {
    if (placeholderProblem(pattern)) {
        return pattern;
    }
    QString expanded;
    // The pattern passed placeholderProblem, so every '{' here starts a known placeholder. Values
    // are appended and not scanned again, so a value holding "{host}" stays as written.
    for (qsizetype at = 0; at < pattern.size();) {
        const Placeholder* placeholder =
            pattern[at] == QLatin1Char('{') ? placeholderAt(pattern, at) : nullptr;
        if (placeholder == nullptr) {
            expanded += pattern[at++];
            continue;
        }
        switch (placeholder->name) {
        case Name::Module:
            expanded += safeValue(values.module, use);
            break;
        case Name::Serial:
            expanded += safeValue(values.serial, use);
            break;
        case Name::Host:
            expanded += safeValue(values.host, use);
            break;
        }
        at += placeholder->text.size();
    }
    return expanded;
}

}  // namespace voltrix

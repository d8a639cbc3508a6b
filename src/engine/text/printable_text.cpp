// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/printable_text.h"

#include <QList>

namespace voltrix {
namespace {

// The backslash is escaped too, so an escape in the output cannot be taken for the same characters
// sent as text.
bool needsEscape(char32_t c) {
    if (c == U'\\') {
        return true;
    }
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

QString escaped(char32_t c) {
    if (c == U'\\') {
        return QStringLiteral("\\\\");
    }
    if (c < 0x100) {
        return QStringLiteral("\\x%1").arg(static_cast<uint>(c), 2, 16, QLatin1Char('0'));
    }
    return QStringLiteral("\\u%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0'));
}

}  // namespace

// With the default 200 characters, at most 804 bytes are decoded.
QString printableText(std::string_view bytes, qsizetype maxCharacters) {
    // A character takes at most four bytes: what lies beyond cannot be shown.
    const std::string_view head = bytes.substr(0, static_cast<std::size_t>(maxCharacters) * 4 + 4);
    const QString text = QString::fromUtf8(head.data(), static_cast<qsizetype>(head.size()));
    QString shown;
    bool cut = false;
    for (const char32_t c : text.toUcs4()) {
        const QString part = needsEscape(c) ? escaped(c) : QString::fromUcs4(&c, 1);
        // An escape is kept whole or left out: with three characters of room, the four-character
        // "\x1b" is dropped and the mark follows. Sizes count UTF-16 units.
        if (shown.size() + part.size() > maxCharacters) {
            cut = true;
            break;
        }
        shown += part;
    }
    // The mark is not counted in maxCharacters and gives the full byte count, e.g. "… (cut, 1000
    // bytes in all)".
    if (cut || head.size() < bytes.size()) {
        shown += QStringLiteral("… (cut, %1 bytes in all)").arg(bytes.size());
    }
    return shown;
}

}  // namespace voltrix

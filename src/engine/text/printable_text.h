// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string_view>

#include <QString>

namespace voltrix {

// The longest text printableText gives, the mark that it was cut aside.
inline constexpr qsizetype kPrintableTextLength = 200;

// Bytes that came from outside (what a broker delivers) made fit for a
// terminal or the journal: read as UTF-8, every control or format
// character (escape sequences, line breaks, direction overrides) and the
// backslash written as an escape ("\x1b", "\u202e", "\\"), and at most
// `maxCharacters` of that followed by a mark saying how long it was.
QString printableText(std::string_view bytes, qsizetype maxCharacters = kPrintableTextLength);

}  // namespace voltrix

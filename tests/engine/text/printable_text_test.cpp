// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/printable_text.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace voltrix {
namespace {

TEST(PrintableText, EscapesWhatATerminalWouldObey) {
    struct Case {
        std::string_view bytes;
        const char16_t* shown;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the embedded NUL inside the view; a plain string literal would end
    // there.
    const Case cases[] = {
        {"online", u"online"},
        {"Zażółć gęślą jaźń 5 µV", u"Zażółć gęślą jaźń 5 µV"},
        {"online\x1b[2J\x1b]0;title\x07", u"online\\x1b[2J\\x1b]0;title\\x07"},
        {"a\r\nb\tc\0d\x7f"sv, u"a\\x0d\\x0ab\\x09c\\x00d\\x7f"},
        {"back\\slash", u"back\\\\slash"},
        // A C1 control (CSI), a right-to-left override, a line separator.
        {"\xc2\x9b" "2J \xe2\x80\xae" "cba \xe2\x80\xa8", u"\\x9b2J \\u202ecba \\u2028"},
        {"bad \xff byte", u"bad \ufffd byte"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printableText(c.bytes), QString::fromUtf16(c.shown)) << c.bytes;
    }
}

TEST(PrintableText, CutsLongTextAndSaysSo) {
    struct Case {
        std::string bytes;
        qsizetype maxCharacters;
        QString shown;
    };
    // The limit counts shown characters: an escape takes four, so 9 characters plus an escape
    // would make 13 and the escape is dropped, while 5 plus 4 fits in 10; the note gives the
    // input's byte count.
    const Case cases[] = {
        {std::string(10, 'x'), 10, QString(10, u'x')},
        {std::string(11, 'x'), 10, QString(10, u'x') + QStringLiteral("… (cut, 11 bytes in all)")},
        {std::string(300000, 'x'), 200,
         QString(200, u'x') + QStringLiteral("… (cut, 300000 bytes in all)")},
        // An escape is never cut in two.
        {"123456789\x1b", 10, QStringLiteral("123456789… (cut, 10 bytes in all)")},
        {"12345\x1b", 10, QStringLiteral("12345\\x1b")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(printableText(c.bytes, c.maxCharacters), c.shown) << c.bytes;
    }
    // Only whole four-character escapes fit the default length, so the kept part is that length
    // rounded down to a multiple of four.
    EXPECT_EQ(printableText(std::string(300000, '\x1b')).size(),
              kPrintableTextLength / 4 * 4 + QStringLiteral("… (cut, 300000 bytes in all)").size());
}

}  // namespace
}  // namespace voltrix

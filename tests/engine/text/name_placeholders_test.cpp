// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/name_placeholders.h"

#include <gtest/gtest.h>

#include <vector>

#include "support/engine/qt_printers.h"

// The placeholders of file names and topic prefixes, with the awkward serial
// numbers modules have: a space, a dash, a slash, 63 bytes, none.

namespace voltrix {
namespace {

TEST(NamePlaceholders, EachValueIsMadeSafeForWhereItGoes) {
    struct Case {
        const char* pattern;
        const char* module;
        const char* serial;
        PlaceholderUse use;
        const char* expanded;
    };
    // File names turn slashes and backslashes into underscores and replace an empty or .. serial
    // with unknown; topics turn '/', '+', '#' and a tab into underscores but keep a backslash, and
    // spaces and dashes pass in both.
    const std::vector<Case> cases = {
        {"/data/{module}/bench.csv", "AB 12", "AB 12", PlaceholderUse::FileName, "/data/AB 12/bench.csv"},
        {"{host}_{serial}.csv", "x", "AB-12", PlaceholderUse::FileName, "lab-pc_AB-12.csv"},
        {"{serial}.csv", "x", "AB/12", PlaceholderUse::FileName, "AB_12.csv"},
        {"{serial}.csv", "x", "a\\b", PlaceholderUse::FileName, "a_b.csv"},
        {"{serial}.csv", "x", "..", PlaceholderUse::FileName, "unknown.csv"},
        {"{serial}.csv", "1-1.4", "", PlaceholderUse::FileName, "unknown.csv"},
        {"{module}.csv", "1-1.4", "", PlaceholderUse::FileName, "1-1.4.csv"},
        {"voltrix/{host}/{module}", "AB/12+#", "", PlaceholderUse::Topic, "voltrix/lab-pc/AB_12__"},
        {"voltrix/{host}/{module}", "a\\b", "", PlaceholderUse::Topic, "voltrix/lab-pc/a\\b"},
        {"plant/{serial}", "", "tab\there", PlaceholderUse::Topic, "plant/tab_here"},
        {"no placeholder", "", "", PlaceholderUse::Topic, "no placeholder"},
        {"{module}{module}", "m", "", PlaceholderUse::Topic, "mm"},
        {"{modulex}", "m", "", PlaceholderUse::Topic, "{modulex}"},  // refused, kept
    };
    for (const Case& c : cases) {
        // The values are module, serial and host in that order; the host is the same in every
        // case.
        const PlaceholderValues values{QString::fromUtf8(c.module), QString::fromUtf8(c.serial),
                                       QStringLiteral("lab-pc")};
        // Streaming the pattern and serial names the failing case, since several cases share a
        // pattern.
        EXPECT_EQ(expandPlaceholders(QString::fromUtf8(c.pattern), values, c.use),
                  QString::fromUtf8(c.expanded))
            << c.pattern << " / " << c.serial;
    }
    // A 63-character serial passes through a topic whole, so no length cut applies at that size.
    const QString long63(63, QLatin1Char('9'));
    EXPECT_EQ(expandPlaceholders(QStringLiteral("{serial}"), {{}, long63, {}}, PlaceholderUse::Topic),
              long63);
}

TEST(NamePlaceholders, AnUnknownPlaceholderIsNamedInTheRefusal) {
    // No problem is reported when every brace opens one of the three known names, or when there is
    // no brace at all.
    EXPECT_EQ(placeholderProblem(QStringLiteral("{module}_{serial}_{host}.csv")), std::nullopt);
    EXPECT_EQ(placeholderProblem(QStringLiteral("plain.csv")), std::nullopt);
    EXPECT_EQ(placeholderProblem(QStringLiteral("bench_{date}.csv")),
              QStringLiteral("{date} is no placeholder: {module}, {serial} and {host} are"));
    // An unclosed brace is named up to the end of the text, here as {b.
    EXPECT_EQ(placeholderProblem(QStringLiteral("a{b")),
              QStringLiteral("{b is no placeholder: {module}, {serial} and {host} are"));
    // namesTheModule is true when the pattern holds {serial} or {module}; {host} alone names no
    // module.
    EXPECT_TRUE(namesTheModule(QStringLiteral("x/{serial}")));
    EXPECT_TRUE(namesTheModule(QStringLiteral("x/{module}")));
    EXPECT_FALSE(namesTheModule(QStringLiteral("x/{host}")));
}

}  // namespace
}  // namespace voltrix

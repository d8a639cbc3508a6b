// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/text/error_message.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace voltrix {
namespace {

// A full stop is added only when the last character's code sorts after '.', so a closing '.', '!'
// or '-' is left alone, a digit, letter or '/' gets one, and an empty message stays empty.
TEST(ErrorBoxText, FullStopOnlyAfterCharactersSortingAfterThePoint) {
    struct Case {
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {"Unable to write to /x/config.ini", "Unable to write to /x/config.ini."},
        {"'abc' is not a valid integer value", "'abc' is not a valid integer value."},
        {"Done.", "Done."},
        {"Failed!", "Failed!"},  // '!' sorts before '.'
        {"Range -", "Range -"},  // '-' sorts before '.'
        {"Path /", "Path /."},   // '/' sorts after '.'
        {"Wartość 5", "Wartość 5."},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown));
    }
}

// What both programs write on standard error before they end on an
// exception.
TEST(FailureText, NamesTheProgramAndWhatTheExceptionSays) {
    // failureText takes no exception argument, so it is called inside each catch block, where the
    // exception is still being handled; a std::exception gives its what() text, anything else
    // gives unknown error.
    try {
        throw std::runtime_error("cannot map the file");
    } catch (...) {
        EXPECT_EQ(failureText("voltrix-view"), QStringLiteral("voltrix-view: cannot map the file"));
    }
    try {
        throw 42;
    } catch (...) {
        EXPECT_EQ(failureText("voltrix-record"), QStringLiteral("voltrix-record: unknown error"));
    }
}

}  // namespace
}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/logging/write_error_text.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "support/engine/language_fixture.h"

namespace voltrix {
namespace {

// The fixture's use() sets the interface language that the error texts come back in. The second
// and third tests expect Polish before any call to use(), so Polish is the fixture's starting
// language.
class WriteErrorTextTest : public testing::LanguageTest {};

TEST_F(WriteErrorTextTest, CommonCausesAreNamedInTheInterfaceLanguage) {
    // Each code carries its expected wording in both languages, so one table checks both
    // translations of each cause.
    struct Case {
        int code;
        const char* polish;
        const char* english;
    };
    // EACCES and EPERM are given the same words, so both codes read as the same cause to the user.
    const Case cases[] = {
        {ENOSPC, "brak miejsca na dysku", "no space left on the device"},
        {EACCES, "brak uprawnień do zapisu", "no permission to write"},
        {EPERM, "brak uprawnień do zapisu", "no permission to write"},
        {ENOENT, "folder nie istnieje", "the folder does not exist"},
        {EROFS, "system plików tylko do odczytu", "read-only file system"},
        {EISDIR, "podana nazwa jest folderem", "the name is a folder"},
        {EPIPE, "odbiorca zamknął potok", "the reader closed the pipe"},
        {ENXIO, "nikt nie czyta kolejki FIFO", "no one reads the FIFO"},
        {EAGAIN, "odbiorca nie przyjmuje linii", "the reader takes no lines"},
    };
    // None of the expected strings contains this text, which shows that a code with its own
    // wording ignores the system's text.
    const QString system = QStringLiteral("Text of the system");
    for (const Case& c : cases) {
        // The trace tags a failure with the case's Polish text, since a failure inside the loop
        // would not otherwise show which code failed.
        SCOPED_TRACE(c.polish);
        // The language is set before each call, so the check does not depend on the language the
        // previous case left behind.
        use(Language::Polish);
        EXPECT_EQ(writeErrorCause(c.code, system), QString::fromUtf8(c.polish));
        use(Language::English);
        EXPECT_EQ(writeErrorCause(c.code, system), QString::fromUtf8(c.english));
    }
}

TEST_F(WriteErrorTextTest, OtherCausesKeepTheSystemsWords) {
    // For a code outside the table, the system's own text comes back unchanged.
    EXPECT_EQ(writeErrorCause(EIO, QStringLiteral("Input/output error")),
              QStringLiteral("Input/output error"));
    // Code zero with an empty system text falls back to a fixed unknown-error wording, in Polish
    // because no language was chosen.
    EXPECT_EQ(writeErrorCause(0, QString()), QString::fromUtf8("nieznany błąd"));
}

TEST_F(WriteErrorTextTest, TheMessageNamesTheCause) {
    // The full message is a fixed lead-in, a colon and the cause. "Unknown error" is dropped
    // because ENOSPC has its own words.
    EXPECT_EQ(measurementFileErrorText(ENOSPC, QStringLiteral("Unknown error")),
              QString::fromUtf8("Nie można zapisać pliku pomiarowego: brak miejsca na dysku"));
    use(Language::English);
    EXPECT_EQ(measurementFileErrorText(ENOENT, QStringLiteral("No such file or directory")),
              QStringLiteral("The measurement file cannot be written: the folder does not exist"));
}

}  // namespace
}  // namespace voltrix

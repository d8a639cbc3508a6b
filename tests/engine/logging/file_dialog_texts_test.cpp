// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/logging/file_dialog_texts.h"

#include <gtest/gtest.h>

#include "support/engine/language_fixture.h"

namespace voltrix {
namespace {

using FileDialogTextsTest = testing::LanguageTest;

// The first call comes before any use(), so the language the fixture starts with must give the
// Polish texts checked below.
TEST_F(FileDialogTextsTest, TitleAndFileTypesInBothLanguages) {
    const FileDialogTexts polish = measurementFileDialogTexts();
    EXPECT_EQ(polish.title, QStringLiteral("Plik pomiarowy"));
    // The Qt patterns (*.txt) and (*.csv) close each filter, after the translated description.
    EXPECT_EQ(polish.nameFilters,
              (QStringList{QStringLiteral("Plik tekstowy (*.txt)"),
                           QString::fromUtf8("Plik z danymi oddzielonymi średnikami (*.csv)")}));
    EXPECT_EQ(polish.defaultSuffix, QStringLiteral("csv"));

    // The texts are read again after this switch, so measurementFileDialogTexts() must pick up the
    // current language at each call rather than once.
    use(Language::English);
    const FileDialogTexts english = measurementFileDialogTexts();
    EXPECT_EQ(english.title, QStringLiteral("Measurement file"));
    // The English descriptions keep their own spelling; the patterns that Qt
    // reads follow them in brackets.
    EXPECT_EQ(
        english.nameFilters,
        (QStringList{QStringLiteral("Text file (*. txt) (*.txt)"),
                     QStringLiteral("File with data separated by semicolons (*. csv) (*.csv)")}));
}

}  // namespace
}  // namespace voltrix

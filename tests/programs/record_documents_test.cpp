// SPDX-License-Identifier: GPL-3.0-or-later
// The manual page and the README say what kRecordExits and kRecordDefaults
// say: the table is the one source, the documents follow it.

#include <gtest/gtest.h>

#include <map>
#include <variant>

#include <QFile>
#include <QRegularExpression>
#include <QStringList>

#include "programs/record/record_options.h"

namespace voltrix {
namespace {

// Reads the whole file as UTF-8. A file that cannot be opened adds a non-fatal failure and returns
// an empty text, so the test goes on and its later checks fail against nothing.
QString fileText(const char* path) {
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    return QString::fromUtf8(file.readAll());
}

// The words as a reader sees them: no roff or Markdown marks, one blank
// between words, lower case.
QString plain(QString text) {
    // The first pattern is a backslash, an f and one of B, I, R or P, which are the roff font
    // switches. Both patterns are compiled once, on the first call.
    static const QRegularExpression font(QStringLiteral("\\\\f[BIRP]"));
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // Font switches go first, so "\fB\-\-keep\fR" becomes "\-\-keep" and then "--keep".
    text.remove(font);
    text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    text.replace(QStringLiteral("\\~"), QStringLiteral(" "));
    text.replace(QStringLiteral("\\|"), QStringLiteral("|"));
    // Backticks mark code in Markdown. Removing them makes "`--keep`" in the README read as
    // "--keep", the same as in the manual page.
    text.remove(QLatin1Char('`'));
    // Each run of white space, line ends included, becomes one blank, so where a document wraps
    // its lines does not matter. Lower case lets "Default 1GiB" match "default 1gib".
    text.replace(blanks, QStringLiteral(" "));
    return text.trimmed().toLower();
}

// The `.TP` entries of the manual page's section `name`, by their first line.
std::map<QString, QString> manualEntries(const QString& page, const QString& name) {
    std::map<QString, QString> entries;
    // The header must be the whole line ".SH name". If the section is not found the map is empty,
    // and the callers then report its codes or options as missing.
    const qsizetype start = page.indexOf(QStringLiteral(".SH ") + name + QLatin1Char('\n'));
    if (start < 0) {
        return entries;
    }
    // Searching from start + 1 skips the section's own header. With no later header the section
    // runs to the end of the page.
    qsizetype end = page.indexOf(QStringLiteral("\n.SH "), start + 1);
    const QString section = page.mid(start, end < 0 ? -1 : end - start);
    // Splitting on ".TP" lines leaves the section heading and any prose before the first entry in
    // the first piece, which mid(1) drops. Each entry is keyed by its tag line, and a later entry
    // with the same tag line replaces an earlier one.
    for (const QString& entry : section.split(QStringLiteral("\n.TP\n")).mid(1)) {
        const qsizetype firstEnd = entry.indexOf(QLatin1Char('\n'));
        entries[entry.left(firstEnd)] = entry.mid(firstEnd + 1);
    }
    return entries;
}

TEST(RecordDocuments, TheExitCodesAreTheTables) {
    std::map<QString, QString> table;
    for (const RecordExitRow& row : kRecordExits) {
        // Codes become decimal text, the same keys that the manual's tag lines and the README's
        // rows give.
        table[QString::number(static_cast<int>(row.code))] = plain(QString::fromLatin1(row.meaning));
    }

    std::map<QString, QString> manual;
    for (const auto& [first, text] :
         manualEntries(fileText(VOLTRIX_RECORD_MANUAL), QStringLiteral("EXIT STATUS"))) {
        // The tag line of an exit code is taken to be ".B " followed by the code, so the text
        // after those three characters is the key.
        manual[first.mid(QStringLiteral(".B ").size())] = plain(text);
    }
    std::map<QString, QString> readme;
    // Matches a row such as "| 64 | usage |" on its own line. The header row and the row of dashes
    // have no digits in their first cell, so they are skipped.
    static const QRegularExpression row(QStringLiteral("^\\| (\\d+) \\| (.*) \\|$"),
                                        QRegularExpression::MultilineOption);
    const QString readmeText = fileText(VOLTRIX_README);
    const qsizetype tableStart = readmeText.indexOf(QStringLiteral("| Exit code | Meaning |"));
    ASSERT_GE(tableStart, 0);
    // The table ends at the first blank line. If there is none, the length is negative and mid
    // gives the rest of the text.
    const QString readmeTable = readmeText.mid(tableStart, readmeText.indexOf(QStringLiteral("\n\n"), tableStart) - tableStart);
    for (auto match = row.globalMatch(readmeTable); match.hasNext();) {
        const QRegularExpressionMatch found = match.next();
        readme[found.captured(1)] = plain(found.captured(2));
    }

    for (const auto& [name, document] : {std::pair{"manual page", &manual}, std::pair{"README", &readme}}) {
        SCOPED_TRACE(name);
        QStringList codes;
        // std::map keeps its keys sorted as text, so comparing the two key lists shows any code
        // that is missing or added on either side.
        for (const auto& entry : *document) {
            codes << entry.first;
        }
        QStringList expected;
        for (const auto& entry : table) {
            expected << entry.first;
        }
        EXPECT_EQ(codes, expected);
        for (const auto& [code, meaning] : table) {
            const auto said = document->find(code);
            if (said != document->end()) {
                // The document may say more than the table, but it must contain the table's whole
                // meaning once both are made plain. Codes absent from the document are skipped
                // here, because the list comparison above has already reported them.
                EXPECT_TRUE(said->second.contains(meaning))
                    << code.toStdString() << ": \"" << said->second.toStdString()
                    << "\" does not say \"" << meaning.toStdString() << "\"";
            }
        }
    }
}

TEST(RecordDocuments, TheDefaultsAreTheTables) {
    const QString page = fileText(VOLTRIX_RECORD_MANUAL);
    const QString readme = fileText(VOLTRIX_README);
    // Parsing without the option gives the program's own defaults. --publish is given in every
    // parse because --publish-queue is refused without it.
    const auto none = parseRecordOptions({QStringLiteral("voltrix-record"),
                                          QStringLiteral("--publish"),
                                          QStringLiteral("mqtt://broker/p")});
    ASSERT_TRUE(std::holds_alternative<RecordOptions>(none));
    for (const RecordDefault& row : kRecordDefaults) {
        const QString option = QString::fromLatin1(row.option);
        const QString value = QString::fromLatin1(row.value);
        SCOPED_TRACE(row.option);
        // A row holding "--min-free" and "1GiB", for example, must be described with "default
        // 1gib".
        const QString said = QStringLiteral("default ") + value.toLower();

        // The program's own default is what the text says.
        const auto given = parseRecordOptions({QStringLiteral("voltrix-record"),
                                               QStringLiteral("--publish"),
                                               QStringLiteral("mqtt://broker/p"), option, value});
        ASSERT_TRUE(std::holds_alternative<RecordOptions>(given));
        const auto& taken = std::get<RecordOptions>(given);
        const auto& unset = std::get<RecordOptions>(none);
        // Passing the documented value must change neither field, which shows that the table's
        // value is the one the parser uses when the option is absent.
        EXPECT_EQ(taken.minFreeBytes, unset.minFreeBytes);
        EXPECT_EQ(taken.publishQueueBytes, unset.publishQueueBytes);

        bool inManual = false;
        for (const auto& [first, text] : manualEntries(page, QStringLiteral("OPTIONS"))) {
            // The blank after the option keeps an option from matching an entry whose name merely
            // begins with it, as "--publish" begins "--publish-queue". Every matching entry is
            // checked, and at least one must exist.
            if (plain(first).startsWith(option + QLatin1Char(' '))) {
                inManual = true;
                EXPECT_TRUE(plain(text).contains(said)) << text.toStdString();
            }
        }
        EXPECT_TRUE(inManual);

        // A paragraph or a table row that starts with the option.
        bool inReadme = false;
        // Splits at blank lines and before each line that starts with "|", so each table row
        // becomes a block of its own. The lookahead keeps the "|" at the start of the row.
        for (QString block : readme.split(QRegularExpression(QStringLiteral("\n\n|\n(?=\\|)")))) {
            block = plain(block);
            if (block.startsWith(option + QLatin1Char(' ')) ||
                block.startsWith(QStringLiteral("| ") + option + QLatin1Char(' '))) {
                inReadme = true;
                EXPECT_TRUE(block.contains(said)) << block.toStdString();
            }
        }
        EXPECT_TRUE(inReadme);
    }
}

}  // namespace
}  // namespace voltrix

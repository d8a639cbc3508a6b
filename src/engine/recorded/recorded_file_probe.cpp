// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/recorded_file_probe.h"

#include <cerrno>
#include <cstring>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "engine/logging/write_error_text.h"
#include "engine/recorded/line_cutter.h"
#include "engine/recorded/line_parser.h"
#include "engine/recorded/read_error_text.h"

namespace voltrix {
namespace {

// Converts through UTF-16 so that non-ASCII path names reach Qt unchanged on every platform.
QString toQString(const std::filesystem::path& path) {
    return QString::fromStdU16String(path.u16string());
}

}  // namespace

// Uses status, which follows links, so a link to a pipe counts as a stream; any error, including a
// missing file, gives false.
bool isStreamFile(const std::filesystem::path& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    return !error && std::filesystem::exists(status) &&
           !std::filesystem::is_regular_file(status) && !std::filesystem::is_directory(status);
}

RecordedFileProbe probeRecordedFile(const std::filesystem::path& path, std::size_t maxLines,
                                    std::size_t maxBytes) {
    RecordedFileProbe probe;
    QFile file(toQString(path));
    // Cleared so that a failed open leaves only this call's error number, not an older one.
    errno = 0;
    if (!file.open(QIODevice::ReadOnly)) {
        probe.errorCode = errno;
        // Qt refuses a directory itself without setting errno, so the code is set to EISDIR here.
        if (QFileInfo(file).isDir()) {
            probe.errorCode = EISDIR;  // refused by Qt, before the system was asked
        }
        probe.error = file.errorString().toStdString();
        return probe;
    }
    // Reads at most maxBytes bytes; a shorter file gives just its own bytes and an empty file
    // gives an empty head.
    const QByteArray head = file.read(static_cast<qint64>(maxBytes));
    probe = probeRecordedHead(std::string_view(head.constData(), static_cast<std::size_t>(head.size())),
                              maxLines);
    return probe;
}

RecordedFileProbe probeRecordedHead(std::string_view head, std::size_t maxLines) {
    RecordedFileProbe probe;
    // Whole lines only: a half line at the end may be cut by the bytes read.
    LineCutter cutter;
    const LineCutter::Cut cut = cutter.cut(head);
    // Lines the cutter found too long are counted as left out, though none of them is kept.
    probe.otherLines += cut.tooLong;
    const char* p = cut.lines.data();
    const char* const end = p + cut.lines.size();
    // Stops at maxLines kept lines, so lines after that are neither kept nor counted in
    // otherLines.
    while (p < end && probe.lines.size() < maxLines) {
        const std::string_view whole = lineAt(p, end);
        p += whole.size();
        const std::string_view line = withoutLineEnd(whole);
        // A line is kept only if it is not too long and some layout reads it; the others only add
        // to otherLines.
        if (!tooLongLine(whole) && someLayoutReads(line)) {
            probe.lines.emplace_back(line);
        } else {
            ++probe.otherLines;
        }
    }
    return probe;
}

bool layoutFits(const RecordedLayout& layout, const std::vector<std::string>& lines) {
    std::size_t read = 0;
    ParsedLine parsed;
    for (const std::string& line : lines) {
        read += parseMeasurementLine(line, layout, parsed) ? 1 : 0;
    }
    // With 5 lines, 2 read gives 4 < 5 and fails, while 3 read gives 6 >= 5 and fits. With 1 line,
    // 0 read fails. Empty input fits.
    return read * 2 >= lines.size() && (lines.empty() || read > 0);
}

RecordedExportResult exportRecordedLines(const std::filesystem::path& source,
                                         const RecordedLayout& layout, std::size_t first,
                                         std::size_t last, const std::filesystem::path& target) {
    QFile in(toQString(source));
    errno = 0;
    if (!in.open(QIODevice::ReadOnly)) {
        return {readErrorCause(errno, in.errorString())};
    }
    // Seeks before each read, so the reader can ask for any offset in any order; a failed seek
    // gives -1.
    const ByteReader read = [&in](std::uint64_t offset, char* into, std::size_t bytes) -> std::int64_t {
        errno = 0;
        if (!in.seek(static_cast<qint64>(offset))) {
            return -1;
        }
        return in.read(into, static_cast<qint64>(bytes));
    };
    // Starts at a default LineReadStart, which is taken as the very beginning of the file with
    // line numbering from zero.
    return exportRecordedLines({source}, read, LineReadStart{}, layout, first, last, target);
}

RecordedExportResult exportRecordedLines(const std::vector<std::filesystem::path>& sources,
                                         const ByteReader& read, const LineReadStart& start,
                                         const RecordedLayout& layout, std::size_t first,
                                         std::size_t last, const std::filesystem::path& target) {
    const QString targetName = toQString(target);
    const QFileInfo targetInfo(targetName);
    // Only checked when the target exists, since a new target cannot be a source; canonical paths
    // catch ../ paths and links.
    for (const std::filesystem::path& source : sources) {
        if (targetInfo.exists() &&
            QFileInfo(toQString(source)).canonicalFilePath() == targetInfo.canonicalFilePath()) {
            return {QCoreApplication::translate(
                "RecordedFile", "linii nie można zapisać w pliku, z którego pochodzą")};
        }
    }
    // QSaveFile writes to a temporary file, so an existing target stays as it was until commit
    // succeeds.
    QSaveFile out(targetName);
    errno = 0;
    if (!out.open(QIODevice::WriteOnly)) {
        return {writeErrorCause(errno, out.errorString())};
    }
    // Counts only lines that parse, matching the numbering used by first and last.
    std::size_t index = start.line;  // the number of the next line that parses
    ParsedLine parsed;
    int writeErrno = 0;
    bool writeFailed = false;
    // Returns false once no more lines are wanted or a write failed, and true to go on, even past
    // a skipped line.
    const auto copy = [&](std::string_view line, bool tooLong) {
        if (index >= last) {
            return false;
        }
        if (tooLong || !parseMeasurementLine(line, layout, parsed)) {
            return true;
        }
        errno = 0;
        // Lines before first still advance index but are not written; each written line keeps its
        // own line end.
        if (index >= first &&
            out.write(line.data(), static_cast<qint64>(line.size())) != static_cast<qint64>(line.size())) {
            writeErrno = errno;
            writeFailed = true;
            return false;
        }
        ++index;
        return true;
    };
    int readErrno = 0;
    if (!readLinesAt(read, start.block.offset, copy, readErrno)) {
        return {readErrorCause(readErrno, QString::fromLocal8Bit(std::strerror(readErrno)))};
    }
    // Checked after reading, because a failed write ends the reading without a read error.
    if (writeFailed) {
        return {writeErrorCause(writeErrno, out.errorString())};
    }
    errno = 0;
    // Without a successful commit, the temporary file is dropped and the target is left untouched.
    if (!out.commit()) {
        return {writeErrorCause(errno, out.errorString())};
    }
    return {};
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/logging/split_files.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <tuple>
#include <utility>
#include <vector>

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include "engine/logging/civil_days.h"

namespace voltrix {
namespace {

struct NameParts {
    QString folder;  // as given, with its separator: "" for the current folder
    QString stem;
    QString suffix;  // with its dot, or empty
};

// "logs/bench.csv" is "logs/", "bench", ".csv"; a name starting with its
// only dot (".csv") has no suffix.
NameParts nameParts(const QString& baseName) {
    const QString fileName = QFileInfo(baseName).fileName();
    NameParts parts;
    parts.folder = baseName.left(baseName.size() - fileName.size());
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) {
        parts.stem = fileName;
    } else {
        parts.stem = fileName.left(dot);
        parts.suffix = fileName.mid(dot);
    }
    return parts;
}

// A name as splitFileName gives it, of the stem and suffix patterns given:
// captures 1..6 are the start's fields, 7 the date's separator from the time
// ('T' now, '_' in the old names), 8 the offset ("+0100", "Z", or none in the
// old names), 9 the number of the second.
QRegularExpression splitNamePattern(const QString& stem, const QString& suffix) {
    return QRegularExpression(
        QStringLiteral("^%1_(\\d{4})-(\\d\\d)-(\\d\\d)([T_])(\\d\\d)-(\\d\\d)-"
                       "(\\d\\d)([+-]\\d{4}|Z)?(?:_(\\d+))?%2$")
            .arg(stem, suffix));
}

std::optional<SplitFileStart> startOf(const QRegularExpressionMatch& match) {
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    SplitFileStart found;
    ClockReading& t = found.start;
    t.year = match.captured(1).toInt();
    t.month = match.captured(2).toInt();
    t.day = match.captured(3).toInt();
    t.hour = match.captured(5).toInt();
    t.minute = match.captured(6).toInt();
    t.second = match.captured(7).toInt();
    // The new names have both the 'T' and an offset, the old ones neither.
    const bool newName = match.captured(4) == QStringLiteral("T");
    const QString offset = match.captured(8);
    if (newName == offset.isEmpty()) {
        return std::nullopt;
    }
    if (offset == QStringLiteral("Z")) {
        found.utcOffsetMinutes = 0;
    } else if (!offset.isEmpty()) {
        const int hours = offset.mid(1, 2).toInt();
        const int minutes = offset.mid(3, 2).toInt();
        if (hours > 23 || minutes > 59) {
            return std::nullopt;
        }
        found.utcOffsetMinutes =
            (offset.front() == QLatin1Char('-') ? -1 : 1) * (hours * 60 + minutes);
    }
    bool numberOk = true;
    if (!match.captured(9).isEmpty()) {
        found.number = match.captured(9).toInt(&numberOk);
    }
    // A leap second is 60; never a number 0, which no name gets.
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour > 23 || t.minute > 59 ||
        t.second > 60 || !numberOk || found.number < 1) {
        return std::nullopt;
    }
    return found;
}

QString twoDigits(int value) {
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

std::int64_t localSeconds(const ClockReading& t) {
    return daysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
               86400 +
           t.hour * 3600 + t.minute * 60 + t.second;
}

}  // namespace

std::optional<std::int64_t> SplitFileStart::instant() const {
    if (!utcOffsetMinutes) {
        return std::nullopt;
    }
    return localSeconds(start) - std::int64_t{*utcOffsetMinutes} * 60;
}

std::int64_t SplitFileStart::likelyInstant() const {
    if (const std::optional<std::int64_t> known = instant()) {
        return *known;
    }
    std::tm local{};
    local.tm_year = start.year - 1900;
    local.tm_mon = start.month - 1;
    local.tm_mday = start.day;
    local.tm_hour = start.hour;
    local.tm_min = start.minute;
    local.tm_sec = start.second;
    local.tm_isdst = -1;
    const std::time_t seconds = std::mktime(&local);
    // A time the system cannot place: as if it were UTC.
    return seconds == static_cast<std::time_t>(-1) ? localSeconds(start)
                                                   : static_cast<std::int64_t>(seconds);
}

bool operator<(const SplitFileStart& a, const SplitFileStart& b) {
    return std::tuple(a.likelyInstant(), a.number) < std::tuple(b.likelyInstant(), b.number);
}

SplitFileStart splitFileStart(std::chrono::system_clock::time_point instant, int number) {
    SplitFileStart start;
    start.start = toLocalClock(instant);
    start.start.millisecond = 0;
    start.number = number;
    start.utcOffsetMinutes = utcOffsetSeconds(instant) / 60;
    return start;
}

std::optional<SplitFileStart> parseSplitFileName(const QString& fileName) {
    // Any stem, and a suffix as nameParts takes it: from the last dot.
    static const QRegularExpression pattern =
        splitNamePattern(QStringLiteral(".*"), QStringLiteral("(?:\\.[^.]*)?"));
    return startOf(pattern.match(QFileInfo(fileName).fileName()));
}

QString splitFileName(const QString& baseName, const SplitFileStart& start) {
    const NameParts parts = nameParts(baseName);
    const ClockReading& t = start.start;
    QString name = parts.folder + parts.stem + QLatin1Char('_') +
                   QStringLiteral("%1").arg(t.year, 4, 10, QLatin1Char('0')) + QLatin1Char('-') +
                   twoDigits(t.month) + QLatin1Char('-') + twoDigits(t.day);
    if (start.utcOffsetMinutes) {
        const int offset = *start.utcOffsetMinutes;
        name += QLatin1Char('T') + twoDigits(t.hour) + QLatin1Char('-') + twoDigits(t.minute) +
                QLatin1Char('-') + twoDigits(t.second) + QLatin1Char(offset < 0 ? '-' : '+') +
                twoDigits(std::abs(offset) / 60) + twoDigits(std::abs(offset) % 60);
    } else {
        name += QLatin1Char('_') + twoDigits(t.hour) + QLatin1Char('-') + twoDigits(t.minute) +
                QLatin1Char('-') + twoDigits(t.second);
    }
    if (start.number > 1) {
        name += QLatin1Char('_') + QString::number(start.number);
    }
    return name + parts.suffix;
}

QString splitFileName(const QString& baseName, std::chrono::system_clock::time_point start,
                      int number) {
    return splitFileName(baseName, splitFileStart(start, number));
}

QString freeSplitFileName(const QString& baseName, SplitFileStart& start) {
    for (;; ++start.number) {
        const QString name = splitFileName(baseName, start);
        // A dangling link counts too: writing to it would create its target.
        if (!QFileInfo(name).exists() && !QFileInfo(name).isSymLink()) {
            return name;
        }
    }
}

QStringList filesOfRecording(const QString& baseName) {
    const NameParts parts = nameParts(baseName);
    const QRegularExpression pattern = splitNamePattern(QRegularExpression::escape(parts.stem),
                                                        QRegularExpression::escape(parts.suffix));
    const QDir folder(parts.folder.isEmpty() ? QStringLiteral(".") : parts.folder);
    std::vector<std::pair<SplitFileStart, QString>> found;
    // A link is none of the recording's files, whatever it points to.
    for (const QString& name :
         folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks)) {
        if (const std::optional<SplitFileStart> start = startOf(pattern.match(name))) {
            found.push_back({*start, parts.folder + name});
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.first < b.first || (!(b.first < a.first) && a.second < b.second);
    });
    QStringList files;
    for (const auto& file : found) {
        files.push_back(file.second);
    }
    return files;
}

QStringList surplusFiles(const QStringList& existing, const QStringList& ours, std::size_t keep) {
    if (keep == 0) {
        return {};
    }
    QStringList ordered;
    for (const QString& file : existing) {
        if (!ours.contains(file)) {
            ordered.push_back(file);
        }
    }
    for (const QString& file : ours) {
        if (existing.contains(file)) {
            ordered.push_back(file);
        }
    }
    const auto surplus = static_cast<qsizetype>(ordered.size()) - static_cast<qsizetype>(keep);
    return surplus > 0 ? ordered.mid(0, surplus) : QStringList{};
}

}  // namespace voltrix

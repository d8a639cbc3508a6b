// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/recorded_file_set.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "engine/logging/split_files.h"
#include "engine/recorded/line_parser.h"
#include "engine/recorded/read_error_text.h"
#include "engine/recorded/recorded_file_probe.h"

namespace voltrix {
namespace {

namespace fs = std::filesystem;

QString toQString(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

RecordedFileSetResult failure(QString error) {
    RecordedFileSetResult result;
    result.error = std::move(error);
    return result;
}

// A name starting with a dot is hidden on every system, as are the files
// the system itself marks so.
bool isHidden(const fs::path& path) {
    const QString name = toQString(path.filename());
    return name.startsWith(QLatin1Char('.')) || QFileInfo(toQString(path)).isHidden();
}

struct Candidate {
    fs::path path;
    QString name;  // the file name alone
    std::optional<RecordedFileProbe> probe;
    std::int64_t key = 0;  // what it is ordered by before its name
};

bool byKeyThenName(const Candidate& a, const Candidate& b) {
    if (a.key != b.key) {
        return a.key < b.key;
    }
    if (a.name != b.name) {
        return a.name < b.name;
    }
    return a.path < b.path;
}

// The first line of the file's head that `layout` reads.
std::optional<ParsedLine> firstLine(Candidate& candidate, const RecordedLayout& layout) {
    if (!candidate.probe) {
        candidate.probe = probeRecordedFile(candidate.path);
    }
    ParsedLine parsed;
    for (const std::string& line : candidate.probe->lines) {
        if (parseMeasurementLine(line, layout, parsed)) {
            return parsed;
        }
    }
    return std::nullopt;
}

// Keys from the names when all are split-file names (with their offset from
// UTC unless `oldNames`): their order within one second is their number, so
// the ranks of the sorted starts are the keys.
bool keyBySplitNames(std::vector<Candidate>& candidates, bool oldNames) {
    std::vector<std::pair<SplitFileStart, std::size_t>> starts;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const std::optional<SplitFileStart> start = parseSplitFileName(candidates[i].name);
        if (!start || (!oldNames && !start->instant())) {
            return false;
        }
        starts.push_back({*start, i});
    }
    std::sort(starts.begin(), starts.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::int64_t rank = 0;
    for (std::size_t k = 0; k < starts.size(); ++k) {
        if (k > 0 && starts[k - 1].first < starts[k].first) {
            ++rank;
        }
        candidates[starts[k].second].key = rank;
    }
    return true;
}

// Keys from the first line when every file has one with a date and time, or
// with a counter: a time of day alone would put a file after midnight first.
bool keyByFirstLines(std::vector<Candidate>& candidates, const RecordedLayout& layout) {
    const bool byTime = layout.has(LogColumn::Date) && layout.has(LogColumn::Time);
    if (!byTime && !layout.has(LogColumn::Counter)) {
        return false;
    }
    std::vector<std::int64_t> keys;
    for (Candidate& candidate : candidates) {
        const std::optional<ParsedLine> line = firstLine(candidate, layout);
        if (!line || (!byTime && !line->counterKnown)) {
            return false;
        }
        keys.push_back(byTime ? line->time : line->counter);
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        candidates[i].key = keys[i];
    }
    return true;
}

RecordedFileSetResult inTimeOrder(std::vector<Candidate> candidates, const RecordedLayout& layout) {
    if (!keyBySplitNames(candidates, false) && !keyByFirstLines(candidates, layout) &&
        !keyBySplitNames(candidates, true)) {
        for (Candidate& candidate : candidates) {
            candidate.key = 0;
        }
    }
    std::sort(candidates.begin(), candidates.end(), byKeyThenName);
    RecordedFileSetResult result;
    for (Candidate& candidate : candidates) {
        result.files.push_back(std::move(candidate.path));
    }
    return result;
}

Candidate candidateOf(const fs::path& path) {
    return {path, toQString(path.filename()), std::nullopt, 0};
}

// What tells a file from any other, whatever the path to it (links followed):
// its device and inode, where the system has them; else its canonical path.
// Nothing for a file that is not there.
std::optional<std::string> fileKey(const fs::path& path) {
#if defined(_WIN32)
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    if (error) {
        return std::nullopt;
    }
    return canonical.string();
#else
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    return std::to_string(status.st_dev) + ':' + std::to_string(status.st_ino);
#endif
}

bool isLink(const fs::path& path) {
    std::error_code error;
    return fs::is_symlink(fs::symlink_status(path, error));
}

// Takes each file once: of several paths to one file the first that is no
// link, else the first; those left out go to `skipped`, told in `notice`.
struct TakenOnce {
    std::vector<Candidate> candidates;
    std::vector<fs::path> skipped;
    QString notice;
};

TakenOnce takeEachFileOnce(std::vector<Candidate> candidates) {
    std::vector<std::size_t> preference(candidates.size());
    for (std::size_t i = 0; i < preference.size(); ++i) {
        preference[i] = i;
    }
    std::vector<bool> links;
    for (const Candidate& candidate : candidates) {
        links.push_back(isLink(candidate.path));
    }
    std::stable_sort(preference.begin(), preference.end(),
                     [&](std::size_t a, std::size_t b) { return !links[a] && links[b]; });
    std::map<std::string, std::size_t> kept;
    std::vector<std::optional<std::size_t>> sameAs(candidates.size());
    for (const std::size_t i : preference) {
        if (const std::optional<std::string> key = fileKey(candidates[i].path)) {
            const auto [found, added] = kept.emplace(*key, i);
            if (!added) {
                sameAs[i] = found->second;
            }
        }
    }
    TakenOnce taken;
    QStringList told;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!sameAs[i]) {
            continue;
        }
        taken.skipped.push_back(candidates[i].path);
        told.push_back(QCoreApplication::translate("Viewer", "pominięto %1: to ten sam plik co %2")
                           .arg(QDir::toNativeSeparators(toQString(candidates[i].path)),
                                QDir::toNativeSeparators(toQString(candidates[*sameAs[i]].path))));
    }
    taken.notice = told.join(QStringLiteral("; "));
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!sameAs[i]) {
            taken.candidates.push_back(std::move(candidates[i]));
        }
    }
    return taken;
}

// The files in time order, each once.
RecordedFileSetResult eachOnceInTimeOrder(std::vector<Candidate> candidates,
                                          const RecordedLayout& layout) {
    TakenOnce taken = takeEachFileOnce(std::move(candidates));
    RecordedFileSetResult result = inTimeOrder(std::move(taken.candidates), layout);
    result.skipped = std::move(taken.skipped);
    result.notice = std::move(taken.notice);
    return result;
}

RecordedFileSetResult filesOfFolder(const fs::path& folder, const RecordedLayout& layout) {
    std::vector<Candidate> candidates;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator();
         it.increment(error)) {
        const fs::path& path = it->path();
        // Follows a link: a link to a measurement file is one.
        std::error_code statusError;
        if (!fs::is_regular_file(it->status(statusError)) || isHidden(path)) {
            continue;
        }
        Candidate candidate = candidateOf(path);
        candidate.probe = probeRecordedFile(path);
        if (candidate.probe->error.empty() && !candidate.probe->lines.empty()) {
            candidates.push_back(std::move(candidate));
        }
    }
    if (error) {
        return failure(readErrorCause(error.value(), QString::fromStdString(error.message())));
    }
    if (candidates.empty()) {
        return failure(
            QCoreApplication::translate("Viewer", "w folderze nie ma plików pomiarowych"));
    }
    // The folder's order is the system's: which of two names of one file is
    // kept must not depend on it.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& a, const Candidate& b) { return a.path < b.path; });
    return eachOnceInTimeOrder(std::move(candidates), layout);
}

}  // namespace

RecordedFileSetResult resolveRecordedFiles(const std::vector<fs::path>& opened,
                                           const RecordedLayout& layout) {
    if (opened.empty()) {
        return failure(QCoreApplication::translate("Viewer", "nie wybrano pliku"));
    }
    if (opened.size() == 1) {
        std::error_code error;
        if (fs::is_directory(opened.front(), error)) {
            return filesOfFolder(opened.front(), layout);
        }
        RecordedFileSetResult result;
        result.files.push_back(opened.front());
        return result;
    }
    std::vector<Candidate> candidates;
    for (const fs::path& path : opened) {
        std::error_code error;
        const fs::file_status status = fs::status(path, error);
        // One missing is left to the opening, which names the cause.
        if (fs::exists(status) && !fs::is_regular_file(status)) {
            return failure(
                QCoreApplication::translate(
                    "Viewer", "%1 nie jest zwykłym plikiem, a tylko takie można otworzyć razem")
                    .arg(QDir::toNativeSeparators(toQString(path))));
        }
        candidates.push_back(candidateOf(path));
    }
    return eachOnceInTimeOrder(std::move(candidates), layout);
}

}  // namespace voltrix

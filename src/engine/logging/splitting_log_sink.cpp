// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/logging/splitting_log_sink.h"

#include <cerrno>
#include <utility>

#include <QFileInfo>

#include "engine/platform/output_file.h"

namespace voltrix {

namespace {

// How often a line tries the next number when its name was taken between
// looking and making the file.
constexpr int kNameAttempts = 100;

// The file written is gone, or another took its name (ESTALE, where the
// system has it): see reopenOwnFile.
bool fileLost(int errorCode) {
#if defined(ESTALE)
    if (errorCode == ESTALE) {
        return true;
    }
#endif
    return errorCode == ENOENT;
}

bool sameSecond(const SplitFileStart& a, const SplitFileStart& b) {
    return a.start == b.start && a.utcOffsetMinutes == b.utcOffsetMinutes;
}

}  // namespace

SplittingLogSink::SplittingLogSink(Options options) : options_(std::move(options)) {
    if (!options_.clock) {
        options_.clock = [] { return std::chrono::system_clock::now(); };
    }
    log_.makeNewFiles();
}

LogSink::Result SplittingLogSink::append(const QString& fileName, std::string_view line) {
    if (current_.isEmpty() || fileFull(line.size())) {
        return appendFirstLine(fileName, line);
    }
    const Result result = log_.append(current_, line);
    if (result == Result::Written) {
        taken(fileName, line.size());
    } else if (fileLost(log_.lastErrorCode())) {
        // The next line starts a new file.
        current_.clear();
    }
    return result;
}

// A new file, made with its first line. When that line fails the file is
// gone again (MeasurementLog::makeNewFiles), and so is its name: the next
// line names its own.
LogSink::Result SplittingLogSink::appendFirstLine(const QString& baseName, std::string_view line) {
    startFile(baseName);
    for (int attempt = 1;; ++attempt) {
        if (log_.append(current_, line) == Result::Written) {
            taken(baseName, line.size());
            return Result::Written;
        }
        if (log_.lastErrorCode() != EEXIST || attempt == kNameAttempts) {
            // Its number is free again: no file ever held a line under it.
            --named_.number;
            current_.clear();
            return Result::Failed;
        }
        ++named_.number;
        current_ = freeSplitFileName(baseName, named_);
    }
}

bool SplittingLogSink::appendBlock(const QString& fileName, std::string_view lines) {
    if (current_.isEmpty() || fileFull(lines.size())) {
        return false;
    }
    if (!log_.appendBlock(current_, lines)) {
        return false;
    }
    taken(fileName, lines.size());
    return true;
}

// A file with no line yet is never full: a line bigger than the limit gets
// a file of its own.
bool SplittingLogSink::fileFull(std::size_t bytes) const {
    if (fileBytes_ == 0) {
        return false;
    }
    const SplitLimit& limit = options_.limit;
    if (limit.bytes != 0 && fileBytes_ + bytes > limit.bytes) {
        return true;
    }
    return limit.duration.count() != 0 && options_.clock() - fileStart_ >= limit.duration;
}

void SplittingLogSink::startFile(const QString& baseName) {
    // The full file goes on the disk before the next one begins.
    log_.close();
    fileStart_ = options_.clock();
    SplitFileStart start = splitFileStart(fileStart_);
    // A number of this second is never handed out twice, though --keep may
    // have deleted its file: the numbers keep the files' order.
    if (sameSecond(start, named_)) {
        start.number = named_.number + 1;
    }
    current_ = freeSplitFileName(baseName, start);
    named_ = start;
    fileBytes_ = 0;
    announced_ = false;
}

void SplittingLogSink::taken(const QString& baseName, std::size_t bytes) {
    fileBytes_ += bytes;
    if (announced_) {
        return;
    }
    announced_ = true;
    // Only now does the new file exist to count among those kept.
    removeSurplus(baseName);
    if (options_.onFileStarted) {
        options_.onFileStarted(current_);
    }
}

void SplittingLogSink::removeSurplus(const QString& baseName) {
    if (options_.keep == 0) {
        return;
    }
    ours_.push_back(current_);
    const QStringList existing = filesOfRecording(baseName);
    for (const QString& file : surplusFiles(existing, ours_, options_.keep)) {
        const int errorCode = removeRegularFile(file);
        if (options_.onFileRemoved) {
            options_.onFileRemoved(file, errorCode);
        }
    }
    // Those gone, by --keep or by hand, are no longer counted.
    QStringList left;
    for (const QString& file : ours_) {
        if (existing.contains(file) && QFileInfo::exists(file)) {
            left.push_back(file);
        }
    }
    ours_ = left;
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

#include <QString>
#include <QStringList>

#include "engine/logging/wall_clock.h"

// The files of a split recording: each is named from the recording's file
// name and the local start time of its first line with that time's offset
// from UTC, "bench.csv" giving "bench_2026-10-25T02-30-00+0100.csv". The
// offset tells the two 02:30 of the night summer time ends apart. A second
// file of the same second gets "_2", "_3" ... after the time, so that no file
// is ever written twice. Names of earlier versions, local time without an
// offset ("bench_2026-12-11_06-00-00.csv"), are still read.

namespace voltrix {

// When a file of a split recording is full; zero is no limit.
struct SplitLimit {
    std::uint64_t bytes = 0;
    std::chrono::milliseconds duration{0};

    bool any() const { return bytes != 0 || duration.count() != 0; }
};

// What a split file's name tells: its start time to the second (no
// milliseconds) and its number in that second.
struct SplitFileStart {
    ClockReading start;  // local time
    int number = 1;
    // Local time's offset from UTC in minutes; none in the old names.
    std::optional<int> utcOffsetMinutes;

    // The instant, in seconds since 1970 UTC, when the name has an offset.
    std::optional<std::int64_t> instant() const;
    // The instant, reading an old name's local time as this computer's
    // local time (a guess within the hour summer time ends).
    std::int64_t likelyInstant() const;

    friend bool operator==(const SplitFileStart&, const SplitFileStart&) = default;
    // Earlier start first (likelyInstant), then the lower number.
    friend bool operator<(const SplitFileStart& a, const SplitFileStart& b);
};

// The start of a file beginning at `instant`, in local time with its offset.
SplitFileStart splitFileStart(std::chrono::system_clock::time_point instant, int number = 1);

// The name of the file of `baseName` starting at `start`; a number above 1
// tells it from the others of that second.
QString splitFileName(const QString& baseName, const SplitFileStart& start);
QString splitFileName(const QString& baseName, std::chrono::system_clock::time_point start,
                      int number = 1);

// The start in a file name (a path too: its folders are left out) given by
// splitFileName, or by an earlier version, for some recording's name;
// nothing for a name it does not give, e.g. one without the time or with a
// month 13.
std::optional<SplitFileStart> parseSplitFileName(const QString& fileName);

// The first of those names, from `start`'s number on, under which there is
// no file yet (nor a link, dangling or not); `start` gets its number.
QString freeSplitFileName(const QString& baseName, SplitFileStart& start);

// The files of the recording `baseName` in its folder, oldest first by the
// start in their names: those named as splitFileName names them (or an
// earlier version did), regular files and no links.
QStringList filesOfRecording(const QString& baseName);

// Which files --keep deletes so that `keep` are left: the oldest of
// `existing` (filesOfRecording) beyond the newest `keep`. Files of this
// run, `ours` in the order they were started, are newer than any other
// whatever their names say (the clock may have been set back meanwhile);
// those not in `existing` any more are not counted. A `keep` of 0 deletes
// nothing; the newest file is never among them.
QStringList surplusFiles(const QStringList& existing, const QStringList& ours, std::size_t keep);

}  // namespace voltrix

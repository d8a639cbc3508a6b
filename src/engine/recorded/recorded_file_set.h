// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <filesystem>
#include <vector>

#include <QString>

#include "engine/recorded/recorded_layout.h"

// The files that make up what was opened: a recording split into several
// files is read as one, its files in the order they were written.

namespace voltrix {

struct RecordedFileSetResult {
    std::vector<std::filesystem::path> files;  // in time order
    QString error;  // why nothing can be read, in the interface's language; empty on success
    // Paths left out for naming a file already in `files`, and what says so
    // in the interface's language (empty when none).
    std::vector<std::filesystem::path> skipped;
    QString notice;
};

// One path that is not a folder: just it, whatever it is (a stream too).
// A folder: its measurement files (regular, not hidden, with measurement
// lines in their head); its subfolders are not looked into. Several paths:
// those, each a regular file or not there yet (opening reports that).
//
// A file is taken once, known by its device and inode: a second path to it
// (the same path twice, a ../ path, a hard link, a link such as latest.csv
// to the newest file) is skipped, the path that is no link kept first.
//
// Time order: by the start in the split-file name when every file has one
// with its offset from UTC; else by the first line `layout` reads when every
// file has one with a date and time, or else with a counter; else by the
// local start in the older split-file names (without an offset, which the
// end of summer time puts out of order) when every file has one; else by
// file name. Ties by file name, then by path.
RecordedFileSetResult resolveRecordedFiles(const std::vector<std::filesystem::path>& opened,
                                           const RecordedLayout& layout);

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "engine/logging/log_line.h"
#include "engine/recorded/recorded_layout.h"
#include "engine/text/units.h"

// A small JSON file beside each measurement file a recorder starts,
// <file>.meta.json: which module the lines are of, from which computer, in
// which time zone, and their columns with units and decimals, as the `meta`
// topic describes them. The measurement file itself stays as it always was;
// a reader that finds the sidecar need not guess the columns.

namespace voltrix {

struct SidecarModule {
    QString name;  // as {module} names it
    QString serial;
    QString port;
    QString node;
    QString alias;

    friend bool operator==(const SidecarModule&, const SidecarModule&) = default;
};

struct SidecarColumn {
    QString name;  // measurement_json.h's keys
    QString unit;  // quantities only
    std::optional<int> decimals;  // quantities only

    friend bool operator==(const SidecarColumn&, const SidecarColumn&) = default;
};

struct FileSidecar {
    SidecarModule module;
    QString host;
    int utcOffsetSeconds = 0;  // of the local time in the lines, when the file started
    QString timeZone;          // its IANA name, empty when not known
    QString decimalSeparator;
    std::vector<SidecarColumn> columns;
    RecordedLayout layout;  // the columns as the viewer selects them
};

// The sidecar of `line` as the recorder writes it.
struct SidecarFacts {
    SidecarModule module;
    QString host;
    int utcOffsetSeconds = 0;
    QString timeZone;
    LogLineSettings line;
    UserUnitTexts units;
};

QByteArray sidecarJson(const SidecarFacts& facts);

// The sidecar read back; nothing when it is no sidecar of ours or names a
// column this program does not know.
std::optional<FileSidecar> readSidecar(const QByteArray& json);

// "<file>.meta.json".
QString sidecarPath(const QString& file);

// Creates `path` as a new file holding `json` (createNewFile: never through
// a link, never over anything there). 0, or the system's error number
// (EEXIST when something is there already).
int writeNewSidecar(const QString& path, const QByteArray& json);

}  // namespace voltrix

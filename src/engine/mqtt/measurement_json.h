// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "engine/logging/log_line.h"
#include "engine/protocol/measurement.h"
#include "engine/text/units.h"

// The JSON payloads of the `values` and `meta` topics, for dashboards and
// databases that read JSON and nothing of ours (Telegraf, Node-RED). Their
// field names are a published interface: change them never, add to them.

namespace voltrix {

// The name of each column (log_line.h order) in the payloads; the Output
// column stands for six fields, "out1" to "out6".
inline constexpr std::array<std::string_view, kLogColumnCount> kColumnKeys = {
    "date",      "time",      "counter",   "counter_modulo", "adc1",     "adc2",     "adc3",
    "adc4",      "adc1_avg",  "adc2_avg",  "adc3_avg",       "adc4_avg", "enc1_pos", "enc2_pos",
    "enc1_vel",  "enc2_vel",  "math1",     "math2",          "outputs",
};

// "out1" to "out6".
QString outputKey(int index);

// The name of quantity `index` (quantities.h order).
std::string_view quantityKey(std::size_t index);

// What the `values` topic carries besides the quantities and outputs.
struct ValuesFacts {
    std::int64_t unixMs = 0;    // the instant of the measurement's line (ms since 1970 UTC)
    std::uint32_t counter = 0;  // the counter of that line
    double reportRateHz = 0;    // measured over the last second; 0: not known yet
    std::uint64_t run = 0;      // the publisher's run, as in its batches of lines
};

// One measurement as the `values` topic carries it: the time and counter of
// its line, every quantity (null when not a number), every output (0 or 1),
// whichever columns the file logs, and the measured report rate and the
// publisher's run.
QByteArray valuesJson(const ValuesFacts& facts, const Measurement& measurement);

struct MetaFacts {
    LogLineSettings line;
    UserUnitTexts units;
    double reportRateHz = 0;  // settledReportRate(); 0: not known yet
    QString host;
    QString module;  // the module's serial number or device path; empty: none
    std::uint64_t run = 0;
};

// The lines' layout as `meta` and a file's sidecar give it: the logged
// columns in their order with their names, the units and decimals of the
// quantities, the field and line ends and the decimal separator.
QJsonObject lineLayoutJson(const LogLineSettings& line, const UserUnitTexts& units);

// The `meta` topic: the logged columns in their order with their names,
// units and decimals, and what else a reader of the lines needs.
QByteArray metaJson(const MetaFacts& facts);

// The run named by a `values` or `meta` payload; nothing when it names none
// (a recorder of an older version) or is no JSON.
std::optional<std::uint64_t> payloadRun(std::string_view json);

// The report rate `meta` gives, retained: the measured rate rounded, and
// kept while the measurement goes on within a quarter of it, so that the
// jitter of a steady rate does not send the description again. `published`
// is the rate given so far (0: none yet); a second without measurements
// keeps it.
double settledReportRate(double published, double measured);

}  // namespace voltrix

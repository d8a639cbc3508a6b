// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <variant>

#include <QString>
#include <QStringList>

#include "device/module_choice.h"
#include "engine/logging/split_files.h"
#include "engine/mqtt/mqtt_url.h"
#include "mqtt/line_publisher.h"

// The command line of voltrix-record.

namespace voltrix {

// The exit codes; kRecordExits says what each means.
enum class RecordExit : int {
    Done = 0,               // stopped by a signal, --duration or --count; every line written
    Usage = 64,             // a bad option or value, or no file to write
    SettingsUnreadable = 66,  // the settings file cannot be read
    ModuleNotFound = 69,    // no module within --wait seconds, or no measurement before the end
    OutputUnwritable = 73,  // not one line could be written: given up after
                            // kOutputRetrySeconds, or the recording ended first
    LinesFailed = 74,       // lines were written, but some could not be
    ReaderClosed = 75,      // the reader of the pipe or FIFO written to closed it
    DiskLow = 76,           // the disk's free space fell below --min-free; the file is complete
    Failure = 70,           // anything else that stops the program
};

// One exit code and what it means. --help prints these rows; the manual
// page and the README say the same of each code and may say more (a test
// holds them to it).
struct RecordExitRow {
    RecordExit code;
    const char* meaning;
};

// Every exit code, by number.
inline constexpr RecordExitRow kRecordExits[] = {
    {RecordExit::Done, "stopped by SIGINT or SIGTERM, --duration or --count; the file is complete"},
    {RecordExit::Usage,
     "bad command line, no measurement file named, or one that is the settings file in use"},
    {RecordExit::SettingsUnreadable, "the settings file cannot be read"},
    {RecordExit::ModuleNotFound,
     "no module connected within --wait seconds, or the recording ended before any measurement "
     "came"},
    {RecordExit::Failure, "any other failure"},
    {RecordExit::OutputUnwritable, "not one line could be written"},
    {RecordExit::LinesFailed, "lines were written, but some could not be"},
    {RecordExit::ReaderClosed, "the reader of standard output or of a FIFO closed it"},
    {RecordExit::DiskLow, "the free space on the disk of the file fell below --min-free"},
};

// An option's value when it is not given, as --help, the manual page and
// the README write it; parsed, it gives the program's own default.
struct RecordDefault {
    const char* option;
    const char* value;
};

inline constexpr RecordDefault kRecordDefaults[] = {
    {"--min-free", "1GiB"},
    {"--publish-queue", "64MiB"},
};

// How long the recorder keeps retrying an output it cannot write before
// its first line, before it gives up.
inline constexpr int kOutputRetrySeconds = 10;

// The longest --duration and --wait, about 31 years.
inline constexpr double kMaxSeconds = 1e9;

// --min-free when not given: 1 GiB.
inline constexpr std::uint64_t kDefaultMinFreeBytes = std::uint64_t{1} << 30;

struct RecordOptions {
    QString output;  // empty: the settings' FileName; "-": standard output
    QString config;  // empty: the window's settings file
    std::optional<double> durationSeconds;
    std::optional<std::uint64_t> count;
    std::optional<double> waitSeconds;
    bool useVirtual = false;
    bool quiet = false;
    // When to start a new file; none: one file, appended to.
    SplitLimit split;
    // The files of the split recording kept; 0 keeps them all.
    std::size_t keep = 0;
    // Below this many bytes free on the file's disk the recording ends; 0: never.
    std::uint64_t minFreeBytes = kDefaultMinFreeBytes;
    // The broker the lines are published to while recording.
    std::optional<MqttUrl> publish;
    // The broker whose lines (under its prefix) are recorded, instead of a
    // module.
    std::optional<MqttUrl> from;
    // TLS: the certificate authority trusted instead of the system's.
    QString caFile;
    // The broker password, from --password-file or VOLTRIX_MQTT_PASSWORD;
    // none: no password is sent.
    std::optional<QString> password;
    std::size_t publishQueueBytes = LinePublisher::kDefaultQueueBytes;
    // The module recorded (--module); none: the only one present.
    std::optional<ModuleSelector> module;
    // The module's name in {module} (--alias); empty: its serial number,
    // else its port.
    QString alias;
    // --list-modules: the modules present, and nothing recorded; as JSON
    // with --json.
    bool listModules = false;
    bool json = false;
};

// The smallest --split: a file per second, or per kilobyte.
inline constexpr double kMinSplitSeconds = 1;
inline constexpr std::uint64_t kMinSplitBytes = 1000;

// What the command line asks for: a recording, text to print and leave
// (help or version, exit 0), or a usage error to print (exit Usage).
struct PrintAndExit {
    QString text;
    RecordExit code = RecordExit::Done;
};
using RecordCommand = std::variant<RecordOptions, PrintAndExit>;

// The broker options are checked as the viewer's are (checkBrokerOptions),
// the password read here already: `passwordVariable` is the environment's
// VOLTRIX_MQTT_PASSWORD.
RecordCommand parseRecordOptions(const QStringList& arguments,
                                 const std::optional<QString>& passwordVariable = std::nullopt);

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "programs/record/recorder.h"

#include <cerrno>
#include <cmath>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimeZone>

#include "device/system_hid_backend.h"
#include "device/virtual/virtual_hid_backend.h"
#include "engine/logging/splitting_log_sink.h"
#include "engine/logging/stdout_log_sink.h"
#include "engine/logging/write_error_text.h"
#include "engine/mqtt/file_sidecar.h"
#include "engine/platform/free_space.h"
#include "engine/platform/output_file.h"
#include "engine/platform/thread_affinity.h"
#include "engine/settings/ini_file.h"
#include "engine/settings/program_settings.h"
#include "engine/settings/settings_location.h"
#include "engine/text/format_value.h"
#include "engine/text/name_placeholders.h"
#include "engine/text/string_table.h"
#include "programs/record/same_file.h"
#include "session/device_link.h"

namespace voltrix {
namespace {

// The progress line comes every second when the output is a terminal, so a person watching sees it
// move.
constexpr int kTerminalProgressMs = 1000;
// Without a terminal the line goes to a log, so it comes only every ten seconds to keep the log
// short.
constexpr int kLogProgressMs = 10000;
// How often the free space is looked at: a disk fills no faster than a
// second of lines, and asking costs a system call, not one per line.
constexpr int kFreeSpaceCheckMs = 1000;

// Rounds to the nearest millisecond: 1.5 s gives 1500 ms, and 0.0004 s gives 0 ms.
std::chrono::milliseconds milliseconds(double seconds) {
    return std::chrono::milliseconds(std::llround(seconds * 1000));
}

// Uses decimal megabytes, not MiB, with one digit after the point: 1234567 bytes gives "1.2 MB".
QString megabytes(qint64 bytes) {
    return QString::number(static_cast<double>(bytes) / 1e6, 'f', 1) + QStringLiteral(" MB");
}

// Hours are not wrapped and not padded; minutes and seconds get two digits. For example, 3723456
// ms gives s = 3723, which is shown as "1:02:03".
QString clockText(qint64 ms) {
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace

// Fills in any environment hook the caller left empty, so the rest of the class can call `tell`,
// `freeSpace` and `hostName` without checking for a null value. It also wires each timer to the
// way it ends the recording.
Recorder::Recorder(RecordOptions options, RecorderEnvironment environment, QObject* parent)
    : QObject(parent), options_(std::move(options)), environment_(std::move(environment)) {
    if (!environment_.tell) {
        environment_.tell = [](const QString&, bool) {};
    }
    // Single-shot: the output timer measures one streak of failed writes from its first failure
    // and fires once.
    outputTimer_.setSingleShot(true);
    durationTimer_.setPiece(environment_.timerPiece);
    waitTimer_.setPiece(environment_.timerPiece);
    if (!environment_.freeSpace) {
        environment_.freeSpace = freeBytesAt;
    }
    if (environment_.hostName.isEmpty()) {
        environment_.hostName = QSysInfo::machineHostName();
    }
    connect(&progressTimer_, &QTimer::timeout, this, &Recorder::showProgress);
    connect(&freeSpaceTimer_, &QTimer::timeout, this, &Recorder::checkFreeSpace);
    connect(&durationTimer_, &LongTimer::timeout, this, [this] { stop(RecordExit::Done); });
    // The wait timer only ends the run if nothing has connected yet. A module, or a broker with
    // --from, that connected once and then dropped does not count as "not found". `waitSeconds` is
    // always set here, because the timer is only started when it is.
    connect(&waitTimer_, &LongTimer::timeout, this, [this] {
        if (!everConnected_) {
            environment_.tell((options_.from ? QStringLiteral("no connection to the broker within %1 s")
                                             : QStringLiteral("no module found within %1 s"))
                                  .arg(*options_.waitSeconds),
                              false);
            stop(RecordExit::ModuleNotFound);
        }
    });
    // Written lines are checked again when the timer fires, because a line may have got through
    // since the failure started the timer.
    connect(&outputTimer_, &QTimer::timeout, this, [this] {
        if (session_->logStatus().linesWritten == 0) {
            environment_.tell(
                QStringLiteral("giving up: %1 could not be written for %2 s")
                    .arg(output_)
                    .arg(environment_.outputRetryMs / 1000.0),
                false);
            stop(RecordExit::OutputUnwritable);
        }
    });
}

// The session is reset before the broker because the session's writer may still hand lines to the
// broker's publisher until the session is gone.
Recorder::~Recorder() {
    // The subscriber's thread hands lines to the session; the session's
    // writer hands them to the publisher.
    if (broker_) {
        broker_->closeSubscriber();
    }
    if (session_) {
        session_->shutdown();
    }
    session_.reset();
    broker_.reset();
}

// Returns an exit code when the recording cannot begin, and nullopt once it runs. After nullopt,
// the end comes through stop() and `finished`. Each refusal is told before it is returned.
std::optional<RecordExit> Recorder::start() {
    // The settings the window would read, read only: the recorder never
    // writes them.
    QString settingsPath = options_.config;
    // With no --config, the default settings location may give an empty path. The later checks
    // treat that as "defaults".
    if (settingsPath.isEmpty()) {
        settingsPath =
            existingSettingsPath(environment_.programDirectory, environment_.userDirectory);
    }
    // A missing file reads as the defaults of a new one.
    const IniFile settingsFile(settingsPath);
    // Only a file named with --config has to exist. A missing default file reads as the defaults.
    if (!options_.config.isEmpty() && !QFileInfo::exists(settingsPath)) {
        environment_.tell(QStringLiteral("cannot read the settings file %1: it does not exist")
                              .arg(settingsPath),
                          false);
        return RecordExit::SettingsUnreadable;
    }
    if (settingsFile.refused()) {
        environment_.tell(
            QStringLiteral("cannot read the settings file %1: it is not a readable file of at "
                           "most %2 bytes")
                .arg(settingsPath)
                .arg(IniFile::kMaxFileSize),
            false);
        return RecordExit::SettingsUnreadable;
    }
    // The loaded settings give the file name, the line format and the units used below.
    const LoadedSettings loaded = readSettings(settingsFile, lookup(Ids::IDS_42));

    // An injected backend takes precedence over --virtual and over the system backend, except with
    // --from. There, a virtual backend with no module plugged in keeps the session from finding
    // any module.
    HidBackend* backend = environment_.backend;
    if (options_.from) {
        // The lines come from the broker: no module is looked for.
        ownBackend_ = std::make_unique<VirtualHidBackend>();
        backend = ownBackend_.get();
    } else if (backend == nullptr && options_.useVirtual) {
        // With --virtual, exactly one simulated module is plugged in, so the single-module choice
        // below finds it.
        auto bus = std::make_unique<VirtualHidBackend>();
        bus->plugModule();
        ownBackend_ = std::move(bus);
        backend = ownBackend_.get();
    } else if (backend == nullptr) {
        ownBackend_ = makeSystemHidBackend();
        backend = ownBackend_.get();
    }
    // The module has to be chosen before the placeholders are expanded, because `names_` gets the
    // module's name and serial from the choice.
    if (!options_.from) {
        if (const std::optional<RecordExit> refused = chooseModuleAtStart(*backend)) {
            return refused;
        }
    }
    names_.host = environment_.hostName;

    // The output is expanded as a file name and the publish prefix as a topic, both from the same
    // `names_`.
    output_ = options_.output.isEmpty() ? loaded.fileName : options_.output;
    output_ = expandPlaceholders(output_, names_, PlaceholderUse::FileName);
    if (options_.publish) {
        options_.publish->prefix =
            expandPlaceholders(options_.publish->prefix, names_, PlaceholderUse::Topic);
    }
    if (output_.isEmpty()) {
        environment_.tell(QStringLiteral("no measurement file: the settings name none and "
                                         "--output is not given"),
                          false);
        return RecordExit::Usage;
    }
    // The lines would be appended to the settings, which are never written.
    if (output_ != QStringLiteral("-") && !settingsPath.isEmpty() &&
        sameFile(output_, settingsPath)) {
        environment_.tell(QStringLiteral("%1 is the settings file in use (%2): name another "
                                         "measurement file")
                              .arg(output_, settingsPath),
                          false);
        return RecordExit::Usage;
    }
    // A closed standard output is refused at once, without waiting out the retry period.
    if (output_ == QStringLiteral("-") && environment_.standardOutputClosed) {
        environment_.tell(QStringLiteral("cannot write standard output: it is closed"), false);
        return RecordExit::OutputUnwritable;
    }

    // chooseSink may install a sink factory into these options, so it has to run before the
    // session is built from them.
    SessionOptions sessionOptions = environment_.session;
    if (const std::optional<RecordExit> refused = chooseSink(sessionOptions)) {
        return refused;
    }
    // One broker object serves both publishing and --from. Its source-connected signal updates the
    // same flags that devicesListed updates for a module.
    if (options_.publish || options_.from) {
        broker_ = std::make_unique<RecorderBroker>(options_, environment_.hostName, environment_.tell);
        connect(broker_.get(), &RecorderBroker::sourceConnected, this, [this](bool connected) {
            connected_ = connected;
            everConnected_ = everConnected_ || connected;
        });
    }
    // Publishing starts before the session exists, and uses the module's name, or the process id,
    // to name the client.
    if (options_.publish) {
        if (const std::optional<RecordExit> refused =
                broker_->startPublishing(loaded, sessionOptions, clientModuleName())) {
            return refused;
        }
    }
    // The module named, or the only one: never one picked among several.
    sessionOptions.module = options_.module;
    // Several modules are never chosen among: the session either takes the selected module or the
    // only one present.
    sessionOptions.onlyOneModule = true;
    session_ = std::make_unique<MeasurementSession>(*backend, sessionOptions);
    connect(session_.get(), &MeasurementSession::devicesListed, this,
            [this](const QStringList&, bool connected) { devicesListed(connected); });
    connect(session_.get(), &MeasurementSession::moduleRefused, this, [this](const QString& reason) {
        environment_.tell(reason, false);
        stop(RecordExit::Usage);
    });
    // Another program holds the module. With --wait the recorder keeps waiting; without it, the
    // run ends with ModuleNotFound.
    connect(session_.get(), &MeasurementSession::moduleHeld, this, [this](const QString& text) {
        if (options_.waitSeconds) {
            environment_.tell(text + QStringLiteral(": waiting for it (--wait)"), false);
            return;
        }
        environment_.tell(text + QStringLiteral(" (--wait waits for it)"), false);
        stop(RecordExit::ModuleNotFound);
    });
    connect(session_.get(), &MeasurementSession::logStatusChanged, this,
            &Recorder::logStatusChanged);
    connect(session_.get(), &MeasurementSession::loggingLimitReached, this,
            [this] { stop(RecordExit::Done); });

    // The line format takes the system's decimal separator. The same settings and units are kept
    // for every sidecar written later.
    lineSettings_ = storedLogLineSettings(loaded, systemDecimalSeparator().toStdString());
    units_ = UserUnitTexts{loaded.adcUnit, loaded.encUnit, loaded.mathUnit};
    backend_ = backend;
    session_->setLogLineSettings(lineSettings_);
    // When --count is absent, 0 is passed. When the limit is reached, loggingLimitReached ends the
    // run with Done.
    session_->startLogging(output_, options_.count.value_or(0));
    // With --from, the broker feeds the session and the module link is never started. Otherwise
    // the broker, if any, is attached before start() so that it sees the first lines.
    if (options_.from) {
        if (const std::optional<RecordExit> refused = broker_->startArchiving(*session_)) {
            return refused;
        }
    } else {
        if (broker_) {
            broker_->attach(*session_);
        }
        session_->start();
    }

    // Both clocks start only once recording really begins. The elapsed time in the progress line
    // therefore leaves out setup.
    elapsed_.start();
    sinceProgress_.start();
    if (!options_.quiet) {
        environment_.tell(QStringLiteral("recording to %1 (settings: %2)")
                              .arg(outputName(), settingsPath.isEmpty() ? QStringLiteral("defaults")
                                                                        : settingsPath),
                          false);
        progressTimer_.start(environment_.terminal ? kTerminalProgressMs : kLogProgressMs);
    }
    // A stream has no disk of its own to fill.
    if (options_.minFreeBytes != 0 && output_ != QStringLiteral("-") &&
        (!QFileInfo::exists(output_) || QFileInfo(output_).isFile())) {
        freeSpaceTimer_.start(kFreeSpaceCheckMs);
        // The zero-delay shot checks the disk as soon as the event loop runs, instead of one
        // period later.
        QTimer::singleShot(0, this, &Recorder::checkFreeSpace);
    }
    if (options_.durationSeconds) {
        durationTimer_.start(milliseconds(*options_.durationSeconds));
    }
    if (options_.waitSeconds) {
        waitTimer_.start(milliseconds(*options_.waitSeconds));
    }
    return std::nullopt;
}

// Only devices that isModuleDevice accepts are offered to chooseModule. A refusal, such as an
// ambiguous selector, ends the run with Usage before anything is opened.
std::optional<RecordExit> Recorder::chooseModuleAtStart(HidBackend& backend) {
    std::vector<HidDeviceInfo> modules;
    for (HidDeviceInfo& device : backend.enumerate()) {
        if (isModuleDevice(device)) {
            modules.push_back(std::move(device));
        }
    }
    const ModuleChoice choice = chooseModule(options_.module, modules);
    if (!choice.refusal.isEmpty()) {
        environment_.tell(choice.refusal, false);
        return RecordExit::Usage;
    }
    // No index means no matching module is present. That is not an error, because the session
    // waits for one to appear.
    const HidDeviceInfo* module = choice.index ? &modules[*choice.index] : nullptr;
    if (module != nullptr) {
        module_ = *module;
    } else if (options_.module && !options_.quiet) {
        // Not an error: it may be plugged in later. But a mistyped name
        // would wait for ever without a word.
        environment_.tell(QStringLiteral("no module %1 is plugged in (%2 other): waiting for it")
                              .arg(options_.module->text())
                              .arg(modules.size()),
                          false);
    }
    names_.module = moduleName(options_.alias, module, options_.module);
    // When the module is missing but --module names it by serial, that serial still fills the
    // serial placeholder. For example, a selector for serial "ABC" gives `names_.serial` = "ABC".
    names_.serial = module != nullptr ? module->serialNumber
                    : options_.module && options_.module->kind == ModuleSelector::Kind::Serial
                        ? options_.module->value
                        : QString();
    return std::nullopt;
}

// Returns Usage only when --split meets a stream or an existing non-file. A sink factory already
// present in the options is always kept.
std::optional<RecordExit> Recorder::chooseSink(SessionOptions& sessionOptions) {
    if (!options_.split.any()) {
        // Without --split, only standard output needs its own sink. Files use the session's
        // default sink.
        if (output_ == QStringLiteral("-") && !sessionOptions.makeSink) {
            sessionOptions.makeSink = [] { return std::make_unique<StdoutLogSink>(); };
        }
        return std::nullopt;
    }
    // Only files are split: a stream has no files to start.
    const QFileInfo info(output_);
    if (output_ == QStringLiteral("-") || (info.exists() && !info.isFile())) {
        environment_.tell(QStringLiteral("--split needs a file to write, and %1 is none")
                              .arg(outputName()),
                          false);
        return RecordExit::Usage;
    }
    if (sessionOptions.makeSink) {
        return std::nullopt;
    }
    SplittingLogSink::Options split;
    split.limit = options_.split;
    split.keep = options_.keep;
    // Told on the writer's thread; the recorder lives on its own.
    split.onFileStarted = [this](const QString& fileName) {
        QMetaObject::invokeMethod(
            this,
            [this, fileName] {
                currentSplitFile_ = fileName;
                writeSidecar(fileName);
                if (freeSpaceTimer_.isActive()) {
                    checkFreeSpace();
                }
            },
            Qt::QueuedConnection);
    };
    split.onFileRemoved = [this](const QString& fileName, int errorCode) {
        QMetaObject::invokeMethod(
            this, [this, fileName, errorCode] { fileRemoved(fileName, errorCode); },
            Qt::QueuedConnection);
    };
    // The factory captures `split` by value, so the callbacks and limits survive after chooseSink
    // returns.
    sessionOptions.makeSink = [split] { return std::make_unique<SplittingLogSink>(split); };
    return std::nullopt;
}

// An error code of 0 means the old file was deleted. Any other code counts as a failed removal,
// and ELOOP is told as a link that was not followed.
void Recorder::fileRemoved(const QString& fileName, int errorCode) {
    if (errorCode == 0) {
        ++filesRemoved_;
        if (!options_.quiet) {
            environment_.tell(
                QStringLiteral("deleted %1 (--keep %2)").arg(fileName).arg(options_.keep), false);
        }
        return;
    }
    ++removalsFailed_;
    environment_.tell(QStringLiteral("cannot delete %1 (--keep %2): %3")
                          .arg(fileName)
                          .arg(options_.keep)
                          .arg(errorCode == ELOOP ? QStringLiteral("it is a link")
                                                  : writeErrorCause(errorCode, systemErrorText(errorCode))),
                      false);
}

// Runs once: later calls, such as a timer firing during shutdown, return at once. Stopping every
// timer first keeps any of them from re-entering stop().
void Recorder::stop(RecordExit code) {
    if (stopped_) {
        return;
    }
    stopped_ = true;
    progressTimer_.stop();
    durationTimer_.stop();
    waitTimer_.stop();
    outputTimer_.stop();
    freeSpaceTimer_.stop();
    if (broker_) {
        broker_->stop();
    }
    if (session_) {
        // Returns once every line is in the file, synced and closed.
        session_->stopLogging();
        // The writer's last news (files --keep deleted) comes before the summary.
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
        if (broker_) {
            // The file is complete; its last lines still go to the broker.
            broker_->finishPublishing();
        }
        // The exit code is decided from the final writer status. The requested code is only where
        // that decision starts.
        const LogWriter::Status status = session_->logStatus();
        if (!options_.quiet) {
            QString deleted;
            if (options_.keep != 0) {
                deleted = QStringLiteral(", %1 old files deleted").arg(filesRemoved_);
                if (removalsFailed_ != 0) {
                    deleted += QStringLiteral(", %1 could not be").arg(removalsFailed_);
                }
            }
            environment_.tell(QStringLiteral("stopped: %1 lines written, %2 failed, %3 dropped%4")
                                  .arg(status.linesWritten)
                                  .arg(status.linesFailed)
                                  .arg(session_->droppedReports())
                                  .arg(deleted),
                              false);
        }
        code = verdict(code, status);
    }
    emit finished(static_cast<int>(code));
}

// Maps the requested code and the final status to the exit code. A requested Done with 0 lines
// written and 0 lines failed becomes ModuleNotFound. Done with 100 written and 3 failed becomes
// LinesFailed. Usage or Failure pass through unchanged.
RecordExit Recorder::verdict(RecordExit requested, const LogWriter::Status& status) {
    // The lines of the last moments failed after the recording was asked to
    // end, or their news had not come yet.
    if (status.failing || lastCause_.isEmpty()) {
        lastCause_ = writeErrorCause(status.errorCode, status.error);
    }
    // Also when the reader went away during the last lines.
    if (requested == RecordExit::ReaderClosed ||
        (requested == RecordExit::Done && status.failing && status.errorCode == EPIPE)) {
        if (!options_.quiet) {
            environment_.tell(QStringLiteral("the reader of %1 closed it").arg(outputName()), false);
        }
        return RecordExit::ReaderClosed;
    }
    // A run that ended for a full disk tells of its lost lines as any
    // other: 76 says the file is complete.
    if (requested != RecordExit::Done && requested != RecordExit::DiskLow) {
        return requested;
    }
    // DiskLow with no lines at all stays DiskLow. Any other request here means nothing ever
    // arrived.
    if (status.linesWritten == 0 && status.linesFailed == 0) {
        if (requested == RecordExit::DiskLow) {
            return requested;
        }
        // The message tells the case where no source connected apart from the case where a source
        // connected but sent nothing.
        if (options_.from) {
            environment_.tell(everConnected_ ? QStringLiteral("no line written: no line came from the broker")
                                             : QStringLiteral("no line written: the broker was never connected"),
                              false);
        } else {
            environment_.tell(everConnected_ ? QStringLiteral("no line written: no measurement came")
                                             : QStringLiteral("no line written: no module was connected"),
                              false);
        }
        return RecordExit::ModuleNotFound;
    }
    if (status.linesWritten == 0) {
        environment_.tell(QStringLiteral("not one line could be written to %1: %2")
                              .arg(outputName(), lastCause_),
                          false);
        return RecordExit::OutputUnwritable;
    }
    if (status.linesFailed != 0) {
        environment_.tell(QStringLiteral("%1 lines could not be written to %2, the last because: %3")
                              .arg(status.linesFailed)
                              .arg(outputName(), lastCause_),
                          false);
        return RecordExit::LinesFailed;
    }
    return requested;
}

// With the host and the prefix it names the client from one start to the
// next. A recorder that knows no module yet takes its process: two of them
// waiting for their modules must not push each other off the broker.
QString Recorder::clientModuleName() const {
    // Example: a recorder in process 4321 with no module name yet is named "pid4321".
    return names_.module.isEmpty() ? QStringLiteral("pid%1").arg(QCoreApplication::applicationPid())
                                   : names_.module;
}

QString Recorder::outputName() const {
    return output_ == QStringLiteral("-") ? QStringLiteral("standard output") : output_;
}

// Before a split recording starts its first file this is empty, and callers fall back to
// `output_`.
QString Recorder::currentFile() const {
    return options_.split.any() ? currentSplitFile_ : output_;
}

// Free space is asked of the folder holding the current file. An answer of nullopt, meaning it is
// unknown, never ends the run. Example: with the default 1 GiB limit (1073741824 bytes), 500000000
// bytes free ends the run with DiskLow.
void Recorder::checkFreeSpace() {
    if (stopped_) {
        return;
    }
    const QString file = currentFile().isEmpty() ? output_ : currentFile();
    const QString folder = QFileInfo(file).absolutePath();
    const std::optional<qint64> free = environment_.freeSpace(folder);
    if (!free || static_cast<std::uint64_t>(*free) >= options_.minFreeBytes) {
        return;
    }
    environment_.tell(QStringLiteral("only %1 free on the disk of %2, less than --min-free %3: "
                                     "ending the recording with its file complete")
                          .arg(megabytes(*free), folder,
                               megabytes(static_cast<qint64>(options_.minFreeBytes))),
                      false);
    stop(RecordExit::DiskLow);
}

// Acts only when the connection state changes, so repeated listings do not repeat the message or
// the broker update.
void Recorder::devicesListed(bool connected) {
    assertOnThread(this);
    if (connected == connected_) {
        return;
    }
    connected_ = connected;
    everConnected_ = everConnected_ || connected;
    // A split recording's files each get theirs as they start.
    if (connected && !sidecarWritten_ && !options_.split.any()) {
        sidecarWritten_ = true;
        writeSidecar(output_);
    }
    if (broker_) {
        broker_->setModuleConnected(connected);
    }
    if (!options_.quiet) {
        environment_.tell(connected ? QStringLiteral("module connected")
                                    : QStringLiteral("module disconnected, waiting for it"),
                          false);
    }
}

// Writes the facts about a file next to it: its module, host, time zone and line format. An
// existing sidecar is never overwritten.
void Recorder::writeSidecar(const QString& file) {
    // A stream has no folder to put one in, and an archive knows its module
    // only by the prefix it takes the lines from.
    if (options_.from || file == QStringLiteral("-") ||
        (QFileInfo::exists(file) && !QFileInfo(file).isFile())) {
        return;
    }
    // The module connected now: the one whose lines the file holds.
    const std::string path = session_->link().connectedPath();
    std::optional<HidDeviceInfo> module = module_;
    for (HidDeviceInfo& device : backend_->enumerate()) {
        if (!path.empty() && device.path == path) {
            module = std::move(device);
        }
    }
    SidecarFacts facts;
    facts.module.alias = options_.alias;
    facts.module.name = names_.module;
    if (module) {
        facts.module.name = moduleName(options_.alias, &*module, options_.module);
        facts.module.serial = module->serialNumber;
        facts.module.port = QString::fromStdString(module->portPath);
        // Uses the device's node when it has one, and its path otherwise.
        facts.module.node = QString::fromStdString(module->node.empty() ? module->path : module->node);
    }
    facts.host = environment_.hostName;
    // The UTC offset and time zone are those at the moment the sidecar is written. A split file
    // started after a clock change records the new offset.
    const QDateTime now = QDateTime::currentDateTime();
    facts.utcOffsetSeconds = now.offsetFromUtc();
    facts.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    facts.line = lineSettings_;
    facts.units = units_;
    const QString sidecar = sidecarPath(file);
    const int error = writeNewSidecar(sidecar, sidecarJson(facts));
    if (error == EEXIST) {
        if (!options_.quiet) {
            environment_.tell(QStringLiteral("%1 is there already: left as it is").arg(sidecar), false);
        }
    } else if (error != 0) {
        environment_.tell(QStringLiteral("cannot write %1: %2")
                              .arg(sidecar, writeErrorCause(error, systemErrorText(error))),
                          false);
    }
}

// Runs on the recorder's thread for each change in the writer's status.
void Recorder::logStatusChanged(const LogWriter::Status& status) {
    assertOnThread(this);
    // A pipe whose reader went away takes no line ever again: `| head` is
    // done with the recording.
    if (status.failing && status.errorCode == EPIPE) {
        stop(RecordExit::ReaderClosed);
        return;
    }
    // The retry timer starts only while no line has been written and is not restarted by later
    // failures. The give-up period therefore counts from the first failure.
    if (status.failing) {
        failing_ = true;
        lastCause_ = writeErrorCause(status.errorCode, status.error);
        environment_.tell(QStringLiteral("cannot write %1: %2").arg(output_, lastCause_), false);
        if (status.linesWritten == 0 && !outputTimer_.isActive()) {
            outputTimer_.start(environment_.outputRetryMs);
        }
    } else if (failing_) {
        failing_ = false;
        outputTimer_.stop();
        environment_.tell(QStringLiteral("writing %1 again").arg(output_), false);
    }
}

// Each call restarts the interval clock, so the rate covers only the time since the previous line.
// The minimum of 1 ms avoids dividing by zero. Example: 250 reports over 1000 ms gives 250/s.
QString Recorder::progressLine() {
    const qint64 intervalMs = std::max<qint64>(1, sinceProgress_.restart());
    const double rate = session_->takeReportCount() * 1000.0 / static_cast<double>(intervalMs);
    const LogWriter::Status status = session_->logStatus();
    const QString file = currentFile();
    // The size shows "-" for standard output, and also before a split recording has started its
    // first file.
    QString size = QStringLiteral("-");
    if (output_ != QStringLiteral("-") && !file.isEmpty()) {
        size = file + QLatin1Char(' ') + megabytes(QFileInfo(file).size());
    }
    return QStringLiteral("%1, %2 %3/s, %4 lines, %5, %6 dropped, %7%8")
        .arg(connected_ ? QStringLiteral("connected") : QStringLiteral("not connected"))
        .arg(rate, 0, 'f', 0)
        .arg(options_.from ? QStringLiteral("lines") : QStringLiteral("reports"))
        .arg(status.linesWritten)
        .arg(size)
        .arg(session_->droppedReports())
        .arg(clockText(elapsed_.elapsed()), broker_ ? broker_->progress() : QString());
}

// Passes whether the output is a terminal along with each progress line.
void Recorder::showProgress() {
    environment_.tell(progressLine(), environment_.terminal);
}

}  // namespace voltrix

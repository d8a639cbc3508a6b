// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/measurement_session.h"

#include <algorithm>
#include <utility>
#include <vector>

#include <QMetaObject>

#include "engine/platform/thread_affinity.h"
#include "session/device_link.h"

namespace voltrix {

// Members are built in declaration order, so `reportsRead_` already exists when the device link is
// given it as `readCount`. The link and `ReportReceived` therefore add to one counter. The link
// hands each report straight to `receiver_`, which reports back to this session as its observer.
// When `makeSink` is empty, the writer gets a null sink.
MeasurementSession::MeasurementSession(HidBackend& backend, SessionOptions options,
                                       QObject* parent)
    : QObject(parent),
      receiver_(*this, std::move(options.clock)),
      writer_(options.makeSink ? options.makeSink() : nullptr, options.logBufferBytes),
      link_(new DeviceLink(
          backend, [this](std::span<const std::uint8_t> data) { receiver_.ReportReceived(data); },
          DeviceLink::Options{.retryTimer = {},
                              .readCount = reportsRead_,
                              .module = std::move(options.module),
                              .onlyOneModule = options.onlyOneModule},
          this)) {
    // The signals that carry these types can cross threads, and Qt needs them registered before it
    // can queue their arguments.
    qRegisterMetaType<voltrix::LastReport>();
    qRegisterMetaType<voltrix::LogWriter::Status>();
    connect(link_, &DeviceLink::devicesListed, this, &MeasurementSession::devicesListed);
    connect(link_, &DeviceLink::moduleRefused, this, &MeasurementSession::moduleRefused);
    connect(link_, &DeviceLink::moduleHeld, this, &MeasurementSession::moduleHeld);
    // The writer's thread tells; the session's thread passes it on, unless
    // the run it belongs to has ended meanwhile.
    writer_.setOnStateChange([this](const LogWriter::Status& status) {
        // The run is read on the writer's thread, when the status is made, and checked again once
        // the queued call runs on the session's thread.
        const std::uint64_t run = logRun_.load();
        QMetaObject::invokeMethod(
            this,
            [this, status, run] {
                // Example: run 3 reports a status, then `stopLoggingNow` raises `logRun_` to 4
                // before the queued call runs. Since 3 != 4, the status is dropped and never
                // reaches views of the next run.
                if (run == logRun_.load() && loggingOn()) {
                    emit logStatusChanged(status);
                }
            },
            Qt::QueuedConnection);
    });
}

MeasurementSession::~MeasurementSession() {
    shutdown();
}

template <typename Function>
void MeasurementSession::post(Function function) {
    // Direct on the session's own thread, queued from any other.
    QMetaObject::invokeMethod(this, std::move(function), Qt::AutoConnection);
}

void MeasurementSession::start() {
    // Once `start` has been posted, a later call is queued behind it, so commands run in the order
    // they were called.
    post([this] {
        // A run started before the session moved to its thread is fed from
        // this thread from now on.
        writer_.takeOwnership();
        link_->start();
    });
}

void MeasurementSession::shutdown() {
    link_->stop();
    stopLoggingNow();
}

// The report is counted on the caller's thread before it is queued, so `takeReportCount` sees it
// even while the session's thread lags.
void MeasurementSession::ReportReceived(std::span<const std::uint8_t> data) {
    // Counted when it comes, like a report the reader reads.
    reportsRead_->fetch_add(1, std::memory_order_relaxed);
    // The span only lives as long as the call, so the bytes are copied into the queued call.
    post([this, report = std::vector<std::uint8_t>(data.begin(), data.end())] {
        receiver_.ReportReceived(report);
    });
}

void MeasurementSession::SendCommand(CommandKind kind, std::span<const std::uint8_t> payload) {
    post([this, kind, bytes = std::vector<std::uint8_t>(payload.begin(), payload.end())] {
        link_->send(kind, bytes);
    });
}

void MeasurementSession::setLogLineSettings(const LogLineSettings& settings) {
    // `settings` is copied into the call and replaces the receiver's settings only on the
    // session's thread, so lines being built never see a half-applied change.
    post([this, settings] { receiver_.logSettings() = settings; });
}

void MeasurementSession::startLogging(const QString& fileName, std::uint64_t lineLimit) {
    post([this, fileName, lineLimit] {
        // A new run number makes any status still queued from the previous run fail the check in
        // the constructor. `loggingOn_` turns true only after the writer has started.
        ++logRun_;
        lineLimit_ = lineLimit;
        linesHanded_ = 0;
        writer_.start(fileName);
        loggingOn_.store(true);
    });
}

void MeasurementSession::stopLogging() {
    post([this] { stopLoggingNow(); });
}

void MeasurementSession::appendLines(std::string lines) {
    // Example: "a\nb\n" counts 2 and is split into "a\n" and "b\n".
    const auto count = std::count(lines.begin(), lines.end(), '\n');
    reportsRead_->fetch_add(static_cast<std::uint32_t>(count), std::memory_order_relaxed);
    post([this, lines = std::move(lines)] {
        std::string_view rest = lines;
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            // The length includes the LF, so each piece handed to `AppendLogLine` keeps its
            // terminator.
            const std::size_t length = end == std::string_view::npos ? rest.size() : end + 1;
            AppendLogLine(rest.substr(0, length));
            rest.remove_prefix(length);
        }
    });
}

void MeasurementSession::stopLoggingNow() {
    // Bumping the run first makes statuses still queued from the run being stopped compare unequal
    // and get dropped.
    ++logRun_;
    writer_.stop();
    // Only now: whoever sees logging off finds the file complete.
    loggingOn_.store(false);
}

MeasurementSnapshot MeasurementSession::snapshot() const {
    // The same mutex guards `measurementDecoded`, so a reader never gets a measurement with the
    // count or stamp of another one.
    std::lock_guard lock(snapshotMutex_);
    return snapshot_;
}

bool MeasurementSession::connected() const {
    return link_->connected();
}

std::uint64_t MeasurementSession::droppedReports() const {
    // Both losses are summed, so the caller sees one figure for reports that never reached the
    // file.
    return link_->droppedReports() + writer_.droppedLines();
}

std::uint64_t MeasurementSession::linkFailures() const {
    return link_->failureCount();
}

void MeasurementSession::AppendLogLine(std::string_view line) {
    assertOnThread(this);
    if (!loggingOn_.load(std::memory_order_relaxed) ||
        (lineLimit_ != 0 && linesHanded_ == lineLimit_)) {
        return;
    }
    // A line the writer had to drop counts too: it is reported as lost.
    writer_.submit(line);
    // With limit 3, the third line brings `linesHanded_` to 3 and emits the signal once. Later
    // lines stop at the check above until the next `startLogging` resets the count.
    if (++linesHanded_ == lineLimit_) {
        emit loggingLimitReached();
    }
}

void MeasurementSession::parameterReportReceived(const LastReport& report) {
    assertOnThread(this);
    emit parameterReport(report);
}

void MeasurementSession::outputRuleAcknowledged(std::uint8_t channel) {
    assertOnThread(this);
    emit ruleAcknowledged(channel);
}

void MeasurementSession::writeAcknowledged(std::uint8_t paramId, std::uint8_t channel) {
    assertOnThread(this);
    emit acknowledged(paramId, channel);
}

void MeasurementSession::measurementDecoded(const Measurement& measurement,
                                            const LineStamp& stamp) {
    assertOnThread(this);
    // All three fields change under one lock, so `snapshot()` on another thread copies them as a
    // consistent set.
    std::lock_guard lock(snapshotMutex_);
    snapshot_.measurement = measurement;
    snapshot_.measurementCount = receiver_.measurementCount();
    snapshot_.line = stamp;
}

}  // namespace voltrix

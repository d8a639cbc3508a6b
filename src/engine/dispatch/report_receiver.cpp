// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/dispatch/report_receiver.h"

#include <algorithm>
#include <utility>

namespace voltrix {

ReportReceiver::ReportReceiver(ReportObserver& observer, Clock clock)
    : observer_(observer), clock_(std::move(clock)) {
    // Lines up to 512 bytes then fit in the string's first allocation, so BuildLogLine's assign
    // does not allocate for them.
    logLine_.reserve(512);
}

void ReportReceiver::ReportReceived(std::span<const std::uint8_t> data) {
    // The first report binds this object to the calling thread; a later report arriving on any
    // other thread trips this check.
    reportsThread_.assertOnThread();
    // The count grows before the empty check, so empty and unknown reports are counted too.
    reportCount_.fetch_add(1, std::memory_order_relaxed);
    const std::size_t size = std::min(data.size(), lastReport_.size());
    std::copy_n(data.begin(), size, lastReport_.begin());
    if (size == 0) {
        return;  // nothing to dispatch on
    }
    // Only the first byte picks the handler, compared against the ReportType values 0, 1 and 2.
    switch (lastReport_[0]) {
        case static_cast<std::uint8_t>(ReportType::Measurement):
            measurementReceived();
            break;
        case static_cast<std::uint8_t>(ReportType::Parameter):
            observer_.parameterReportReceived(lastReport_);
            break;
        case static_cast<std::uint8_t>(ReportType::WriteAcknowledgement):
            acknowledgementReceived();
            break;
        default:
            break;  // counted and kept, nothing more
    }
}

void ReportReceiver::measurementReceived() {
    DecodeMeasurement(lastReport_, measurement_);
    // The line is built before the count grows: the first report logs 0.
    const std::uint32_t count = measurementCount_.load(std::memory_order_relaxed);
    // An injected clock, when given, replaces the system clock.
    const auto instant = clock_ ? clock_() : std::chrono::system_clock::now();
    BuildLogLine(logLine_, logSettings_, localClock_.at(instant), count, measurement_);
    observer_.AppendLogLine(logLine_);
    // A plain store of count + 1 instead of fetch_add is enough because only the reports' thread
    // writes this counter.
    measurementCount_.store(count + 1, std::memory_order_relaxed);
    // takeChartPointDue clears this flag, so any number of measurements between two of its calls
    // yields a single true.
    chartPointDue_.store(true, std::memory_order_relaxed);
    observer_.measurementDecoded(measurement_, LineStamp{count, instant});
}

void ReportReceiver::acknowledgementReceived() {
    const std::uint8_t paramId = lastReport_[1];
    const std::uint8_t channel = lastReport_[2];
    // Output-rule acknowledgements drive the write chain of the rules.
    if (paramId == static_cast<std::uint8_t>(ParamId::OutputRule) && channel + 1u < kOutputCount) {
        observer_.outputRuleAcknowledged(channel);
    } else {
        observer_.writeAcknowledged(paramId, channel);
    }
}

bool ReportReceiver::takeChartPointDue() {
    // The flag is read and cleared in one atomic step, so a measurement arriving in between is not
    // lost.
    return chartPointDue_.exchange(false, std::memory_order_relaxed);
}

}  // namespace voltrix

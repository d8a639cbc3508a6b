// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_module/plug_timeline.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

namespace voltrix {
namespace {

// Formats a time for the error messages in seconds, without trailing zeros: 2300 ms gives "2.3 s".
std::string seconds(std::chrono::milliseconds at) {
    return QString::number(at.count() / 1000.0).toStdString() + " s";
}

}  // namespace

// With no events, every module counts as plugged at the start, and takeDue and nextDue have
// nothing to give.
PlugTimeline::PlugTimeline(std::uint32_t moduleCount) : pluggedAtStart_(moduleCount, true) {}

// Builds the whole timeline before handing it out, so a refused entry anywhere leaves the result
// with only its error and no timeline.
PlugTimelineResult PlugTimeline::parse(const QString& text, std::uint32_t moduleCount) {
    PlugTimelineResult result;
    const auto fail = [&result](const std::string& message) {
        result.error = message;
        return result;
    };
    // Digits only: no sign, no exponent, no blank that toDouble would take.
    static const QRegularExpression eventPattern(QStringLiteral(
        R"(^(?:([0-9]+)@)?([0-9]+(?:\.[0-9]*)?|\.[0-9]+):(plug|unplug)$)"));
    PlugTimeline timeline(moduleCount);
    std::vector<PlugEvent> events;
    // Blanks and commas in any run split entries, and empty pieces are dropped: "0:plug,,
    // 2:unplug" gives two entries.
    const QStringList entries =
        text.split(QRegularExpression(QStringLiteral("[\\s,]+")), Qt::SkipEmptyParts);
    if (entries.isEmpty()) {
        return fail("--timeline names no event");
    }
    for (const QString& entry : entries) {
        const QRegularExpressionMatch match = eventPattern.match(entry);
        if (!match.hasMatch()) {
            return fail("--timeline takes events [N@]SECONDS:plug or [N@]SECONDS:unplug, not '" +
                        entry.toStdString() + "'");
        }
        const double at = match.captured(2).toDouble();
        if (!std::isfinite(at) || at > kMaxSeconds) {
            return fail("--timeline: '" + entry.toStdString() + "' is beyond " +
                        QString::number(kMaxSeconds, 'f', 0).toStdString() + " s");
        }
        // Rounds to the nearest millisecond: "1.2344" becomes 1234 ms. The kMaxSeconds bound above
        // keeps the product well within the range of long long.
        const std::chrono::milliseconds when{std::llround(at * 1000)};
        const bool plug = match.captured(3) == QLatin1String("plug");
        // Without N@, the entry becomes one event for each module, all at the same time.
        if (match.captured(1).isEmpty()) {
            for (std::uint32_t module = 0; module < moduleCount; ++module) {
                events.push_back({when, module, plug});
            }
            continue;
        }
        bool ok = false;
        // toUInt fails on a number too large for uint, so a huge N is refused by the range check's
        // message, like any other unknown module.
        const uint module = match.captured(1).toUInt(&ok);
        if (!ok || module >= moduleCount) {
            return fail("--timeline: '" + entry.toStdString() + "' names module " +
                        match.captured(1).toStdString() + ", but the modules are 0 to " +
                        std::to_string(moduleCount - 1));
        }
        events.push_back({when, module, plug});
    }
    // A stable sort keeps same-time events in the order written, so "2:unplug 2:plug" unplugs and
    // then plugs back rather than failing the alternation check.
    std::stable_sort(events.begin(), events.end(),
                     [](const PlugEvent& a, const PlugEvent& b) { return a.at < b.at; });

    // Each module alternates, from the state its first event leaves.
    std::vector<std::optional<bool>> plugged(moduleCount);
    // A first event that plugs a module means it starts unplugged. After that, two plugs or two
    // unplugs in a row are refused. For "1@5:unplug 1@5:unplug", the second fails with "unplugs
    // module 1 at 5 s, which is unplugged then".
    for (const PlugEvent& event : events) {
        std::optional<bool>& state = plugged[event.module];
        if (!state) {
            timeline.pluggedAtStart_[event.module] = !event.plug;
        } else if (*state == event.plug) {
            return fail("--timeline " + std::string(event.plug ? "plugs" : "unplugs") +
                        " module " + std::to_string(event.module) + " at " + seconds(event.at) +
                        ", which is " + (event.plug ? "plugged" : "unplugged") + " then");
        }
        state = event.plug;
    }
    timeline.events_ = std::move(events);
    result.timeline = std::move(timeline);
    return result;
}

bool PlugTimeline::pluggedAtStart(std::uint32_t module) const {
    return module < pluggedAtStart_.size() && pluggedAtStart_[module];
}

// Events are sorted, so this stops at the first one later than `elapsed` and moves next_ past all
// it returns. Calling it again with the same time gives nothing.
std::vector<PlugEvent> PlugTimeline::takeDue(std::chrono::milliseconds elapsed) {
    std::vector<PlugEvent> due;
    while (next_ < events_.size() && events_[next_].at <= elapsed) {
        due.push_back(events_[next_++]);
    }
    return due;
}

std::optional<std::chrono::milliseconds> PlugTimeline::nextDue() const {
    if (next_ >= events_.size()) {
        return std::nullopt;
    }
    return events_[next_].at;
}

}  // namespace voltrix

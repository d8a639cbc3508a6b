// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QString>

// When each of voltrix-virtual-module's modules is plugged in and unplugged,
// from the text of --timeline: events separated by blanks or commas, each
// `[N@]SECONDS:plug` or `[N@]SECONDS:unplug`, SECONDS counted from the
// tool's start (to the millisecond) and N the module's number from 0; an
// event without N is every module's. A module's events, in time order (in
// the order written at the same time), alternate between plug and unplug;
// it starts unplugged when its first event plugs it, plugged otherwise. A
// module without events is plugged from the start until the tool ends, and
// so is every module after its last plug.
//
// "0:plug 2:unplug 2.3:plug" plugs every module at once, unplugs them at 2 s
// and plugs them back 0.3 s later; "1@5:unplug 1@5.5:plug" unplugs module 1
// alone for half a second while the others stream on.

namespace voltrix {

struct PlugEvent {
    std::chrono::milliseconds at{0};
    std::uint32_t module = 0;
    bool plug = true;  // false: unplug

    friend bool operator==(const PlugEvent&, const PlugEvent&) = default;
};

struct PlugTimelineResult;

class PlugTimeline {
public:
    static constexpr double kMaxSeconds = 1e6;

    // `moduleCount` modules, each plugged from the start for good.
    explicit PlugTimeline(std::uint32_t moduleCount = 1);

    static PlugTimelineResult parse(const QString& text, std::uint32_t moduleCount);

    bool pluggedAtStart(std::uint32_t module) const;
    // Every event, in the order they happen.
    const std::vector<PlugEvent>& events() const { return events_; }

    // The events due at `elapsed` since the start that were not taken yet,
    // in order.
    std::vector<PlugEvent> takeDue(std::chrono::milliseconds elapsed);
    // When the next event not taken is due; nothing after the last.
    std::optional<std::chrono::milliseconds> nextDue() const;

private:
    std::vector<PlugEvent> events_;
    std::vector<bool> pluggedAtStart_;
    std::size_t next_ = 0;  // the first event not taken
};

struct PlugTimelineResult {
    std::optional<PlugTimeline> timeline;  // nothing when the text is refused
    std::string error;                     // why
};

}  // namespace voltrix

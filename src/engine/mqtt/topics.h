// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

// The topics a recorder publishes under its prefix, a published interface
// (README, the manual page): change them never.

namespace voltrix::topics {

// Retained: kOnline, or kOffline (also the Last Will).
inline constexpr std::string_view kStatus = "status";
inline constexpr std::string_view kOnline = "online";
inline constexpr std::string_view kOffline = "offline";
// Retained: kModuleConnected or kModuleDisconnected, while status is online.
inline constexpr std::string_view kModule = "module";
inline constexpr std::string_view kModuleConnected = "connected";
inline constexpr std::string_view kModuleDisconnected = "disconnected";
// Retained JSON: the columns of the lines (measurement_json.h).
inline constexpr std::string_view kMeta = "meta";
// JSON at 10 Hz (measurement_json.h).
inline constexpr std::string_view kValues = "values";
// The file's lines in batches, QoS 1 (line_batch.h).
inline constexpr std::string_view kLines = "lines";

// Every topic under the prefix.
inline constexpr std::string_view kAll[] = {kStatus, kModule, kMeta, kValues, kLines};

// The longest topic name, for the room a prefix must leave.
inline constexpr std::size_t kLongestName =
    std::max_element(std::begin(kAll), std::end(kAll),
                     [](std::string_view a, std::string_view b) { return a.size() < b.size(); })
        ->size();

// The topics of one recorder, each "prefix/name": spelt here only, for the
// publisher and its subscribers alike.
struct UnderPrefix {
    explicit UnderPrefix(std::string_view prefix)
        : status(join(prefix, kStatus)),
          module(join(prefix, kModule)),
          meta(join(prefix, kMeta)),
          values(join(prefix, kValues)),
          lines(join(prefix, kLines)) {}

    std::string status;
    std::string module;
    std::string meta;
    std::string values;
    std::string lines;

private:
    static std::string join(std::string_view prefix, std::string_view name) {
        std::string topic;
        topic.reserve(prefix.size() + 1 + name.size());
        topic.append(prefix).append(1, '/').append(name);
        return topic;
    }
};

}  // namespace voltrix::topics

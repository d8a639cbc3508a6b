// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <QStringList>

#include "virtual_module/plug_timeline.h"

// The command line of voltrix-virtual-module.

namespace voltrix {

struct ToolOptions {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    // Real time between two measurement reports; nothing: the module's own
    // report interval (TriggerTime), which follows the program's writes.
    std::optional<std::chrono::milliseconds> interval;
    // Print every output report received to standard output.
    bool echo = false;
    // One per module, in the order of their numbers: the serial number the
    // kernel shows as the device's uniq (at most kMaxSerialBytes bytes of
    // UTF-8), empty for a module without one.
    std::vector<std::string> serials;
    // When each module is plugged in and unplugged.
    PlugTimeline timeline;
};

// The most modules one tool runs, each its own kernel device.
inline constexpr std::uint32_t kMaxModules = 64;
// uniq holds 64 bytes with its terminating zero.
inline constexpr std::size_t kMaxSerialBytes = 63;

struct ToolOptionsResult {
    std::optional<ToolOptions> options;  // nothing on an error, --help or --version
    std::string error;                   // why the command line is refused
    std::string text;                    // what --help or --version prints
};

// `arguments` without the program name. Vendor and product ID default to the
// module's own; one module unless --count or several --serial say more; the
// serial numbers not given are those of the virtual bus's modules of the same
// index (VirtualHidBackend::defaultSerialNumber).
ToolOptionsResult parseToolOptions(const QStringList& arguments);

}  // namespace voltrix

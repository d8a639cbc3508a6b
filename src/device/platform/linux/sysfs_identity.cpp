// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/platform/linux/sysfs_identity.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "device/platform/linux/sysfs_report_descriptor.h"

namespace voltrix {
namespace {

// A uevent file is a few hundred bytes; more is no uevent.
constexpr std::size_t kMaxUeventLines = 64;

// Reads the device's uevent file line by line and returns the text after the first "HID_UNIQ="
// among at most kMaxUeventLines lines; "HID_UNIQ=AB12" gives "AB12". An unreadable file or a
// missing key gives an empty string.
std::string uniqOf(const std::filesystem::path& device) {
    constexpr std::string_view kKey = "HID_UNIQ=";
    std::ifstream file(device / "uevent");
    std::string line;
    for (std::size_t i = 0; i < kMaxUeventLines && std::getline(file, line); ++i) {
        if (line.compare(0, kKey.size(), kKey) == 0) {
            return line.substr(kKey.size());
        }
    }
    return {};
}

}  // namespace

// Traced: "1-1.4" passes (bus 1, ports 1 and 4), "1-1." and "1-.2" fail on the dot rules,
// "1-1.4:1.0" fails on ':', and "usb1" or "0003:0483:5750.0005" fail for want of a dash.
bool isUsbPortPath(const std::string& name) {
    const std::size_t dash = name.find('-');
    if (dash == 0 || dash == std::string::npos || dash + 1 == name.size()) {
        return false;
    }
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!std::all_of(name.begin(), name.begin() + static_cast<std::ptrdiff_t>(dash), digit)) {
        return false;
    }
    // Starting as if after a dot refuses a dot right after the dash; ending with it still set
    // refuses a trailing dot, and two dots in a row fail inside the loop.
    bool afterDot = true;
    for (std::size_t i = dash + 1; i < name.size(); ++i) {
        if (name[i] == '.') {
            if (afterDot) {
                return false;
            }
            afterDot = true;
        } else if (digit(name[i])) {
            afterDot = false;
        } else {
            return false;
        }
    }
    return !afterDot;
}

PlatformIdentity readSysfsIdentity(const std::string& sysfsRoot, const std::string& devicePath) {
    PlatformIdentity identity;
    const std::size_t slash = devicePath.find_last_of('/');
    const std::string node = slash == std::string::npos ? devicePath : devicePath.substr(slash + 1);
    if (!isHidrawNode(node)) {
        return identity;
    }
    // The node is set before sysfs is looked at, so a hidraw node whose sysfs entry cannot be
    // resolved still reports its node, with no serial and no port.
    identity.node = devicePath;
    std::error_code error;
    const std::filesystem::path device = std::filesystem::canonical(
        std::filesystem::path(sysfsRoot) / "class/hidraw" / node / "device", error);
    if (error) {
        return identity;
    }
    identity.serialNumber = QString::fromUtf8(uniqOf(device));
    // Walks up from the innermost folder and stops at the filesystem root, where a path is its own
    // parent. The first match wins, so "1-1.4" is found before its hub "1-1".
    for (std::filesystem::path folder = device.parent_path();
         !folder.empty() && folder != folder.parent_path(); folder = folder.parent_path()) {
        const std::string name = folder.filename().string();
        if (isUsbPortPath(name)) {
            identity.portPath = name;
            break;
        }
    }
    return identity;
}

PlatformIdentity platformDeviceIdentity(const std::string& sysfsRoot, const std::string& path) {
    return readSysfsIdentity(sysfsRoot, path);
}

}  // namespace voltrix

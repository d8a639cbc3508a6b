// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "device/platform/hid_platform.h"

namespace voltrix {

// The identity sysfs gives a hidraw node such as /dev/hidraw3: the USB port
// path is the USB device among the folders its sysfs device lies in
// ("1-1.4" in .../usb1/1-1/1-1.4/1-1.4:1.0/0003:0483:5750.0005), the serial
// number the HID_UNIQ of that HID device's uevent. Nothing for a path that is
// no hidraw node; no port for a device on no USB port (uhid, Bluetooth).
PlatformIdentity readSysfsIdentity(const std::string& sysfsRoot, const std::string& devicePath);

// Whether `name` is a USB device's name in sysfs: a bus number, a dash and
// the ports from the root hub on, dotted ("1-1", "3-2.4.1").
bool isUsbPortPath(const std::string& name);

}  // namespace voltrix

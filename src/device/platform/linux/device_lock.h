// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>
#include <string>

#include "device/hid_backend.h"

// A device held by one connection at a time: flock(2) on the descriptor the
// connection opened, which the kernel lets go with the descriptor, also when
// the program is killed. Other programs of ours see the lock; the kernel's
// list of locks (/proc/locks) names the process that holds it.

namespace voltrix {

// Takes the lock on `fd` without waiting; false, with errno EBUSY, while
// another descriptor (of this or another process) holds it.
bool holdDevice(int fd);

// The process holding a lock on the file at `path`, from `procRoot`'s list
// of locks, with its command name and its service unit (systemd's, from its
// cgroup); nothing when the file is not locked or cannot be looked at.
std::optional<DeviceHolder> lockHolder(const std::string& path,
                                       const std::string& procRoot = "/proc");

}  // namespace voltrix

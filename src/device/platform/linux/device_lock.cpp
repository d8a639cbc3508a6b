// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/platform/linux/device_lock.h"

#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

namespace voltrix {
namespace {

// Far beyond the locks of any machine; the list is read no further.
constexpr std::size_t kMaxLockLines = 100000;

std::string firstLine(const std::string& path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// The innermost service in the process's cgroup path: the unit systemd
// started it in ("voltrix-record@ann.service").
QString unitOf(const std::string& procRoot, std::int64_t pid) {
    std::ifstream file(procRoot + "/" + std::to_string(pid) + "/cgroup");
    std::string line;
    while (std::getline(file, line)) {
        const std::size_t path = line.find("::/");
        if (path == std::string::npos) {
            continue;  // a cgroup v1 controller's line; the unified one says it
        }
        std::stringstream parts(line.substr(path + 3));
        std::string part;
        std::string unit;
        while (std::getline(parts, part, '/')) {
            if (part.size() > 8 && part.compare(part.size() - 8, 8, ".service") == 0) {
                unit = part;
            }
        }
        return QString::fromStdString(unit);
    }
    return {};
}

}  // namespace

bool holdDevice(int fd) {
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result != 0 && errno == EWOULDBLOCK) {
        errno = EBUSY;
    }
    return result == 0;
}

std::optional<DeviceHolder> lockHolder(const std::string& path, const std::string& procRoot) {
    struct stat status{};
    if (::stat(path.c_str(), &status) != 0) {
        return std::nullopt;
    }
    // "1: FLOCK  ADVISORY  WRITE 1234 00:05:567 0 EOF": the device's major
    // and minor number in hex, the inode in decimal. Waiters ("1: -> FLOCK")
    // hold nothing.
    std::ifstream locks(procRoot + "/locks");
    std::string line;
    for (std::size_t i = 0; i < kMaxLockLines && std::getline(locks, line); ++i) {
        std::istringstream fields(line);
        std::vector<std::string> field;
        std::string word;
        while (fields >> word && field.size() < 6) {
            field.push_back(word);
        }
        if (field.size() < 6 || field[1] != "FLOCK") {
            continue;
        }
        unsigned int major = 0;
        unsigned int minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(field[5].c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3 ||
            major != ::major(status.st_dev) || minor != ::minor(status.st_dev) ||
            inode != status.st_ino) {
            continue;
        }
        DeviceHolder holder;
        try {
            holder.pid = std::stoll(field[4]);
        } catch (...) {
            continue;
        }
        holder.command = QString::fromStdString(
            firstLine(procRoot + "/" + std::to_string(holder.pid) + "/comm"));
        holder.unit = unitOf(procRoot, holder.pid);
        return holder;
    }
    return std::nullopt;
}

std::optional<DeviceHolder> platformDeviceHolder(const std::string& path) {
    return lockHolder(path);
}

}  // namespace voltrix

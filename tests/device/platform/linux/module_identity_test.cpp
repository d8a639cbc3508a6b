// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/platform/linux/device_lock.h"
#include "device/platform/linux/sysfs_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <QTemporaryDir>

#include "device/platform/hid_platform.h"
#include "support/engine/qt_printers.h"

// A module's identity from sysfs (port path, node, uniq) and the lock that
// lets one connection at a time hold it, on a fake sysfs and a plain file
// standing in for the node (flock works on both alike).

namespace voltrix {
namespace {

namespace fs = std::filesystem;

class FakeSysfs {
public:
    fs::path root() const { return fs::path(dir_.path().toStdString()); }

    // hidrawN's device link into a HID device under `devicePath`, with `uniq`.
    void add(const std::string& node, const std::string& devicePath, const std::string& uniq) {
        const fs::path device = root() / "devices" / devicePath;
        fs::create_directories(device);
        std::ofstream(device / "uevent") << "DRIVER=hid-generic\nHID_ID=0003:00000483:00005750\n"
                                         << "HID_NAME=VOLTRIX\nHID_UNIQ=" << uniq << "\nMODALIAS=hid\n";
        fs::create_directories(root() / "class/hidraw" / node);
        fs::create_directory_symlink(device, root() / "class/hidraw" / node / "device");
    }

private:
    QTemporaryDir dir_;
};

TEST(SysfsIdentityTest, ReadsThePortPathNodeAndUniq) {
    FakeSysfs sysfs;
    sysfs.add("hidraw3", "pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/0003:0483:5750.0005",
              "AB 12/x-y");
    sysfs.add("hidraw4", "virtual/misc/uhid/0003:0483:5750.0006", "uhid serial");
    sysfs.add("hidraw5", "pci0000:00/0000:00:14.0/usb3/3-2/3-2:1.0/0003:0483:5750.0007", "");

    const PlatformIdentity usb = readSysfsIdentity(sysfs.root().string(), "/dev/hidraw3");
    EXPECT_EQ(usb.portPath, "1-1.4");
    EXPECT_EQ(usb.node, "/dev/hidraw3");
    EXPECT_EQ(usb.serialNumber, QStringLiteral("AB 12/x-y"));

    const PlatformIdentity uhid = readSysfsIdentity(sysfs.root().string(), "/dev/hidraw4");
    EXPECT_EQ(uhid.portPath, "");
    EXPECT_EQ(uhid.serialNumber, QStringLiteral("uhid serial"));

    EXPECT_EQ(readSysfsIdentity(sysfs.root().string(), "/dev/hidraw5").portPath, "3-2");
    // Not there, or no hidraw node: nothing but what the path says.
    EXPECT_EQ(readSysfsIdentity(sysfs.root().string(), "/dev/hidraw9").portPath, "");
    EXPECT_EQ(readSysfsIdentity(sysfs.root().string(), "/dev/hidraw9").node, "/dev/hidraw9");
    EXPECT_EQ(readSysfsIdentity(sysfs.root().string(), "/dev/sda").node, "");
}

TEST(SysfsIdentityTest, KnowsAUsbDevicesNameFromTheOthers) {
    for (const char* yes : {"1-1", "1-1.4", "3-2.4.1", "10-12"}) {
        EXPECT_TRUE(isUsbPortPath(yes)) << yes;
    }
    for (const char* no : {"usb1", "1-1.4:1.0", "1-", "-1", "1-1.", "1-.1", "0003:0483:5750.0005",
                           "1-1..2", "a-1"}) {
        EXPECT_FALSE(isUsbPortPath(no)) << no;
    }
}

// Two connections to one node: the second is refused while the first holds
// it, names this process as the holder, and opens once the first is gone.
TEST(DeviceLockTest, ASecondConnectionIsRefusedAndNamesTheHolder) {
    QTemporaryDir dir;
    const std::string node = dir.filePath(QStringLiteral("hidraw0")).toStdString();
    std::ofstream(node) << "";

    EXPECT_EQ(lockHolder(node), std::nullopt);
    auto first = platformOpenDevice(node, true);
    ASSERT_NE(first, nullptr);
    errno = 0;
    EXPECT_EQ(platformOpenDevice(node, true), nullptr);
    EXPECT_EQ(errno, EBUSY);

    const std::optional<DeviceHolder> holder = platformDeviceHolder(node);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, ::getpid());
    EXPECT_FALSE(holder->command.isEmpty());

    first.reset();
    EXPECT_EQ(lockHolder(node), std::nullopt);
    EXPECT_NE(platformOpenDevice(node, true), nullptr);
}

TEST(DeviceLockTest, TheHoldersUnitComesFromItsCgroup) {
    QTemporaryDir proc;
    const fs::path root(proc.path().toStdString());
    QTemporaryDir dir;
    const std::string node = dir.filePath(QStringLiteral("hidraw1")).toStdString();
    std::ofstream(node) << "";
    const int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(holdDevice(fd));
    // The real list's line for this lock, under a pid of the fake /proc.
    std::string line;
    {
        std::ifstream locks("/proc/locks");
        std::string each;
        const std::optional<DeviceHolder> real = lockHolder(node);
        ASSERT_TRUE(real.has_value());
        while (std::getline(locks, each)) {
            if (each.find(" " + std::to_string(real->pid) + " ") != std::string::npos &&
                each.find("FLOCK") != std::string::npos) {
                line = each;
            }
        }
    }
    ASSERT_FALSE(line.empty());
    line.replace(line.find(" " + std::to_string(::getpid()) + " "),
                 std::to_string(::getpid()).size() + 2, " 4242 ");
    std::ofstream(root / "locks") << "1: -> FLOCK  ADVISORY  WRITE 99 00:00:0 0 EOF\n" << line << "\n";
    fs::create_directories(root / "4242");
    std::ofstream(root / "4242/comm") << "voltrix-record\n";
    std::ofstream(root / "4242/cgroup")
        << "0::/system.slice/system-voltrix\\x2drecord.slice/voltrix-record@ann.service\n";

    const std::optional<DeviceHolder> holder = lockHolder(node, root.string());
    ::close(fd);
    ASSERT_TRUE(holder.has_value());
    EXPECT_EQ(holder->pid, 4242);
    EXPECT_EQ(holder->command, QStringLiteral("voltrix-record"));
    EXPECT_EQ(holder->unit, QStringLiteral("voltrix-record@ann.service"));
}

}  // namespace
}  // namespace voltrix

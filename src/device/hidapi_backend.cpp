// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/hidapi_backend.h"

#include <hidapi/hidapi.h>

#include <set>
#include <utility>

#include <QObject>
#include <QTimer>

#include "device/platform/hid_platform.h"
#include "engine/protocol/report_descriptor.h"

namespace voltrix {

// Example for a device that does not number its reports, on a system whose reads lack the ID: a
// 65-byte buffer lets readData fill at most 64 bytes from byte 1; if it returns 8, byte 0 becomes
// report ID 0 and 9 is returned.
int readReportWithId(std::span<std::uint8_t> buffer, bool numberedReports,
                     const std::function<int(std::uint8_t*, std::size_t)>& readData) {
    // Two bytes is the least room for a report ID and one data byte; it also keeps the size passed
    // further down at 1 or more.
    if (buffer.size() < 2) {
        return -1;
    }
    // Here the read already begins with the report ID, so bytes and count pass through unchanged,
    // a timeout's 0 included, and any negative count becomes -1.
    if (numberedReports || kReadsCarryReportId) {
        const int count = readData(buffer.data(), buffer.size());
        return count < 0 ? -1 : count;
    }
    const int count = readData(buffer.data() + 1, buffer.size() - 1);
    if (count <= 0) {
        return count < 0 ? -1 : 0;
    }
    buffer[0] = 0;
    return count + 1;
}

HidapiBackend::HidapiBackend(HidapiBackendOptions options) : options_(std::move(options)) {
    // A failure here shows again, and harmlessly, in the first listing.
    hid_init();
}

HidapiBackend::~HidapiBackend() {
    // The watch goes first, so no change callback, which may list the devices again, is left to
    // run once hid_exit() has freed hidapi's state.
    stopWatching();
    hid_exit();
}

std::vector<HidDeviceInfo> HidapiBackend::enumerate() {
    // Vendor and product 0 ask hidapi for every device; a null list, when none is present, gives
    // an empty result, and the list is freed only after its strings are copied out.
    hid_device_info* list = hid_enumerate(0, 0);
    std::vector<HidDeviceInfo> devices = describeDevices(list);
    hid_free_enumeration(list);
    return devices;
}

std::vector<HidDeviceInfo> HidapiBackend::describeDevices(const hid_device_info* first) {
    std::vector<HidDeviceInfo> devices;
    std::set<std::string> listed;
    std::map<std::string, bool> numberedByPath;
    for (const hid_device_info* entry = first; entry != nullptr; entry = entry->next) {
        // A path already seen (another top-level collection of the same device) is skipped, so the
        // first entry's IDs and strings win.
        if (entry->path == nullptr || !listed.insert(entry->path).second) {
            continue;
        }
        HidDeviceInfo info;
        info.path = entry->path;
        info.vendorId = entry->vendor_id;
        info.productId = entry->product_id;
        if (entry->product_string != nullptr) {
            info.productString = QString::fromWCharArray(entry->product_string);
        }
        if (entry->serial_number != nullptr) {
            info.serialNumber = QString::fromWCharArray(entry->serial_number);
        }
        PlatformIdentity identity = platformDeviceIdentity(options_.sysfsRoot, info.path);
        info.portPath = std::move(identity.portPath);
        info.node = std::move(identity.node);
        // The system's serial number is used only when hidapi gave none or an empty one.
        if (info.serialNumber.isEmpty()) {
            info.serialNumber = identity.serialNumber;
        }
        // Without a readable descriptor both report lengths stay 0 and the path gets no numbering
        // entry.
        if (const auto descriptor = platformReportDescriptor(options_.sysfsRoot, info.path)) {
            const ReportDescriptorSummary summary = parseReportDescriptor(*descriptor);
            info.inputReportLength = summary.inputReportLength;
            info.outputReportLength = summary.outputReportLength;
            numberedByPath[info.path] = summary.numberedReports;
        }
        info.readWriteAccess = platformGrantsAccess(info.path);
        devices.push_back(std::move(info));
    }
    numberedByPath_ = std::move(numberedByPath);
    return devices;
}

// The descriptor is read again: the node may belong to another device by now.
bool HidapiBackend::numberedReports(const std::string& path) const {
    // A fresh descriptor wins over the cached answer; a path neither readable now nor in the last
    // listing counts as unnumbered, so its reads get report ID 0 put in front.
    if (const auto descriptor = platformReportDescriptor(options_.sysfsRoot, path)) {
        return parseReportDescriptor(*descriptor).numberedReports;
    }
    const auto known = numberedByPath_.find(path);
    return known != numberedByPath_.end() && known->second;
}

std::unique_ptr<HidConnection> HidapiBackend::open(const std::string& path) {
    return platformOpenDevice(path, numberedReports(path));
}

std::optional<DeviceHolder> HidapiBackend::holder(const std::string& path) {
    return platformDeviceHolder(path);
}

void HidapiBackend::watchDeviceChanges(std::function<void()> onChange) {
    // Any earlier watch is stopped first, so at most one is active; an empty function ends here
    // with watching stopped.
    stopWatching();
    onChange_ = std::move(onChange);
    if (!onChange_) {
        return;
    }
    watcherThread_.bindToCurrentThread();
    if (options_.useSystemMonitor) {
        monitor_ = startDeviceChangeMonitor([this] { notifyChange(); });
        if (monitor_) {
            return;
        }
    }
    pollTimer_ = std::make_unique<QTimer>();
    pollTimer_->setInterval(options_.pollIntervalMs);
    QObject::connect(pollTimer_.get(), &QTimer::timeout, pollTimer_.get(),
                     [this] { notifyChange(); });
    pollTimer_->start();
}

HidapiBackend::ChangeWatch HidapiBackend::changeWatch() const {
    if (monitor_) {
        return ChangeWatch::SystemMonitor;
    }
    return pollTimer_ ? ChangeWatch::Polling : ChangeWatch::None;
}

void HidapiBackend::stopWatching() {
    // A watch stopped from its own callback is still inside its notifier's or
    // timer's signal; those objects go once control is back in the event loop.
    const auto dispose = [this](auto& object) {
        // During a callback the object is handed to Qt's deferred deletion instead of being
        // destroyed under the signal that is still running.
        if (notifying_) {
            object.release()->deleteLater();
        } else {
            object.reset();
        }
    };
    // The thread check applies only when something is watched, so a backend that never watched may
    // be destroyed on any thread.
    if (pollTimer_ || monitor_) {
        watcherThread_.assertOnThread();
    }
    if (pollTimer_) {
        pollTimer_->stop();
        dispose(pollTimer_);
    }
    if (monitor_) {
        dispose(monitor_);
    }
    onChange_ = nullptr;
}

void HidapiBackend::notifyChange() {
    watcherThread_.assertOnThread();
    if (!onChange_) {
        return;
    }
    // A copy, because the callback may replace or stop the watch.
    const std::function<void()> callback = onChange_;
    // The previous flag is restored rather than cleared, so a notification nested inside another
    // still leaves deletions deferred until the outer one returns.
    const bool wasNotifying = std::exchange(notifying_, true);
    callback();
    notifying_ = wasNotifying;
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/virtual/virtual_hid_backend.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <stop_token>
#include <thread>
#include <utility>

#include <QMetaObject>
#include <QObject>

#include "engine/platform/thread_affinity.h"
#include "engine/platform/thread_name.h"
#include "device/virtual/report_schedule.h"

namespace voltrix {
namespace {

// The entry of the device at `path` in a device list; the caller holds the
// list's lock.
template <typename Devices>
auto locate(Devices& devices, const std::string& path) {
    // A linear search by path that returns end() when no device has it; the iterator is const when
    // the list is, as in find().
    return std::find_if(devices.begin(), devices.end(),
                        [&](const auto& device) { return device->info().path == path; });
}

using Clock = std::chrono::steady_clock;
using Report = VirtualModule::Report;

// The input queue of one connection, bounded like the kernel's.
class ReportQueue {
public:
    // False when the queue was full and the report was dropped.
    bool push(const Report& report) {
        std::lock_guard lock(mutex_);
        // A closed queue swallows the report and still answers true, so reports for a connection
        // whose device is gone never count as drops.
        if (gone_) {
            return true;
        }
        // A full queue refuses the newest report and keeps the older ones in order.
        if (reports_.size() >= VirtualHidBackend::kQueueCapacity) {
            return false;
        }
        reports_.push_back(report);
        ready_.notify_one();
        return true;
    }

    // The device is gone. As with hidraw, the reports queued before are still
    // read; then reads return -1.
    void close() {
        std::lock_guard lock(mutex_);
        gone_ = true;
        ready_.notify_all();
    }

    int pop(std::span<std::uint8_t> buffer, int timeoutMs) {
        std::unique_lock lock(mutex_);
        const auto available = [this] { return gone_ || !reports_.empty(); };
        // A negative timeout waits until a report comes or the device goes, zero answers at once,
        // and a positive one waits at most that many milliseconds; running out gives 0.
        if (timeoutMs < 0) {
            ready_.wait(lock, available);
        } else if (timeoutMs == 0 && !available()) {
            return 0;  // a wait that has run out already still costs a sleep
        } else if (!ready_.wait_for(lock, std::chrono::milliseconds(timeoutMs), available)) {
            return 0;
        }
        // Reports queued before close() are read first; -1 comes only once the device is gone and
        // the queue is empty.
        if (reports_.empty()) {
            return -1;  // gone, and nothing left to read
        }
        // A report longer than the buffer is cut to fit, and the rest is lost: a 64-byte report
        // read into 10 bytes returns 10.
        const std::size_t size = std::min(buffer.size(), reports_.front().size());
        std::copy_n(reports_.front().begin(), size, buffer.begin());
        reports_.pop_front();
        return static_cast<int>(size);
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Report> reports_;
    bool gone_ = false;
};

}  // namespace

// One plugged device. A module streams while at least one connection is open;
// its reports and answers go to every open connection, as the kernel hands
// every input report to every open handle of a device.
//
// Lock order: the device's mutex, then a queue's (and the module's own).
class VirtualDevice {
public:
    // A null module makes a plain device that lists and takes writes but never streams or answers.
    VirtualDevice(HidDeviceInfo info, std::shared_ptr<VirtualModule> module)
        : info_(std::move(info)), module_(std::move(module)) {}

    ~VirtualDevice() { unplug(); }

    const HidDeviceInfo& info() const { return info_; }
    const std::shared_ptr<VirtualModule>& module() const { return module_; }

    // Registers a connection's queue; false once the device is unplugged.
    bool attach(ReportQueue* queue) {
        std::lock_guard lock(mutex_);
        if (!plugged_) {
            return false;
        }
        queues_.push_back(queue);
        // Only the first connection starts the streamer. stopStreaming moves the thread out, so
        // after the last detach the member is no longer joinable and a later attach starts a new
        // one.
        if (module_ && !streamer_.joinable()) {
            streamer_ = std::jthread([this](std::stop_token stop) { stream(stop); });
        }
        return true;
    }

    void detach(ReportQueue* queue) {
        // Declared before the guard, so it is destroyed after the guard: the jthread joins once
        // mutex_ is free. Joining under the lock would deadlock, because the streamer needs mutex_
        // to see its stop.
        std::jthread finished;
        {
            std::lock_guard lock(mutex_);
            std::erase(queues_, queue);
            if (queues_.empty()) {
                finished = stopStreaming();
            }
        }
        // `finished` joins here, without the lock the streamer needs to end.
    }

    void unplug() {
        std::jthread finished;
        {
            std::lock_guard lock(mutex_);
            // With plugged_ false, every later attach and write fails, so a connection opened
            // during the unplug gets nullptr.
            plugged_ = false;
            for (ReportQueue* queue : queues_) {
                queue->close();
            }
            finished = stopStreaming();
        }
    }

    bool write(std::span<const std::uint8_t> report) {
        std::lock_guard lock(mutex_);
        // Rejects writes to an unplugged device, empty reports, and any length other than
        // outputReportLength; a module device also needs its report ID first. A 9-byte device
        // refuses an 8-byte report.
        if (!plugged_ || report.empty() || report.size() != info_.outputReportLength ||
            (module_ && report[0] != VirtualModule::kReportId)) {
            return false;
        }
        // Every accepted report is kept in order, also on devices without a module; written()
        // hands out a copy.
        written_.emplace_back(report.begin(), report.end());
        if (module_) {
            // The answer is queued before any later measurement report.
            if (const std::optional<Report> answer = module_->handleOutputReport(report)) {
                // Delivered under the same mutex_ the streamer holds, so the answer reaches every
                // queue before the next tick's report.
                deliver(*answer);
            }
            // Setting the flag ends the streamer's wait_until early, and its loop works out the
            // deadline again with the new interval.
            scheduleChanged_ = true;  // the report interval may have changed
            wakeup_.notify_all();
        }
        return true;
    }

    std::uint64_t dropped() const {
        std::lock_guard lock(mutex_);
        return dropped_;
    }

    std::size_t connections() const {
        std::lock_guard lock(mutex_);
        return queues_.size();
    }

    std::vector<std::vector<std::uint8_t>> written() const {
        std::lock_guard lock(mutex_);
        return written_;
    }

private:
    // Called with the lock held; the caller joins the returned thread after
    // releasing the lock.
    std::jthread stopStreaming() {
        // The stop request also ends the streamer's wait_until, which watches the stop token.
        streamer_.request_stop();
        return std::move(streamer_);
    }

    // Called with the lock held.
    void deliver(const Report& report) {
        for (ReportQueue* queue : queues_) {
            // A full queue only adds a drop; the other queues still get the report.
            if (!queue->push(report)) {
                ++dropped_;
            }
        }
    }

    // The module's transmission schedule (see ReportSchedule).
    void stream(std::stop_token stop) {
        // The module's own work, not the program's: measurements leave it out.
        nameThisThread("voltrix-module");
        // The streamer holds mutex_ throughout and lets it go only while it waits in wait_until;
        // writes and detaches get in then.
        std::unique_lock lock(mutex_);
        ReportSchedule schedule(Clock::now());
        while (!stop.stop_requested()) {
            // Read on every pass, so an interval changed by a written report takes effect at once.
            const auto interval = module_->reportInterval();
            const auto deadline = schedule.due(interval);
            const auto now = Clock::now();
            if (now < deadline) {
                // The flag is cleared before waiting so that only a write after this point ends
                // the wait early; a stop request ends it too, and the loop then checks the token.
                scheduleChanged_ = false;
                wakeup_.wait_until(lock, stop, deadline, [this] { return scheduleChanged_; });
                continue;
            }
            // The send is recorded before tick(), so the schedule advances even when tick() gives
            // no report.
            schedule.sent(now, interval);
            if (const std::optional<Report> report = module_->tick()) {
                deliver(*report);
            }
        }
    }

    const HidDeviceInfo info_;
    const std::shared_ptr<VirtualModule> module_;

    mutable std::mutex mutex_;
    std::condition_variable_any wakeup_;
    bool scheduleChanged_ = false;
    bool plugged_ = true;
    std::vector<ReportQueue*> queues_;
    std::uint64_t dropped_ = 0;
    std::vector<std::vector<std::uint8_t>> written_;
    std::jthread streamer_;  // last member: stopped before the rest goes
};

namespace {

class VirtualConnection : public HidConnection {
public:
    explicit VirtualConnection(std::shared_ptr<VirtualDevice> device)
        : device_(std::move(device)) {}

    // Detaching first means the device stops pushing into queue_ before the member is destroyed
    // after this body.
    ~VirtualConnection() override { device_->detach(&queue_); }

    // Kept apart from the constructor so open() can see a device unplugged in between; a
    // connection whose attach failed still detaches, and erasing an absent queue is harmless.
    bool attach() { return device_->attach(&queue_); }

    int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
        return queue_.pop(buffer, timeoutMs);
    }

    bool write(std::span<const std::uint8_t> report) override { return device_->write(report); }

    // True because ReportQueue::close leaves queued reports readable until the queue is empty.
    bool keepsReportsPastUnplug() const override { return true; }

private:
    std::shared_ptr<VirtualDevice> device_;
    // Owned here. The device holds only its address, from attach until detach.
    ReportQueue queue_;
};

}  // namespace

// The notifier's thread affinity is the constructing thread, so the queued calls of notifyChange
// run on that thread's event loop.
VirtualHidBackend::VirtualHidBackend() : notifier_(std::make_unique<QObject>()) {}

VirtualHidBackend::~VirtualHidBackend() {
    assertOnThread(notifier_.get());
    notifier_.reset();  // no notification after this point
    std::vector<std::shared_ptr<VirtualDevice>> devices;
    {
        std::lock_guard lock(mutex_);
        // The devices are taken out under the lock but unplugged outside it, because unplugging
        // joins the streamer threads.
        devices.swap(devices_);
    }
    for (const std::shared_ptr<VirtualDevice>& device : devices) {
        device->unplug();
    }
}

std::vector<HidDeviceInfo> VirtualHidBackend::enumerate() {
    std::lock_guard lock(mutex_);
    std::vector<HidDeviceInfo> infos;
    infos.reserve(devices_.size());
    for (const std::shared_ptr<VirtualDevice>& device : devices_) {
        infos.push_back(device->info());
    }
    return infos;
}

// Gives nullptr for an unknown path and for a device without readWriteAccess, such as plugMouse's
// or plugModuleWithoutAccess's.
std::unique_ptr<HidConnection> VirtualHidBackend::open(const std::string& path) {
    const std::shared_ptr<VirtualDevice> device = find(path);
    if (!device || !device->info().readWriteAccess) {
        return nullptr;
    }
    auto connection = std::make_unique<VirtualConnection>(device);
    if (!connection->attach()) {
        return nullptr;  // unplugged meanwhile
    }
    return connection;
}

// The callback is read only when a queued notice runs, so replacing it also changes what notices
// already queued will call.
void VirtualHidBackend::watchDeviceChanges(std::function<void()> onChange) {
    std::lock_guard lock(mutex_);
    onChange_ = std::move(onChange);
}

QString VirtualHidBackend::defaultSerialNumber(std::uint32_t index) {
    // Index 0 gives "VIRTUAL" and index 3 gives "VIRTUAL-3".
    return index == 0 ? QStringLiteral("VIRTUAL") : QStringLiteral("VIRTUAL-%1").arg(index);
}

std::string VirtualHidBackend::plugModule(std::shared_ptr<VirtualModule> module) {
    const QString serialNumber = defaultSerialNumber(module ? module->index() : 0);
    return plugModule(std::move(module), serialNumber);
}

std::vector<std::string> VirtualHidBackend::plugModules(std::uint32_t count) {
    std::vector<std::string> paths;
    // Each module gets default settings and its index as serial: count 3 plugs VIRTUAL, VIRTUAL-1
    // and VIRTUAL-2.
    for (std::uint32_t index = 0; index < count; ++index) {
        paths.push_back(plugModule(std::make_shared<VirtualModule>(VirtualModuleSettings{}, index)));
    }
    return paths;
}

std::string VirtualHidBackend::plugModule(std::shared_ptr<VirtualModule> module,
                                          const QString& serialNumber) {
    if (!module) {
        // A null module is replaced by a default one, so a device plugged here always streams.
        module = std::make_shared<VirtualModule>();
    }
    HidDeviceInfo info;
    info.vendorId = kModuleVendorId;
    info.productId = kModuleProductId;
    info.productString = QStringLiteral("VOLTRIX");
    info.serialNumber = serialNumber;
    info.inputReportLength = VirtualModule::kReportLength;
    info.outputReportLength = VirtualModule::kReportLength;
    info.readWriteAccess = true;
    return plug(std::move(info), std::move(module));
}

std::string VirtualHidBackend::plugModuleWithoutAccess() {
    HidDeviceInfo info;
    info.vendorId = kModuleVendorId;
    info.productId = kModuleProductId;
    info.productString = QStringLiteral("VOLTRIX");
    info.inputReportLength = VirtualModule::kReportLength;
    info.outputReportLength = VirtualModule::kReportLength;
    info.readWriteAccess = false;
    return plug(std::move(info), nullptr);
}

std::string VirtualHidBackend::plugDeviceWithoutProductString(std::uint16_t vendorId,
                                                              std::uint16_t productId) {
    HidDeviceInfo info;
    info.vendorId = vendorId;
    info.productId = productId;
    info.inputReportLength = 9;
    info.outputReportLength = 9;
    info.readWriteAccess = true;
    return plug(std::move(info), nullptr);
}

std::string VirtualHidBackend::plugMouse() {
    HidDeviceInfo info;
    info.vendorId = 0x046D;
    info.productId = 0xC077;
    info.productString = QStringLiteral("USB Optical Mouse");
    info.inputReportLength = 5;
    // With an output length of 0, every write fails: an empty report is refused and any other
    // length differs.
    info.outputReportLength = 0;
    info.readWriteAccess = false;
    return plug(std::move(info), nullptr);
}

std::string VirtualHidBackend::plugDevice(HidDeviceInfo info) {
    return plug(std::move(info), nullptr);
}

std::string VirtualHidBackend::plug(HidDeviceInfo info, std::shared_ptr<VirtualModule> module) {
    std::string path;
    {
        std::lock_guard lock(mutex_);
        // Paths run "virtual:0", "virtual:1" and so on; a number is never reused, even after an
        // unplug.
        path = "virtual:" + std::to_string(nextDeviceNumber_++);
        info.path = path;
        devices_.push_back(std::make_shared<VirtualDevice>(std::move(info), std::move(module)));
    }
    // Called after the lock is released; the notice runs later on the notifier's thread anyway.
    notifyChange();
    return path;
}

bool VirtualHidBackend::unplug(const std::string& path) {
    std::shared_ptr<VirtualDevice> device;
    {
        std::lock_guard lock(mutex_);
        const auto it = locate(devices_, path);
        if (it == devices_.end()) {
            return false;
        }
        device = *it;
        // Taken off the list under the lock so enumerate and find stop seeing it; the unplug and
        // its thread join happen after the lock is released.
        devices_.erase(it);
    }
    device->unplug();
    notifyChange();
    return true;
}

// Puts a fresh device with the same info, path and module in place of the old one, and sends no
// notice. Open connections drain their queues and then read -1; new opens attach to the fresh
// device, whose module keeps its state.
bool VirtualHidBackend::replugUnnoticed(const std::string& path) {
    std::shared_ptr<VirtualDevice> old;
    {
        std::lock_guard lock(mutex_);
        const auto it = locate(devices_, path);
        if (it == devices_.end()) {
            return false;
        }
        old = *it;
        *it = std::make_shared<VirtualDevice>(old->info(), old->module());
    }
    old->unplug();
    return true;
}

std::shared_ptr<VirtualModule> VirtualHidBackend::module(const std::string& path) const {
    const std::shared_ptr<VirtualDevice> device = find(path);
    // Null for an unknown path and for a device plugged without a module.
    return device ? device->module() : nullptr;
}

std::uint64_t VirtualHidBackend::droppedReports(const std::string& path) const {
    const std::shared_ptr<VirtualDevice> device = find(path);
    return device ? device->dropped() : 0;
}

std::size_t VirtualHidBackend::openConnections(const std::string& path) const {
    const std::shared_ptr<VirtualDevice> device = find(path);
    return device ? device->connections() : 0;
}

std::vector<std::vector<std::uint8_t>> VirtualHidBackend::writtenReports(
    const std::string& path) const {
    const std::shared_ptr<VirtualDevice> device = find(path);
    return device ? device->written() : std::vector<std::vector<std::uint8_t>>{};
}

std::shared_ptr<VirtualDevice> VirtualHidBackend::find(const std::string& path) const {
    std::lock_guard lock(mutex_);
    const auto it = locate(devices_, path);
    // The shared pointer keeps the device alive for the caller even if it is unplugged meanwhile.
    return it == devices_.end() ? nullptr : *it;
}

// Queued on the creating thread's event loop, like the real notification.
// Pending calls die with the notifier object.
void VirtualHidBackend::notifyChange() {
    QMetaObject::invokeMethod(
        notifier_.get(),
        [this] {
            // Copied under the lock and called outside it, so the callback can itself call methods
            // that take mutex_, such as enumerate or plug.
            std::function<void()> onChange;
            {
                std::lock_guard lock(mutex_);
                onChange = onChange_;
            }
            if (onChange) {
                onChange();
            }
        },
        Qt::QueuedConnection);
}

}  // namespace voltrix

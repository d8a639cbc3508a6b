// SPDX-License-Identifier: GPL-3.0-or-later
#include "session/device_link.h"

#include <algorithm>
#include <utility>

#include <QMetaObject>
#include <QTimer>

#include "device/device_controller.h"
#include "engine/parameters/parameters.h"
#include "engine/platform/thread_affinity.h"

namespace voltrix {
namespace {

// The product string a device must list under to count as a module; the comparison is exact and
// case-sensitive.
const QString kModuleProduct = QStringLiteral("VOLTRIX");

QString listedName(const HidDeviceInfo& info) {
    // A device without a product string gets a name from its IDs, with four uppercase hex digits
    // each: vendor 0x1234, product 0xab gives "Device VID=1234 PID=00AB". Such a name never equals
    // kModuleProduct.
    return info.productString.isEmpty()
               ? QString::asprintf("Device VID=%04X PID=%04X", info.vendorId, info.productId)
               : info.productString;
}

}  // namespace

bool isModuleDevice(const HidDeviceInfo& info) {
    return listedName(info) == kModuleProduct;
}

bool deviceListOrder(const QString& left, const QString& right) {
    const int order = QString::compare(left, right, Qt::CaseInsensitive);
    // Ties without regard to case are broken by a case-sensitive comparison. "ABC" and "abc"
    // compare equal at first, then "ABC" comes first, since uppercase letters have lower code
    // points. Only identical names are equal.
    return order != 0 ? order < 0 : QString::compare(left, right) < 0;
}

DeviceLink::DeviceLink(HidBackend& backend, ReportHandler onReport, QObject* parent)
    : DeviceLink(backend, std::move(onReport), Options{}, parent) {}

DeviceLink::DeviceLink(HidBackend& backend, ReportHandler onReport, Options options,
                       QObject* parent)
    : QObject(parent),
      backend_(backend),
      module_(std::move(options.module)),
      onlyOneModule_(options.onlyOneModule),
      JvHidDeviceController1(std::make_unique<DeviceController>(backend, this)),
      onReport_(std::move(onReport)),
      retryTimer_(std::move(options.retryTimer)),
      readCount_(std::move(options.readCount)) {
    if (!retryTimer_) {
        // QTimer::singleShot with this as its context drops the call once the link is destroyed,
        // as the RetryTimer contract requires.
        retryTimer_ = [this](std::chrono::milliseconds wait, std::function<void()> retry) {
            QTimer::singleShot(wait, this, std::move(retry));
        };
    }
    // Every change of the devices lists them anew and reconnects.
    connect(JvHidDeviceController1.get(), &DeviceController::deviceChange, this,
            &DeviceLink::JvHidDeviceController1DeviceChange);
}

DeviceLink::~DeviceLink() {
    stop();
}

void DeviceLink::start() {
    // After stop() the controller is gone, so a stopped link cannot be started again.
    if (JvHidDeviceController1) {
        JvHidDeviceController1->start();
    }
}

void DeviceLink::stop() {
    // stop() runs from the destructor as well, so a second call must do nothing.
    if (!JvHidDeviceController1) {
        return;  // stopped before, maybe on a thread that has ended since
    }
    assertOnThread(this);
    // The readers stop before the handler they call goes.
    cancelRetry();
    disconnect();
    // Each checked-out device is given back before the controller that lent it is destroyed.
    for (HidDevice* device : listed_) {
        JvHidDeviceController1->release(device);
    }
    listed_.clear();
    JvHidDeviceController1.reset();
}

std::uint64_t DeviceLink::droppedReports() const {
    // The sum outlives reconnections, because disconnect() moves the current count into the
    // retired one.
    return retiredDrops_.load(std::memory_order_relaxed) +
           currentDrops_.load(std::memory_order_relaxed);
}

std::string DeviceLink::connectedPath() const {
    // Empty when not connected, even if a device is still current.
    return connected() && current_device != nullptr ? current_device->info().path : std::string();
}

std::size_t DeviceLink::deviceCount() const {
    return JvHidDeviceController1 ? JvHidDeviceController1->deviceCount() : 0;
}

void DeviceLink::send(CommandKind kind, std::span<const std::uint8_t> payload) {
    assertOnThread(this);
    sender_.SendCommand(kind, payload);
}

void DeviceLink::takeDroppedCount() {
    if (current_device != nullptr) {
        // The device's count covers that device object's whole life, so it is stored rather than
        // added.
        currentDrops_.store(current_device->droppedReports(), std::memory_order_relaxed);
    }
}

void DeviceLink::takeFailureCount() {
    failures_.store(JvHidDeviceController1->failureCount(), std::memory_order_relaxed);
}

void DeviceLink::disconnect() {
    if (current_device != nullptr) {
        // Closed, so that a module let go is free for another program.
        current_device->close();
        takeDroppedCount();
        // Zeroing the current count keeps the same drops from being counted twice. For example, 3
        // retired drops and 5 on the device give 8 retired and 0 current.
        retiredDrops_.fetch_add(currentDrops_.exchange(0, std::memory_order_relaxed),
                                std::memory_order_relaxed);
    }
    current_device = nullptr;
    sender_.setDevice(nullptr);
    connected_.store(false, std::memory_order_relaxed);
}

// Every present device is listed, and checked out so that it can be read.
bool DeviceLink::JvHidDeviceController1Enumerate(HidDevice& device, int index) {
    // A null checkout is still listed so its name shows; the connecting loop skips it.
    entries_.emplace_back(listedName(device.info()), JvHidDeviceController1->checkOut(index));
    // True keeps the enumeration going over every device.
    return true;
}

void DeviceLink::JvHidDeviceController1DeviceChange() {
    assertOnThread(this);
    // A pending retry is voided and every device given back before enumerating, so each present
    // device is checked out anew.
    cancelRetry();
    disconnect();
    for (HidDevice* device : listed_) {
        JvHidDeviceController1->release(device);
    }
    listed_.clear();

    entries_.clear();
    JvHidDeviceController1->enumerate([this](HidDevice& device, int index) {
        return JvHidDeviceController1Enumerate(device, index);
    });
    std::vector<std::pair<QString, HidDevice*>> entries = std::exchange(entries_, {});
    // A stable sort keeps enumeration order among identical names. Two "VOLTRIX" modules stay in
    // index order, and the later one is the one left connected.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& left, const auto& right) {
        return deviceListOrder(left.first, right.first);
    });

    QStringList names;
    for (const auto& [name, device] : entries) {
        names.push_back(name);
        listed_.push_back(device);
    }

    // Every module is connected in turn; the last one in the list stays. A
    // module without access is listed but not connected, and not tried
    // again; one with access that would not open is tried again later.
    // Named, or one only: that one module, if it is there.
    const bool choosing = module_ || onlyOneModule_;
    // With a selector or onlyOneModule, at most the chosen device passes the filter below; without
    // them every module is tried.
    HidDevice* chosen = choosing ? chooseListed(entries) : nullptr;
    for (const auto& [name, device] : entries) {
        if (device == nullptr || !isModuleDevice(device->info()) ||
            (choosing && device != chosen)) {
            continue;
        }
        disconnect();
        const bool reads = connectModule(device);
        // unopened_ keeps only the last module's outcome. If an earlier module failed but a later
        // one reads, nothing is retried. A failed device without read-write access is not retried
        // at all.
        unopened_ = !reads && device->info().readWriteAccess ? device : nullptr;
    }
    if (unopened_ != nullptr) {
        tellHolder(*unopened_);
    } else {
        // Clearing the last told text means a holder met later is told again.
        toldHolder_.clear();
    }
    // A failed read makes the controller list again, and a failed open is
    // counted here, so the count is current whenever the list is told.
    takeFailureCount();
    if (unopened_ != nullptr) {
        // A retry is scheduled only when the last module tried had access but would not open.
        scheduleRetry();
    }
    // Kept so that retryOpen() can repeat the same list when a later attempt connects.
    names_ = names;
    emit devicesListed(names, connected());
}

HidDevice* DeviceLink::chooseListed(const std::vector<std::pair<QString, HidDevice*>>& entries) {
    std::vector<HidDevice*> modules;
    std::vector<HidDeviceInfo> infos;
    for (const auto& [name, device] : entries) {
        if (device != nullptr && isModuleDevice(device->info())) {
            // The chooser sees the modules only, so its index points into `modules`, not into
            // `entries`.
            modules.push_back(device);
            infos.push_back(device->info());
        }
    }
    const ModuleChoice choice = chooseModule(module_, infos);
    if (!choice.refusal.isEmpty()) {
        // Told once the listing is out, so that the list is current.
        QMetaObject::invokeMethod(
            this, [this, reason = choice.refusal] { emit moduleRefused(reason); },
            Qt::QueuedConnection);
    }
    return choice.index ? modules[*choice.index] : nullptr;
}

void DeviceLink::tellHolder(const HidDevice& device) {
    const std::optional<DeviceHolder> holder = backend_.holder(device.info().path);
    const QString text =
        holder ? QStringLiteral("the module (%1) is held by %2")
                     .arg(describeModule(device.info()), describeHolder(*holder))
               : QString();
    // An empty text is recorded but not emitted, so a holder that appears later differs from it
    // and is told.
    if (text != toldHolder_) {
        toldHolder_ = text;
        if (!text.isEmpty()) {
            emit moduleHeld(text);
        }
    }
}

bool DeviceLink::connectModule(HidDevice* device) {
    current_device = device;
    current_device->countReadsIn(readCount_);
    // The handler is set before the reading check. It takes the drop count before each report, so
    // droppedReports() stays current.
    current_device->setDataHandler(
        [this](HidDevice&, std::uint8_t, std::span<const std::uint8_t> data) {
            takeDroppedCount();
            onReport_(data);
        });
    if (!current_device->reading()) {
        // A device that does not read is closed and no longer current.
        disconnect();
        return false;
    }
    sender_.setDevice(current_device);
    connected_.store(true, std::memory_order_relaxed);
    // The firmware version is asked for once on each new connection.
    sender_.RequestParameter(static_cast<std::uint8_t>(ParamId::FirmwareVersion), 0);
    return true;
}

void DeviceLink::scheduleRetry() {
    // The round is captured. cancelRetry() increments retryRound_, so a wait scheduled before a
    // device change or a stop does nothing when it ends.
    retryTimer_(backoff_.next(), [this, round = retryRound_] {
        if (round == retryRound_) {
            retryOpen();
        }
    });
}

void DeviceLink::retryOpen() {
    assertOnThread(this);
    // Cleared first; it is set again only if this attempt fails.
    HidDevice* device = std::exchange(unopened_, nullptr);
    // The controller is null after stop(), so a late retry must not touch the device.
    if (device == nullptr || !JvHidDeviceController1) {
        return;
    }
    const bool reads = connectModule(device);
    takeFailureCount();
    if (!reads) {
        unopened_ = device;
        tellHolder(*device);
        // Another failure takes the backoff's next, doubled wait, up to kLongestRetry.
        scheduleRetry();
        return;
    }
    toldHolder_.clear();
    // The devices are the same; the connection is new.
    backoff_.reset();
    emit devicesListed(names_, true);
}

void DeviceLink::cancelRetry() {
    // Voids every scheduled retry and starts the next wait again at kFirstRetry.
    ++retryRound_;
    unopened_ = nullptr;
    backoff_.reset();
}

}  // namespace voltrix

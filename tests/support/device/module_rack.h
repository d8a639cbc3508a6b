// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <unistd.h>

#include <cerrno>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QString>

#include "device/hid_backend.h"
#include "device/virtual/virtual_hid_backend.h"

// Several virtual modules with the identity real ones have (serial number,
// USB port, node) and the real backend's rule of one connection at a time:
// a module held by a connection, or by "another program" the test names,
// does not open, and holder() names who holds it. The modules themselves
// are the virtual bus's, streaming and answering as it makes them.

namespace voltrix::testing {

class ModuleRack : public HidBackend {
public:
    // A module with `serial` (empty: none) in USB port `port` (empty: none);
    // its path, which is also its node.
    std::string plug(const QString& serial, const std::string& port,
                     std::shared_ptr<VirtualModule> module = nullptr) {
        const std::string path = bus_.plugModule(std::move(module));
        std::lock_guard lock(mutex_);
        identities_[path] = {serial, port};
        return path;
    }

    // Unplugs the module at `path` and plugs it back, as after a replug: the
    // same module and identity under a new node. The new path.
    std::string replug(const std::string& path) {
        const std::shared_ptr<VirtualModule> module = bus_.module(path);
        Identity identity;
        {
            std::lock_guard lock(mutex_);
            identity = identities_[path];
        }
        bus_.unplug(path);
        return plug(identity.serial, identity.port, module);
    }

    bool unplug(const std::string& path) { return bus_.unplug(path); }

    // Another program holds the module at `path` until letGo().
    void holdElsewhere(const std::string& path, DeviceHolder holder) {
        std::lock_guard lock(mutex_);
        elsewhere_[path] = std::move(holder);
    }
    void letGo(const std::string& path) {
        std::lock_guard lock(mutex_);
        elsewhere_.erase(path);
    }

    VirtualHidBackend& bus() { return bus_; }

    std::vector<HidDeviceInfo> enumerate() override {
        std::vector<HidDeviceInfo> devices = bus_.enumerate();
        std::lock_guard lock(mutex_);
        for (HidDeviceInfo& device : devices) {
            const auto known = identities_.find(device.path);
            if (known != identities_.end()) {
                device.serialNumber = known->second.serial;
                device.portPath = known->second.port;
            }
            device.node = device.path;
        }
        return devices;
    }

    std::unique_ptr<HidConnection> open(const std::string& path) override {
        {
            std::lock_guard lock(mutex_);
            if (elsewhere_.contains(path) || held_.contains(path)) {
                errno = EBUSY;
                return nullptr;
            }
        }
        std::unique_ptr<HidConnection> inner = bus_.open(path);
        if (!inner) {
            return nullptr;
        }
        std::lock_guard lock(mutex_);
        held_.insert(path);
        return std::make_unique<Held>(std::move(inner), path, *this);
    }

    std::optional<DeviceHolder> holder(const std::string& path) override {
        std::lock_guard lock(mutex_);
        if (const auto other = elsewhere_.find(path); other != elsewhere_.end()) {
            return other->second;
        }
        if (held_.contains(path)) {
            return DeviceHolder{::getpid(), QStringLiteral("this test"), {}};
        }
        return std::nullopt;
    }

    void watchDeviceChanges(std::function<void()> onChange) override {
        bus_.watchDeviceChanges(std::move(onChange));
    }

private:
    struct Identity {
        QString serial;
        std::string port;
    };

    // A connection of the bus that holds its module while it lives.
    class Held final : public HidConnection {
    public:
        Held(std::unique_ptr<HidConnection> inner, std::string path, ModuleRack& rack)
            : inner_(std::move(inner)), path_(std::move(path)), rack_(rack) {}
        ~Held() override {
            std::lock_guard lock(rack_.mutex_);
            rack_.held_.erase(path_);
        }
        int read(std::span<std::uint8_t> buffer, int timeoutMs) override {
            return inner_->read(buffer, timeoutMs);
        }
        bool write(std::span<const std::uint8_t> report) override { return inner_->write(report); }
        bool keepsReportsPastUnplug() const override { return inner_->keepsReportsPastUnplug(); }

    private:
        std::unique_ptr<HidConnection> inner_;
        std::string path_;
        ModuleRack& rack_;
    };

    std::mutex mutex_;
    std::map<std::string, Identity> identities_;
    std::map<std::string, DeviceHolder> elsewhere_;
    std::set<std::string> held_;  // by a connection of this rack
    // Last: the bus goes first, with every stream it runs.
    VirtualHidBackend bus_;
};

}  // namespace voltrix::testing

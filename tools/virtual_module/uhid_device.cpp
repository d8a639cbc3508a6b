// SPDX-License-Identifier: GPL-3.0-or-later
#include "virtual_module/uhid_device.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace voltrix {
namespace {

// Wraps the current errno in a std::system_error, so callers get the POSIX code plus which step
// failed.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

// Starts from a zeroed event, so text fields and unused descriptor bytes stay zero; an oversized
// descriptor is refused before anything is copied.
uhid_event makeCreateEvent(const UhidDeviceIdentity& identity,
                           std::span<const std::uint8_t> descriptor) {
    uhid_event event{};
    event.type = UHID_CREATE2;
    uhid_create2_req& request = event.u.create2;
    if (descriptor.size() > sizeof request.rd_data) {
        throw std::invalid_argument("report descriptor too long for uhid");
    }
    // Each text stays zero-terminated: its last byte is never written.
    const auto copyText = [](auto& field, const std::string& text) {
        // Field is an array reference, so sizeof gives its length: a 200-byte name in a 128-byte
        // field copies 127 bytes, leaving the last one zero.
        std::memcpy(field, text.data(), std::min(text.size(), sizeof field - 1));
    };
    copyText(request.name, identity.name);
    copyText(request.uniq, identity.uniq);
    copyText(request.phys, identity.phys);
    // The cast cannot truncate, because the check above bounds the size by rd_data.
    request.rd_size = static_cast<std::uint16_t>(descriptor.size());
    std::copy(descriptor.begin(), descriptor.end(), request.rd_data);
    request.bus = identity.bus;
    request.vendor = identity.vendorId;
    request.product = identity.productId;
    return event;
}

uhid_event makeInputEvent(std::span<const std::uint8_t> report) {
    uhid_event event{};
    event.type = UHID_INPUT2;
    // A report longer than the input2 data array is cut to fit rather than refused.
    const std::size_t size = std::min(report.size(), sizeof event.u.input2.data);
    std::copy_n(report.begin(), size, event.u.input2.data);
    event.u.input2.size = static_cast<std::uint16_t>(size);
    return event;
}

UhidDevice::UhidDevice(const std::string& controlPath) {
    // O_NONBLOCK lets readEvent return nothing instead of waiting for the kernel.
    fd_ = ::open(controlPath.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0) {
        throwErrno("cannot open " + controlPath);
    }
}

UhidDevice::~UhidDevice() {
    destroy();
    ::close(fd_);
}

void UhidDevice::send(const uhid_event& event) {
    const ssize_t written = ::write(fd_, &event, sizeof event);
    if (written < 0) {
        throwErrno("uhid write of event " + std::to_string(event.type));
    }
    // An event must go in one write; a partial one is reported as EIO.
    if (static_cast<std::size_t>(written) != sizeof event) {
        throw std::system_error(EIO, std::generic_category(), "uhid took a partial event");
    }
    // Only a successful create sets created_, which destroy checks.
    if (event.type == UHID_CREATE2) {
        created_ = true;
    }
}

std::optional<uhid_event> UhidDevice::readEvent() {
    // The kernel may write shorter events than this program knows; the rest
    // stays zero.
    uhid_event event{};
    const ssize_t count = ::read(fd_, &event, sizeof event);
    if (count < 0) {
        // Both mean no event right now, so the caller can poll again.
        if (errno == EAGAIN || errno == EINTR) {
            return std::nullopt;
        }
        throwErrno("uhid read");
    }
    // Fewer bytes than the type field leave the event unidentifiable.
    if (static_cast<std::size_t>(count) < sizeof event.type) {
        throw std::system_error(EIO, std::generic_category(), "uhid gave a short event");
    }
    return event;
}

void UhidDevice::destroy() {
    if (!created_) {
        return;
    }
    // Cleared first, so a later destroy or the destructor sends no second UHID_DESTROY.
    created_ = false;
    uhid_event event{};
    event.type = UHID_DESTROY;
    // Nothing to do on failure: closing the control node removes the device too.
    [[maybe_unused]] const ssize_t written = ::write(fd_, &event, sizeof event);
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <optional>
#include <variant>
#include <vector>

#include <QString>

#include "device/hid_backend.h"

// Which module a program takes when several are plugged in: the module the
// user names (--module), by its serial number, its USB port or its device
// node, and never one picked at random among several.

namespace voltrix {

// A module as the user names it on the command line.
struct ModuleSelector {
    enum class Kind { Serial, Port, Node };
    Kind kind = Kind::Serial;
    QString value;

    // As it is written: "serial:X", "port:P", "path:/dev/hidrawN".
    QString text() const;

    friend bool operator==(const ModuleSelector&, const ModuleSelector&) = default;
};

// Reads "serial:X" (also a plain "X"), "port:P" or "path:/dev/hidrawN"; the
// text of a refusal otherwise. A serial number is taken as it is written,
// spaces, dashes and slashes too.
std::variant<ModuleSelector, QString> parseModuleSelector(const QString& text);

// A module in the words of a message: "serial 'AB 12', port 1-1.4,
// /dev/hidraw3", each part only when known ("no serial number" when it has
// none).
QString describeModule(const HidDeviceInfo& module);

// The holder of a module in the words of a message: "process 1234
// (voltrix-record), unit voltrix-record@ann.service".
QString describeHolder(const DeviceHolder& holder);

// What a program makes of the modules present.
struct ModuleChoice {
    // The module to take (an index into the modules given); none when no
    // module fits, or when the choice is refused.
    std::optional<std::size_t> index;
    // Why none is taken although modules are present: the selector fits several
    // of them, or none was named and several are there. Empty otherwise.
    QString refusal;
};

// The module `selector` names among `modules` (VOLTRIX modules only, in list
// order). Without a selector, the only module, and a refusal naming every one
// when there are several. Serial numbers compare exactly; a serial that two
// modules share is refused with a hint to name the port instead.
ModuleChoice chooseModule(const std::optional<ModuleSelector>& selector,
                          const std::vector<HidDeviceInfo>& modules);

// The name a module goes by in files and topics ({module}): `alias` when
// given, else its serial number, else its USB port, else its node; for no
// module, what the selector names.
QString moduleName(const QString& alias, const HidDeviceInfo* module,
                   const std::optional<ModuleSelector>& selector);

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "device/hid_backend.h"

// voltrix-record --list-modules: the modules plugged in, each with what the
// system says of it and the firmware version it reports.

namespace voltrix {

struct ListedModule {
    HidDeviceInfo device;
    QString firmware;  // empty when it could not be asked (held, no access) or did not answer
    std::optional<DeviceHolder> holder;
};

// The VOLTRIX modules `backend` lists, in list order. Each module that is
// free and may be opened is connected for a moment and asked for its
// firmware version, waiting up to `answerTime` for the answer.
std::vector<ListedModule> listModules(HidBackend& backend,
                                      std::chrono::milliseconds answerTime = std::chrono::seconds(1));

// One line per module: serial number, port, node, firmware, access, holder.
QString moduleListText(const std::vector<ListedModule>& modules);

// A JSON array, one module (an object) a line.
QByteArray moduleListJson(const std::vector<ListedModule>& modules);

}  // namespace voltrix

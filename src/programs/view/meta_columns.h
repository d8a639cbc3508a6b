// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>

#include "engine/recorded/recorded_layout.h"

namespace voltrix {

// The columns a recorder's `meta` topic names (measurement_json.h), as the
// viewer reads them; nothing when the JSON names a column this program does
// not know, or none, or holds no column list.
std::optional<RecordedLayout> layoutFromMeta(const QByteArray& json);

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <optional>

#include <QByteArray>

#include "engine/recorded/recorded_layout.h"

// The columns of a recorder's lines read back from its `meta` topic, the
// other way of metaJson.

namespace voltrix {

// The columns a recorder's `meta` topic names (measurement_json.h), as the
// viewer reads them; nothing when the JSON names a column this program does
// not know, or none, or holds no column list.
std::optional<RecordedLayout> layoutFromMeta(const QByteArray& json);

}  // namespace voltrix

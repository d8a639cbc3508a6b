// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/meta_layout.h"

#include <algorithm>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/mqtt/measurement_json.h"

namespace voltrix {
namespace {

constexpr auto kOutputColumn = static_cast<std::size_t>(LogColumn::Output);

// The column a name stands for: one of kColumnKeys, or an output field.
std::optional<std::size_t> columnNamed(const QString& name) {
    for (int o = 0; o < static_cast<int>(kOutputFieldCount); ++o) {
        if (name == outputKey(o)) {
            return kOutputColumn;
        }
    }
    const QByteArray latin = name.toLatin1();
    const std::string_view key(latin.constData(), static_cast<std::size_t>(latin.size()));
    // "outputs" stands for the six fields only in the list of keys.
    const auto found = std::find(kColumnKeys.begin(), kColumnKeys.begin() + kOutputColumn, key);
    if (found == kColumnKeys.begin() + kOutputColumn) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - kColumnKeys.begin());
}

}  // namespace

std::optional<RecordedLayout> layoutFromMeta(const QByteArray& json) {
    const QJsonValue list = QJsonDocument::fromJson(json).object().value(QStringLiteral("columns"));
    if (!list.isArray() || list.toArray().isEmpty()) {
        return std::nullopt;
    }
    RecordedLayout::Columns columns;
    const QJsonArray entries = list.toArray();
    for (const QJsonValue& entry : entries) {
        const std::optional<std::size_t> column =
            columnNamed(entry.toObject().value(QStringLiteral("name")).toString());
        if (!column) {
            return std::nullopt;
        }
        columns.set(*column);
    }
    // A name twice, or only some of the outputs, is no line this program writes.
    const RecordedLayout layout(columns);
    if (layout.fieldCount() != static_cast<std::size_t>(entries.size())) {
        return std::nullopt;
    }
    return layout;
}

}  // namespace voltrix

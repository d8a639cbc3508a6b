// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/file_sidecar.h"

#include <cerrno>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "engine/mqtt/measurement_json.h"
#include "engine/mqtt/meta_layout.h"
#include "engine/platform/output_file.h"

namespace voltrix {
namespace {

// What says the JSON is a sidecar of ours, and which version of it.
const QString kFormat = QStringLiteral("voltrix-sidecar");
// readSidecar takes only this exact version; a sidecar of any other version reads as none.
constexpr int kVersion = 1;

// Beyond any sidecar: a file this long is read no further.
constexpr qint64 kMaxSidecarBytes = 1 << 20;

}  // namespace

// The layout keys (columns, field and line ends, decimal separator) come from lineLayoutJson, the
// same source as the `meta` topic. The sidecar's own keys are added to that object.
QByteArray sidecarJson(const SidecarFacts& facts) {
    QJsonObject object = lineLayoutJson(facts.line, facts.units);
    object.insert(QStringLiteral("format"), kFormat);
    object.insert(QStringLiteral("version"), kVersion);
    object.insert(QStringLiteral("module"),
                  QJsonObject{{QStringLiteral("name"), facts.module.name},
                              {QStringLiteral("serial"), facts.module.serial},
                              {QStringLiteral("port"), facts.module.port},
                              {QStringLiteral("node"), facts.module.node},
                              {QStringLiteral("alias"), facts.module.alias}});
    object.insert(QStringLiteral("host"), facts.host);
    object.insert(QStringLiteral("utc_offset_seconds"), facts.utcOffsetSeconds);
    object.insert(QStringLiteral("time_zone"), facts.timeZone);
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<FileSidecar> readSidecar(const QByteArray& json) {
    // Only the first MiB is parsed. A longer file is cut in the middle of its JSON, so it fails to
    // parse and gives an empty object. That object's format does not match, so the file reads as
    // no sidecar.
    const QJsonObject object = QJsonDocument::fromJson(json.left(kMaxSidecarBytes)).object();
    if (object.value(QStringLiteral("format")).toString() != kFormat ||
        object.value(QStringLiteral("version")).toInt() != kVersion) {
        return std::nullopt;
    }
    // The columns are read again from the same bytes by layoutFromMeta. When that gives nothing,
    // the whole sidecar is refused, even though its format and version matched.
    const std::optional<RecordedLayout> layout = layoutFromMeta(json);
    if (!layout) {
        return std::nullopt;
    }
    FileSidecar sidecar;
    sidecar.layout = *layout;
    const QJsonObject module = object.value(QStringLiteral("module")).toObject();
    // A missing module key reads as an empty string, so only format, version and a readable layout
    // are required. A missing utc_offset_seconds likewise reads as 0.
    sidecar.module = {module.value(QStringLiteral("name")).toString(),
                      module.value(QStringLiteral("serial")).toString(),
                      module.value(QStringLiteral("port")).toString(),
                      module.value(QStringLiteral("node")).toString(),
                      module.value(QStringLiteral("alias")).toString()};
    sidecar.host = object.value(QStringLiteral("host")).toString();
    sidecar.utcOffsetSeconds = object.value(QStringLiteral("utc_offset_seconds")).toInt();
    sidecar.timeZone = object.value(QStringLiteral("time_zone")).toString();
    sidecar.decimalSeparator = object.value(QStringLiteral("decimal_separator")).toString();
    const QJsonArray columns = object.value(QStringLiteral("columns")).toArray();
    for (const QJsonValue& value : columns) {
        const QJsonObject entry = value.toObject();
        SidecarColumn column{entry.value(QStringLiteral("name")).toString(),
                             entry.value(QStringLiteral("unit")).toString(), std::nullopt};
        // lineLayoutJson writes "decimals" only for quantity columns. So the key's presence
        // decides between no decimals and a value, and a written 0 stays 0 rather than becoming
        // none.
        if (entry.contains(QStringLiteral("decimals"))) {
            column.decimals = entry.value(QStringLiteral("decimals")).toInt();
        }
        sidecar.columns.push_back(std::move(column));
    }
    return sidecar;
}

QString sidecarPath(const QString& file) {
    return file + QStringLiteral(".meta.json");
}

int writeNewSidecar(const QString& path, const QByteArray& json) {
    QFile file;
    FileIdentity identity;
    const OpenedOutput opened = createNewFile(file, path, identity);
    if (opened.kind != OpenedOutput::Kind::File) {
        // An open that fails without an error number still returns nonzero (EIO), because 0 means
        // the sidecar was written.
        return opened.errorCode != 0 ? opened.errorCode : EIO;
    }
    // On a short write, the file just created is closed and removed before EIO is returned.
    if (file.write(json) != json.size()) {
        file.close();
        removeRegularFile(path);
        return EIO;
    }
    file.close();
    return 0;
}

}  // namespace voltrix

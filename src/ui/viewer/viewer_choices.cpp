// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/viewer/viewer_choices.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include <filesystem>
#include <string_view>

#include "engine/platform/private_file.h"
#include "engine/settings/settings_location.h"

namespace voltrix {
namespace {

// The file's one section and its keys, read through QSettings and written
// as the INI text it reads.
constexpr char kSection[] = "Lanes";
constexpr char kLayout[] = "Layout";
constexpr char kHeights[] = "Heights";

// Gives "Lanes/Layout" or "Lanes/Heights", which QSettings reads as that key under the [Lanes]
// section that writeViewerChoices writes.
QString settingsKey(const char* key) {
    return QLatin1String(kSection) + QLatin1Char('/') + QLatin1String(key);
}

struct LayoutName {
    LaneLayout layout;
    const char* name;
};
// The one table for both ways: reading maps a stored name to its layout, writing maps the layout
// back to its name.
constexpr LayoutName kLayoutNames[] = {{LaneLayout::OneAxis, "one-axis"},
                                       {LaneLayout::Lanes, "lanes"},
                                       {LaneLayout::LanesByUnit, "lanes-by-unit"}};

}  // namespace

QString viewerChoicesPath() {
    return QDir(standardSettingsDirectories().user).filePath(QStringLiteral("voltrix-view.ini"));
}

ViewerChoices readViewerChoices(const QString& path) {
    ViewerChoices choices;
    // A missing path or a non-regular file gives the defaults: OneAxis and every step 0.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        return choices;
    }
    const QSettings file(path, QSettings::IniFormat);
    const QString layout = file.value(settingsKey(kLayout)).toString();
    // A missing or unknown name leaves the layout at OneAxis.
    for (const LayoutName& known : kLayoutNames) {
        if (layout == QLatin1String(known.name)) {
            choices.layout = known.layout;
        }
    }
    const QStringList heights = file.value(settingsKey(kHeights)).toString().split(QLatin1Char(' '));
    // A list with one entry too few or too many is dropped whole, leaving every step at 0.
    if (heights.size() == static_cast<qsizetype>(kQuantityCount)) {
        for (std::size_t q = 0; q < kQuantityCount; ++q) {
            bool ok = false;
            const int step = heights[static_cast<qsizetype>(q)].toInt(&ok);
            // An entry that is not a number becomes 0 alone; the others keep their values.
            choices.heightSteps[q] = ok ? step : 0;
        }
    }
    return choices;
}

bool writeViewerChoices(const QString& path, const ViewerChoices& choices) {
    // The folder is made first; failing that, nothing is written.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath())) {
        return false;
    }
    // Written as QSettings reads it, but as a new file renamed onto the name:
    // QSettings, like QSaveFile, would write through a link put there.
    QByteArray text = QByteArray("[") + kSection + "]\n" + kLayout + "=";
    // A layout missing from the table is written as an empty value, which reads back as OneAxis.
    for (const LayoutName& known : kLayoutNames) {
        if (known.layout == choices.layout) {
            text += known.name;
        }
    }
    text += QByteArray("\n") + kHeights + "=";
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        // Steps are joined by single spaces, the same separator the reader splits on.
        text += (q > 0 ? " " : "") + QByteArray::number(choices.heightSteps[q]);
    }
    text += "\n";
    // Returns whether replaceFileSafely succeeded; encodeName gives the path in the platform's
    // file name encoding.
    return replaceFileSafely(std::filesystem::path(QFile::encodeName(path).toStdString()),
                             std::string_view(text.constData(), static_cast<std::size_t>(text.size())),
                             FolderCheck::AnyFolder);
}

}  // namespace voltrix

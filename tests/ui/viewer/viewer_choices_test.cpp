// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/viewer/viewer_choices.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace voltrix {
namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ViewerChoicesTest, WhatIsWrittenReadsBack) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("sub/voltrix-view.ini"));
    ViewerChoices choices;
    choices.layout = LaneLayout::LanesByUnit;
    for (std::size_t q = 0; q < kQuantityCount; ++q) {
        choices.heightSteps[q] = static_cast<int>(q % 7) - 2;
    }
    ASSERT_TRUE(writeViewerChoices(path, choices));
    const ViewerChoices back = readViewerChoices(path);
    EXPECT_EQ(back.layout, choices.layout);
    EXPECT_EQ(back.heightSteps, choices.heightSteps);
}

// A link under the file's name, pointing outside the folder (on Windows
// links are not made this way): the viewer's file takes the link's place and
// the file it pointed to stays as it was.
#ifndef _WIN32
TEST(ViewerChoicesTest, ALinkInPlaceOfTheFileIsReplacedNotWrittenThrough) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString outside = dir.filePath(QStringLiteral("elsewhere.txt"));
    {
        QFile file(outside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone's file\n");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("settings")));
    const QString path = dir.filePath(QStringLiteral("settings/voltrix-view.ini"));
    ASSERT_TRUE(QFile::link(outside, path));
    ViewerChoices choices;
    choices.layout = LaneLayout::Lanes;
    ASSERT_TRUE(writeViewerChoices(path, choices));
    EXPECT_EQ(contents(outside), QByteArray("someone's file\n"));
    EXPECT_FALSE(QFileInfo(path).isSymLink());
    EXPECT_EQ(readViewerChoices(path).layout, LaneLayout::Lanes);
}
#endif

}  // namespace
}  // namespace voltrix

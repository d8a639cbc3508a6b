// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/mqtt/broker_password.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace voltrix {
namespace {

TEST(BrokerPassword, TheFilesFirstLineWinsOverTheVariable) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("pw"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The first line has a trailing blank and ends in "\r\n". The expected password keeps the
    // blank, drops both line-end characters and ignores the second line.
    file.write("s3cret with blanks \r\nsecond line\n");
    file.close();

    const BrokerPassword fromFile = brokerPassword(path, QStringLiteral("variable"));
    EXPECT_EQ(fromFile.password, QStringLiteral("s3cret with blanks "));
    EXPECT_TRUE(fromFile.error.isEmpty());

    // An empty path means there is no file, so the variable's value is used. With neither a file
    // nor a variable the password is empty.
    EXPECT_EQ(brokerPassword(QString(), QStringLiteral("variable")).password, QStringLiteral("variable"));
    EXPECT_FALSE(brokerPassword(QString(), std::nullopt).password);

    // A file that cannot be read gives no password even though a variable is present. The error
    // names the file.
    const BrokerPassword missing = brokerPassword(folder.filePath(QStringLiteral("none")), QStringLiteral("v"));
    EXPECT_FALSE(missing.password);
    EXPECT_TRUE(missing.error.contains(QStringLiteral("none"))) << missing.error.toStdString();
}

}  // namespace
}  // namespace voltrix

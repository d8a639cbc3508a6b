// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/first_line.h"

#include <unistd.h>

#include <cstring>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace voltrix {
namespace {

// A pipe's read end, named as a shell's <(...) names it.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        for (const int end : ends) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    QString path() const { return QStringLiteral("/dev/fd/%1").arg(ends[0]); }
    void write(const char* text) { ASSERT_GT(::write(ends[1], text, std::strlen(text)), 0); }
    void closeWriter() {
        ::close(ends[1]);
        ends[1] = -1;
    }
};

TEST(FirstLine, APipeGivesWhatItsWriterWrote) {
    Pipe pipe;
    pipe.write("s3cret\r\nnext line\n");
    const FirstLine line = readFirstLine(pipe.path(), 4096);
    ASSERT_TRUE(line.read) << line.error.toStdString();
    EXPECT_EQ(line.line, QByteArray("s3cret"));

    Pipe ended;
    ended.write("no line end");
    ended.closeWriter();
    EXPECT_EQ(readFirstLine(ended.path(), 4096).line, QByteArray("no line end"));
}

// Nothing waits for a writer that does not write: with no patience, one
// that holds the pipe open and says nothing is refused at once.
TEST(FirstLine, ASilentWriterIsNotWaitedForBeyondThePatience) {
    Pipe pipe;
    const FirstLine line = readFirstLine(pipe.path(), 4096, std::chrono::milliseconds(0));
    EXPECT_FALSE(line.read);
    EXPECT_TRUE(line.error.contains(QStringLiteral("no line"))) << line.error.toStdString();

    Pipe left;
    left.closeWriter();
    EXPECT_TRUE(readFirstLine(left.path(), 4096).error.contains(QStringLiteral("nobody writes")));
}

TEST(FirstLine, WhatIsNeitherAFileNorAPipeIsRefused) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const QString& path : {folder.path(), QStringLiteral("/dev/null")}) {
        const FirstLine line = readFirstLine(path, 4096);
        EXPECT_FALSE(line.read) << path.toStdString();
        EXPECT_TRUE(line.error.contains(QStringLiteral("neither"))) << line.error.toStdString();
    }
}

}  // namespace
}  // namespace voltrix

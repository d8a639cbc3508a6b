// SPDX-License-Identifier: GPL-3.0-or-later
// The index cache where POSIX permissions and special files come in.
#include "engine/recorded/recorded_index_cache.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include <sys/stat.h>

#include "support/engine/ordinary_user.h"

namespace voltrix {
namespace {

using testing::OrdinaryUser;
using testing::ScopedMode;

const std::string kKey = "dev 2049 ino 91 head 77aa layout 0x3";

RecordedIndex smallIndex() {
    RecordedLayout::Columns columns;
    columns.set(static_cast<std::size_t>(LogColumn::Adc1));
    RecordedIndex index{RecordedLayout(columns)};
    for (std::uint64_t line = 1; line <= 200; ++line) {
        ParsedLine p;
        p.values[0] = static_cast<float>(line);
        index.append(p, {line * 10, line});
    }
    index.setEnd(2010, 200);
    return index;
}

class RecordedIndexCachePosix : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::filesystem::path path(const char* name) const {
        return std::filesystem::path(QFile::encodeName(dir_.path()).toStdString()) / name;
    }

    QTemporaryDir dir_;
};

TEST_F(RecordedIndexCachePosix, ReadOnlyFolderGivesFalseAndKeepsTheOldCache) {
    const std::filesystem::path folder = path("voltrix");
    ASSERT_TRUE(saveIndexCache(folder, kKey, smallIndex(), 5));
    // The cache is readable by its owner alone: the user's, as it would be.
    OrdinaryUser::owns(QFile::decodeName(indexCacheFile(folder, kKey).c_str()));
    const QString folderName = QFile::decodeName(folder.c_str());
    const ScopedMode top(dir_.path(), 0555);
    const ScopedMode own(folderName, 0555);
    const OrdinaryUser user;
    if (!user.active()) {
        GTEST_SKIP() << "cannot act as an ordinary user";
    }
    EXPECT_FALSE(saveIndexCache(folder, kKey, RecordedIndex(), 6));
    EXPECT_FALSE(saveIndexCache(path("missing"), kKey, smallIndex(), 6));
    RecordedIndex back;
    EXPECT_EQ(loadIndexCache(folder, kKey, back), 5u);
    EXPECT_EQ(back.size(), 200u);
}

TEST_F(RecordedIndexCachePosix, FifoInPlaceOfTheCacheIsNotRead) {
    // Opening a FIFO for reading waits for a writer that never comes.
    const std::filesystem::path folder = path("voltrix");
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo(indexCacheFile(folder, kKey).c_str(), 0600), 0);
    RecordedIndex into;
    EXPECT_EQ(loadIndexCache(folder, kKey, into), std::nullopt);
    EXPECT_EQ(into.size(), 0u);
}

// A link planted under a cache's name, to a file outside the folder: the
// file stays as it was, and the cache takes the link's place.
TEST_F(RecordedIndexCachePosix, ALinkUnderTheCachesNameIsReplacedNotFollowed) {
    const std::filesystem::path folder = path("voltrix");
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    const std::filesystem::path outside = path("precious.txt");
    {
        QFile file(QFile::decodeName(outside.c_str()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("keep me\n");
    }
    const std::filesystem::path cache = indexCacheFile(folder, kKey);
    std::filesystem::create_symlink(outside, cache);

    RecordedIndex into;
    EXPECT_EQ(loadIndexCache(folder, kKey, into), std::nullopt);
    ASSERT_TRUE(saveIndexCache(folder, kKey, smallIndex(), 5));
    QFile precious(QFile::decodeName(outside.c_str()));
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("keep me\n"));
    EXPECT_FALSE(std::filesystem::is_symlink(cache));
    EXPECT_EQ(loadIndexCache(folder, kKey, into), 5u);
    EXPECT_EQ(into.size(), 200u);
}

// A cache folder others may write to is neither written nor read, and says why.
TEST_F(RecordedIndexCachePosix, AFolderOthersMayWriteToIsRefused) {
    const std::filesystem::path folder = path("voltrix");
    ASSERT_TRUE(saveIndexCache(folder, kKey, smallIndex(), 5));
    EXPECT_EQ(indexCacheFolderRefusal(folder), "");
    EXPECT_EQ(indexCacheFolderRefusal(path("not yet")), "");
    for (const mode_t mode : {0770, 0702}) {
        const ScopedMode open(QFile::decodeName(folder.c_str()), mode);
        EXPECT_EQ(indexCacheFolderRefusal(folder),
                  "file indexes are not kept in " + folder.string() +
                      ": other users may write to it");
        RecordedIndex into;
        EXPECT_EQ(loadIndexCache(folder, kKey, into), std::nullopt);
        EXPECT_FALSE(saveIndexCache(folder, "another key", smallIndex(), 6));
        EXPECT_FALSE(std::filesystem::exists(indexCacheFile(folder, "another key")));
    }
}

// A missing cache folder is made for the user alone.
TEST_F(RecordedIndexCachePosix, AMissingFolderIsMadePrivate) {
    const std::filesystem::path folder = path("cache") / "voltrix";
    ASSERT_TRUE(saveIndexCache(folder, kKey, smallIndex(), 5));
    struct stat s {};
    ASSERT_EQ(::stat(folder.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 07777, 0700u);
}

}  // namespace
}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
// Files replaced where a link may wait, and folders only their owner may write to.
#include "engine/platform/private_file.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace voltrix {
namespace {

std::string contents(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class PrivateFileTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    std::filesystem::path path(const std::string& name) const {
        return std::filesystem::path(QFile::encodeName(dir_.path()).toStdString()) / name;
    }
    static mode_t modeOf(const std::filesystem::path& p) {
        struct stat s {};
        EXPECT_EQ(::lstat(p.c_str(), &s), 0) << p;
        return s.st_mode;
    }

    QTemporaryDir dir_;
};

// A link under the file's name, to a file outside the folder: the link is
// replaced by the new file and its target keeps what it held, in a private
// folder and in any other.
TEST_F(PrivateFileTest, ALinkUnderTheNameIsReplacedNotWrittenThrough) {
    for (const FolderCheck check : {FolderCheck::PrivateFolder, FolderCheck::AnyFolder}) {
        const std::filesystem::path folder = path("folder");
        std::filesystem::remove_all(folder);
        ASSERT_EQ(makePrivateFolder(folder), FolderTrust::Private);
        const std::filesystem::path outside = path("outside.txt");
        writeFile(outside, "the user's own file\n");
        const std::filesystem::path target = folder / "kept.bin";
        std::filesystem::create_symlink(outside, target);

        ASSERT_TRUE(replaceFileSafely(target, "new contents", check));
        EXPECT_EQ(contents(outside), "the user's own file\n");
        EXPECT_TRUE(S_ISREG(modeOf(target)));
        EXPECT_EQ(modeOf(target) & 0777, 0600u);
        EXPECT_EQ(contents(target), "new contents");
        // Nothing else is left behind in the folder.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                                std::filesystem::directory_iterator()),
                  1);
    }
}

// A dangling link and a link to a folder are replaced the same way.
TEST_F(PrivateFileTest, ALinkToNothingOrToAFolderIsReplacedToo) {
    const std::filesystem::path folder = path("folder");
    ASSERT_EQ(makePrivateFolder(folder), FolderTrust::Private);
    const std::filesystem::path elsewhere = path("elsewhere");
    std::filesystem::create_directory(elsewhere);
    for (const std::filesystem::path& to : {path("nothing-here"), elsewhere}) {
        const std::filesystem::path target = folder / "kept.bin";
        std::filesystem::remove(target);
        std::filesystem::create_symlink(to, target);
        ASSERT_TRUE(replaceFileSafely(target, "x", FolderCheck::PrivateFolder)) << to;
        EXPECT_TRUE(S_ISREG(modeOf(target)));
        EXPECT_FALSE(std::filesystem::exists(path("nothing-here")));
        EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    }
}

// ssh's rule for its folder: the group's or others' write bit refuses it,
// and nothing is written there when a private one is asked for.
TEST_F(PrivateFileTest, AFolderOthersMayWriteToIsRefused) {
    struct Case {
        mode_t mode;
        FolderTrust trust;
    };
    const Case cases[] = {{0700, FolderTrust::Private},
                          {0755, FolderTrust::Private},
                          {0770, FolderTrust::OthersMayWrite},
                          {0707, FolderTrust::OthersMayWrite},
                          {01777, FolderTrust::OthersMayWrite}};
    for (const Case& c : cases) {
        const std::filesystem::path folder = path("folder");
        std::filesystem::remove_all(folder);
        std::filesystem::create_directory(folder);
        ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        EXPECT_EQ(folderTrust(folder), c.trust) << std::oct << c.mode;
        EXPECT_EQ(makePrivateFolder(folder), c.trust) << "a folder there stays as it is";
        const bool refused = c.trust != FolderTrust::Private;
        EXPECT_EQ(folderRefusal(c.trust).empty(), !refused);
        EXPECT_EQ(replaceFileSafely(folder / "f", "x", FolderCheck::PrivateFolder), !refused);
        EXPECT_EQ(std::filesystem::exists(folder / "f"), !refused);
        // The user's own settings folder is taken as it is.
        EXPECT_TRUE(replaceFileSafely(folder / "g", "y", FolderCheck::AnyFolder));
    }
}

TEST_F(PrivateFileTest, AMissingFolderIsMadeForTheUserAlone) {
    const std::filesystem::path folder = path("a") / "b";
    EXPECT_EQ(folderTrust(folder), FolderTrust::Missing);
    EXPECT_TRUE(folderRefusal(FolderTrust::Missing).empty());
    const mode_t mask = ::umask(0);  // the mode is the folder's own, whatever the mask
    const FolderTrust made = makePrivateFolder(folder);
    ::umask(mask);
    EXPECT_EQ(made, FolderTrust::Private);
    EXPECT_EQ(modeOf(folder) & 07777, 0700u);
    writeFile(path("plain"), "x");
    EXPECT_EQ(makePrivateFolder(path("plain")), FolderTrust::NotAFolder);
    EXPECT_FALSE(replaceFileSafely(path("plain") / "f", "x", FolderCheck::AnyFolder));
}

// Another user's folder, and another user's file under the name, are left
// alone. Only root can give a file away to try it.
TEST_F(PrivateFileTest, WhatIsAnotherUsersIsLeftAlone) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can make a file another user's";
    }
    constexpr uid_t kNobody = 65534;
    const std::filesystem::path theirs = path("theirs");
    std::filesystem::create_directory(theirs);
    ASSERT_EQ(::chmod(theirs.c_str(), 0700), 0);
    ASSERT_EQ(::chown(theirs.c_str(), kNobody, kNobody), 0);
    EXPECT_EQ(folderTrust(theirs), FolderTrust::NotOurs);
    EXPECT_FALSE(replaceFileSafely(theirs / "f", "x", FolderCheck::PrivateFolder));

    const std::filesystem::path folder = path("ours");
    ASSERT_EQ(makePrivateFolder(folder), FolderTrust::Private);
    const std::filesystem::path file = folder / "f";
    writeFile(file, "theirs");
    ASSERT_EQ(::chown(file.c_str(), kNobody, kNobody), 0);
    EXPECT_FALSE(replaceFileSafely(file, "ours", FolderCheck::PrivateFolder));
    EXPECT_EQ(contents(file), "theirs");
}

}  // namespace
}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/private_file.h"

#include <QRandomGenerator>

#include <cerrno>
#include <string>
#include <system_error>

#if defined(_WIN32)
#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voltrix {
namespace {

#if !defined(_WIN32)

// A root-owned folder is trusted like the user's own.
bool ownedByUs(uid_t owner) { return owner == ::geteuid() || owner == 0; }

// Checked in order: kind, owner, then the group and other write bits. For example, our folder with
// mode 0775 gives OthersMayWrite, and with 0755 gives Private.
FolderTrust trustOf(const struct stat& s) {
    if (!S_ISDIR(s.st_mode)) {
        return FolderTrust::NotAFolder;
    }
    if (!ownedByUs(s.st_uid)) {
        return FolderTrust::NotOurs;
    }
    if ((s.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return FolderTrust::OthersMayWrite;
    }
    return FolderTrust::Private;
}

// Closes a descriptor when it goes.
class Descriptor {
public:
    // Owns `fd` from here; -1 owns nothing.
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes it now; false when the system reports a failure (a late write error).
    bool close() {
        // Set to -1 before closing, so the destructor never closes it again, whatever close
        // reports.
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// Loops over short writes and retries EINTR. Any other error returns false with errno left set.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string temporaryName(const std::string& name) {
    static constexpr char kHex[] = "0123456789abcdef";
    // The 64 random bits give one hex digit per 4 bits, lowest first, filling all 16 characters.
    // For name "index" this gives ".index.<16 hex>.new".
    std::uint64_t r = QRandomGenerator::system()->generate64();
    std::string suffix(16, '0');
    for (char& c : suffix) {
        c = kHex[r & 0xF];
        r >>= 4;
    }
    return "." + name + "." + suffix + ".new";
}

#endif

}  // namespace

FolderTrust folderTrust(const std::filesystem::path& folder) {
#if defined(_WIN32)
    // Windows checks neither owner nor mode: any existing folder counts as Private.
    std::error_code error;
    const auto status = std::filesystem::status(folder, error);
    if (status.type() == std::filesystem::file_type::not_found) {
        return FolderTrust::Missing;
    }
    return std::filesystem::is_directory(status) ? FolderTrust::Private : FolderTrust::NotAFolder;
#else
    struct stat s {};
    // stat follows links, so a link is judged as the folder it names. Any error but ENOENT counts
    // as NotAFolder.
    if (::stat(folder.c_str(), &s) != 0) {
        return errno == ENOENT ? FolderTrust::Missing : FolderTrust::NotAFolder;
    }
    return trustOf(s);
#endif
}

std::string_view folderRefusal(FolderTrust trust) {
    switch (trust) {
    case FolderTrust::Private:
    case FolderTrust::Missing:
        return {};
    case FolderTrust::NotAFolder:
        return "it is not a folder that can be looked at";
    case FolderTrust::NotOurs:
        return "it belongs to another user";
    case FolderTrust::OthersMayWrite:
        return "other users may write to it";
    }
    // Reached only for a value outside the enumerators.
    return {};
}

FolderTrust makePrivateFolder(const std::filesystem::path& folder) {
    // An empty path is refused rather than made.
    if (folder.empty()) {
        return FolderTrust::NotAFolder;
    }
    const FolderTrust trust = folderTrust(folder);
    // An existing folder is only reported, never changed: one that others may write to is returned
    // as it is.
    if (trust != FolderTrust::Missing) {
        return trust;
    }
    std::error_code error;
    // Parents get the default mode. Errors are ignored here, because the final folderTrust tells
    // what came of it.
    if (folder.has_parent_path()) {
        std::filesystem::create_directories(folder.parent_path(), error);
    }
#if defined(_WIN32)
    std::filesystem::create_directory(folder, error);
#else
    // Made for the user alone at once: no moment in which others could write to it.
    ::mkdir(folder.c_str(), 0700);
#endif
    // Checked again instead of relying on mkdir: it may have failed, or something else may have
    // taken the name. The umask can only narrow 0700.
    return folderTrust(folder);
}

bool replaceFileSafely(const std::filesystem::path& path, std::string_view bytes,
                       FolderCheck check) {
    const std::string name = path.filename().string();
    // A path ending in a separator has an empty filename, and "." and ".." name no file, so all
    // three are refused.
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
#if defined(_WIN32)
    if (check == FolderCheck::PrivateFolder &&
        folderTrust(path.has_parent_path() ? path.parent_path() : ".") != FolderTrust::Private) {
        return false;
    }
    // QSaveFile writes to a temporary file and renames it only on commit, so a failed write leaves
    // the target as it was.
    QSaveFile file(QString::fromStdWString(path.native()));
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    const qsizetype size = static_cast<qsizetype>(bytes.size());
    return file.write(bytes.data(), size) == size && file.commit();
#else
    // A bare name is written in the current folder.
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
    // Every step by the folder's descriptor: the folder checked is the one written in.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat folderStat {};
    // The folder checked and written into is the one held by this descriptor, so a later change to
    // the path does not move the write.
    if (dir.get() < 0 || ::fstat(dir.get(), &folderStat) != 0) {
        return false;
    }
    if (check == FolderCheck::PrivateFolder && trustOf(folderStat) != FolderTrust::Private) {
        return false;
    }
    struct stat old {};
    if (::fstatat(dir.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        // A link of ours is replaced; what is another user's, or a folder, stays.
        if (old.st_uid != ::geteuid() || S_ISDIR(old.st_mode)) {
            return false;
        }
    } else if (errno != ENOENT) {
        // Any lookup error but a missing entry refuses.
        return false;
    }
    std::string temporary;
    int fd = -1;
    // Up to 8 random names are tried. EEXIST means a name is taken and another is drawn; any other
    // error stops at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryName(name);
        fd = ::openat(dir.get(), temporary.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            return false;
        }
    }
    if (fd < 0) {
        return false;
    }
    Descriptor file(fd);
    // Write, fsync and close must all succeed, in that order. fsync puts the bytes on disk before
    // the rename shows them, and close may report a late write error.
    const bool written = writeAll(file.get(), bytes) && ::fsync(file.get()) == 0 && file.close();
    // rename(2) replaces the entry itself: a link there goes, its target stays as it was.
    if (!written || ::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) != 0) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        // The temporary file was removed just above, so a failure leaves nothing beside the
        // target.
        return false;
    }
    ::fsync(dir.get());
    // The folder was synced just above so that the rename itself survives a crash. Its result is
    // not checked, since the file is already in place.
    return true;
#endif
}

}  // namespace voltrix

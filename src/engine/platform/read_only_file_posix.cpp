// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/read_only_file.h"

#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace voltrix {

// Owns the descriptor, where -1 means nothing is open. The destructor closes only a real
// descriptor, so dropping or replacing the handle closes whatever file it held.
struct ReadOnlyFile::Handle {
    int fd = -1;
    ~Handle() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

namespace {

// Device and inode together name the file itself rather than its path. Comparing two identities
// therefore tells whether a path still leads to the same file.
FileIdentity identityOfStat(const struct stat& s) {
    return {static_cast<std::uint64_t>(s.st_dev), static_cast<std::uint64_t>(s.st_ino)};
}

}  // namespace

// Looks the path up again, following symlinks, so the result can differ from identity() of a file
// opened earlier. It returns nullopt when stat fails, for example when nothing exists under the
// path.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path) {
    struct stat s {};
    if (::stat(path.c_str(), &s) != 0) {
        return std::nullopt;
    }
    return identityOfStat(s);
}

ReadOnlyFile::ReadOnlyFile() : handle_(std::make_unique<Handle>()) {}
ReadOnlyFile::~ReadOnlyFile() = default;

int ReadOnlyFile::open(const std::filesystem::path& path) {
    // Replacing the handle first closes any file opened before, so a second open never leaks the
    // first descriptor.
    handle_ = std::make_unique<Handle>();
    // O_NONBLOCK lets a FIFO with no writer open at once instead of blocking. O_CLOEXEC keeps the
    // descriptor out of child processes.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    handle_->fd = fd;
    struct stat s {};
    if (::fstat(fd, &s) != 0) {
        return errno;
    }
    // Pipes and devices keep the flag. readStream relies on this: their reads report EAGAIN
    // instead of blocking, and it then waits in poll.
    if (S_ISREG(s.st_mode)) {
        // A regular file reads the same without the flag.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    return 0;
}

// Asks fstat on every call. A handle that is not open, or whose fstat fails, counts as
// OtherStream.
ReadOnlyFile::Kind ReadOnlyFile::kind() const {
    struct stat s {};
    if (handle_->fd < 0 || ::fstat(handle_->fd, &s) != 0) {
        return Kind::OtherStream;
    }
    return S_ISREG(s.st_mode)    ? Kind::Regular
           : S_ISDIR(s.st_mode)  ? Kind::Folder
           : S_ISFIFO(s.st_mode) ? Kind::Fifo
                                 : Kind::OtherStream;
}

// Gives 0 both when nothing is open and when fstat fails, the same answer as for an empty file.
std::uint64_t ReadOnlyFile::size() const {
    struct stat s {};
    return handle_->fd >= 0 && ::fstat(handle_->fd, &s) == 0 ? static_cast<std::uint64_t>(s.st_size)
                                                             : 0;
}

std::optional<FileIdentity> ReadOnlyFile::identity() const {
    struct stat s {};
    if (handle_->fd < 0 || ::fstat(handle_->fd, &s) != 0) {
        return std::nullopt;
    }
    return identityOfStat(s);
}

// pread leaves the descriptor's position alone, so calls at different offsets do not disturb one
// another. Only EINTR is retried; 0 means end of file and -1 leaves errno set.
std::int64_t ReadOnlyFile::readAt(std::uint64_t offset, char* into, std::size_t bytes) const {
    for (;;) {
        const ssize_t n = ::pread(handle_->fd, into, bytes, static_cast<off_t>(offset));
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// Returns data or 0 at end. On EAGAIN it waits up to waitMs for input and then reads again; a poll
// that times out gives kQuiet.
std::int64_t ReadOnlyFile::readStream(char* into, std::size_t bytes, int waitMs) {
    for (;;) {
        const ssize_t n = ::read(handle_->fd, into, bytes);
        if (n >= 0) {
            return n;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return -1;
        }
        pollfd ready{handle_->fd, POLLIN, 0};
        const int r = ::poll(&ready, 1, waitMs);
        if (r == 0) {
            return kQuiet;
        }
        // A poll interrupted by a signal, or one that reports readiness, goes back to the read.
        if (r < 0 && errno != EINTR) {
            return -1;
        }
    }
}

}  // namespace voltrix

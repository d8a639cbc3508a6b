// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/output_file.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <optional>

#include <QFile>
#include <QFileInfo>

#if defined(_WIN32)
#include <io.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voltrix {

namespace {

// Binary and unbuffered: every line goes to the system whole, with its own
// CR LF, as soon as it is made.
constexpr QIODevice::OpenMode kAppendMode =
    QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered;

}  // namespace

#if defined(_WIN32)

OpenedOutput openForAppend(QFile& file, const QString& path) {
    file.setFileName(path);
    // Cleared so that the error number handed back comes from this open and not from an earlier
    // call.
    errno = 0;
    if (!file.open(kAppendMode)) {
        return {OpenedOutput::Kind::Failed, -1, errno, file.errorString()};
    }
    return {OpenedOutput::Kind::File, -1, 0, {}};
}

OpenedOutput createNewFile(QFile& file, const QString& path, FileIdentity& identity) {
    // Zeroed before anything can fail, so a failed creation never leaves an older file's identity
    // behind. Here it stays zeroed even on success, and both functions that take it ignore it.
    identity = {};
    file.setFileName(path);
    errno = 0;
    // The link check by name refuses a dangling link too, which NewOnly alone would not see. When
    // only that check refused, or the open failed without setting errno, EEXIST is reported.
    if (QFileInfo(path).isSymLink() || !file.open(kAppendMode | QIODevice::NewOnly)) {
        return {OpenedOutput::Kind::Failed, -1, errno != 0 ? errno : EEXIST, file.errorString()};
    }
    return {OpenedOutput::Kind::File, -1, 0, {}};
}

// No identity is compared here: any regular file under `path` that is not a link is taken as ours.
// ExistingOnly keeps a missing file from being created again.
OpenedOutput reopenOwnFile(QFile& file, const QString& path, const FileIdentity&) {
    if (QFileInfo(path).isSymLink()) {
        return {OpenedOutput::Kind::Failed, -1, ENOENT, systemErrorText(ENOENT)};
    }
    file.setFileName(path);
    errno = 0;
    if (!file.open(kAppendMode | QIODevice::ExistingOnly)) {
        return {OpenedOutput::Kind::Failed, -1, errno != 0 ? errno : ENOENT, file.errorString()};
    }
    return {OpenedOutput::Kind::File, -1, 0, {}};
}

// Without identities, any empty regular file that is not a link is removed.
void removeEmptyOwnFile(const QString& path, const FileIdentity&) {
    const QFileInfo info(path);
    if (!info.isSymLink() && info.isFile() && info.size() == 0) {
        QFile::remove(path);
    }
}

int removeRegularFile(const QString& path) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        return ELOOP;
    }
    if (!info.isFile()) {
        // EISDIR stands for anything present that is not a regular file.
        return info.exists() ? EISDIR : ENOENT;
    }
    // Qt gives no error number for a failed remove, so every failure reports EACCES.
    return QFile::remove(path) ? 0 : EACCES;
}

// openForAppend here never hands back a Stream, so this reports writable at once with no error.
int waitUntilWritable(int, std::chrono::milliseconds, int& errorCode) {
    errorCode = 0;
    return 1;
}

// A fixed size, where POSIX uses PIPE_BUF.
std::size_t atomicPipeWrite() {
    return 4096;
}

// The length is narrowed to unsigned for _write. The count, or -1 with errno, is passed back as it
// is.
long long writeToStream(int descriptor, const char* data, std::size_t length, int& errorCode) {
    const int n = ::_write(descriptor, data, static_cast<unsigned>(length));
    errorCode = n < 0 ? errno : 0;
    return n;
}

void closeStream(int descriptor) {
    ::_close(descriptor);
}

QString systemErrorText(int errorCode) {
    return QString::fromLocal8Bit(std::strerror(errorCode));
}

#else

namespace {

OpenedOutput failed(int errorCode) {
    return {OpenedOutput::Kind::Failed, -1, errorCode, systemErrorText(errorCode)};
}

// Device and inode together name one file on one system. Both are widened to 64 bits so the pair
// compares the same way everywhere.
FileIdentity identityOf(const struct stat& status) {
    return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// Only EINTR (a signal during the open) is retried. Mode 0666 is narrowed by the umask and matters
// only when O_CREAT makes the file.
int openRetrying(const QByteArray& name, int flags) {
    int fd = -1;
    do {
        fd = ::open(name.constData(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// What `fd` is, into `status`; closes it and says why when the system cannot tell.
std::optional<OpenedOutput> statOrClose(int fd, struct stat& status) {
    // nullopt means `status` is filled and `fd` is still open for the caller.
    if (::fstat(fd, &status) == 0) {
        return std::nullopt;
    }
    // Saved before close, which may change errno.
    const int errorCode = errno;
    ::close(fd);
    return failed(errorCode);
}

// Hands a regular file's descriptor to `file`, or closes it.
OpenedOutput adopt(QFile& file, int fd) {
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The O_NONBLOCK cleared just above makes the adopted file write in blocking mode. From here
    // QFile owns `fd` and closes it with the file.
    if (!file.open(fd, kAppendMode, QFileDevice::AutoCloseHandle)) {
        // Built before close, which could overwrite errno.
        const OpenedOutput result{OpenedOutput::Kind::Failed, -1, errno, file.errorString()};
        ::close(fd);
        return result;
    }
    return {OpenedOutput::Kind::File, -1, 0, {}};
}

}  // namespace

OpenedOutput openForAppend(QFile& file, const QString& path) {
    // Without O_NONBLOCK a FIFO's open waits for a reader, for ever if none
    // comes. No terminal named here becomes the controlling one.
    const int fd = openRetrying(QFile::encodeName(path),
                                O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    // With O_NONBLOCK, a FIFO that no one reads fails here with ENXIO.
    if (fd < 0) {
        return failed(errno);
    }
    struct stat status {};
    if (auto problem = statOrClose(fd, status)) {
        return *problem;
    }
    // FIFOs, devices and sockets stay raw and non-blocking, and `file` stays closed. The
    // descriptor is the caller's, to end with closeStream.
    if (!S_ISREG(status.st_mode)) {
        return {OpenedOutput::Kind::Stream, fd, 0, {}};
    }
    return adopt(file, fd);
}

OpenedOutput createNewFile(QFile& file, const QString& path, FileIdentity& identity) {
    identity = {};
    // O_EXCL fails on any name that is taken, a link (dangling or not) too.
    const int fd = openRetrying(QFile::encodeName(path), O_WRONLY | O_APPEND | O_CREAT | O_EXCL |
                                                             O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return failed(errno);
    }
    struct stat status {};
    if (auto problem = statOrClose(fd, status)) {
        return *problem;
    }
    // Taken from the open descriptor, not the name, so it is the file actually made.
    identity = identityOf(status);
    return adopt(file, fd);
}

OpenedOutput reopenOwnFile(QFile& file, const QString& path, const FileIdentity& identity) {
    // Non-blocking: what took the name may be a FIFO.
    const int fd = openRetrying(QFile::encodeName(path), O_WRONLY | O_APPEND | O_NOFOLLOW |
                                                             O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // O_NOFOLLOW meeting a link gives ELOOP, reported as ESTALE since the name no longer leads
        // to our file. A missing name stays ENOENT.
        return failed(errno == ELOOP ? ESTALE : errno);
    }
    struct stat status {};
    // Anything but the same regular file, device and inode alike, is closed and refused. A FIFO in
    // its place was opened without waiting.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || identityOf(status) != identity) {
        ::close(fd);
        return failed(ESTALE);
    }
    return adopt(file, fd);
}

// lstat looks at the name itself, so a link is neither deleted nor followed. Size 0 means no line
// ever reached the file.
void removeEmptyOwnFile(const QString& path, const FileIdentity& identity) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(name.constData(), &status) == 0 && S_ISREG(status.st_mode) &&
        identityOf(status) == identity && status.st_size == 0) {
        ::unlink(name.constData());
    }
}

int removeRegularFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat status {};
    // Its error number, ENOENT for a missing name, is passed on as it is.
    if (::lstat(name.constData(), &status) != 0) {
        return errno;
    }
    if (S_ISLNK(status.st_mode)) {
        return ELOOP;
    }
    // EISDIR covers FIFOs, devices and sockets as well as folders.
    if (!S_ISREG(status.st_mode)) {
        return EISDIR;
    }
    return ::unlink(name.constData()) == 0 ? 0 : errno;
}

int waitUntilWritable(int descriptor, std::chrono::milliseconds timeout, int& errorCode) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // The time left is worked out again on each turn, so signals that break off poll do not
        // stretch the wait. ceil rounds up: 2.3 ms left waits 3 ms, not 2. Negative time is
        // clamped to 0, so poll returns at once.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched{descriptor, POLLOUT, 0};
        const int ready =
            ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        // poll reports POLLERR and POLLHUP even unasked, so an error counts as ready and the next
        // write tells it.
        if (ready >= 0) {
            errorCode = 0;
            return ready > 0 ? 1 : 0;
        }
        if (errno != EINTR) {
            errorCode = errno;
            return -1;
        }
    }
}

std::size_t atomicPipeWrite() {
    // POSIX keeps writes of at most PIPE_BUF bytes to a pipe whole.
    return PIPE_BUF;
}

namespace {

// A reader that went away is told by EPIPE alone. SIGPIPE would end a program
// that keeps its default (the window, whose file may be a FIFO), so the
// writing thread holds it back for good, and takes back the one a failed
// write leaves pending.
void holdBackBrokenPipeSignal() {
    // The signal mask belongs to each thread, so each writing thread blocks SIGPIPE once, on its
    // first write. The value is kept only so the lambda runs once.
    thread_local const bool held = [] {
        sigset_t brokenPipe;
        sigemptyset(&brokenPipe);
        sigaddset(&brokenPipe, SIGPIPE);
        return ::pthread_sigmask(SIG_BLOCK, &brokenPipe, nullptr) == 0;
    }();
    static_cast<void>(held);
}

void takeBackBrokenPipeSignal() {
    sigset_t brokenPipe;
    sigemptyset(&brokenPipe);
    sigaddset(&brokenPipe, SIGPIPE);
    // A zero timeout turns sigtimedwait into a check: it removes a pending SIGPIPE if there is one
    // and returns at once if not.
    const timespec now{};
    while (::sigtimedwait(&brokenPipe, nullptr, &now) < 0 && errno == EINTR) {
    }
}

}  // namespace

long long writeToStream(int descriptor, const char* data, std::size_t length, int& errorCode) {
    holdBackBrokenPipeSignal();
    ssize_t n = -1;
    do {
        // One write, retried only on EINTR. A short count is returned as it is.
        n = ::write(descriptor, data, length);
    } while (n < 0 && errno == EINTR);
    // Read right after the write, before takeBackBrokenPipeSignal can change errno.
    errorCode = n < 0 ? errno : 0;
    if (errorCode == EPIPE) {
        takeBackBrokenPipeSignal();
    }
    return n;
}

void closeStream(int descriptor) {
    ::close(descriptor);
}

QString systemErrorText(int errorCode) {
    return qt_error_string(errorCode);
}

#endif

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/first_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <QFile>

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace voltrix {

namespace {

// The line up to its end, without CR or LF.
QByteArray firstLineOf(QByteArray bytes) {
    const qsizetype end = bytes.indexOf('\n');
    if (end >= 0) {
        bytes.truncate(end);
    }
    while (bytes.endsWith('\r')) {
        bytes.chop(1);
    }
    return bytes;
}

}  // namespace

#if defined(_WIN32)

FirstLine readFirstLine(const QString& path, std::size_t maxBytes, std::chrono::milliseconds) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {false, {}, file.errorString()};
    }
    return {true, firstLineOf(file.readLine(static_cast<qint64>(maxBytes) + 1)), {}};
}

#else

namespace {

FirstLine failed(const QString& why) {
    return {false, {}, why};
}

QString systemError(int errorCode) {
    return QString::fromLocal8Bit(std::strerror(errorCode));
}

// Closes the descriptor whatever way the reading ends.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

}  // namespace

FirstLine readFirstLine(const QString& path, std::size_t maxBytes,
                        std::chrono::milliseconds patience) {
    const QByteArray name = QFile::encodeName(path);
    Descriptor file;
    do {
        // Without O_NONBLOCK a FIFO's open waits for a writer, for ever if
        // none comes. No terminal named here becomes the controlling one.
        file.fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    } while (file.fd < 0 && errno == EINTR);
    if (file.fd < 0) {
        return failed(systemError(errno));
    }
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) {
        return failed(systemError(errno));
    }
    const bool pipe = S_ISFIFO(status.st_mode);
    if (!pipe && !S_ISREG(status.st_mode)) {
        return failed(QStringLiteral("neither a regular file nor a pipe"));
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + patience;
    QByteArray bytes;
    char buffer[512];
    while (static_cast<std::size_t>(bytes.size()) <= maxBytes && !bytes.contains('\n')) {
        const ssize_t n = ::read(file.fd, buffer, sizeof buffer);
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n == 0) {
            // A FIFO that no one has open for writing reads as its end at
            // once, as does one whose writer left without a word.
            if (pipe && bytes.isEmpty()) {
                return failed(QStringLiteral("a pipe nobody writes to"));
            }
            break;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            return failed(systemError(errno));
        }
        // A writer that has not written yet.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd watched{file.fd, POLLIN, 0};
        const int ready = ::poll(&watched, 1, static_cast<int>(std::max<long long>(left.count(), 0)));
        if (ready == 0) {
            return failed(QStringLiteral("its writer gave no line within %1 s")
                              .arg(static_cast<double>(patience.count()) / 1000.0));
        }
        if (ready < 0 && errno != EINTR) {
            return failed(systemError(errno));
        }
    }
    bytes.truncate(static_cast<qsizetype>(std::min<std::size_t>(maxBytes, bytes.size())));
    return {true, firstLineOf(bytes), {}};
}

#endif

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/platform/read_only_file.h"

#include <cerrno>
#include <mutex>

#include <QFile>
#include <QFileInfo>

namespace voltrix {

// One QFile has one position: a read by offset seeks and reads under a lock.
struct ReadOnlyFile::Handle {
    // Not opened at all for a folder; open only sets `folder` then.
    QFile file;
    mutable std::mutex position;
    // kind() answers Folder from this flag alone, because no QFile is opened for a folder.
    bool folder = false;
};

std::optional<FileIdentity> identityOf(const std::filesystem::path&) {
    return std::nullopt;
}

ReadOnlyFile::ReadOnlyFile() : handle_(std::make_unique<Handle>()) {}
ReadOnlyFile::~ReadOnlyFile() = default;

int ReadOnlyFile::open(const std::filesystem::path& path) {
    handle_ = std::make_unique<Handle>();
    const QString name = QString::fromStdU16String(path.u16string());
    // A folder is accepted here with code 0; refusing it is left to the caller, which sees Folder
    // from kind().
    if (QFileInfo(name).isDir()) {
        handle_->folder = true;
        return 0;
    }
    handle_->file.setFileName(name);
    // Cleared so that a value left by earlier calls is not reported. When QFile's failure sets no
    // errno, EIO is returned instead.
    errno = 0;
    // Unbuffered: each read goes straight to the caller's buffer.
    if (!handle_->file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        return errno != 0 ? errno : EIO;
    }
    return 0;
}

ReadOnlyFile::Kind ReadOnlyFile::kind() const {
    if (handle_->folder) {
        return Kind::Folder;
    }
    // Sequential devices such as pipes count as OtherStream, so this version never reports Fifo.
    return handle_->file.isSequential() ? Kind::OtherStream : Kind::Regular;
}

std::uint64_t ReadOnlyFile::size() const {
    const qint64 size = handle_->file.size();
    // A negative size becomes 0.
    return size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

// Always empty here, so a path that comes to name another file cannot be told apart by identity.
std::optional<FileIdentity> ReadOnlyFile::identity() const {
    return std::nullopt;
}

std::int64_t ReadOnlyFile::readAt(std::uint64_t offset, char* into, std::size_t bytes) const {
    // The lock spans both the seek and the read. Another readAt between them would move the one
    // shared position.
    const std::lock_guard lock(handle_->position);
    errno = 0;
    if (!handle_->file.seek(static_cast<qint64>(offset))) {
        errno = errno != 0 ? errno : EIO;
        return -1;
    }
    const qint64 n = handle_->file.read(into, static_cast<qint64>(bytes));
    if (n < 0) {
        errno = errno != 0 ? errno : EIO;
    }
    return n;
}

// The wait is ignored and kQuiet is never returned: the result is whatever QFile::read gives, -1
// on failure.
std::int64_t ReadOnlyFile::readStream(char* into, std::size_t bytes, int) {
    return handle_->file.read(into, static_cast<qint64>(bytes));
}

}  // namespace voltrix

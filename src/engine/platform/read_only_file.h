// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "engine/platform/output_file.h"

// A file opened for reading only, as each system does it: without waiting
// for a writer (a FIFO put in a file's place would hold open() where nothing
// can stop it), read by offset with no shared position (several threads at
// once), or, for a pipe, a FIFO or a device, read as it comes.

namespace voltrix {

// The identity (device and inode) of the file at `path` now: a file
// replaced under its path is told apart even with the same bytes. Nothing
// where the system has none.
std::optional<FileIdentity> identityOf(const std::filesystem::path& path);

class ReadOnlyFile {
public:
    enum class Kind { Regular, Folder, Fifo, OtherStream };

    ReadOnlyFile();
    ~ReadOnlyFile();
    ReadOnlyFile(const ReadOnlyFile&) = delete;
    ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

    // 0, or the system's error number.
    int open(const std::filesystem::path& path);
    Kind kind() const;
    bool isStream() const { return kind() == Kind::Fifo || kind() == Kind::OtherStream; }
    // Its size and identity now (a regular file may grow while read).
    std::uint64_t size() const;
    std::optional<FileIdentity> identity() const;

    // Up to `bytes` at `offset` of a regular file: the count read, 0 at the
    // end, -1 with errno.
    std::int64_t readAt(std::uint64_t offset, char* into, std::size_t bytes) const;

    // What a stream's read gives when nothing came within its wait.
    static constexpr std::int64_t kQuiet = -2;
    // What a stream has, waiting for it `waitMs` at most so that a stop is
    // seen: bytes, 0 at its end, kQuiet, or -1 with errno.
    std::int64_t readStream(char* into, std::size_t bytes, int waitMs);

private:
    struct Handle;
    std::unique_ptr<Handle> handle_;
};

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/platform/read_only_file.h"

// A source a loader reads once, as it comes: a pipe, a FIFO or a device
// opened by its path, or lines fed to it from elsewhere (a recorder's lines
// from a broker). Its lines cannot be read back: the loader keeps them.
// Files, one or a split set, are read by offset instead (ConcatenatedFile).

namespace voltrix {

class RecordedStream {
public:
    virtual ~RecordedStream() = default;

    // What a read gives when nothing came within its short wait.
    static constexpr std::int64_t kQuiet = -2;
    // What the stream has, waiting a little at most so that a stop is seen:
    // bytes, 0 at its end, kQuiet, or -1 with errno.
    virtual std::int64_t read(char* into, std::size_t bytes) = 0;
    // A FIFO that no one writes to: its end came before any byte.
    virtual bool isFifo() const { return false; }
};

// A pipe, a FIFO or a device, already open.
class FileStream : public RecordedStream {
public:
    explicit FileStream(std::unique_ptr<ReadOnlyFile> file) : file_(std::move(file)) {}
    std::int64_t read(char* into, std::size_t bytes) override;
    bool isFifo() const override { return file_->kind() == ReadOnlyFile::Kind::Fifo; }

private:
    std::unique_ptr<ReadOnlyFile> file_;
};

// Lines handed over by another thread, read as they come: a read waits on
// them, not on a clock. Thread-safe: any thread feeds, one reads.
class LineFeed : public RecordedStream {
public:
    // Whole lines, or pieces of them; copied.
    void feed(std::string_view bytes);
    // No more come: the reader reads what is left, then the end.
    void close();

    std::int64_t read(char* into, std::size_t bytes) override;

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::string waiting_;
    bool closed_ = false;
};

}  // namespace voltrix

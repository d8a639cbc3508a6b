// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/recorded_stream.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace voltrix {
namespace {

// How long a read waits for bytes before it lets its reader look at a stop.
constexpr int kWaitMs = 50;

}  // namespace

std::int64_t FileStream::read(char* into, std::size_t bytes) {
    // Bytes, 0 at the end and -1 pass through; only the file's own quiet value is mapped to
    // RecordedStream::kQuiet, so readers test one constant for every stream.
    const std::int64_t n = file_->readStream(into, bytes, kWaitMs);
    return n == ReadOnlyFile::kQuiet ? kQuiet : n;
}

void LineFeed::feed(std::string_view bytes) {
    // Empty input neither takes the lock nor wakes the reader.
    if (bytes.empty()) {
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        waiting_.append(bytes);
    }
    arrived_.notify_one();
}

void LineFeed::close() {
    {
        const std::lock_guard lock(mutex_);
        closed_ = true;
    }
    arrived_.notify_one();
}

std::int64_t LineFeed::read(char* into, std::size_t bytes) {
    std::unique_lock lock(mutex_);
    // The predicate is tested again on every wakeup; kWaitMs with nothing arrived and no close
    // gives kQuiet.
    if (!arrived_.wait_for(lock, std::chrono::milliseconds(kWaitMs),
                           [this] { return closed_ || !waiting_.empty(); })) {
        return kQuiet;
    }
    // Bytes fed before close are still read first; n is zero, the end, only once closed and
    // emptied.
    const std::size_t n = std::min(bytes, waiting_.size());
    std::memcpy(into, waiting_.data(), n);
    waiting_.erase(0, n);
    return static_cast<std::int64_t>(n);
}

}  // namespace voltrix

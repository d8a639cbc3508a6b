// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/chunk_parser.h"

#include <algorithm>
#include <string_view>

#include "engine/platform/thread_name.h"
#include "engine/platform/thread_weight.h"
#include "engine/recorded/line_cutter.h"

namespace voltrix {

// Parses in place. The three vectors run in parallel: for each kept line they hold its parse, its
// byte offset in the chunk and its line number from 1. The line count also counts the skipped
// lines, that is, lines that are too long or fail to parse.
void parseChunk(LineChunk& chunk, const RecordedLayout& layout) {
    chunk.lines.clear();
    chunk.starts.clear();
    chunk.numbers.clear();
    chunk.lineCount = 0;
    // The results are cleared first so a reused chunk keeps nothing from its previous parse.
    chunk.skipped = 0;
    // About 130 bytes a line with every column; less room is grown.
    const std::size_t expected = chunk.size / 64 + 16;
    if (chunk.lines.capacity() < expected) {
        chunk.lines.reserve(expected);
        chunk.starts.reserve(expected);
        chunk.numbers.reserve(expected);
    }
    const char* const begin = chunk.bytes.data();
    const char* const end = begin + chunk.size;
    const char* p = begin;
    ParsedLine parsed;
    while (p < end) {
        const std::string_view line = lineAt(p, end);
        // While p < end, lineAt must return at least one byte, or p would never advance.
        const char* const next = p + line.size();
        ++chunk.lineCount;
        if (!tooLongLine(line) && parseMeasurementLine(line, layout, parsed)) {
            chunk.lines.push_back(parsed);
            // The offset is stored in 32 bits, which holds for chunks under 4 GiB.
            chunk.starts.push_back(static_cast<std::uint32_t>(p - begin));
            chunk.numbers.push_back(chunk.lineCount);
        } else {
            ++chunk.skipped;
        }
        p = next;
    }
}

// Each thread runs work() until the destructor. With zero threads, submit parses on the caller's
// thread instead.
ChunkParserPool::ChunkParserPool(const RecordedLayout& layout, unsigned threads)
    : layout_(layout) {
    for (unsigned i = 0; i < threads; ++i) {
        workers_.emplace_back([this] { work(); });
    }
}

ChunkParserPool::~ChunkParserPool() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so a worker cannot test its wait predicate and then miss the wake-up.
        // A worker that is parsing finishes its chunk before it sees the flag.
        stopping_ = true;
    }
    wanted_.notify_all();
    for (std::thread& t : workers_) {
        t.join();
    }
}

unsigned ChunkParserPool::defaultThreads() {
    // hardware_concurrency gives 0 when it cannot tell, so the pool still gets at least one
    // thread.
    return std::max(1u, std::thread::hardware_concurrency());
}

// Jobs queue in submission order. With no workers the chunk is parsed at once and queued already
// done, so takeOldest can return it without waiting.
void ChunkParserPool::submit(std::unique_ptr<LineChunk> chunk) {
    auto job = std::make_shared<Job>();
    job->chunk = std::move(chunk);
    if (workers_.empty()) {
        parseChunk(*job->chunk, layout_);
        job->done = true;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wanted_.notify_one();
}

// Hands chunks back strictly in submission order: a later chunk parsed first stays behind the
// front. It returns nullptr when nothing is queued, or when `wait` is false and the front is not
// done.
std::unique_ptr<LineChunk> ChunkParserPool::takeOldest(bool wait) {
    std::unique_lock lock(mutex_);
    if (jobs_.empty()) {
        return nullptr;
    }
    if (wait) {
        parsed_.wait(lock, [this] { return jobs_.front()->done; });
    } else if (!jobs_.front()->done) {
        return nullptr;
    }
    std::unique_ptr<LineChunk> chunk = std::move(jobs_.front()->chunk);
    jobs_.pop_front();
    return chunk;
}

// Counts every queued job, including parsed ones not yet taken.
std::size_t ChunkParserPool::inFlight() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

void ChunkParserPool::work() {
    nameThisThread("voltrix-parser");
    // One per core: without a lower weight they would starve the window's thread.
    weighThisThreadAsBackground();
    std::unique_lock lock(mutex_);
    for (;;) {
        std::shared_ptr<Job> job;
        // Scans from the oldest job, so earlier chunks are parsed first. Jobs already done, such
        // as those parsed in submit, are passed over.
        wanted_.wait(lock, [&] {
            if (stopping_) {
                return true;
            }
            for (const auto& j : jobs_) {
                if (!j->taken && !j->done) {
                    job = j;
                    return true;
                }
            }
            return false;
        });
        if (stopping_) {
            return;
        }
        // Marked under the lock so no other worker picks it up. The parse runs unlocked so submit,
        // takeOldest and the other workers can proceed meanwhile.
        job->taken = true;
        lock.unlock();
        parseChunk(*job->chunk, layout_);
        lock.lock();
        job->done = true;
        // notify_all because a waiter in takeOldest checks only the front job, which may not be
        // this one.
        parsed_.notify_all();
    }
}

}  // namespace voltrix

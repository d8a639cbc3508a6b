// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <memory>

#include "engine/platform/thread_affinity.h"
#include "engine/recorded/chunk_parser.h"
#include "engine/recorded/concatenated_file.h"
#include "engine/recorded/indexed_lines.h"
#include "engine/recorded/line_cutter.h"
#include "engine/recorded/recorded_data.h"
#include "engine/recorded/recorded_index.h"
#include "engine/recorded/recorded_file_probe.h"
#include "engine/recorded/recorded_layout.h"
#include "engine/recorded/recorded_stream.h"

// Reads recorded measurement lines on a thread of its own into a
// RecordedIndex, from any of the viewer's sources: a file, the files of a
// split recording read as one, a pipe, or lines fed from a broker
// (RecordedStream). In follow mode it keeps reading what is appended (tail
// -f). A file is only ever opened for reading. What is kept does not grow
// with a file: the lines of a short range are read back from it when asked
// for (readLines).
//
// A file that is not a regular one (a pipe, a FIFO, a device) and lines
// fed from elsewhere are a stream: read only once, never anew, its head,
// which tells its columns, read here and kept for the parse; its lines are
// kept as well, as they cannot be read back.
//
// Threading:
// - The loader's thread reads the file in large chunks; parser threads, one
//   per core, parse the whole lines of each chunk with no lock held. The
//   loader's thread takes the parsed chunks back in order and adds their
//   lines to the shared index under the loader's mutex.
// - The progress callback runs on the loader's thread, after each batch and
//   when the state changes, with no lock held. A window forwards it to its
//   own thread (a queued call) and reads the data there.
// - Readers call snapshot(): it holds the mutex for its lifetime, so the index
//   cannot change (or move) while it lives. Keep it short, e.g. for one
//   repaint. readLines() from any thread: it reads the file with no lock held.
// - The destructor (or stop()) ends the thread promptly: it is woken from its
//   wait between polls and checks between chunks.

namespace voltrix {

// Why a stream was given up, beyond what the system says.
enum class RecordedLoadProblem {
    None,
    System,      // the system refused to open or read it: `error`, `errorCode`
    NoWriter,    // a FIFO that no one writes to (and not followed)
    NotLines,    // more than a chunk without a line end: not lines of text
    TooLarge,    // a stream not followed gave more than Options::maxStreamBytes
};

struct RecordedLoadProgress {
    std::uint64_t bytesRead = 0;     // bytes taken from the file, a pending half line included
    std::uint64_t fileSize = 0;      // size at the last look
    std::size_t lines = 0;           // lines in the data
    std::uint64_t skippedLines = 0;  // lines that did not parse, a settled half line included
    std::uint64_t pendingBytes = 0;  // a half line at the end, waiting for the rest
    std::uint32_t reloads = 0;       // times the file shrank or was replaced and was read anew
    std::uint64_t bytesFromCache = 0;  // bytes whose index was kept from an earlier open
    bool caughtUp = false;           // everything the file held at the last look has been read
    bool finished = false;           // the thread has ended (not following: the whole file read)
    bool stream = false;             // read as it comes, once; fileSize is what came so far
    // The head is read (head()), the layout does not read it and
    // Options::confirmLayout asks for it to: nothing is parsed until
    // chooseLayout().
    bool layoutWanted = false;
    std::string error;               // why the file could not be read, or empty
    RecordedLoadProblem problem = RecordedLoadProblem::None;
    int errorCode = 0;               // the system's error number, when it gave one
};

class RecordedFileLoader {
public:
    struct Options {
        // Keep reading what is appended. A half line at the end waits for
        // its end; it counts as skipped only once the file has not grown for
        // `halfLineSettle`, and no more when the rest of it comes.
        bool follow = false;
        std::size_t chunkBytes = std::size_t{4} << 20;
        // Parser threads; 0 parses on the loader's thread.
        unsigned parserThreads = 0;
        std::chrono::milliseconds pollInterval{250};
        std::chrono::milliseconds halfLineSettle{2000};
        // Lines are parsed only once the layout reads the head (or
        // chooseLayout() gave another): the caller need not read a file
        // itself to tell its columns.
        bool confirmLayout = false;
        // A stream that is not followed and gives more than this is given
        // up (something like /dev/urandom would be read for ever); some 7
        // hours at 1 kHz with every column.
        std::uint64_t maxStreamBytes = std::uint64_t{4} << 30;
        // Where the index of a regular file is kept for the next open (see
        // recorded_index_cache.h); empty keeps none.
        std::filesystem::path cacheFolder;
    };
    using ProgressCallback = std::function<void(const RecordedLoadProgress&)>;

    // Starts the thread at once.
    RecordedFileLoader(std::filesystem::path path, const RecordedLayout& layout, Options options,
                       ProgressCallback onProgress = {});
    // The files of a split recording, in time order, read as one (regular
    // files only).
    RecordedFileLoader(std::vector<std::filesystem::path> files, const RecordedLayout& layout,
                       Options options, ProgressCallback onProgress = {});
    // Lines that come from elsewhere (a broker), read as a stream.
    RecordedFileLoader(std::shared_ptr<RecordedStream> stream, const RecordedLayout& layout,
                       Options options, ProgressCallback onProgress = {});
    ~RecordedFileLoader();
    RecordedFileLoader(const RecordedFileLoader&) = delete;
    RecordedFileLoader& operator=(const RecordedFileLoader&) = delete;

    // Ends the thread and waits for it. Idempotent.
    void stop();

    RecordedLoadProgress progress() const;

    // The head of what is read, a file's or a stream's: its first
    // measurement lines, as probeRecordedFile gives them. Empty until the
    // head is read.
    RecordedFileProbe head() const;
    // The columns for a head that waits with layoutWanted; it goes on with them.
    void chooseLayout(const RecordedLayout& layout);

    // Waits until `done(progress)` holds or `timeout` passes; true when it
    // holds. For callers without an event loop (tests, benchmarks, tools).
    bool waitFor(const std::function<bool(const RecordedLoadProgress&)>& done,
                 std::chrono::milliseconds timeout) const;

    class Snapshot {
    public:
        const RecordedIndex& index() const { return *index_; }
        const RecordedIndex* operator->() const { return index_; }

    private:
        friend class RecordedFileLoader;
        Snapshot(std::unique_lock<std::mutex> lock, const RecordedIndex* index)
            : lock_(std::move(lock)), index_(index) {}
        std::unique_lock<std::mutex> lock_;
        const RecordedIndex* index_;
    };
    Snapshot snapshot() const;

    // Lines first..last-1 of the index into `into` (its line 0 is line
    // `first`): read back from the file, or a stream's kept lines. False
    // with `error` when the file could not be read.
    bool readLines(std::size_t first, std::size_t last, RecordedData& into,
                   std::string& error) const;
    // Copies lines first..last-1 of the index, byte for byte, to `target`,
    // reading from their block on. Not for a stream.
    RecordedExportResult exportLines(std::size_t first, std::size_t last,
                                     const std::filesystem::path& target) const;

private:
    // One read of the source from its start: a stream's, or the files'.
    struct Pass {
        RecordedStream* stream = nullptr;           // or
        std::shared_ptr<ConcatenatedFile> files;    // one file or a split set
        std::string first;     // a stream's head, read before its columns were known
        std::string head;      // the files' first bytes: a rewrite starts otherwise
        std::uint64_t offset = 0;  // bytes read
        LineCutter cutter;
        ChunkParserPool* pool = nullptr;
        std::size_t maxInFlight = 1;
        std::size_t chunkBytes = 0;
        std::vector<std::unique_ptr<LineChunk>> spare;
        std::chrono::steady_clock::time_point lastGrowth = std::chrono::steady_clock::now();
        std::string cacheKey;      // empty: no index is kept
        std::uint64_t savedAt = 0;  // where the kept index ends
        std::chrono::steady_clock::time_point savedWhen = std::chrono::steady_clock::now();
    };
    enum class AtEnd { GoOn, Done, ReadAnew };

    // Files to read, or a stream given.
    RecordedFileLoader(std::vector<std::filesystem::path> files,
                       std::shared_ptr<RecordedStream> stream, const RecordedLayout& layout,
                       Options options, ProgressCallback onProgress);

    void run();
    // Opens the files and reads them; true when they must be read anew.
    bool loadSet();
    void loadStream(RecordedStream& stream);
    // The steps of a pass. loadFrom: true when the files were replaced or
    // cut short and must be read anew.
    bool loadFrom(Pass& pass);
    // A stream's head, and its columns waited for; false when stopped.
    bool readStreamHead(Pass& pass);
    // The files' head, read when they are opened; false when stopped.
    bool readFilesHead(const ConcatenatedFile& files);
    // Keeps the head and, with confirmLayout, waits for columns that read
    // it; false when stopped.
    bool settleLayout(RecordedFileProbe probe);
    void useLayout(const RecordedLayout& layout);
    // Where the files' read starts: after what a kept index holds, or 0.
    std::uint64_t startFromCache(Pass& pass);
    // Keeps the index for the next open, when due (or `now`).
    void saveCache(Pass& pass, bool now);
    // The next bytes after the half line in `chunk`: as a read gives them.
    std::int64_t readChunk(Pass& pass, LineChunk& chunk);
    // `n` bytes read into `chunk`: its whole lines to the parsers; false
    // when the stream is given up.
    bool takeBytes(Pass& pass, std::unique_ptr<LineChunk> chunk, std::size_t n);
    // Parsed chunks into the index: the ready ones, or (`all`) every one.
    void joinReady(Pass& pass, bool all);
    // The end of what there is now.
    AtEnd reachedEnd(Pass& pass);
    // The end of the bytes: a half line left is a line.
    void finishLines(Pass& pass);
    // A half line that stopped growing counts as skipped, until it grows.
    void settleHalfLine(const Pass& pass);
    // Adds a parsed chunk's lines to the shared index (and a stream's kept
    // lines).
    void join(const LineChunk& chunk, bool stream);
    // Publishes local_, after clearing the shared data when `resetData`.
    void publish(bool resetData = false);
    // Records why the file is given up, and publishes it; or clears it.
    void fail(RecordedLoadProblem problem, std::string error, int errorCode = 0);
    void clearProblem();
    bool stopRequested() const;
    // Sleeps one poll interval; false when asked to stop.
    bool waitPoll();

    const std::vector<std::filesystem::path> files_;
    const std::filesystem::path path_;  // the first of them
    const std::shared_ptr<RecordedStream> givenStream_;  // or lines fed from elsewhere
    RecordedLayout layout_;  // set under the mutex, only before the first line is parsed
    const Options options_;
    const ProgressCallback onProgress_;

    mutable std::mutex mutex_;  // guards index_, streamLines_, reader_, progress_, stopping_, head_ and chosen_
    mutable std::condition_variable changed_;
    RecordedIndex index_;
    RecordedData streamLines_;  // a stream's lines; empty for a file
    std::shared_ptr<const ByteReader> reader_;  // reads the file being indexed
    RecordedLoadProgress progress_;
    bool stopping_ = false;
    RecordedFileProbe head_;
    std::optional<RecordedLayout> chosen_;

    // The loader thread's own state.
    RecordedLoadProgress local_;
    bool halfLineCounted_ = false;
    std::uint64_t fileLines_ = 0;  // lines of the file taken so far, skipped ones too
    std::thread thread_;
    ThreadAffinity loaderThread_;  // bound when the thread starts
};

}  // namespace voltrix

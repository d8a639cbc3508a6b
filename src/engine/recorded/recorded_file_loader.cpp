// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/recorded_file_loader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/platform/read_only_file.h"
#include "engine/platform/thread_name.h"
#include "engine/platform/thread_weight.h"
#include "engine/recorded/concatenated_file.h"
#include "engine/recorded/indexed_content_check.h"
#include "engine/recorded/line_parser.h"
#include "engine/recorded/recorded_index_cache.h"

namespace voltrix {
namespace {

// The first bytes of a file: a file put in the place of the one being read
// starts differently (its first line has another time or counter).
constexpr std::size_t kHeadBytes = 256;

// How often a followed file's grown index is kept for the next open.
constexpr auto kCacheSaveInterval = std::chrono::seconds(30);

std::string headOfSet(const ConcatenatedFile& files) {
    std::string head(kHeadBytes, '\0');
    const std::int64_t n = files.read(0, head.data(), kHeadBytes);
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return head;
}

// What tells an index kept for these files: each file's identity and the
// hash of its first bytes, and the columns it was read with.
std::string indexCacheKey(const ConcatenatedFile& files, const RecordedLayout& layout) {
    std::string key = "columns " + layout.columns().to_string();
    std::vector<char> first(4096);
    for (std::size_t i = 0; i < files.files().size(); ++i) {
        const std::filesystem::path& path = files.files()[i];
        const std::optional<FileIdentity> id = identityOf(path);
        key += id ? "\nfile " + std::to_string(id->device) + ":" + std::to_string(id->inode)
                  : "\nfile " + std::filesystem::absolute(path).string();
        const std::uint64_t start = files.fileStart(i);
        const std::uint64_t size = files.fileStart(i + 1) - start;
        const std::int64_t n =
            files.read(start, first.data(), static_cast<std::size_t>(std::min<std::uint64_t>(size, first.size())));
        key += " head " + std::to_string(hashBytes(std::string_view(first.data(), n > 0 ? static_cast<std::size_t>(n) : 0)));
    }
    return key;
}

std::string systemText(int errorCode) {
    return std::strerror(errorCode);
}

}  // namespace

// One path becomes a one-element list, so a single file takes the same set path as a split
// recording.
RecordedFileLoader::RecordedFileLoader(std::filesystem::path path, const RecordedLayout& layout,
                                       Options options, ProgressCallback onProgress)
    : RecordedFileLoader(std::vector<std::filesystem::path>{std::move(path)}, layout, options,
                         std::move(onProgress)) {}

RecordedFileLoader::RecordedFileLoader(std::vector<std::filesystem::path> files,
                                       const RecordedLayout& layout, Options options,
                                       ProgressCallback onProgress)
    : RecordedFileLoader(std::move(files), nullptr, layout, options, std::move(onProgress)) {}

// An empty file list leaves path_ empty; run() checks givenStream_ first, so the list is never
// used for a stream.
RecordedFileLoader::RecordedFileLoader(std::shared_ptr<RecordedStream> stream,
                                       const RecordedLayout& layout, Options options,
                                       ProgressCallback onProgress)
    : RecordedFileLoader({}, std::move(stream), layout, options, std::move(onProgress)) {}

// Members initialise in declaration order, so files_ is filled before path_ reads its front
// element.
RecordedFileLoader::RecordedFileLoader(std::vector<std::filesystem::path> files,
                                       std::shared_ptr<RecordedStream> stream,
                                       const RecordedLayout& layout, Options options,
                                       ProgressCallback onProgress)
    : files_(std::move(files)),
      path_(files_.empty() ? std::filesystem::path() : files_.front()),
      givenStream_(std::move(stream)),
      layout_(layout),
      options_(options),
      onProgress_(std::move(onProgress)),
      index_(layout),
      streamLines_(layout) {
    // The thread starts in the body, not the initialiser list. By then every member, loaderThread_
    // included, is constructed before run() can touch them.
    thread_ = std::thread([this] { run(); });
}

RecordedFileLoader::~RecordedFileLoader() { stop(); }

// The flag is set under the mutex and the notify comes after unlocking. This wakes waitPoll and
// the layout wait in settleLayout. A second call finds the thread no longer joinable and only sets
// the flag again.
void RecordedFileLoader::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) {
        thread_.join();
    }
}

// The reader, layout and read start are copied under the lock and the export runs without it. The
// start is looked up only when `first` is inside the index; otherwise a default LineReadStart is
// passed.
RecordedExportResult RecordedFileLoader::exportLines(std::size_t first, std::size_t last,
                                                     const std::filesystem::path& target) const {
    std::shared_ptr<const ByteReader> reader;
    LineReadStart start;
    RecordedLayout layout;
    {
        std::lock_guard lock(mutex_);
        reader = reader_;
        layout = index_.layout();
        if (first < index_.size()) {
            start = readStartOf(index_, first);
        }
    }
    // reader_ is null before startFromCache runs and for a stream, so the export falls back to
    // reading path_ from its beginning.
    if (!reader) {
        // Nothing indexed yet, or a stream: from the start of the file.
        return exportRecordedLines(path_, layout, first, last, target);
    }
    return exportRecordedLines(files_, *reader, start, layout, first, last, target);
}

RecordedLoadProgress RecordedFileLoader::progress() const {
    std::lock_guard lock(mutex_);
    return progress_;
}

RecordedFileProbe RecordedFileLoader::head() const {
    std::lock_guard lock(mutex_);
    return head_;
}

// chosen_ is only read by settleLayout, which waits on changed_ for it.
void RecordedFileLoader::chooseLayout(const RecordedLayout& layout) {
    {
        std::lock_guard lock(mutex_);
        chosen_ = layout;
    }
    changed_.notify_all();
}

// The predicate is tested under the mutex against progress_ on each wake-up. publish() notifies
// after each update. At the timeout the predicate's last value is returned.
bool RecordedFileLoader::waitFor(const std::function<bool(const RecordedLoadProgress&)>& done,
                                 std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return done(progress_); });
}

// The Snapshot holds the non-recursive mutex until destroyed. The same thread must not call
// progress(), readLines() or other locking members while it lives.
RecordedFileLoader::Snapshot RecordedFileLoader::snapshot() const {
    return Snapshot(std::unique_lock(mutex_), &index_);
}

bool RecordedFileLoader::readLines(std::size_t first, std::size_t last, RecordedData& into,
                                   std::string& error) const {
    std::shared_ptr<const ByteReader> reader;
    LineReadStart start;
    RecordedLayout layout;
    {
        std::lock_guard lock(mutex_);
        layout = index_.layout();
        last = std::min(last, index_.size());
        if (first >= last) {
            into = RecordedData(layout);
            return true;
        }
        if (progress_.stream) {
            // Nothing to read back: the kept lines, copied.
            into = RecordedData(layout);
            RecordedBatch batch;
            const auto x = streamLines_.x();
            const auto outputs = streamLines_.outputs();
            // join() adds each stream line to both index_ and streamLines_, and publish/useLayout
            // reset both together. That keeps row i of the kept lines matching line i of the
            // index.
            batch.x.assign(x.begin() + first, x.begin() + last);
            for (const std::uint8_t q : layout.quantities()) {
                const auto v = streamLines_.values(q);
                batch.values[q].assign(v.begin() + first, v.begin() + last);
            }
            // Outputs are kept only when the batches carried them, so an empty column is not
            // sliced.
            if (!outputs.empty()) {
                batch.outputs.assign(outputs.begin() + first, outputs.begin() + last);
            }
            into.append(batch);
            return true;
        }
        reader = reader_;
        // The reader is a shared_ptr copy, so the files it reads stay alive even if a reload
        // resets reader_ while this read runs unlocked.
        start = readStartOf(index_, first);
    }
    if (!reader) {
        error = "the file is not open";
        return false;
    }
    return readIndexedLines(*reader, layout, start, first, last, into, error);
}

bool RecordedFileLoader::stopRequested() const {
    std::lock_guard lock(mutex_);
    return stopping_;
}

// Returns false only when stop() was asked; otherwise it returns after one pollInterval.
bool RecordedFileLoader::waitPoll() {
    std::unique_lock lock(mutex_);
    return !changed_.wait_for(lock, options_.pollInterval, [this] { return stopping_; });
}

// Runs only on the loader thread; local_ is its private copy and progress_ the shared one. With
// resetData, the index, kept lines and reader are cleared under the same lock. A half line counted
// by settleHalfLine adds one skipped line: 3 skipped in the index plus a settled half line publish
// 4.
void RecordedFileLoader::publish(bool resetData) {
    loaderThread_.assertOnThread();
    RecordedLoadProgress copy;
    {
        std::lock_guard lock(mutex_);
        if (resetData) {
            index_ = RecordedIndex(layout_);
            streamLines_ = RecordedData(layout_);
            reader_.reset();
        }
        local_.lines = index_.size();
        local_.skippedLines = index_.skippedLines() + (halfLineCounted_ ? 1 : 0);
        progress_ = local_;
        copy = local_;
    }
    changed_.notify_all();
    // The callback runs after unlocking, so it may call progress() or snapshot() without
    // deadlocking.
    if (onProgress_) {
        onProgress_(copy);
    }
}

void RecordedFileLoader::join(const LineChunk& chunk, bool stream) {
    loaderThread_.assertOnThread();
    RecordedBatch batch;
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < chunk.lines.size(); ++i) {
        const double x =
            index_.append(chunk.lines[i], {chunk.offset + chunk.starts[i], fileLines_ + chunk.numbers[i]});
        if (stream) {
            batch.add(x, chunk.lines[i], layout_);
        }
    }
    fileLines_ += chunk.lineCount;
    index_.addSkipped(chunk.skipped);
    // The end offset and line count are recorded even when the chunk had no good line, so the
    // index's end follows every byte taken.
    index_.setEnd(chunk.offset + chunk.size, fileLines_,
                  chunk.lines.empty() ? nullptr : &chunk.lines.back());
    if (stream) {
        streamLines_.append(batch);
    }
}

void RecordedFileLoader::run() {
    nameThisThread("voltrix-loader");
    // A window waits on what is read, but must answer meanwhile: it goes first.
    weighThisThreadAsBackground();
    loaderThread_.bindToCurrentThread();
    // A given stream is read once; there is no reload loop for it.
    if (givenStream_) {
        // Fed from elsewhere: read once, like a pipe.
        local_.stream = true;
        loadStream(*givenStream_);
        local_.finished = true;
        publish();
        return;
    }
    // When a pass ends asking to read anew, progress is reset but the reload count carries over.
    // publish(true) empties the shared index before the next pass.
    bool reload = false;
    while (!stopRequested()) {
        if (reload) {
            const std::uint32_t reloads = local_.reloads + 1;
            local_ = RecordedLoadProgress{};
            local_.reloads = reloads;
            publish(true);
        }
        if (files_.size() > 1) {
            // A split set: regular files only, read as one.
            reload = loadSet();
            if (!reload) {
                break;
            }
            continue;
        }
        // Opening here only tells a stream from a regular file. When followed, a failed open is
        // retried after each poll, so a file may appear later.
        auto file = std::make_unique<ReadOnlyFile>();
        if (const int errorCode = file->open(path_); errorCode != 0) {
            fail(RecordedLoadProblem::System, systemText(errorCode), errorCode);
            if (!options_.follow || !waitPoll()) {
                break;
            }
            continue;
        }
        clearProblem();
        if (file->isStream()) {
            // Read once: never opened anew.
            local_.stream = true;
            FileStream stream(std::move(file));
            loadStream(stream);
            break;
        }
        // The regular file is closed and read again through ConcatenatedFile, the same path as a
        // split set.
        file.reset();  // read through the set, one file or more
        reload = loadSet();
        if (!reload) {
            break;
        }
    }
    // Reached when stopped, on a failure, or when a pass did not ask to read anew.
    local_.finished = true;
    publish();
}

// True only when loadFrom asks to read anew, or when a followed open failed and the poll was not
// stopped. run() loops on either.
bool RecordedFileLoader::loadSet() {
    auto set = std::make_shared<ConcatenatedFile>(files_);
    std::string error;
    int errorCode = 0;
    // ConcatenatedFile fills both the text and the error number on failure.
    if (!set->open(error, errorCode)) {
        fail(RecordedLoadProblem::System, error, errorCode);
        // Followed: tried again after a poll.
        return options_.follow && waitPoll();
    }
    clearProblem();
    // A false head means stop() came while waiting for chooseLayout.
    if (!readFilesHead(*set)) {
        return false;
    }
    Pass pass;
    pass.files = set;
    return loadFrom(pass);
}

// Up to kProbeBytes from offset 0; a short or failed read probes what came, possibly nothing.
bool RecordedFileLoader::readFilesHead(const ConcatenatedFile& files) {
    // Read here, not by the window: its thread stays free while a file opens.
    std::string head(kProbeBytes, '\0');
    const std::int64_t n = files.read(0, head.data(), head.size());
    head.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return settleLayout(probeRecordedHead(head));
}

void RecordedFileLoader::loadStream(RecordedStream& stream) {
    Pass pass;
    pass.stream = &stream;
    if (readStreamHead(pass)) {
        loadFrom(pass);
    }
}

void RecordedFileLoader::clearProblem() {
    local_.error.clear();
    local_.problem = RecordedLoadProblem::None;
    local_.errorCode = 0;
}

void RecordedFileLoader::fail(RecordedLoadProblem problem, std::string error, int errorCode) {
    local_.problem = problem;
    local_.error = std::move(error);
    local_.errorCode = errorCode;
    publish();
}

// A stream cannot be read again, so the bytes probed stay in pass.first for readChunk to hand to
// the parse first. Reading ends at kProbeBytes, at kProbeLines probed lines, at the end, or once a
// whole line has come and nothing more is ready.
bool RecordedFileLoader::readStreamHead(Pass& pass) {
    // As much as a regular file's probe looks at, or what there is.
    std::vector<char> buffer(kProbeBytes);
    std::string& head = pass.first;
    RecordedFileProbe probe;
    while (head.size() < kProbeBytes && probe.lines.size() < kProbeLines) {
        if (stopRequested()) {
            return false;
        }
        // errno is cleared so a -1 reports this read's error and not an older one.
        errno = 0;
        const std::int64_t n = pass.stream->read(buffer.data(), kProbeBytes - head.size());
        if (n == -1) {
            fail(RecordedLoadProblem::System, systemText(errno), errno);
            return false;
        }
        const bool wholeLine = head.find('\n') != std::string::npos;
        // kQuiet loops without sleeping; only a followed end-of-data sleeps a poll, since a FIFO's
        // writer may come later.
        if (n == RecordedStream::kQuiet || (n == 0 && options_.follow)) {
            // Its columns are told by what came, once a whole line has; a
            // followed FIFO waits for its writer.
            if (wholeLine) {
                break;
            }
            if (n == 0 && !waitPoll()) {
                return false;
            }
            continue;
        }
        if (n == 0) {
            // An unfollowed FIFO that ended before any byte had no writer; a stream that gave some
            // bytes simply ended.
            if (head.empty() && pass.stream->isFifo()) {
                fail(RecordedLoadProblem::NoWriter, "no one writes to the FIFO");
                return false;
            }
            break;  // its end
        }
        head.append(buffer.data(), static_cast<std::size_t>(n));
        probe = probeRecordedHead(head);
    }
    return settleLayout(std::move(probe));
}

// The layout fits only if the head has measurement lines the layout reads. Without confirmLayout,
// or when it fits, parsing goes on with layout_ unchanged. Otherwise layoutWanted is published and
// the thread blocks until chooseLayout() or stop().
bool RecordedFileLoader::settleLayout(RecordedFileProbe probe) {
    const bool fits = !probe.noMeasurementLines() && layoutFits(layout_, probe.lines);
    {
        std::lock_guard lock(mutex_);
        head_ = std::move(probe);
    }
    if (!options_.confirmLayout || fits) {
        return true;
    }
    local_.layoutWanted = true;
    publish();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return stopping_ || chosen_.has_value(); });
    if (stopping_) {
        return false;
    }
    lock.unlock();
    // useLayout rebuilds the index and kept lines for the new columns; nothing was parsed yet, so
    // nothing is lost.
    useLayout(*chosen_);
    local_.layoutWanted = false;
    return true;
}

// index_ and streamLines_ are shared with readers, so layout_ changes with them under the lock.
void RecordedFileLoader::useLayout(const RecordedLayout& layout) {
    std::lock_guard lock(mutex_);
    layout_ = layout;
    index_ = RecordedIndex(layout_);
    streamLines_ = RecordedData(layout_);
}

// reader_ is installed before any cache check, so readLines and exportLines can read the set even
// when no index is kept. The lambda keeps the set alive through its shared_ptr.
std::uint64_t RecordedFileLoader::startFromCache(Pass& pass) {
    ConcatenatedFile& files = *pass.files;
    {
        std::lock_guard lock(mutex_);
        reader_ = std::make_shared<const ByteReader>(
            [set = pass.files](std::uint64_t at, char* into, std::size_t bytes) {
                return set->read(at, into, bytes);
            });
    }
    pass.head = headOfSet(files);
    if (options_.cacheFolder.empty()) {
        return 0;
    }
    pass.cacheKey = indexCacheKey(files, layout_);
    RecordedIndex cached;
    std::error_code noTime;
    const auto keptAt =
        std::filesystem::last_write_time(indexCacheFile(options_.cacheFolder, pass.cacheKey), noTime);
    const auto tail = loadIndexCache(options_.cacheFolder, pass.cacheKey, cached);
    // Any doubt starts from 0. The checks are: no kept tail, no file time, other columns, a kept
    // end past today's size (the files shrank), a rewrite since it was kept, or a content check
    // that differs.
    if (!tail || noTime || cached.layout() != layout_ || cached.endOffset() > files.size() ||
        rewrittenSinceKept(files, cached.endOffset(), keptAt) ||
        *tail != indexedContentCheck(files, cached)) {
        return 0;
    }
    // Read before, and unchanged up to where it was read (not written since
    // when it cannot have grown, its tail and a few bytes of each block the
    // same): go on from there.
    const std::uint64_t offset = cached.endOffset();
    // Line numbers go on from the kept count, so lines appended after the kept end get the numbers
    // they would have had from a full read.
    fileLines_ = cached.fileLines();
    local_.bytesFromCache = offset;
    local_.bytesRead = offset;
    std::lock_guard lock(mutex_);
    index_ = std::move(cached);
    return offset;
}

// Only the loader thread changes index_, so it is read here without the lock. A save is skipped
// with no key, nothing new since the last save, or an empty index. Unless `now`, it is also
// skipped within 30 s of the last save: saved at 10 s, a call at 25 s does nothing.
void RecordedFileLoader::saveCache(Pass& pass, bool now) {
    if (pass.cacheKey.empty() || index_.endOffset() == pass.savedAt || index_.size() == 0 ||
        (!now && std::chrono::steady_clock::now() - pass.savedWhen < kCacheSaveInterval)) {
        return;
    }
    pass.savedAt = index_.endOffset();
    pass.savedWhen = std::chrono::steady_clock::now();
    saveIndexCache(options_.cacheFolder, pass.cacheKey, index_,
                   indexedContentCheck(*pass.files, index_));
}

// Chunks come back oldest first, so lines join the index in file order. The flag is true for `all`
// or once maxInFlight chunks are out, which bounds the chunks held. Each returned chunk goes to
// spare for reuse.
void RecordedFileLoader::joinReady(Pass& pass, bool all) {
    while (auto done = pass.pool->takeOldest(all || pass.pool->inFlight() >= pass.maxInFlight)) {
        join(*done, pass.stream != nullptr);
        pass.spare.push_back(std::move(done));
    }
}

// The buffer holds the half line carried from the last chunk, then the new bytes. With a 30-byte
// half line, new bytes start at index 30 and only their count is returned. `room` covers a stream
// head longer than chunkBytes.
std::int64_t RecordedFileLoader::readChunk(Pass& pass, LineChunk& chunk) {
    const std::string_view half = pass.cutter.halfLine();
    const std::size_t room = std::max(pass.chunkBytes, pass.first.size());
    if (chunk.bytes.size() < half.size() + room) {
        chunk.bytes.resize(half.size() + room);
    }
    std::copy(half.begin(), half.end(), chunk.bytes.begin());  // often nothing
    char* const into = chunk.bytes.data() + half.size();
    errno = 0;
    if (!pass.first.empty()) {
        // A stream's head, read before its columns were known.
        const std::size_t n = pass.first.size();
        std::memcpy(into, pass.first.data(), n);
        pass.first.clear();
        return static_cast<std::int64_t>(n);
    }
    if (pass.stream != nullptr) {
        // Every parsed chunk joins before a stream read that may wait, so lines already come are
        // shown meanwhile.
        joinReady(pass, true);  // a stream's lines are shown as they come
        return pass.stream->read(into, pass.chunkBytes);
    }
    return pass.files->read(pass.offset, into, pass.chunkBytes);
}

// `filled` counts the carried half line plus the new bytes. The buffer's first byte sits at
// pass.offset minus the half line: offset 1000 with 30 carried bytes gives chunk offset 970, and
// pass.offset becomes 1000+n.
bool RecordedFileLoader::takeBytes(Pass& pass, std::unique_ptr<LineChunk> chunk, std::size_t n) {
    const std::size_t filled = pass.cutter.halfLine().size() + n;
    chunk->offset = pass.offset - pass.cutter.halfLine().size();
    pass.offset += n;
    pass.lastGrowth = std::chrono::steady_clock::now();
    halfLineCounted_ = false;  // it grew: the half line may yet be whole
    const LineCutter::Span span =
        pass.cutter.cutInPlace(std::string_view(chunk->bytes.data(), filled));
    // The whole lines are moved to the buffer's front and the offset follows them, so line starts
    // stay true file offsets.
    if (span.begin > 0) {
        std::memmove(chunk->bytes.data(), chunk->bytes.data() + span.begin, span.end - span.begin);
        chunk->offset += span.begin;
    }
    chunk->size = span.end - span.begin;
    if (chunk->size > 0) {
        pass.pool->submit(std::move(chunk));
    }
    const bool stream = pass.stream != nullptr;
    // A stream with a whole chunk of bytes and no line end is given up; the lines before are
    // joined first so they stay in the index.
    if (stream && pass.cutter.bytesWithoutLineEnd() >= pass.chunkBytes) {
        // Bytes without an end, like /dev/zero's: not lines of text.
        joinReady(pass, true);
        fail(RecordedLoadProblem::NotLines, "no line end in " + std::to_string(pass.chunkBytes) + " bytes");
        return false;
    }
    // Only an unfollowed stream has a byte limit; pass.offset counts every byte taken.
    if (stream && !options_.follow && pass.offset > options_.maxStreamBytes) {
        joinReady(pass, true);
        fail(RecordedLoadProblem::TooLarge, "more than " + std::to_string(options_.maxStreamBytes) + " bytes");
        return false;
    }
    // Joining everything first keeps the numbers of lines before the too-long ones right, since
    // fileLines_ is bumped here directly.
    if (span.tooLong > 0) {
        // Counted after the lines before it, once.
        joinReady(pass, true);
        std::lock_guard lock(mutex_);
        fileLines_ += span.tooLong;
        index_.addSkipped(span.tooLong);
    }
    joinReady(pass, false);
    local_.bytesRead = pass.offset;
    local_.fileSize = std::max(local_.fileSize, pass.offset);
    local_.pendingBytes = pass.cutter.halfLine().size();
    local_.caughtUp = false;
    publish();
    return true;
}

// Counted once after halfLineSettle without growth; takeBytes clears the flag when more bytes
// come, and publish stops adding the line.
void RecordedFileLoader::settleHalfLine(const Pass& pass) {
    if (!pass.cutter.halfLine().empty() && !halfLineCounted_ &&
        std::chrono::steady_clock::now() - pass.lastGrowth >= options_.halfLineSettle) {
        // The writer has stopped halfway through a line.
        halfLineCounted_ = true;
        publish();
    }
}

// Whatever the cutter still holds at the end is parsed on this thread as one last line, ending at
// pass.offset.
void RecordedFileLoader::finishLines(Pass& pass) {
    joinReady(pass, true);
    const std::string last = pass.cutter.finish();
    if (!last.empty()) {
        LineChunk c;
        c.bytes.assign(last.begin(), last.end());
        c.size = last.size();
        c.offset = pass.offset - last.size();
        parseChunk(c, layout_);
        join(c, pass.stream != nullptr);
    }
}

RecordedFileLoader::AtEnd RecordedFileLoader::reachedEnd(Pass& pass) {
    // The end of the file as it is now. The index is kept for the next
    // open once what was read is shown. It holds whole lines only: a half
    // line at the end (what a writer cut off leaves) is read again the next
    // time, and may be whole by then.
    joinReady(pass, true);
    const bool keep = pass.stream == nullptr;
    if (!options_.follow) {
        const bool halfLine = !pass.cutter.halfLine().empty();
        if (keep && halfLine) {
            // Kept before the half line joins the index as a line of its own.
            publish();
            saveCache(pass, true);
        }
        finishLines(pass);
        local_.pendingBytes = 0;
        local_.caughtUp = true;
        publish();
        if (keep && !halfLine) {
            saveCache(pass, true);
        }
        return AtEnd::Done;
    }
    // Followed, a half line stays out of the index until its end comes.
    const bool caughtUpNow = !local_.caughtUp;
    // caughtUp is published once per catch-up, and that moment also saves at once; later polls
    // save at most every 30 s.
    if (caughtUpNow) {
        local_.caughtUp = true;
        publish();
    }
    if (keep) {
        saveCache(pass, caughtUpNow);
    }
    if (!waitPoll()) {
        return AtEnd::Done;
    }
    if (!keep) {
        // Only what comes next; a half line settles as in a file.
        settleHalfLine(pass);
        return AtEnd::GoOn;
    }
    ConcatenatedFile& files = *pass.files;
    const bool grew = files.refresh();
    const std::uint64_t size = files.size();
    // refresh() tells whether the set grew. A changed set, or one smaller than what was read, is
    // read from the start.
    if (files.changed() || size < pass.offset) {
        return AtEnd::ReadAnew;  // cut short or replaced
    }
    // The new head must begin with the old one: an old 100-byte head must prefix the new 256-byte
    // head, or the file was rewritten.
    if (grew && headOfSet(files).rfind(pass.head, 0) != 0) {
        return AtEnd::ReadAnew;  // written anew from the start
    }
    // A new size clears caughtUp, so the next end publishes it again; an unchanged size lets a
    // stalled half line settle.
    if (size != local_.fileSize) {
        local_.fileSize = size;
        local_.caughtUp = false;
    } else {
        settleHalfLine(pass);
    }
    return AtEnd::GoOn;
}

// Per-pass state is reset here; files may start after a kept index. The pool is local, so
// pass.pool must not outlive this call. With 4 parser threads, up to 9 chunks are out.
bool RecordedFileLoader::loadFrom(Pass& pass) {
    local_.fileSize = pass.stream != nullptr ? 0 : pass.files->size();
    fileLines_ = 0;
    halfLineCounted_ = false;
    if (pass.files) {
        pass.offset = startFromCache(pass);
        pass.savedAt = pass.offset;
    }
    ChunkParserPool pool(layout_, options_.parserThreads);
    pass.pool = &pool;
    // Enough parsed chunks waiting that no parser idles while one is joined.
    pass.maxInFlight = 2 * static_cast<std::size_t>(options_.parserThreads) + 1;
    pass.chunkBytes = std::max<std::size_t>(options_.chunkBytes, 4096);
    while (!stopRequested()) {
        std::unique_ptr<LineChunk> c;
        if (!pass.spare.empty()) {
            c = std::move(pass.spare.back());
            pass.spare.pop_back();
        } else {
            c = std::make_unique<LineChunk>();
        }
        // Chunks from spare reuse their buffers. Returned from here: false when done, stopped or
        // failed; true to read anew.
        const std::int64_t n = readChunk(pass, *c);
        if (n > 0) {
            if (!takeBytes(pass, std::move(c), static_cast<std::size_t>(n))) {
                return false;
            }
            continue;
        }
        pass.spare.push_back(std::move(c));
        if (n == RecordedStream::kQuiet) {
            // A stream with nothing new yet: all there is, so far.
            if (!local_.caughtUp) {
                local_.caughtUp = true;
                publish();
            }
            settleHalfLine(pass);
            continue;
        }
        if (n < 0) {
            // errno is taken before joinReady, which could change it.
            const int errorCode = errno;
            joinReady(pass, true);
            fail(RecordedLoadProblem::System, systemText(errorCode), errorCode);
            return false;
        }
        switch (reachedEnd(pass)) {
            case AtEnd::Done:
                return false;
            case AtEnd::ReadAnew:
                return true;
            case AtEnd::GoOn:
                break;
        }
    }
    return false;
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/concatenated_file.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "engine/platform/read_only_file.h"

namespace voltrix {
namespace {

// Makes "path: message" from an errno value.
std::string failure(const std::filesystem::path& path, int errorCode) {
    return path.string() + ": " + std::generic_category().message(errorCode);
}

}  // namespace

struct ConcatenatedFile::Part {
    ReadOnlyFile file;
    std::optional<FileIdentity> identity;  // as opened
    std::uint64_t size = 0;
    // True by default, so an empty file adds no line end after itself.
    bool endsWithLineEnd = true;  // or is empty
};

ConcatenatedFile::ConcatenatedFile(std::vector<std::filesystem::path> files)
    : files_(std::move(files)), failedFile_(files_.size()) {
    layOut();
}

ConcatenatedFile::~ConcatenatedFile() = default;

void ConcatenatedFile::close() {
    parts_.clear();
    layOut();
}

// starts_ holds one entry per file plus a final entry with the total size. Each start is the
// previous start plus that file's size, plus one for an added '\n' when a file other than the last
// lacks a final line end. For example, sizes 10 (ending in 'x'), 5 (ending in '\n') and 7 give
// starts 0, 11, 16 and a total of 23.
void ConcatenatedFile::layOut() {
    starts_.clear();
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        starts_.push_back(at);
        at += parts_[i]->size;
        if (i + 1 < parts_.size() && !parts_[i]->endsWithLineEnd) {
            ++at;
        }
    }
    // Not open: every file starts at 0.
    starts_.resize(files_.size(), at);
    // The final entry is the total, so fileStart(file count) gives the end.
    starts_.push_back(at);
    size_ = at;
}

// Opens all the files or none. Parts are gathered locally and moved in only after every file
// succeeds. On the first failure it returns false with the message, code and failedFile_ index;
// the earlier close() leaves the object closed. The changed_ flag is also reset here.
bool ConcatenatedFile::open(std::string& error, int& errorCode) {
    close();
    changed_.store(false, std::memory_order_relaxed);
    failedFile_ = files_.size();
    std::vector<std::unique_ptr<Part>> parts;
    for (std::size_t i = 0; i < files_.size(); ++i) {
        const std::filesystem::path& path = files_[i];
        auto part = std::make_unique<Part>();
        int code = part->file.open(path);
        bool notRegular = false;
        if (code == 0) {
            const ReadOnlyFile::Kind kind = part->file.kind();
            // A folder opens without error but is refused here as EISDIR.
            code = kind == ReadOnlyFile::Kind::Folder ? EISDIR : 0;
            notRegular = kind == ReadOnlyFile::Kind::Fifo || kind == ReadOnlyFile::Kind::OtherStream;
        }
        if (code == 0) {
            part->identity = part->file.identity();
            part->size = part->file.size();
        }
        // FIFOs and other streams are refused with EINVAL, since they cannot be read by offset.
        if (notRegular) {
            code = EINVAL;
        } else if (code == 0 && part->size > 0) {
            char last = 0;
            // Reads the last byte to decide whether a line end must be added after this file. A
            // short read of 0 becomes EIO, and -1 takes its errno from readAt.
            const std::int64_t n = readPart(*part, part->size - 1, &last, 1);
            code = n == 1 ? 0 : n < 0 ? errno : EIO;
            part->endsWithLineEnd = last == '\n';
        }
        if (code != 0) {
            error = notRegular ? path.string() + ": not a regular file" : failure(path, code);
            errorCode = code;
            failedFile_ = i;
            return false;
        }
        parts.push_back(std::move(part));
    }
    parts_ = std::move(parts);
    layOut();
    return true;
}

std::int64_t ConcatenatedFile::readPart(Part& part, std::uint64_t offset, char* into,
                                        std::size_t bytes) {
    return part.file.readAt(offset, into, bytes);
}

// Reads across file boundaries, supplying the added line ends, and stops at size_. An error
// returns -1 only if no byte was read yet; otherwise the bytes read so far are returned. With the
// layout above, offset 10 falls in file 0 at local 10 ≥ size 10, so it yields '\n'.
std::int64_t ConcatenatedFile::read(std::uint64_t offset, char* into, std::size_t bytes) const {
    std::size_t done = 0;
    while (done < bytes && offset < size_) {
        const std::size_t i = fileAt(offset);
        const std::uint64_t local = offset - starts_[i];
        const std::uint64_t inFile = parts_[i]->size;
        if (local >= inFile) {
            into[done++] = '\n';  // the line end added after the file
            ++offset;
            continue;
        }
        // The read is limited to the rest of this file, so the added line end or the next file is
        // handled on the next pass.
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, inFile - local));
        const std::int64_t n = readPart(*parts_[i], local, into + done, want);
        if (n < 0) {
            return done > 0 ? static_cast<std::int64_t>(done) : -1;
        }
        if (n == 0) {
            // Shorter than when it was measured: the bytes after it would
            // stand at other offsets.
            changed_.store(true, std::memory_order_relaxed);
            break;
        }
        done += static_cast<std::size_t>(n);
        offset += static_cast<std::uint64_t>(n);
    }
    return static_cast<std::int64_t>(done);
}

// Returns true when the caller should read again: either on the first detection of a change, or
// when the last file has grown. Files before the last must keep their exact size. A shrink or a
// replaced file sets changed_, which stays set until open is called again.
bool ConcatenatedFile::refresh() {
    if (parts_.empty()) {
        return false;
    }
    const bool wasChanged = changed();
    const std::size_t last = parts_.size() - 1;
    std::optional<std::uint64_t> lastSize;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        Part& part = *parts_[i];
        const std::uint64_t now = part.file.size();
        // Another file under the path; one deleted is still read through the
        // open handle and stays as it was.
        const std::optional<FileIdentity> named = identityOf(files_[i]);
        // Compared only when both identities are known, so on Windows a replaced file is not
        // caught here.
        if (named && part.identity && *named != *part.identity) {
            changed_.store(true, std::memory_order_relaxed);
        }
        // Only the last file may grow. Its new size becomes its part's size, and the layout is
        // redone below.
        if (now < part.size || (i < last && now != part.size)) {
            changed_.store(true, std::memory_order_relaxed);
        } else if (i == last) {
            lastSize = now;
        }
    }
    if (changed()) {
        return !wasChanged;
    }
    if (!lastSize || *lastSize == parts_[last]->size) {
        return false;
    }
    parts_[last]->size = *lastSize;
    layOut();
    return true;
}

// Searches only the per-file starts, not the total entry. With starts 0, 11, 11, 16 (file 1
// empty), offset 11 finds 16 at index 3 and gives file 2, so the empty file is skipped. Offsets at
// or past the total give the last file.
std::size_t ConcatenatedFile::fileAt(std::uint64_t offset) const {
    if (files_.empty()) {
        return 0;
    }
    // The last of the files starting at or before it: empty files hold no
    // offset and give way to the one after them.
    const auto end = starts_.begin() + static_cast<std::ptrdiff_t>(files_.size());
    const auto after = std::upper_bound(starts_.begin(), end, offset);
    return after == starts_.begin() ? 0 : static_cast<std::size_t>(after - starts_.begin()) - 1;
}

// Any i at or beyond the file count is clamped, so it gives the total size.
std::uint64_t ConcatenatedFile::fileStart(std::size_t i) const {
    return starts_[std::min(i, files_.size())];
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where a measurement line ends, and what a line too long to be one is: the
// one rule for every reader of lines (the loader, the read back, an export,
// the probe, the chunk parser, a broker's batches).
//
// A line ends with '\n' (CR LF keeps its '\r'; withoutLineEnd drops both).
// A line of more than kLongestLine bytes, its end included, is no line: it
// is one line that does not read, counted once, and its bytes are dropped up
// to its end. A recorder's line is some 130 bytes.

namespace voltrix {

inline constexpr std::size_t kLongestLine = std::size_t{64} << 10;

// The line that starts at `p`, its end included; up to `end` when no line
// end comes before it (the last line of a file may lack one).
std::string_view lineAt(const char* p, const char* end);

inline bool tooLongLine(std::string_view line) {
    return line.size() > kLongestLine;
}

// Bytes that come a piece at a time (chunks of a file, a stream's reads,
// a broker's batches), cut into whole lines. What follows the last line end
// is the half line: it waits for the piece that ends it, or is a line of its
// own at the end (finish()).
class LineCutter {
public:
    struct Cut {
        std::string_view lines;   // whole lines, each with its end
        std::uint64_t tooLong = 0;  // lines dropped as too long, after `lines`
    };

    // The whole lines of `piece` after the half line waiting. They are in
    // `piece` when no half line waited, else in the cutter's own buffer;
    // valid until the next call.
    Cut cut(std::string_view piece);

    // For a reader that reads into a buffer of its own: it puts halfLine()
    // at the start and the new bytes after it, and cuts it in place. The
    // whole lines are buffer[begin, end).
    struct Span {
        std::size_t begin = 0;
        std::size_t end = 0;
        std::uint64_t tooLong = 0;
    };
    Span cutInPlace(std::string_view buffer);

    std::string_view halfLine() const { return half_; }
    // Inside a line too long, whose rest is dropped up to its end.
    bool dropping() const { return dropping_; }
    // Bytes since the last line end, the half line and a dropped one's
    // included: a stream of no lines at all is told by it.
    std::uint64_t bytesWithoutLineEnd() const { return withoutEnd_; }

    // No more bytes come: the half line, a line of its own (empty when none,
    // or when a line too long was being dropped). The cutter starts afresh.
    std::string finish();
    // The bytes before are lost (a gap): the half line is dropped, and so
    // is being inside a line too long. True when there was a half line.
    bool drop();

private:
    std::string half_;
    std::string joined_;
    bool dropping_ = false;
    std::uint64_t withoutEnd_ = 0;
};

// Reads up to `bytes` at `offset`: the count read, 0 at the end, -1 on an
// error (errno set).
using ByteReader = std::function<std::int64_t(std::uint64_t offset, char* into, std::size_t bytes)>;

// Reads the lines from `offset` on, a piece at a time, and hands each to
// `onLine(line, tooLong)` (its end included; the last one of the bytes may
// lack it) until it returns false or the bytes end. A line too long is
// handed once, with `tooLong`, and its bytes only when they came whole.
// False with `errorCode` when a read failed.
template <typename OnLine>
bool readLinesAt(const ByteReader& read, std::uint64_t offset, OnLine&& onLine, int& errorCode) {
    constexpr std::size_t kPiece = std::size_t{1} << 20;
    std::vector<char> buffer(kPiece + kLongestLine);
    LineCutter cutter;
    for (;;) {
        const std::size_t half = cutter.halfLine().size();
        std::memcpy(buffer.data(), cutter.halfLine().data(), half);
        errno = 0;
        const std::int64_t n = read(offset, buffer.data() + half, kPiece);
        if (n < 0) {
            errorCode = errno != 0 ? errno : EIO;
            return false;
        }
        if (n == 0) {
            const std::string last = cutter.finish();
            if (!last.empty()) {
                onLine(std::string_view(last), tooLongLine(last));
            }
            return true;
        }
        offset += static_cast<std::uint64_t>(n);
        const std::string_view bytes(buffer.data(), half + static_cast<std::size_t>(n));
        const LineCutter::Span span = cutter.cutInPlace(bytes);
        const char* p = bytes.data() + span.begin;
        const char* const end = bytes.data() + span.end;
        while (p < end) {
            const std::string_view line = lineAt(p, end);
            p += line.size();
            if (!onLine(line, tooLongLine(line))) {
                return true;
            }
        }
        if (span.tooLong > 0 && !onLine(std::string_view(), true)) {
            return true;
        }
    }
}

}  // namespace voltrix

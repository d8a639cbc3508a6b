// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/line_cutter.h"

#include <cstring>

namespace voltrix {

std::string_view lineAt(const char* p, const char* end) {
    const void* found = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    // For "ab\ncd" from its start this gives "ab\n"; with no '\n' left it runs to `end`.
    const char* next = found != nullptr ? static_cast<const char*>(found) + 1 : end;
    return {p, static_cast<std::size_t>(next - p)};
}

LineCutter::Span LineCutter::cutInPlace(std::string_view buffer) {
    Span span;
    // The bytes new in this call: the buffer starts with the half line, except while dropping,
    // when no half line is kept.
    const std::size_t fresh = buffer.size() - (dropping_ ? 0 : half_.size());
    if (dropping_) {
        // The rest of a line too long: up to its end.
        const std::size_t end = buffer.find('\n');
        // No line end yet, so the whole buffer belongs to the long line and no lines are returned.
        if (end == std::string_view::npos) {
            withoutEnd_ += buffer.size();
            span.begin = span.end = buffer.size();
            return span;
        }
        span.begin = end + 1;
        dropping_ = false;
    }
    // Lines are short: a look back over one finds the last end.
    std::size_t end = buffer.size();
    while (end > span.begin && buffer[end - 1] != '\n') {
        --end;
    }
    span.end = end;
    // When a line end was found, or a dropped line ended here, only bytes after the last end lack
    // one; otherwise the buffer is all half line, whose old bytes were counted before, so just the
    // new ones are added.
    if (end > span.begin || span.begin > 0) {
        withoutEnd_ = buffer.size() - end;
    } else {
        withoutEnd_ += fresh;
    }
    const std::string_view rest = buffer.substr(end);
    // A half line over kLongestLine is counted once as too long and dropped until its '\n'.
    if (rest.size() > kLongestLine) {
        half_.clear();
        dropping_ = true;
        span.tooLong = 1;
    } else {
        half_.assign(rest);
    }
    return span;
}

LineCutter::Cut LineCutter::cut(std::string_view piece) {
    std::string_view bytes = piece;
    if (!half_.empty()) {
        // joined_ owns the half line plus the piece, so the returned view stays valid until the
        // next call.
        joined_.assign(half_).append(piece);
        bytes = joined_;
    }
    const Span span = cutInPlace(bytes);
    return {bytes.substr(span.begin, span.end - span.begin), span.tooLong};
}

std::string LineCutter::finish() {
    // The bytes of a line too long are not returned as a last line.
    std::string last = dropping_ ? std::string() : std::move(half_);
    half_.clear();
    dropping_ = false;
    withoutEnd_ = 0;
    return last;
}

bool LineCutter::drop() {
    const bool had = !half_.empty();
    half_.clear();
    dropping_ = false;
    withoutEnd_ = 0;
    return had;
}

}  // namespace voltrix

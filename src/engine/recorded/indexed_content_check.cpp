// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/indexed_content_check.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>
#include <vector>

#include "engine/recorded/concatenated_file.h"
#include "engine/recorded/recorded_index.h"
#include "engine/recorded/recorded_index_cache.h"

namespace voltrix {
namespace {

// Bytes hashed just before the index's end; when the end is below this, the tail hash starts at
// byte 0.
constexpr std::uint64_t kTailBytes = 4096;

// The hash of bytes from..to-1 (what of them the file holds), chained to `seed`.
std::uint64_t hashRange(const ConcatenatedFile& files, std::uint64_t from, std::uint64_t to,
                        std::uint64_t seed, std::vector<char>& buffer) {
    // One buffer is reused for every range of a check; callers always pass to >= from.
    buffer.resize(static_cast<std::size_t>(to - from));
    const std::int64_t n = files.read(from, buffer.data(), buffer.size());
    // A short read hashes only the bytes read, and a failed one hashes none, so a shrunk file
    // changes the hash; xoring `from` into the seed ties equal bytes at different offsets to
    // different hashes.
    return hashBytes(std::string_view(buffer.data(), n > 0 ? static_cast<std::size_t>(n) : 0),
                     seed ^ from);
}

}  // namespace

std::uint64_t indexedContentCheck(const ConcatenatedFile& files, const RecordedIndex& index) {
    const std::uint64_t end = index.endOffset();
    std::vector<char> buffer;
    // The tail is hashed first and seeded with the end itself, so a different indexed end changes
    // the result: end 10000 hashes bytes 5904..9999, end 1000 hashes 0..999.
    std::uint64_t h = hashRange(files, end > kTailBytes ? end - kTailBytes : 0, end, end, buffer);
    const std::vector<IndexBlock>& blocks = index.blocks();
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        const std::uint64_t start = std::min(blocks[i].offset, end);
        // A block runs to the next block's offset, both clipped to `end`; the max keeps stop >=
        // start, so a range is never negative.
        const std::uint64_t stop =
            std::max(start, i + 1 < blocks.size() ? std::min(blocks[i + 1].offset, end) : end);
        const std::uint64_t middle = start + (stop - start) / 2;
        // For a block 1000..1100 the middle is 1050, so the samples are 1000..1031 and 1050..1081;
        // in a block shorter than kBlockSampleBytes they clip to stop and may overlap.
        h = hashRange(files, start, std::min(stop, start + kBlockSampleBytes), h, buffer);
        h = hashRange(files, middle, std::min(stop, middle + kBlockSampleBytes), h, buffer);
    }
    return h;
}

bool rewrittenSinceKept(const ConcatenatedFile& files, std::uint64_t indexedEnd,
                        std::filesystem::file_time_type keptAt) {
    for (std::size_t i = 0; i < files.files().size(); ++i) {
        // fileStart(i + 1) is where file i ends in the concatenation; once it passes indexedEnd,
        // this file and the rest are only partly indexed and are left to the content hash.
        if (files.fileStart(i + 1) > indexedEnd) {
            break;
        }
        std::error_code error;
        const auto written = std::filesystem::last_write_time(files.files()[i], error);
        // A file whose time cannot be read counts as rewritten.
        if (error || written > keptAt) {
            return true;
        }
    }
    return false;
}

}  // namespace voltrix

// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>

// What tells the bytes an index was made of, cheaply enough to be checked
// at each open: the hash of the last 4 KiB before the index's end, and of
// each block a few bytes at its start and at its middle. A file written anew
// with the same first bytes changes its tail; one rewritten in place, even to
// the same size and time, changes the bytes of a block (lines garbled across
// a block's start for sure). Taken when the index is kept and compared when
// it is taken back (recorded_index_cache.h's tail check), over the kept
// index's own blocks, so a file grown since still matches.

namespace voltrix {

class ConcatenatedFile;
class RecordedIndex;

// Bytes read at each of a block's two places, at most.
inline constexpr std::uint64_t kBlockSampleBytes = 32;

std::uint64_t indexedContentCheck(const ConcatenatedFile& files, const RecordedIndex& index);

// A file of the set that the index holds whole (up to `indexedEnd`) and
// whose modification time is later than `keptAt`, when the index was kept:
// it cannot have grown, so it was written in place, wherever the samples
// fall. A file the index ends inside may have grown since, and is left to
// the bytes' check.
bool rewrittenSinceKept(const ConcatenatedFile& files, std::uint64_t indexedEnd,
                        std::filesystem::file_time_type keptAt);

}  // namespace voltrix

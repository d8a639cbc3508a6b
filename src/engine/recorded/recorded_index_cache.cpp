// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/recorded/recorded_index_cache.h"

#include <algorithm>
#include <vector>

#include <QFile>
#include <QStandardPaths>
#include <QString>

#include <bit>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>

#include "engine/platform/private_file.h"

namespace voltrix {
namespace {

constexpr char kMagic[8] = {'V', 'X', 'I', 'D', 'X', '\r', '\n', '\x1a'};
// The checksum is the last 8 bytes of a cache: hashBytes of all the bytes before it, stored
// little-endian.
constexpr std::size_t kChecksumBytes = 8;
// One axis as Writer::axis lays it out: u8 source, u8 started, four i64, i32 last counter, u8
// counter seen and i64 previous raw, 47 bytes in all.
constexpr std::size_t kAxisBytes = 1 + 1 + 8 + 8 + 8 + 8 + 4 + 1 + 8;
// One block as writeBlock lays it out: offset and file line, its axis, first and last x, four
// floats per quantity and four output bytes. decodeIndexCache needs this size exact to check that
// the blocks fill the rest of the cache.
constexpr std::size_t kBlockBytes =
    8 + 8 + kAxisBytes + 8 + 8 + kQuantityCount * (4 + 4 + 4 + 4) + 4;
// Reader::axis refuses a source byte above this value.
constexpr auto kLastSource = static_cast<std::uint8_t>(XSource::LineNumber);

constexpr std::uint64_t kHashBasis = 0xcbf29ce484222325u;
constexpr std::uint64_t kHashMultiplier = 0x9e3779b97f4a7c15u;

// Reads n bytes, lowest first, into the low end of a word whatever the host's byte order. Bytes
// past n stay zero, so a 3-byte tail 01 02 03 gives 0x030201.
std::uint64_t loadLe(const char* p, std::size_t n) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < n; ++i) {
        word |= static_cast<std::uint64_t>(static_cast<unsigned char>(p[i])) << (8 * i);
    }
    return word;
}

// The memcpy already gives the little-endian value on a little-endian host; a big-endian host
// builds the word byte by byte instead.
std::uint64_t loadWordLe(const char* p) {
    std::uint64_t word = 0;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::big) {
        word = loadLe(p, sizeof word);
    }
    return word;
}

// Each step is a bijection of the state for a given word and one-to-one in
// the word for a given state: two inputs that differ in one word never meet.
std::uint64_t mixWord(std::uint64_t h, std::uint64_t word) {
    h = (h ^ word) * kHashMultiplier;
    // Folds the high bits back into the low ones, which the multiplication alone never feeds: low
    // bits of a product depend only on low bits of its operands.
    return h ^ (h >> 29);
}

// MurmurHash3's finaliser: every input bit reaches every output bit.
std::uint64_t finish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdu;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53u;
    return h ^ (h >> 33);
}

// On Windows the path goes over as a wide string; elsewhere its bytes are decoded the way QFile
// decodes file names, so fsPath gives the same bytes back.
QString qtPath(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    return QFile::decodeName(QByteArray::fromStdString(path.native()));
#endif
}

std::filesystem::path fsPath(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

// Appends the cache format to a QByteArray it does not own, each number lowest byte first whatever
// the host.
class Writer {
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void bytes(std::string_view b) { out_.append(b.data(), static_cast<qsizetype>(b.size())); }
    void u8(std::uint8_t v) { out_.append(static_cast<char>(v)); }
    // A value at a time: tens of megabytes of blocks are written.
    void u32(std::uint32_t v) { little<4>(v); }
    void u64(std::uint64_t v) { little<8>(v); }
    void i32(std::int32_t v) { u32(static_cast<std::uint32_t>(v)); }
    void i64(std::int64_t v) { u64(static_cast<std::uint64_t>(v)); }
    // Float bits are written unchanged, NaNs included, so a read gives back the same value.
    void f32(float v) { u32(std::bit_cast<std::uint32_t>(v)); }
    void f64(double v) { u64(std::bit_cast<std::uint64_t>(v)); }
    void flag(bool v) { u8(v ? 1 : 0); }

    // Writes the source and every State field in the order Reader::axis reads them; a field added
    // here must be added there and to kAxisBytes.
    void axis(const XAxis& axis) {
        const XAxis::State& s = axis.state();
        u8(static_cast<std::uint8_t>(axis.source()));
        flag(s.started);
        i64(s.previous);
        i64(s.lastStep);
        i64(s.offset);
        i64(s.unwrapped);
        i32(s.lastCounter);
        flag(s.counterSeen);
        i64(s.previousRaw);
    }

private:
    // Writes the low N bytes of v, lowest first; for u32 the upper half of the widened value is
    // dropped.
    template <int N>
    void little(std::uint64_t v) {
        char b[N];
        for (int i = 0; i < N; ++i) {
            b[i] = static_cast<char>(v >> (8 * i));
        }
        out_.append(b, N);
    }

    QByteArray& out_;
};

// Reads front to back; any read past the end, or any value out of its
// range, leaves ok() false for good and gives zeros.
class Reader {
public:
    explicit Reader(QByteArrayView bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }
    std::size_t remaining() const { return static_cast<std::size_t>(bytes_.size()) - pos_; }
    void fail() { ok_ = false; }

    // Returns a view into the bytes, not a copy, so it lives only as long as the buffer the Reader
    // was made on; once failed, every call returns empty.
    std::string_view bytes(std::size_t n) {
        if (!ok_ || n > remaining()) {
            ok_ = false;
            return {};
        }
        const std::string_view b(bytes_.data() + pos_, n);
        pos_ += n;
        return b;
    }
    std::uint64_t number(std::size_t n) {
        const std::string_view b = bytes(n);
        return ok_ ? loadLe(b.data(), n) : 0;
    }
    std::uint8_t u8() { return static_cast<std::uint8_t>(number(1)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    std::uint64_t u64() { return number(8); }
    std::int32_t i32() { return static_cast<std::int32_t>(u32()); }
    std::int64_t i64() { return static_cast<std::int64_t>(u64()); }
    float f32() { return std::bit_cast<float>(u32()); }
    double f64() { return std::bit_cast<double>(u64()); }
    // Only 0 and 1 are flags; 2 and up fail the reader.
    bool flag() {
        const std::uint8_t v = u8();
        if (v > 1) {
            ok_ = false;
        }
        return v == 1;
    }
    // This check can fail only where size_t is narrower than 64 bits.
    std::size_t size() {
        const std::uint64_t v = u64();
        if (v > std::numeric_limits<std::size_t>::max()) {
            ok_ = false;
            return 0;
        }
        return static_cast<std::size_t>(v);
    }

    // Every field is read even after a bad source byte, so the position stays in step; a failed
    // reader gives a line-number axis instead of the bytes read.
    XAxis axis() {
        const std::uint8_t source = u8();
        if (source > kLastSource) {
            ok_ = false;
        }
        XAxis::State s;
        s.started = flag();
        s.previous = i64();
        s.lastStep = i64();
        s.offset = i64();
        s.unwrapped = i64();
        s.lastCounter = i32();
        s.counterSeen = flag();
        s.previousRaw = i64();
        return ok_ ? XAxis(static_cast<XSource>(source), s) : XAxis(XSource::LineNumber);
    }

private:
    QByteArrayView bytes_;
    std::size_t pos_ = 0;
    bool ok_ = true;
};

// Must mirror readBlock field for field, and its bytes must add up to kBlockBytes.
void writeBlock(Writer& w, const IndexBlock& b) {
    w.u64(b.offset);
    w.u64(b.fileLine);
    w.axis(b.axis);
    w.f64(b.firstX);
    w.f64(b.lastX);
    for (const MinMax& r : b.range) {
        w.f32(r.min);
        w.f32(r.max);
    }
    for (const float v : b.first) {
        w.f32(v);
    }
    for (const float v : b.last) {
        w.f32(v);
    }
    w.u8(b.outputsAll);
    w.u8(b.outputsAny);
    w.u8(b.outputsFirst);
    w.u8(b.outputsLast);
}

IndexBlock readBlock(Reader& r) {
    IndexBlock b;
    b.offset = r.u64();
    b.fileLine = r.u64();
    b.axis = r.axis();
    b.firstX = r.f64();
    b.lastX = r.f64();
    for (MinMax& range : b.range) {
        range.min = r.f32();
        range.max = r.f32();
    }
    for (float& v : b.first) {
        v = r.f32();
    }
    for (float& v : b.last) {
        v = r.f32();
    }
    b.outputsAll = r.u8();
    b.outputsAny = r.u8();
    b.outputsFirst = r.u8();
    b.outputsLast = r.u8();
    return b;
}

}  // namespace

// A voltrix folder under Qt's generic cache location; empty when Qt reports none, which
// saveIndexCache and loadIndexCache turn into false and nothing.
std::filesystem::path indexCacheFolder() {
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (base.isEmpty()) {
        return {};
    }
    return fsPath(base + QStringLiteral("/voltrix"));
}

// Mixes whole 8-byte words, then the 1 to 7 bytes left as one zero-padded word, then the length:
// "ab" and "ab\0" pad to the same last word and differ only by the length.
std::uint64_t hashBytes(std::string_view bytes, std::uint64_t seed) {
    std::uint64_t h = kHashBasis ^ seed;
    const char* p = bytes.data();
    std::size_t n = bytes.size();
    for (; n >= 8; p += 8, n -= 8) {
        h = mixWord(h, loadWordLe(p));
    }
    if (n > 0) {
        h = mixWord(h, loadLe(p, n));
    }
    return finish(h ^ static_cast<std::uint64_t>(bytes.size()));
}

// Hex digits go most significant first: i = 0 takes bits 60 to 63, so a hash of 0xab00000000000001
// names ab00000000000001.vxidx.
std::filesystem::path indexCacheFile(const std::filesystem::path& folder, std::string_view key) {
    static constexpr char kHex[] = "0123456789abcdef";
    const std::uint64_t h = hashBytes(key);
    std::string name(16, '0');
    for (std::size_t i = 0; i < 16; ++i) {
        name[i] = kHex[(h >> (60 - 4 * i)) & 0xF];
    }
    return folder / (name + ".vxidx");
}

// Fields go in the order the format lists; the block count comes before the blocks so that
// decoding can bound it before allocating.
QByteArray encodeIndexCache(const RecordedIndex& index, std::string_view key,
                            std::uint64_t tailCheck) {
    const RecordedIndex::Parts& parts = index.parts();
    QByteArray out;
    out.reserve(static_cast<qsizetype>(64 + key.size() + 2 * kAxisBytes +
                                       parts.blocks.size() * kBlockBytes + kChecksumBytes));
    Writer w(out);
    w.bytes({kMagic, sizeof kMagic});
    w.u32(kIndexCacheVersion);
    w.u32(static_cast<std::uint32_t>(key.size()));
    w.bytes(key);
    w.u64(tailCheck);
    w.u32(static_cast<std::uint32_t>(parts.layout.columns().to_ulong()));
    w.u64(parts.lines);
    w.u64(parts.skipped);
    w.u64(parts.blockLines);
    w.u64(parts.endOffset);
    w.u64(parts.fileLines);
    w.axis(parts.axis);
    w.u64(parts.blocks.size());
    for (const IndexBlock& b : parts.blocks) {
        writeBlock(w, b);
    }
    // The checksum covers every byte appended so far, so it must be written last.
    w.u64(hashBytes({out.constData(), static_cast<std::size_t>(out.size())}));
    return out;
}

bool decodeIndexCache(QByteArrayView bytes, std::string_view key, RecordedIndex& into,
                      std::uint64_t& tailCheck) {
    const auto size = static_cast<std::size_t>(bytes.size());
    // A cache too short to hold the magic and a checksum, or larger than any cache is read, is
    // refused before any hashing.
    if (size > kMaxIndexCacheBytes || size < sizeof kMagic + kChecksumBytes) {
        return false;
    }
    const std::string_view body(bytes.data(), size - kChecksumBytes);
    // A damaged byte anywhere fails here, before any field is parsed.
    if (loadLe(bytes.data() + body.size(), kChecksumBytes) != hashBytes(body)) {
        return false;
    }

    Reader r(QByteArrayView(body.data(), static_cast<qsizetype>(body.size())));
    // A cache of another version is refused, never converted.
    if (r.bytes(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic) ||
        r.u32() != kIndexCacheVersion) {
        return false;
    }
    const std::uint32_t keySize = r.u32();
    // The stored length must equal the key's before that many bytes are read; the key is then
    // compared byte for byte, since two keys can share the hash that names the file.
    if (keySize != key.size() || r.bytes(keySize) != key || !r.ok()) {
        return false;
    }
    const std::uint64_t check = r.u64();
    const std::uint32_t columns = r.u32();
    // A set bit at or above kLogColumnCount names a column with no LogColumn.
    if (columns >> kLogColumnCount != 0) {
        return false;
    }
    RecordedIndex::Parts parts;
    parts.layout = RecordedLayout(RecordedLayout::Columns(columns));
    parts.lines = r.size();
    parts.skipped = r.u64();
    parts.blockLines = r.size();
    parts.endOffset = r.u64();
    parts.fileLines = r.u64();
    parts.axis = r.axis();
    const std::uint64_t count = r.u64();
    // The blocks fill the rest exactly; nothing is allocated before that is known.
    if (!r.ok() || count > RecordedIndex::kMaxBlocks || count * kBlockBytes != r.remaining()) {
        return false;
    }
    parts.blocks.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        parts.blocks.push_back(readBlock(r));
    }
    // fromParts checks the structure the fields make, after the bytes themselves have passed every
    // check.
    if (!r.ok() || r.remaining() != 0 || !RecordedIndex::fromParts(std::move(parts), into)) {
        return false;
    }
    // Written only on success, so a failure leaves the caller's tailCheck as it was.
    tailCheck = check;
    return true;
}

// Empty when folderRefusal gives no reason for the folder's trust; otherwise that reason after the
// folder's path, as a sentence to show.
std::string indexCacheFolderRefusal(const std::filesystem::path& folder) {
    const std::string_view why = folderRefusal(folderTrust(folder));
    if (why.empty()) {
        return {};
    }
    return "file indexes are not kept in " + folder.string() + ": " + std::string(why);
}

bool saveIndexCache(const std::filesystem::path& folder, std::string_view key,
                    const RecordedIndex& index, std::uint64_t tailCheck) {
    // makePrivateFolder must leave the folder Private, making it when missing; any other result
    // refuses the save.
    if (folder.empty() || makePrivateFolder(folder) != FolderTrust::Private) {
        return false;
    }
    // Made beside the old cache and renamed onto its name: a reader sees the
    // old cache or the new one whole, and a link put there is replaced, not
    // written through.
    const QByteArray bytes = encodeIndexCache(index, key, tailCheck);
    if (!replaceFileSafely(indexCacheFile(folder, key),
                           std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                           FolderCheck::PrivateFolder)) {
        return false;
    }
    // Pruning runs after the write, so the new cache is the newest and is counted among the kept.
    pruneIndexCaches(folder, kMostKeptIndexes, kMostKeptIndexBytes);
    return true;
}

void pruneIndexCaches(const std::filesystem::path& folder, std::size_t mostFiles,
                      std::uint64_t mostBytes) {
    struct Kept {
        std::filesystem::path path;
        std::filesystem::file_time_type written;
        std::uint64_t size = 0;
    };
    std::vector<Kept> kept;
    std::error_code error;
    // A folder that cannot be listed yields no entries, and nothing is pruned.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        std::error_code entryError;
        // Only our own files: a link is not followed, nor counted.
        if (entry.path().extension() != ".vxidx" ||
            !std::filesystem::is_regular_file(entry.symlink_status(entryError))) {
            continue;
        }
        // A file whose time or size cannot be read is neither counted nor removed.
        const auto written = entry.last_write_time(entryError);
        const auto size = entry.file_size(entryError);
        if (!entryError) {
            kept.push_back({entry.path(), written, size});
        }
    }
    // The newest first: the files opened last are the likeliest again.
    std::sort(kept.begin(), kept.end(),
              [](const Kept& a, const Kept& b) { return a.written > b.written; });
    std::uint64_t bytes = 0;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        bytes += kept[i].size;
        // Sizes are summed newest first, removed files included, so once the total passes
        // mostBytes every older file goes: with caches of 300, 250 and 1 MB and a 512 MB bound,
        // the first is kept and the other two removed.
        if (i >= mostFiles || (i > 0 && bytes > mostBytes)) {
            // A failed removal is ignored; the file is counted again on the next prune.
            std::filesystem::remove(kept[i].path, error);
        }
    }
}

std::optional<std::uint64_t> loadIndexCache(const std::filesystem::path& folder,
                                            std::string_view key, RecordedIndex& into) {
    // A folder others may write to could hold anything under a cache's name.
    if (folder.empty() || folderTrust(folder) != FolderTrust::Private) {
        return std::nullopt;
    }
    const std::filesystem::path path = indexCacheFile(folder, key);
    // Only a plain file: a FIFO or a device put there would block or never end.
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    QFile file(qtPath(path));
    // A negative size means Qt could not tell the size, and such a file is not read.
    if (!file.open(QIODevice::ReadOnly) || file.size() < 0 ||
        static_cast<std::uint64_t>(file.size()) > kMaxIndexCacheBytes) {
        return std::nullopt;
    }
    // One byte more than its size: a file that grew meanwhile is not whole.
    const QByteArray bytes = file.read(file.size() + 1);
    std::uint64_t tailCheck = 0;
    // The tail check comes back only from a decode that passed every check; the loader compares it
    // with the file itself.
    if (!decodeIndexCache(bytes, key, into, tailCheck)) {
        return std::nullopt;
    }
    return tailCheck;
}

}  // namespace voltrix

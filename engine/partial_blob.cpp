// A partial as bytes and back (the format is described in tesk.h). The
// decoder trusts nothing: every read is bounds-checked, every count is checked
// against the bytes left before anything is reserved, and the blob must be in
// the one form encode writes, so that decode and encode are inverses.
#include <climits>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "partial_check.h"
#include "tesk.h"

namespace recurrence {

namespace {

// Turns a Partial into bytes and back. encode fills a Writer with a fixed-size header, then the
// histograms and edge lines through writePairs, then the network counts if present, and closes
// with a checksum over everything before it. decode walks the same order with a Reader, settles
// mark, version, length and checksum before it interprets the key, and asks partialcheck::problem
// twice: once after the header, once about the whole. A blob that fails a test ends in refuse,
// which throws. A change to the order or width of a part has to be made in both functions.
constexpr char magic[8] = {'t', 'e', 's', 'k', 'P', 'R', 'T', '\0'};
// Version 2 is version 1 with a recurrence network's counts after the edge lines.
constexpr uint32_t lineVersion = 1, networkVersion = 2;
constexpr size_t checksumBytes = 8;

// Unsigned arithmetic wraps modulo 2^64 here by design. Both directions must get the same value
// from the same bytes, so any change makes decode refuse blobs already written.
uint64_t fnv1a(const uint8_t* data, size_t size) {
    uint64_t h = 14695981039346656037ull;
    for (size_t k = 0; k < size; ++k) h = (h ^ data[k]) * 1099511628211ull;
    return h;
}

class Writer {
public:
    void bytes(const void* data, size_t size) {
        const uint8_t* p = static_cast<const uint8_t*>(data);
        out.insert(out.end(), p, p + size);
    }
    // Low byte first whatever the host's byte order: fixed(0x0102, 4) gives 02 01 00 00.
    void fixed(uint64_t v, int size) {
        for (int k = 0; k < size; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
    }
    // Seven bits per byte, lowest first, with the top bit set on every byte but the last: 300
    // becomes AC 02, and 0 is a single zero byte.
    void varint(uint64_t v) {
        for (; v >= 0x80; v >>= 7) out.push_back(static_cast<uint8_t>(v | 0x80));
        out.push_back(static_cast<uint8_t>(v));
    }
    std::vector<uint8_t> out;
};

// Callers pass a clause without a final stop, as partialcheck::problem returns it; the sentence is
// completed here.
[[noreturn]] void refuse(const std::string& why) {
    throw std::invalid_argument("Not a partial sweep blob that can be read: " + why + ".");
}

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    size_t left() const { return static_cast<size_t>(end_ - p_); }
    void bytes(void* to, size_t size, const char* what) {
        need(size, what);
        std::memcpy(to, p_, size);
        p_ += size;
    }
    uint64_t fixed(int size, const char* what) {
        need(static_cast<size_t>(size), what);
        uint64_t v = 0;
        for (int k = 0; k < size; ++k) v |= static_cast<uint64_t>(p_[k]) << (8 * k);
        p_ += size;
        return v;
    }
    // The shortest form only: a longer one would decode to a blob encode never writes.
    uint64_t varint(const char* what) {
        uint64_t v = 0;
        for (int shift = 0;; shift += 7) {
            need(1, what);
            const uint8_t byte = *p_++;
            // The tenth byte has room for bit 63 alone. A set continuation bit also makes it
            // greater than 1, so this test ends the loop after ten bytes at most.
            if (shift == 63 && byte > 1) refuse(std::string(what) + " overflows 64 bits");
            v |= static_cast<uint64_t>(byte & 0x7f) << shift;
            if (!(byte & 0x80)) {
                // A last byte of zero adds nothing: 80 00 would be a second spelling of 0. A lone
                // 00 has shift 0 and passes.
                if (byte == 0 && shift > 0) refuse(std::string(what) + " is not in its shortest form");
                return v;
            }
        }
    }

private:
    void need(size_t size, const char* what) {
        if (left() < size) refuse(std::string("it ends inside ") + what);
    }
    const uint8_t* p_;
    const uint8_t* end_;
};

// Cells and edge lines share one coding: a strictly ascending key as the gap
// to the previous one, then a value.
template <class Pairs, class Value>
void writePairs(Writer& out, const Pairs& pairs, Value value) {
    out.varint(pairs.size());
    int64_t previous = -1;
    for (const auto& pair : pairs) {
        // Keys 3, 4, 9 are written as gaps 3, 0, 4. The keys must ascend strictly: otherwise the
        // difference is negative and wraps to a huge gap, which readPairs refuses.
        out.varint(static_cast<uint64_t>(pair.first - previous - 1));
        out.varint(value(pair));
        previous = pair.first;
    }
}

// keyLimit: keys lie in 0 .. keyLimit-1; value(key, raw) checks and converts.
template <class Value>
std::vector<std::pair<int64_t, int64_t>> readPairs(Reader& in, int64_t keyLimit, const char* what, Value value) {
    const uint64_t count = in.varint(what);
    // Every entry takes two bytes at least: a count beyond that is a lie.
    if (count > in.left() / 2 || count > static_cast<uint64_t>(keyLimit))
        refuse(std::string(what) + " claims " + std::to_string(count) + " entries");
    std::vector<std::pair<int64_t, int64_t>> pairs;
    pairs.reserve(static_cast<size_t>(count));
    int64_t previous = -1;
    for (uint64_t k = 0; k < count; ++k) {
        const uint64_t gap = in.varint(what);
        // The right side is the number of keys still free above the previous one. With keyLimit 10
        // and previous 4, gap 4 gives key 9 and gap 5 is refused. Testing before the cast keeps
        // the sum below from overflowing.
        if (gap >= static_cast<uint64_t>(keyLimit - previous - 1)) refuse(std::string(what) + " has an entry out of range");
        const int64_t key = previous + 1 + static_cast<int64_t>(gap);
        pairs.emplace_back(key, value(key, in.varint(what)));
        previous = key;
    }
    return pairs;
}

}  // namespace

// Does not check the partial itself: one that partialcheck::problem faults may still be written,
// but decode will not read it back.
std::vector<uint8_t> encode(const Partial& partial) {
    const PartialKey& key = partial.key;
    Writer out;
    out.bytes(magic, sizeof magic);
    out.fixed(partial.network ? networkVersion : lineVersion, 4);
    out.fixed(0, 8);  // the length, once known
    out.fixed(static_cast<uint64_t>(key.Nemb), 8);
    out.fixed(static_cast<uint64_t>(key.w), 8);
    uint32_t eBits;
    // Copies the bit pattern, so the threshold returns exactly, with no rounding through text or
    // another type.
    std::memcpy(&eBits, &key.e, sizeof eBits);
    out.fixed(eBits, 4);
    out.fixed(static_cast<uint64_t>(key.kind), 1);
    out.fixed(static_cast<uint64_t>(key.norm), 1);
    out.fixed(static_cast<uint32_t>(key.ncols), 4);
    out.fixed(static_cast<uint32_t>(key.m), 4);
    out.fixed(static_cast<uint32_t>(key.t), 4);
    out.fixed(key.series, 8);
    out.fixed(static_cast<uint64_t>(partial.firstColumn), 8);
    out.fixed(static_cast<uint64_t>(partial.endColumn), 8);
    out.fixed(static_cast<uint64_t>(partial.nPoints), 8);
    auto count = [](const std::pair<int64_t, int64_t>& cell) { return static_cast<uint64_t>(cell.second); };
    for (const SparseHistogram* hist : {&partial.histL, &partial.histV, &partial.histT1, &partial.histT2})
        writePairs(out, *hist, count);
    writePairs(out, partial.earlierLineEnds,
               [&](const std::pair<int64_t, int64_t>& line) { return static_cast<uint64_t>(line.second - partial.firstColumn); });
    writePairs(out, partial.openLines, [&](const std::pair<int64_t, int64_t>& line) {
        // An open line's column is below endColumn, so its distance back is at least 1 and 0 is
        // free to stand for -1. With endColumn 100, column 97 is written as 3.
        return line.second < 0 ? uint64_t{0} : static_cast<uint64_t>(partial.endColumn - line.second);
    });
    // No count is written, because decode takes the number of nodes from the column range. The
    // three vectors must therefore have one entry per column.
    if (partial.network)
        for (size_t i = 0; i < partial.network->degree.size(); ++i) {
            out.varint(static_cast<uint64_t>(partial.network->degree[i]));
            out.varint(static_cast<uint64_t>(partial.network->triangles[i]));
            out.varint(static_cast<uint64_t>(partial.network->neighbourDegrees[i]));
        }
    const uint64_t length = out.out.size() + checksumBytes;
    // Offset 12 is the 8-byte mark plus the 4-byte version. The length counts the checksum too,
    // and must be in place before the hash below, which covers it.
    for (int k = 0; k < 8; ++k) out.out[12 + k] = static_cast<uint8_t>(length >> (8 * k));
    out.fixed(fnv1a(out.out.data(), out.out.size()), 8);
    // The vector is a member of a local, which a plain return would copy.
    return std::move(out.out);
}

Partial decode(const uint8_t* data, size_t size) {
    Reader in(data, size);
    char found[sizeof magic];
    in.bytes(found, sizeof found, "the format mark");
    if (std::memcmp(found, magic, sizeof magic) != 0) refuse("it does not begin with the format mark \"teskPRT\"");
    const uint32_t version = static_cast<uint32_t>(in.fixed(4, "the format version"));
    if (version != lineVersion && version != networkVersion)
        refuse("it is of format version " + std::to_string(version) +
               ", and this library reads versions 1 and 2; decode it with the tesk that wrote it");
    const uint64_t length = in.fixed(8, "the length");
    if (length != size)
        refuse("it says it holds " + std::to_string(length) + " bytes, but " + std::to_string(size) + " were given");
    // The reads above have taken 20 bytes, so size - checksumBytes cannot wrap below zero.
    if (fnv1a(data, size - checksumBytes) != Reader(data + size - checksumBytes, checksumBytes).fixed(8, "the checksum"))
        refuse("its checksum does not match its contents (it was changed or cut)");

    Partial partial;
    PartialKey& key = partial.key;
    key.Nemb = static_cast<int64_t>(in.fixed(8, "the key"));
    key.w = static_cast<int64_t>(in.fixed(8, "the key"));
    const uint32_t eBits = static_cast<uint32_t>(in.fixed(4, "the key"));
    std::memcpy(&key.e, &eBits, sizeof key.e);
    const uint64_t kind = in.fixed(1, "the key"), norm = in.fixed(1, "the key");
    key.ncols = static_cast<int32_t>(in.fixed(4, "the key"));
    key.m = static_cast<int32_t>(in.fixed(4, "the key"));
    key.t = static_cast<int32_t>(in.fixed(4, "the key"));
    key.series = in.fixed(8, "the key");
    // Compared as raw numbers, before the casts to the enumerations.
    if (kind > uint64_t{tesk::JRP} || norm > uint64_t{tesk::OP}) refuse("its parameters are not those of a partial sweep");
    key.kind = static_cast<tesk::rptype>(kind);
    key.norm = static_cast<tesk::norm>(norm);
    partial.firstColumn = static_cast<int64_t>(in.fixed(8, "the columns"));
    partial.endColumn = static_cast<int64_t>(in.fixed(8, "the columns"));
    partial.nPoints = static_cast<int64_t>(in.fixed(8, "the columns"));
    // The key and the range first: they bound what follows.
    std::string why = partialcheck::problem(partial);
    // Histograms, lines and network are still empty, so this call judges only key, range and point
    // count. Once it passes, Nemb and end - first are at least 1, which the limits and
    // subtractions below rely on.
    if (!why.empty()) refuse(why);

    // Values that cannot be converted become ones that the check refuses.
    const int64_t first = partial.firstColumn, end = partial.endColumn, Nemb = key.Nemb;
    // A count of 0 is refused by the final check, as is a line column equal to end, which the two
    // conversions below fall back on.
    auto count = [](int64_t, uint64_t raw) { return raw > uint64_t{INT64_MAX} ? int64_t{0} : static_cast<int64_t>(raw); };
    const char* names[] = {"histL", "histV", "histT1", "histT2"};
    SparseHistogram* hists[] = {&partial.histL, &partial.histV, &partial.histT1, &partial.histT2};
    // Keys are lengths up to Nemb, hence the limit Nemb + 1. Length 0 gets through readPairs and
    // is refused by the final check.
    for (int h = 0; h < 4; ++h) *hists[h] = readPairs(in, Nemb + 1, names[h], count);
    partial.earlierLineEnds = readPairs(in, Nemb, "earlierLineEnds", [&](int64_t, uint64_t offset) {
        return offset < static_cast<uint64_t>(end - first) ? first + static_cast<int64_t>(offset) : end;
    });
    partial.openLines = readPairs(in, Nemb, "openLines", [&](int64_t, uint64_t back) {
        if (back == 0) return int64_t{-1};
        return back <= static_cast<uint64_t>(end - first) ? end - static_cast<int64_t>(back) : end;
    });
    if (version == networkVersion) {
        // Three varints of a byte at least per node: a range wider than that is a lie.
        const int64_t nodes = end - first;
        // The first test keeps the unsigned subtraction from wrapping. Passing both bounds the
        // reservations below by the size of the blob.
        if (in.left() < checksumBytes || static_cast<uint64_t>(nodes) > (in.left() - checksumBytes) / 3)
            refuse("its network counts end before its " + std::to_string(nodes) + " nodes do");
        PartialNetwork& net = partial.network.emplace();
        for (auto* counts : {&net.degree, &net.triangles, &net.neighbourDegrees}) counts->reserve(static_cast<size_t>(nodes));
        for (int64_t i = 0; i < nodes; ++i)
            for (auto* counts : {&net.degree, &net.triangles, &net.neighbourDegrees}) {
                const uint64_t raw = in.varint("the network counts");
                // -1 fails the final check in each of the three vectors; for neighbourDegrees
                // because it is less than the degree.
                counts->push_back(raw > uint64_t{INT64_MAX} ? -1 : static_cast<int64_t>(raw));
            }
    }
    why = partialcheck::problem(partial);
    if (!why.empty()) refuse(why);
    // The reader spans the checksum as well, so a part that ran into it leaves fewer than 8 bytes
    // and is refused here too.
    if (in.left() != checksumBytes) refuse("bytes follow its last part");
    return partial;
}

}  // namespace recurrence

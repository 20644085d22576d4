// What the network measures do with the plot's rows as bits: visit the set
// bits of a row, spread items over worker threads, and cut the rows into
// blocks held at once and tiles the threads take.
#ifndef TESK_NETWORK_ROW_BITS_H
#define TESK_NETWORK_ROW_BITS_H

#include <algorithm>
#include <atomic>
#include <cstdint>

#include "thread_team.h"

namespace rowbits {

// Calls visit(j) for the set bits j of row in lo .. hi-1, in increasing order.
template <class Visit>
void forSetBits(const uint64_t* row, int64_t lo, int64_t hi, Visit visit) {
    for (int64_t word = lo / 64; word * 64 < hi; ++word) {
        uint64_t bits = row[word];
        if (word * 64 < lo) bits &= ~uint64_t{0} << (lo % 64);
        if (hi - word * 64 < 64) bits &= (uint64_t{1} << (hi - word * 64)) - 1;
        while (bits) {
            visit(word * 64 + __builtin_ctzll(bits));
            bits &= bits - 1;
        }
    }
}

// Runs work(thread, item) for items 0 .. count-1 over the threads.
template <class Work>
void spread(int threads, int64_t count, Work work) {
    std::atomic<int64_t> next{0};
    threadteam::ThreadTeam team;
    team.run(static_cast<int>(std::min<int64_t>(threads, std::max<int64_t>(count, 1))), [&](int thread) {
        for (int64_t item; !team.failed() && (item = next++) < count;) work(thread, item);
    });
}

constexpr int64_t tileRowsMost = 512;   // rows of a block in a tile
constexpr int64_t tileWordsMost = 256;  // words of the rows in a tile

// Rows of a block held at once: the caller's choice (0: chosen), else about
// 256 MB of bits and never fewer rows than a tile has; at least 1, at most N.
inline int64_t blockRowsFor(int64_t chosen, int64_t N, int64_t words) {
    constexpr int64_t blockBytes = int64_t{256} << 20;
    int64_t rows = chosen;
    if (rows == 0) rows = std::max<int64_t>(tileRowsMost, blockBytes / (8 * std::max<int64_t>(1, words)));
    return std::max<int64_t>(1, std::min(rows, N));
}

// Tiles of rows of one block against words of the rows: tile t holds rows
// (t / chunks) * rows .. of the block and words (t % chunks) * words .., in
// tiles enough to keep every thread busy on small blocks too.
struct Tiles {
    int64_t rows, groups, words, chunks;
    int64_t count() const { return groups * chunks; }
};
inline Tiles tilesFor(int64_t blockRows, int64_t words, int64_t threads) {
    Tiles t{};
    t.rows = std::clamp<int64_t>((blockRows + 2 * threads - 1) / (2 * threads), 8, tileRowsMost);
    t.groups = (blockRows + t.rows - 1) / t.rows;
    const int64_t split = std::max<int64_t>(1, 4 * threads / t.groups);
    t.words = std::clamp<int64_t>((words + split - 1) / split, 2, tileWordsMost);
    t.chunks = (words + t.words - 1) / t.words;
    return t;
}

}  // namespace rowbits

#endif

// What the network measures do with the plot's rows as bits: visit the set
// bits of a row, and spread items over worker threads.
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

}  // namespace rowbits

#endif

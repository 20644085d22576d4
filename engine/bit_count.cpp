// Set-bit counts with the popcnt instruction where the processor has it.
#include "bit_count.h"

#include <algorithm>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define BITCOUNT_CLONES __attribute__((target_clones("popcnt", "default")))
#else
#define BITCOUNT_CLONES
#endif

namespace bitcount {

BITCOUNT_CLONES int64_t setBits(const uint64_t* words, int64_t count) {
    int64_t total = 0;
    for (int64_t k = 0; k < count; ++k) total += __builtin_popcountll(words[k]);
    return total;
}

BITCOUNT_CLONES int64_t setBitsBetween(const uint64_t* words, int64_t lo, int64_t hi) {
    int64_t total = 0;
    while (lo < hi) {
        const int64_t word = lo / 64, offset = lo % 64;
        // Up to the end of this word or of the range, whichever comes first: bits 60 .. 69 are
        // taken as 4 from word 0, then 6 from word 1, after which lo is 70 and the loop ends.
        const int64_t take = std::min<int64_t>(64 - offset, hi - lo);
        uint64_t w = words[word] >> offset;
        // A full word skips the mask, since shifting a 64-bit value by 64 is undefined; take = 6
        // keeps the low bits 0x3f.
        if (take < 64) w &= (uint64_t{1} << take) - 1;
        total += __builtin_popcountll(w);
        lo += take;
    }
    return total;
}

BITCOUNT_CLONES int64_t commonBits(const uint64_t* a, const uint64_t* b, int64_t count) {
    int64_t total = 0;
    for (int64_t k = 0; k < count; ++k) total += __builtin_popcountll(a[k] & b[k]);
    return total;
}

}  // namespace bitcount

// Counting the set bits of packed recurrence rows. Each function exists twice,
// for processors with the popcnt instruction and for the others, and the
// loader picks one at start-up (GCC's target clones); without it the compiler
// calls a library routine for every word.
#ifndef TESK_BIT_COUNT_H
#define TESK_BIT_COUNT_H

#include <cstdint>

namespace bitcount {

// Set bits of words[0 .. count-1].
int64_t setBits(const uint64_t* words, int64_t count);

// Set bits among bits lo .. hi-1 of the packed row (bit i in word i/64).
int64_t setBitsBetween(const uint64_t* words, int64_t lo, int64_t hi);

// Set bits of a[k] & b[k] over k = 0 .. count-1: common neighbours of two rows.
int64_t commonBits(const uint64_t* a, const uint64_t* b, int64_t count);

}  // namespace bitcount

#endif

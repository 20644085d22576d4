// Common neighbours of two nodes: the set bits of two ANDed adjacency rows,
// counted with the widest instructions the processor has (the counts are
// integers, the same on every path).
#ifndef TESK_NETWORK_COMMON_NEIGHBOURS_H
#define TESK_NETWORK_COMMON_NEIGHBOURS_H

#include <cstdint>

namespace commonneighbours {

// Set bits of a[k] & b[k], k = 0 .. words-1.
int64_t count(const uint64_t* a, const uint64_t* b, int64_t words);

// Set bits of words[0 .. n-1].
int64_t setBits(const uint64_t* words, int64_t n);

}  // namespace commonneighbours

#endif

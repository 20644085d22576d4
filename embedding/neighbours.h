// Exact nearest neighbours at every dimension 1 .. M in one pass per query.
// Internal to the embedding folder.
#ifndef TESK_EMBEDDING_NEIGHBOURS_H
#define TESK_EMBEDDING_NEIGHBOURS_H

#include <cstdint>
#include <vector>

#include "tesk.h"

namespace embedding {
namespace detail {

// At dimension m (1 .. M) the queries and candidates are the vectors
// 0 .. N-1-m*t; the neighbour of i is the candidate j with |i - j| >= w and
// the smallest positive distance, a tie to the smaller j (index -1: none).
// Distances as tesk::distance computes them (EUCLIDEAN or MAX); since a
// coordinate adds to a vector's sum or maximum in the order the norm takes
// them, one running sum per candidate serves every m.
struct Neighbours {
    std::vector<std::vector<int32_t>> index;   // index[m-1][i]
    std::vector<std::vector<float>> distance;  // distance[m-1][i]
};
Neighbours nearestNeighbours(const std::vector<float>& x, int ncols, int t, int M, tesk::norm norm, int64_t w,
                             int threads, const recurrence::Progress& progress);

// The distance of vectors a and b over components first .. end-1 (all
// columns of each), as tesk::distance sums them.
float componentDistance(const std::vector<float>& x, int ncols, int t, tesk::norm norm, int64_t a, int64_t b,
                        int first, int end);

// For tests: the widest search used from now on, in lanes: 16 (AVX-512, the
// default where the processor has it), 8 (AVX2) or 1 (plain).
void limitSearchLanes(int lanes);

}  // namespace detail
}  // namespace embedding

#endif

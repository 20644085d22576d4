// Shortest paths of a recurrence network (see network.h, paths): one
// breadth-first search from every node over the network's adjacency lists,
// with Brandes' accumulation of pair dependencies for betweenness; or, for the
// distances alone, searches from 64 nodes in step over the rows as bits.
#ifndef TESK_NETWORK_PATHS_H
#define TESK_NETWORK_PATHS_H

#include <cstdint>
#include <vector>

namespace networkpaths {

// The network as adjacency lists: node i's neighbours, ascending, at
// neighbours[offsets[i] .. offsets[i+1]-1].
struct Adjacency {
    std::vector<int64_t> offsets;
    std::vector<int32_t> neighbours;
};

struct Paths {
    int64_t distanceSum = 0;       // sum of d_ij over the ordered pairs that are connected
    int64_t connectedPairs = 0;    // ordered pairs i != j with a path
    int64_t diameter = 0;          // the largest finite distance
    std::vector<int64_t> reached;  // per node: the other nodes it reaches
    std::vector<int64_t> distances;  // per node: the sum of its distances to them
    std::vector<double> betweenness;  // per node, each unordered pair once
};

// Sources spread over threads; betweenness is summed in source order in
// fixed groups, so that no number depends on the thread count.
Paths shortestPaths(const Adjacency& graph, int threads);

// The same Paths but betweenness (left empty), from the network's rows as
// bits (row i at rows[i * words], no self-loops): a search per source whose
// frontier is a row of bits, the next frontier the OR of its nodes' rows less
// the nodes seen, 64 sources in step so that a row read serves every source
// whose frontier holds its node. About N^2/64 word operations per source in
// order, against the 2E scattered steps of a search over lists: faster once
// the mean degree exceeds some N/64. Batches of 64 sources spread over
// threads, each with 128 rows of words.
Paths distancesOfRows(const std::vector<uint64_t>& rows, int64_t N, int64_t words, int threads);

}  // namespace networkpaths

#endif

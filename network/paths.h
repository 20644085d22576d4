// Shortest paths of a recurrence network (see network.h, paths): one
// breadth-first search from every node over the network's adjacency lists,
// with Brandes' accumulation of pair dependencies for betweenness.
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

}  // namespace networkpaths

#endif

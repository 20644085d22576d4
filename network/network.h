// Recurrence networks: the recurrence plot read as the adjacency matrix of an
// undirected graph, measured exactly from the plot's rows without holding the
// N x N matrix (the rows come a block at a time from recurrence::RecurrenceRows
// and are computed again where a block is needed twice).
//
// Definitions (the graph libraries' and the peers', where they agree):
// - Nodes are the embedded vectors 0 .. N-1 (N = Nemb). A_ij = 1 when i != j
//   and the pair recurs as a run decides it (distance < e; a JRP in both
//   series) and |i - j| >= w. The peers' network removes the main diagonal
//   only: that is w <= 1 here; a larger Theiler window w removes the
//   diagonals |i - j| < w as well, as it does for every measure of a run.
//   RP and JRP give undirected networks; a CRP is not one and is refused.
// - edges E = number of unordered pairs with A_ij = 1; density
//   rho = 2E / (N(N-1)), NaN for N < 2.
// - degree k_i = sum_j A_ij; degree_mean = 2E / N; degree_max; the degree
//   distribution (nodes of degree k, k = 0 .. degree_max).
// - triangles t_i through node i (pairs of neighbours of i that are linked);
//   local clustering C_i = t_i / (k_i(k_i-1)/2), 0 when k_i < 2 (igraph's
//   mode "zero", networkx's convention).
// - transitivity C1 = sum_i t_i / sum_i k_i(k_i-1)/2, that is 3 x triangles /
//   connected triples; NaN when there is no connected triple (igraph's
//   transitivity_undirected; networkx says 0).
// - global_clustering C2 = mean of C_i over all N nodes (Watts-Strogatz;
//   igraph's transitivity_avglocal_undirected(mode="zero"), networkx's
//   average_clustering), summed in node order.
// - assortativity r (Newman 2002, over edges, each undirected edge once in
//   both directions): with M = E, S1 = sum_i k_i^2, S2 = sum_i k_i^3 and
//   P = sum over edges of k_i k_j, r = (4 M P - S1^2) / (2 M S2 - S1^2); the
//   sums are exact integers and the result is their quotient in double. NaN
//   when the divisor is 0 (every edge joins nodes of one degree, or no edge),
//   as igraph gives.
// - transitivity_dimension D_T = ln C1 / ln(3/4). It estimates the dimension
//   of the attractor under the maximum norm, whose balls are cubes; under
//   other norms it is only an index.
//
// - Shortest paths (paths, opt-in: one breadth-first search per node; with
//   per-node arrays, for betweenness, over adjacency lists, about N * 2E
//   steps and 8 E bytes; without them, on networks of mean degree N/64 or
//   more, over the rows as bits, 64 sources in step, about N^3/64 word
//   operations and N^2/8 bytes; the same distances): d_ij the fewest edges
//   between i and j. path_length_connected = mean of d_ij over the ordered
//   pairs i != j that are connected (igraph's average_path_length, pyunicorn);
//   path_length_all = sum of those d_ij / (N(N-1)), unreachable pairs counted
//   as 0 (RA.jl's). They differ on a disconnected network: a chain of 9 nodes
//   and one isolated node gives 240/72 and 240/90. Both are exact integer
//   ratios; NaN where the divisor is 0. diameter: the largest finite d_ij (0
//   without edges). closeness_i = (r_i - 1) / sum_j d_ij over the r_i - 1
//   nodes that i reaches, NaN for an isolated node (igraph's closeness:
//   only the reachable nodes count). betweenness_i = sum over unordered pairs
//   {s, t} not containing i of sigma_st(i) / sigma_st (Brandes 2001,
//   unnormalised, each pair once, as igraph's betweenness of an undirected
//   graph), in double, summed in a fixed order of sources.
//
// Counts are exact integers, every double follows from them by the formulas
// above, and nothing depends on the thread count or the block size.
#ifndef TESK_NETWORK_H
#define TESK_NETWORK_H

#include <cstdint>
#include <vector>

#include "tesk.h"

namespace recurrence {

struct NetworkSettings {
    // Triangles, local clustering, transitivity, global clustering and the
    // transitivity dimension: one pass of ANDed row pairs, about E * N / 64
    // word operations. Without them only degrees, density and assortativity
    // (two passes over the rows).
    bool clustering = true;
    bool perNode = false;      // the per-node arrays of Network
    bool paths = false;        // shortest paths: path lengths, diameter; closeness and betweenness per node
    int threads = 1;           // worker threads, 0 every core (Parameters::threads is not read)
    // Rows held per block; at most two blocks are held at once (2 * blockRows
    // * ceil(N/64) * 8 bytes). 0 chooses blocks of about 256 MB, all rows when
    // they fit. Smaller blocks compute distances more often, never other numbers.
    int64_t blockRows = 0;
};

struct Network {
    int64_t nodes = 0;               // N
    int64_t edges = 0;               // E
    int64_t degree_max = 0;
    int64_t triangles = 0;           // sum_i t_i / 3 (clustering)
    int64_t triples = 0;             // connected triples, sum_i k_i(k_i-1)/2
    double density = 0;
    double degree_mean = 0;
    double assortativity = 0;
    double transitivity = 0;         // C1 (clustering)
    double global_clustering = 0;    // C2 (clustering)
    double transitivity_dimension = 0;  // (clustering)
    // paths only (NaN, or 0 for the diameter, without)
    double path_length_connected = 0;
    double path_length_all = 0;
    int64_t diameter = 0;
    std::vector<int64_t> degreeDistribution;  // cell k: nodes of degree k, k = 0 .. degree_max

    // Per node, with perNode (node i at index i); triangles and clustering
    // with clustering only.
    std::vector<int64_t> degree;
    std::vector<int64_t> nodeTriangles;      // t_i
    std::vector<double> localClustering;     // C_i
    std::vector<double> closeness;           // with paths
    std::vector<double> betweenness;         // with paths
};

// The network of the plot at threshold e >= 0 (order patterns: the object's
// fixed threshold), from the parameters' series, embedding, kind, norm and w.
// Progress in blocks of rows handed over, through p.progress. Throws
// std::invalid_argument for what run() refuses, for a CRP and for a negative
// block size.
// Memory: the rows held (see blockRows), plus 16 * N bytes per thread; with
// paths 8 E bytes of adjacency lists and 24 N bytes per thread more, or
// without per-node arrays on dense networks the whole plot as bits, N^2/8
// bytes, and 24 N bytes per thread.
Network network(const Parameters& p, float e, const NetworkSettings& settings);

// The network's measures by name in the order of their columns (tesk-scan
// --network, the tests of significance): a measure's value as a double,
// counts (exact integers) marked, and those of the shortest paths (only with
// NetworkSettings::paths) marked.
struct NetworkColumn {
    const char* name;
    bool count;
    bool paths;
    double (*value)(const Network&);
};
const std::vector<NetworkColumn>& networkColumns();
// Those of a network measured with or without paths, in order.
std::vector<NetworkColumn> networkColumns(bool paths);

// The edges of the same network as pairs (i, j), i < j, flat: i at 2k and j
// at 2k+1, in increasing i and then j. For handing a network to a graph
// library: 16 E bytes, besides one block of rows at a time (threads as in
// NetworkSettings). Throws what network() throws.
std::vector<int64_t> networkEdges(const Parameters& p, float e, int threads);

// ---- One series in ranges, on many processes or machines ----
// The partial sweep of columns firstColumn .. endColumn-1 (sweepRange in
// tesk.h, on p.threads) with the network counts of the range's nodes (its
// columns): merged in any grouping with merge() and finished by
// networkOfPartial(), the network equals network() of the whole series bit
// for bit, clustering on; finish() still gives the line measures. Shortest
// paths are not offered in ranges: every search needs the whole network.
// Each range computes every row of the plot once at least, as network() does
// (its rows in panels of settings.blockRows, threads as settings.threads),
// and visits each edge with an end among its nodes once: over all ranges an
// edge within a range once and an edge between ranges twice, at most twice
// the triangle work of one network(). The per-node arrays of Network are
// carried in the partial (3 to 10 bytes a node): the mean local clustering is
// a sum in node order, which only the nodes' own counts repeat bit for bit.
// Progress through p.progress: the sweep's columns, then the network's blocks.
// Memory: as network() with the range's 16 bytes a node per thread. Throws
// what sweepRange and network() throw, and for clustering off.
Partial networkRange(const Parameters& p, float e, int64_t firstColumn, int64_t endColumn,
                     const NetworkSettings& settings = {});

// The network of the partial of all columns (merged partials of
// networkRange): every field of network() but the paths (NaN, diameter 0);
// perNode: degree, nodeTriangles and localClustering. Throws
// std::invalid_argument for a partial that decode would refuse, that does not
// cover every column or has no network counts. Time and memory O(Nemb).
Network networkOfPartial(const Partial& whole, bool perNode = false);

}  // namespace recurrence

#endif

// Recurrence network measures from the plot's rows (see network.h).
//
// Triangles: edge (i, j) lies on |N(i) & N(j)| triangles, and each triangle
// at node i has two edges there, so t_i = 1/2 sum over neighbours j of
// |N(i) & N(j)|. Every edge is visited once (i < j), its count going to both
// ends. Rows come in blocks: for each block P, the blocks Q >= P after it, so
// that a block pair is met once; the pairs of a block pair are cut into tiles
// of a few hundred rows of Q and a few hundred words of the rows, small enough
// that Q's part of a tile stays in cache while P's rows stream past.
#include "network.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "common_neighbours.h"
#include "paths.h"
#include "row_bits.h"
#include "thread_team.h"

namespace recurrence {

namespace {

using rowbits::forSetBits;
using rowbits::spread;

using int128 = __int128;


struct Rows {
    std::shared_ptr<const RecurrenceRows> source;
    int64_t N, words, blockRows, blocks;
    int threads;

    // Rows first .. end-1 into bits, the main diagonal cleared (it counts in
    // a run for w <= 0, never in a network); their degrees into degree.
    void load(int64_t first, int64_t end, std::vector<uint64_t>& bits, std::vector<int64_t>& degree) const {
        bits.resize(static_cast<size_t>((end - first) * words));
        source->fill(first, end, bits.data(), threads);
        for (int64_t i = first; i < end; ++i) {
            uint64_t* row = bits.data() + (i - first) * words;
            row[i / 64] &= ~(uint64_t{1} << (i % 64));
            degree[static_cast<size_t>(i)] = commonneighbours::setBits(row, words);
        }
    }
    void load(int64_t b, std::vector<uint64_t>& bits, std::vector<int64_t>& degree) const {
        load(b * blockRows, std::min(N, (b + 1) * blockRows), bits, degree);
    }
};

// The counts of the nodes first .. end-1 of the network (all of them for one
// process, a range's for a partial).
struct NodeCounts {
    int64_t first = 0, end = 0;
    std::vector<int64_t> degree;            // of every node, from the rows loaded
    std::vector<int64_t> triangles;         // per node of the range: t_i (while counting: sum over its edges of the edge's triangles, 2 t_i)
    std::vector<int64_t> neighbourDegrees;  // per node of the range: sum of its neighbours' degrees
};

// Per worker thread: its share of the range's counts, added up once all have ended.
struct alignas(128) Tally {
    std::vector<int64_t> twiceTriangles, neighbourDegrees;
};

std::vector<Tally> talliesFor(const Rows& rows, const NodeCounts& counts, bool triangles) {
    std::vector<Tally> tallies(static_cast<size_t>(rows.threads));
    for (Tally& t : tallies) {
        if (triangles) t.twiceTriangles.assign(static_cast<size_t>(counts.end - counts.first), 0);
        t.neighbourDegrees.assign(static_cast<size_t>(counts.end - counts.first), 0);
    }
    return tallies;
}

void addUp(const std::vector<Tally>& tallies, NodeCounts& counts) {
    counts.triangles.assign(tallies.front().twiceTriangles.size(), 0);
    counts.neighbourDegrees.assign(tallies.front().neighbourDegrees.size(), 0);
    for (const Tally& t : tallies)
        for (size_t i = 0; i < t.neighbourDegrees.size(); ++i) {
            if (!t.twiceTriangles.empty()) counts.triangles[i] += t.twiceTriangles[i];
            counts.neighbourDegrees[i] += t.neighbourDegrees[i];
        }
}

// Triangles and neighbour degrees of the range's nodes. Each edge with an end
// in the range is visited once: edge (i, j) from i, its first end in the
// range, that is for j outside the range or j > i. The range's rows come in
// panels of a block; for each, the blocks of all rows in which such a j lies.
void countTriangles(const Rows& rows, const Progress& progress, NodeCounts& counts) {
    const int64_t words = rows.words, a = counts.first, b = counts.end;
    std::vector<int64_t>& degree = counts.degree;
    std::vector<Tally> tallies = talliesFor(rows, counts, true);
    const int64_t threads = static_cast<int64_t>(tallies.size());
    std::vector<uint64_t> panel, other;
    const int64_t panels = (b - a + rows.blockRows - 1) / rows.blockRows;
    int64_t done = 0;
    for (int64_t p0 = a; p0 < b; p0 += rows.blockRows) {
        const int64_t p1 = std::min(b, p0 + rows.blockRows);
        rows.load(p0, p1, panel, degree);
        for (int64_t Q = 0; Q < rows.blocks; ++Q) {
            const int64_t q0 = Q * rows.blockRows, q1 = std::min(rows.N, q0 + rows.blockRows);
            // Every j of the block a node of the range at or before the panel's first.
            if (q0 >= a && q1 - 1 <= p0) {
                if (progress) progress(++done, panels * rows.blocks);
                continue;
            }
            const bool same = q0 == p0 && q1 == p1;
            if (!same) rows.load(q0, q1, other, degree);
            const uint64_t* qbits = same ? panel.data() : other.data();
            const rowbits::Tiles tiles = rowbits::tilesFor(q1 - q0, words, threads);
            const int64_t tileRows = tiles.rows, tileWords = tiles.words, chunks = tiles.chunks;
            spread(static_cast<int>(threads), tiles.count(), [&](int thread, int64_t tile) {
                Tally& tally = tallies[static_cast<size_t>(thread)];
                int64_t* twice = tally.twiceTriangles.data();
                int64_t* neighbours = tally.neighbourDegrees.data();
                const int64_t jlo = q0 + (tile / chunks) * tileRows, jhi = std::min(q1, jlo + tileRows);
                const int64_t chunk = tile % chunks, w0 = chunk * tileWords, span = std::min(tileWords, words - w0);
                for (int64_t i = p0; i < p1; ++i) {
                    const uint64_t* row = panel.data() + (i - p0) * words;
                    const int64_t ki = degree[static_cast<size_t>(i)];
                    int64_t sum = 0, degrees = 0;
                    auto visit = [&](int64_t j) {
                        const int64_t common = commonneighbours::count(row + w0, qbits + (j - q0) * words + w0, span);
                        sum += common;
                        if (chunk == 0) degrees += degree[static_cast<size_t>(j)];
                        if (j >= a && j < b) {
                            twice[j - a] += common;
                            if (chunk == 0) neighbours[j - a] += ki;
                        }
                    };
                    forSetBits(row, jlo, std::min(jhi, a), visit);
                    forSetBits(row, std::max(jlo, i + 1), jhi, visit);
                    twice[i - a] += sum;
                    neighbours[i - a] += degrees;
                }
            });
            if (progress) progress(++done, panels * rows.blocks);
        }
    }
    addUp(tallies, counts);
}

// Degrees of every node, then the neighbour degrees of the range's nodes from
// a second look at their rows.
void countDegrees(const Rows& rows, const Progress& progress, NodeCounts& counts) {
    std::vector<uint64_t> bits;
    for (int64_t b = 0; b < rows.blocks; ++b) rows.load(b, bits, counts.degree);
    std::vector<Tally> tallies = talliesFor(rows, counts, false);
    const int64_t panels = (counts.end - counts.first + rows.blockRows - 1) / rows.blockRows;
    int64_t done = 0;
    for (int64_t p0 = counts.first; p0 < counts.end; p0 += rows.blockRows) {
        const int64_t p1 = std::min(counts.end, p0 + rows.blockRows);
        rows.load(p0, p1, bits, counts.degree);
        spread(rows.threads, p1 - p0, [&](int thread, int64_t r) {
            int64_t degrees = 0;
            forSetBits(bits.data() + r * rows.words, 0, rows.N,
                       [&](int64_t j) { degrees += counts.degree[static_cast<size_t>(j)]; });
            tallies[static_cast<size_t>(thread)].neighbourDegrees[static_cast<size_t>(p0 + r - counts.first)] += degrees;
        });
        if (progress) progress(++done, panels);
    }
    addUp(tallies, counts);
}

// Every row of the network as bits, N * words words.
std::vector<uint64_t> allRows(const Rows& rows) {
    std::vector<uint64_t> bits;
    std::vector<int64_t> degree(static_cast<size_t>(rows.N));
    rows.load(0, rows.N, bits, degree);
    return bits;
}

// The network as adjacency lists, a block of rows at a time.
networkpaths::Adjacency adjacencyOf(const Rows& rows) {
    networkpaths::Adjacency g;
    g.offsets.assign(static_cast<size_t>(rows.N + 1), 0);
    std::vector<int64_t> degree(static_cast<size_t>(rows.N));
    std::vector<uint64_t> bits;
    for (int64_t b = 0; b < rows.blocks; ++b) {
        rows.load(b, bits, degree);
        const int64_t first = b * rows.blockRows, end = std::min(rows.N, first + rows.blockRows);
        for (int64_t i = first; i < end; ++i) {
            forSetBits(bits.data() + (i - first) * rows.words, 0, rows.N,
                       [&](int64_t j) { g.neighbours.push_back(static_cast<int32_t>(j)); });
            g.offsets[static_cast<size_t>(i + 1)] = static_cast<int64_t>(g.neighbours.size());
        }
    }
    return g;
}

double quotient(int128 numerator, int128 divisor) {
    if (divisor == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(numerator) / static_cast<double>(divisor);
}

// The rows of the network's plot, in blocks as the settings ask.
Rows rowsFor(const Parameters& p, float e, const NetworkSettings& settings) {
    if (p.kind == tesk::CRP)
        throw std::invalid_argument(
            "A cross recurrence plot links the states of two systems, not one network's nodes; "
            "use a recurrence plot (RP) or a joint one (JRP).");
    if (p.neighbours != 0)
        throw std::invalid_argument("Local thresholds (neighbours) make the plot asymmetric, and a network needs a "
                                    "symmetric one; give neighbours = 0 and one threshold (a rate, for a density).");
    if (settings.blockRows < 0)
        throw std::invalid_argument("A block of " + std::to_string(settings.blockRows) +
                                    " rows holds nothing; use 0 (chosen) or more rows.");
    auto source = std::make_shared<const RecurrenceRows>(p, e);
    const int64_t N = source->Nemb(), words = source->wordsPerRow();
    const int threads = threadteam::threadsFor(settings.threads);
    const int64_t blockRows = rowbits::blockRowsFor(settings.blockRows, N, words);
    return Rows{std::move(source), N, words, blockRows, (N + blockRows - 1) / blockRows, threads};
}

// Newman's r from its exact integer sums; in long double only where their
// products would overflow 128 bits (some 2 x 10^6 nodes of high degree).
double assortativityOf(int128 M, int128 squares, int128 cubes, int128 products) {
    int128 mp, mc, ss;
    if (!__builtin_mul_overflow(4 * M, products, &mp) && !__builtin_mul_overflow(2 * M, cubes, &mc) &&
        !__builtin_mul_overflow(squares, squares, &ss))
        return quotient(mp - ss, mc - ss);
    const long double m = static_cast<long double>(M), s = static_cast<long double>(squares);
    const long double divisor = 2 * m * static_cast<long double>(cubes) - s * s;
    if (divisor == 0) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>((4 * m * static_cast<long double>(products) - s * s) / divisor);
}

// The measures of the whole network from every node's counts; triangles t_i
// empty without clustering. One process and merged partials come here alike.
Network measuresOf(std::vector<int64_t> degree, std::vector<int64_t> triangles,
                   const std::vector<int64_t>& neighbourDegrees, bool perNode) {
    const int64_t N = static_cast<int64_t>(degree.size());
    Network net;
    net.nodes = N;
    int64_t degreeSum = 0;
    int128 squares = 0, cubes = 0, twiceProducts = 0, triples = 0;
    for (size_t i = 0; i < degree.size(); ++i) {
        const int64_t k = degree[i];
        degreeSum += k;
        net.degree_max = std::max(net.degree_max, k);
        squares += int128{k} * k;
        cubes += int128{k} * k * k;
        triples += k * (k - 1) / 2;
        twiceProducts += int128{k} * neighbourDegrees[i];
    }
    net.triples = static_cast<int64_t>(triples);
    net.edges = degreeSum / 2;
    net.degreeDistribution.assign(static_cast<size_t>(net.degree_max + 1), 0);
    for (int64_t k : degree) ++net.degreeDistribution[static_cast<size_t>(k)];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    net.density = N < 2 ? nan : static_cast<double>(2 * net.edges) / static_cast<double>(N * (N - 1));
    net.degree_mean = N < 1 ? nan : static_cast<double>(degreeSum) / static_cast<double>(N);
    net.assortativity = assortativityOf(net.edges, squares, cubes, twiceProducts / 2);

    if (!triangles.empty()) {
        int128 triangleSum = 0;
        std::vector<double> local(static_cast<size_t>(N), 0.0);
        double localSum = 0;
        for (int64_t i = 0; i < N; ++i) {
            const int64_t t = triangles[static_cast<size_t>(i)];
            triangleSum += t;
            const int64_t k = degree[static_cast<size_t>(i)];
            if (k >= 2) local[static_cast<size_t>(i)] = static_cast<double>(t) / static_cast<double>(k * (k - 1) / 2);
            localSum += local[static_cast<size_t>(i)];
        }
        net.triangles = static_cast<int64_t>(triangleSum / 3);
        net.transitivity = triples > 0 ? static_cast<double>(triangleSum) / static_cast<double>(triples) : nan;
        net.global_clustering = N > 0 ? localSum / static_cast<double>(N) : nan;
        net.transitivity_dimension = std::log(net.transitivity) / std::log(0.75);
        if (perNode) {
            net.nodeTriangles = std::move(triangles);
            net.localClustering = std::move(local);
        }
    } else {
        net.triangles = 0;
        net.transitivity = net.global_clustering = net.transitivity_dimension = nan;
    }
    net.path_length_connected = net.path_length_all = nan;
    if (perNode) net.degree = std::move(degree);
    return net;
}

NodeCounts countNodes(const Rows& rows, int64_t first, int64_t end, bool clustering, const Progress& progress) {
    NodeCounts counts;
    counts.first = first;
    counts.end = end;
    counts.degree.assign(static_cast<size_t>(rows.N), 0);
    if (clustering) {
        countTriangles(rows, progress, counts);
        for (int64_t& t : counts.triangles) t /= 2;
    } else {
        countDegrees(rows, progress, counts);
    }
    return counts;
}

}  // namespace

Network network(const Parameters& p, float e, const NetworkSettings& settings) {
    const Rows rows = rowsFor(p, e, settings);
    const int64_t N = rows.N;
    const int threads = rows.threads;
    NodeCounts counts = countNodes(rows, 0, N, settings.clustering, p.progress);
    Network net = measuresOf(std::move(counts.degree), std::move(counts.triangles), counts.neighbourDegrees,
                             settings.perNode);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (settings.paths) {
        // Betweenness needs the path counts of a search over lists; the
        // distances alone are faster from the rows as bits, on dense enough networks.
        const bool overRows = !settings.perNode && net.degree_mean * 64 >= static_cast<double>(N);
        const networkpaths::Paths paths =
            overRows ? networkpaths::distancesOfRows(allRows(rows), N, rows.words, threads)
                     : networkpaths::shortestPaths(adjacencyOf(rows), threads);
        net.path_length_connected = quotient(paths.distanceSum, paths.connectedPairs);
        net.path_length_all = quotient(paths.distanceSum, int128{N} * (N - 1));
        net.diameter = paths.diameter;
        if (settings.perNode) {
            net.closeness.assign(static_cast<size_t>(N), nan);
            for (size_t i = 0; i < net.closeness.size(); ++i)
                if (paths.reached[i] > 0)
                    net.closeness[i] = static_cast<double>(paths.reached[i]) / static_cast<double>(paths.distances[i]);
            net.betweenness = paths.betweenness;
        }
    }
    return net;
}

std::vector<int64_t> networkEdges(const Parameters& p, float e, int threads) {
    NetworkSettings settings;
    settings.threads = threads;
    const Rows rows = rowsFor(p, e, settings);
    std::vector<int64_t> degree(static_cast<size_t>(rows.N)), edges;
    std::vector<uint64_t> bits;
    for (int64_t b = 0; b < rows.blocks; ++b) {
        rows.load(b, bits, degree);
        const int64_t first = b * rows.blockRows, end = std::min(rows.N, first + rows.blockRows);
        for (int64_t i = first; i < end; ++i)
            forSetBits(bits.data() + (i - first) * rows.words, i + 1, rows.N, [&](int64_t j) {
                edges.push_back(i);
                edges.push_back(j);
            });
    }
    return edges;
}

Partial networkRange(const Parameters& p, float e, int64_t firstColumn, int64_t endColumn,
                     const NetworkSettings& settings) {
    if (!settings.clustering)
        throw std::invalid_argument("Networks in ranges always count triangles; leave clustering on for networkRange.");
    const Rows rows = rowsFor(p, e, settings);
    Partial partial = sweepRange(p, e, firstColumn, endColumn);
    NodeCounts counts = countNodes(rows, firstColumn, endColumn, true, p.progress);
    PartialNetwork& net = partial.network.emplace();
    net.degree.assign(counts.degree.begin() + firstColumn, counts.degree.begin() + endColumn);
    net.triangles = std::move(counts.triangles);
    net.neighbourDegrees = std::move(counts.neighbourDegrees);
    return partial;
}

Network networkOfPartial(const Partial& whole, bool perNode) {
    seriesPoints(whole);  // throws for a partial that decode would refuse
    if (whole.firstColumn != 0 || whole.endColumn != whole.key.Nemb)
        throw std::invalid_argument("The partial covers columns " + std::to_string(whole.firstColumn) + " .. " +
                                    std::to_string(whole.endColumn) + " (end excluded), not all " +
                                    std::to_string(whole.key.Nemb) + "; merge the partials of every range first.");
    if (!whole.network)
        throw std::invalid_argument("The partial has no network counts; sweep its ranges with networkRange "
                                    "(tesk.sweep_range(..., network=True)).");
    const PartialNetwork& counts = *whole.network;
    int64_t degreeSum = 0;
    for (int64_t k : counts.degree) degreeSum += k;
    if (degreeSum % 2 != 0)
        throw std::invalid_argument("The partial's degrees add up to an odd number, which no network has; "
                                    "finish partials made by networkRange and merge.");
    return measuresOf(counts.degree, counts.triangles, counts.neighbourDegrees, perNode);
}

}  // namespace recurrence

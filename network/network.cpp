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
#include "thread_team.h"

namespace recurrence {

namespace {

using int128 = __int128;

constexpr int64_t tileRowsMost = 512;   // rows of Q in a tile
constexpr int64_t tileWordsMost = 256;  // words of the rows in a tile
constexpr int64_t blockBytes = int64_t{256} << 20;

struct Rows {
    std::shared_ptr<const RecurrenceRows> source;
    int64_t N, words, blockRows, blocks;
    int threads;

    // Block b into bits, the main diagonal cleared (it counts in a run for
    // w <= 0, never in a network); the degrees of its rows into degree.
    void load(int64_t b, std::vector<uint64_t>& bits, std::vector<int64_t>& degree) const {
        const int64_t first = b * blockRows, end = std::min(N, first + blockRows);
        bits.resize(static_cast<size_t>((end - first) * words));
        source->fill(first, end, bits.data(), threads);
        for (int64_t i = first; i < end; ++i) {
            uint64_t* row = bits.data() + (i - first) * words;
            row[i / 64] &= ~(uint64_t{1} << (i % 64));
            degree[static_cast<size_t>(i)] = commonneighbours::setBits(row, words);
        }
    }
};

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

// Per worker thread: its share of the sums, added up once all have ended.
struct alignas(128) Tally {
    std::vector<int64_t> edgeTriangles;  // per node: sum over its edges of the edge's triangles (2 t_i)
    int128 degreeProducts = 0;           // sum over edges of k_i k_j
};

// Runs work(thread, item) for items 0 .. count-1 over the threads.
template <class Work>
void spread(int threads, int64_t count, Work work) {
    std::atomic<int64_t> next{0};
    threadteam::ThreadTeam team;
    team.run(static_cast<int>(std::min<int64_t>(threads, std::max<int64_t>(count, 1))), [&](int thread) {
        for (int64_t item; !team.failed() && (item = next++) < count;) work(thread, item);
    });
}

// Triangles and degree products over every pair of blocks.
void countTriangles(const Rows& rows, const Progress& progress, std::vector<int64_t>& degree, std::vector<Tally>& tallies) {
    const int64_t words = rows.words;
    std::vector<uint64_t> panel, other;
    const int64_t pairs = rows.blocks * (rows.blocks + 1) / 2;
    int64_t done = 0;
    for (int64_t P = 0; P < rows.blocks; ++P) {
        rows.load(P, panel, degree);
        const int64_t p0 = P * rows.blockRows, p1 = std::min(rows.N, p0 + rows.blockRows);
        for (int64_t Q = P; Q < rows.blocks; ++Q) {
            if (Q != P) rows.load(Q, other, degree);
            const uint64_t* qbits = Q == P ? panel.data() : other.data();
            const int64_t q0 = Q * rows.blockRows, q1 = std::min(rows.N, q0 + rows.blockRows);
            // Tiles enough to keep every thread busy on small blocks too.
            const int64_t threads = static_cast<int64_t>(tallies.size());
            const int64_t tileRows = std::clamp<int64_t>((q1 - q0 + 2 * threads - 1) / (2 * threads), 8, tileRowsMost);
            const int64_t groups = (q1 - q0 + tileRows - 1) / tileRows;
            const int64_t split = std::max<int64_t>(1, 4 * threads / groups);
            const int64_t tileWords = std::clamp<int64_t>((words + split - 1) / split, 2, tileWordsMost);
            const int64_t chunks = (words + tileWords - 1) / tileWords;
            spread(static_cast<int>(tallies.size()), groups * chunks, [&](int thread, int64_t tile) {
                Tally& tally = tallies[static_cast<size_t>(thread)];
                int64_t* twice = tally.edgeTriangles.data();
                const int64_t jlo = q0 + (tile / chunks) * tileRows, jhi = std::min(q1, jlo + tileRows);
                const int64_t chunk = tile % chunks, w0 = chunk * tileWords, span = std::min(tileWords, words - w0);
                // Within one block only the pairs i < j.
                const int64_t iend = Q == P ? std::min(p1, jhi - 1) : p1;
                for (int64_t i = p0; i < iend; ++i) {
                    const uint64_t* row = panel.data() + (i - p0) * words;
                    int64_t sum = 0;
                    int128 products = 0;
                    forSetBits(row, std::max(jlo, i + 1), jhi, [&](int64_t j) {
                        const int64_t common = commonneighbours::count(row + w0, qbits + (j - q0) * words + w0, span);
                        sum += common;
                        twice[j] += common;
                        if (chunk == 0) products += degree[static_cast<size_t>(j)];
                    });
                    twice[i] += sum;
                    if (chunk == 0) tally.degreeProducts += products * degree[static_cast<size_t>(i)];
                }
            });
            if (progress) progress(++done, pairs);
        }
    }
}

// Degrees, then sum over edges of k_i k_j from a second look at the rows.
void countDegrees(const Rows& rows, const Progress& progress, std::vector<int64_t>& degree, std::vector<Tally>& tallies) {
    std::vector<uint64_t> bits;
    for (int64_t b = 0; b < rows.blocks; ++b) rows.load(b, bits, degree);
    for (int64_t b = 0; b < rows.blocks; ++b) {
        if (rows.blocks > 1) rows.load(b, bits, degree);
        const int64_t first = b * rows.blockRows, end = std::min(rows.N, first + rows.blockRows);
        spread(static_cast<int>(tallies.size()), end - first, [&](int thread, int64_t r) {
            const int64_t i = first + r;
            int128 products = 0;
            forSetBits(bits.data() + r * rows.words, i + 1, rows.N, [&](int64_t j) { products += degree[static_cast<size_t>(j)]; });
            tallies[static_cast<size_t>(thread)].degreeProducts += products * degree[static_cast<size_t>(i)];
        });
        if (progress) progress(b + 1, rows.blocks);
    }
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
    int64_t blockRows = settings.blockRows;
    if (blockRows == 0) blockRows = std::max<int64_t>(tileRowsMost, blockBytes / (8 * std::max<int64_t>(1, words)));
    blockRows = std::max<int64_t>(1, std::min(blockRows, N));
    return Rows{std::move(source), N, words, blockRows, (N + blockRows - 1) / blockRows, threads};
}

}  // namespace

Network network(const Parameters& p, float e, const NetworkSettings& settings) {
    const Rows rows = rowsFor(p, e, settings);
    const int64_t N = rows.N;
    const int threads = rows.threads;
    std::vector<int64_t> degree(static_cast<size_t>(N), 0);
    std::vector<Tally> tallies(static_cast<size_t>(threads));
    for (Tally& t : tallies)
        if (settings.clustering) t.edgeTriangles.assign(static_cast<size_t>(N), 0);
    if (settings.clustering)
        countTriangles(rows, p.progress, degree, tallies);
    else
        countDegrees(rows, p.progress, degree, tallies);

    Network net;
    net.nodes = N;
    int64_t degreeSum = 0;
    int128 squares = 0, cubes = 0, products = 0;
    for (int64_t k : degree) {
        degreeSum += k;
        net.degree_max = std::max(net.degree_max, k);
        squares += int128{k} * k;
        cubes += int128{k} * k * k;
        net.triples += k * (k - 1) / 2;
    }
    for (const Tally& t : tallies) products += t.degreeProducts;
    net.edges = degreeSum / 2;
    net.degreeDistribution.assign(static_cast<size_t>(net.degree_max + 1), 0);
    for (int64_t k : degree) ++net.degreeDistribution[static_cast<size_t>(k)];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    net.density = N < 2 ? nan : static_cast<double>(2 * net.edges) / static_cast<double>(N * (N - 1));
    net.degree_mean = N < 1 ? nan : static_cast<double>(degreeSum) / static_cast<double>(N);
    const int128 M = net.edges;
    net.assortativity = quotient(4 * M * products - squares * squares, 2 * M * cubes - squares * squares);

    if (settings.clustering) {
        std::vector<int64_t> triangles(static_cast<size_t>(N), 0);
        int64_t triangleSum = 0;
        for (const Tally& t : tallies)
            for (int64_t i = 0; i < N; ++i) triangles[static_cast<size_t>(i)] += t.edgeTriangles[static_cast<size_t>(i)];
        std::vector<double> local(static_cast<size_t>(N), 0.0);
        double localSum = 0;
        for (int64_t i = 0; i < N; ++i) {
            int64_t& t = triangles[static_cast<size_t>(i)];
            t /= 2;
            triangleSum += t;
            const int64_t k = degree[static_cast<size_t>(i)];
            if (k >= 2) local[static_cast<size_t>(i)] = static_cast<double>(t) / static_cast<double>(k * (k - 1) / 2);
            localSum += local[static_cast<size_t>(i)];
        }
        net.triangles = triangleSum / 3;
        net.transitivity = net.triples > 0 ? static_cast<double>(triangleSum) / static_cast<double>(net.triples) : nan;
        net.global_clustering = N > 0 ? localSum / static_cast<double>(N) : nan;
        net.transitivity_dimension = std::log(net.transitivity) / std::log(0.75);
        if (settings.perNode) {
            net.nodeTriangles = std::move(triangles);
            net.localClustering = std::move(local);
        }
    } else {
        net.triangles = 0;
        net.transitivity = net.global_clustering = net.transitivity_dimension = nan;
    }
    net.path_length_connected = net.path_length_all = nan;
    if (settings.paths) {
        const networkpaths::Paths paths = networkpaths::shortestPaths(adjacencyOf(rows), threads);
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
    if (settings.perNode) net.degree = std::move(degree);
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

}  // namespace recurrence

// Inter-system recurrence networks (see network.h).
//
// Cross triangles from X to Y: for v in X with Y-neighbours S_v (row v of the
// cross plot), each Y-neighbour p meets |S_v & N_Y(p)| others among S_v that
// it is linked to, so that the linked pairs among S_v are half the sum of
// those counts over p in S_v. Rows of the cross plot come in blocks P, rows
// of Y's own plot in blocks Q; each pair (P, Q) is cut into tiles of a few
// hundred rows of Q and a few hundred words, as the single network's
// triangles are. Y to X is the same with the cross plot of y against x
// (the transposed plot: one distance is the same in either order).
#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "common_neighbours.h"
#include "network.h"
#include "row_bits.h"
#include "thread_team.h"

namespace recurrence {

namespace {

using rowbits::forSetBits;
using rowbits::spread;


// A plot's rows in blocks; the main diagonal cleared for a system's own
// network, kept for a cross plot (vector i of x and vector i of y are two nodes).
struct RowBlocks {
    std::unique_ptr<const RecurrenceRows> source;
    bool ownNetwork;
    int64_t N, words, blockRows, blocks;
    int threads;

    RowBlocks(const Parameters& p, float e, bool own, const NetworkSettings& settings)
        : source(std::make_unique<const RecurrenceRows>(p, e)), ownNetwork(own) {
        N = source->Nemb();
        words = source->wordsPerRow();
        threads = threadteam::threadsFor(settings.threads);
        blockRows = rowbits::blockRowsFor(settings.blockRows, N, words);
        // Rounded up, so a short last block is kept: 1000 rows in blocks of 300 give 4 blocks, and
        // end() trims the last to rows 900 .. 999.
        blocks = (N + blockRows - 1) / blockRows;
    }

    int64_t first(int64_t b) const { return b * blockRows; }
    int64_t end(int64_t b) const { return std::min(N, (b + 1) * blockRows); }

    // Replaces whatever bits held with block b, so row i starts at word (i - first(b)) * words.
    // Callers reuse one buffer from block to block.
    void load(int64_t b, std::vector<uint64_t>& bits) const {
        bits.resize(static_cast<size_t>((end(b) - first(b)) * words));
        source->fill(first(b), end(b), bits.data(), threads);
        if (ownNetwork)
            for (int64_t i = first(b); i < end(b); ++i)
                bits[static_cast<size_t>((i - first(b)) * words + i / 64)] &= ~(uint64_t{1} << (i % 64));
    }
};

// One direction, X to Y: per node v of X its cross degree and the linked
// pairs among its Y-neighbours.
struct CrossCounts {
    std::vector<int64_t> degree, linkedPairs;
};

// Without inner only the degrees are counted and linkedPairs stays zero. With it, inner must be
// the own network of the system the cross plot's columns stand for, with as many nodes as cross,
// since both plots' rows are read with cross.words.
CrossCounts crossCounts(const RowBlocks& cross, const RowBlocks* inner, const Progress& progress) {
    CrossCounts counts;
    counts.degree.assign(static_cast<size_t>(cross.N), 0);
    counts.linkedPairs.assign(static_cast<size_t>(cross.N), 0);
    std::vector<uint64_t> panel, other;
    if (!inner) {
        for (int64_t P = 0; P < cross.blocks; ++P) {
            cross.load(P, panel);
            for (int64_t v = cross.first(P); v < cross.end(P); ++v)
                counts.degree[static_cast<size_t>(v)] =
                    commonneighbours::setBits(panel.data() + (v - cross.first(P)) * cross.words, cross.words);
            if (progress) progress(P + 1, cross.blocks);
        }
        return counts;
    }
    const int64_t words = cross.words, threads = cross.threads;
    // One sum per node for each thread: tiles that share a node v may run on different threads,
    // and separate arrays let them add without locks.
    std::vector<std::vector<int64_t>> twice(static_cast<size_t>(threads));
    for (std::vector<int64_t>& t : twice) t.assign(static_cast<size_t>(cross.N), 0);
    const int64_t pairs = cross.blocks * inner->blocks;
    int64_t done = 0;
    // A single inner block is loaded once here and stays valid for every P; with several, the one
    // buffer is refilled for each pair of blocks.
    if (inner->blocks == 1) inner->load(0, other);
    for (int64_t P = 0; P < cross.blocks; ++P) {
        cross.load(P, panel);
        const int64_t p0 = cross.first(P), p1 = cross.end(P);
        for (int64_t v = p0; v < p1; ++v)
            counts.degree[static_cast<size_t>(v)] = commonneighbours::setBits(panel.data() + (v - p0) * words, words);
        for (int64_t Q = 0; Q < inner->blocks; ++Q) {
            if (inner->blocks > 1) inner->load(Q, other);
            const int64_t q0 = inner->first(Q), q1 = inner->end(Q);
            const rowbits::Tiles tiles = rowbits::tilesFor(q1 - q0, words, threads);
            const int64_t tileRows = tiles.rows, tileWords = tiles.words, chunks = tiles.chunks;
            spread(static_cast<int>(threads), tiles.count(), [&](int thread, int64_t tile) {
                int64_t* sums = twice[static_cast<size_t>(thread)].data();
                // The tile number holds a band of rows and a chunk of words: with 3 chunks, tile 7
                // is band 7 / 3 = 2 and chunk 7 % 3 = 1. The last band and the last chunk are cut
                // to what is left.
                const int64_t jlo = q0 + (tile / chunks) * tileRows, jhi = std::min(q1, jlo + tileRows);
                const int64_t w0 = (tile % chunks) * tileWords, span = std::min(tileWords, words - w0);
                for (int64_t v = p0; v < p1; ++v) {
                    const uint64_t* row = panel.data() + (v - p0) * words;
                    int64_t sum = 0;
                    // The bits of v's row are used twice: here they pick the neighbours p in this
                    // band, and below they are ANDed with p's row over this tile's words. The
                    // chunks of a band together cover p's whole row.
                    forSetBits(row, jlo, jhi, [&](int64_t p) {
                        sum += commonneighbours::count(row + w0, other.data() + (p - q0) * words + w0, span);
                    });
                    sums[v] += sum;
                }
            });
            if (progress) progress(++done, pairs);
        }
    }
    for (const std::vector<int64_t>& t : twice)
        for (size_t v = 0; v < t.size(); ++v) counts.linkedPairs[v] += t[v];
    // Each linked pair was met from both of its ends. With S_v = {2, 5, 7} and links 2-5 and 5-7
    // the counts are 1 + 2 + 1 = 4, so 2 pairs. A single tile's sum can be odd, so the halving has
    // to wait until all threads' sums are added.
    for (int64_t& pairsOfV : counts.linkedPairs) pairsOfV /= 2;
    return counts;
}

struct Direction {
    int64_t triangles = 0, triples = 0;
    double transitivity = 0, globalClustering = 0;
    std::vector<double> local;
};

// Turns one direction's counts into its measures. The triangles are not divided by three as in a
// single network, because a cross triangle has just one corner v in the first system and is met
// only there.
Direction measured(const CrossCounts& counts, bool clustering) {
    Direction d;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    if (!clustering) {
        // NaN marks the measures as not computed; the triangle and triple counts stay 0 and local
        // stays empty.
        d.transitivity = d.globalClustering = nan;
        return d;
    }
    d.local.assign(counts.degree.size(), 0.0);
    double localSum = 0;
    for (size_t v = 0; v < counts.degree.size(); ++v) {
        const int64_t k = counts.degree[v], pairs = k * (k - 1) / 2;
        d.triangles += counts.linkedPairs[v];
        d.triples += pairs;
        // A node with fewer than two cross neighbours has no pair to divide by; it keeps 0 and
        // still counts in the mean below.
        if (k >= 2) d.local[v] = static_cast<double>(counts.linkedPairs[v]) / static_cast<double>(pairs);
        localSum += d.local[v];
    }
    // Pools all pairs, where the next line averages over nodes. Degrees 3 and 2 with 2 and 0
    // linked pairs give 2 / (3 + 1) = 0.5 here, but (2/3 + 0) / 2 = 0.33 for the mean.
    d.transitivity = d.triples > 0 ? static_cast<double>(d.triangles) / static_cast<double>(d.triples) : 0.0;
    d.globalClustering = d.local.empty() ? nan : localSum / static_cast<double>(d.local.size());
    return d;
}

// The cross plot of a against b: every pair counted, vectors of one shape.
Parameters crossPlot(const Parameters& p, bool swapped) {
    Parameters c = p;
    c.kind = tesk::CRP;
    c.x = swapped ? p.y : p.x;
    c.y = swapped ? p.x : p.y;
    // The check on the arguments lets through just 0 or ncols here, so both series have ncols
    // columns and swapping them needs no other change.
    c.ncols2 = 0;
    c.e2.reset();
    c.w = 0;
    return c;
}

// One series of p with p's embedding, norm and Theiler window.
Parameters own(const Parameters& p, int which) {
    Parameters two = p;
    // Set before the call so that the kind the caller gave plays no part.
    two.kind = tesk::CRP;
    return seriesAlone(two, which);
}

// Runs first in each public function that takes the parameters: the later steps rely on y being
// there and on both series giving the same number of vectors.
void refuseWhatNoInterSystemNetworkHas(const Parameters& p) {
    if (p.y.empty())
        throw std::invalid_argument("An inter-system network joins two series; give y as well, as long as x.");
    // An ncols2 of 0 passes, as does one equal to ncols.
    if (p.ncols2 != 0 && p.ncols2 != p.ncols)
        throw std::invalid_argument("The cross plot of an inter-system network compares vectors of one shape, but x has " +
                                    std::to_string(p.ncols) + " columns and y " + std::to_string(p.ncols2) +
                                    "; give y as many columns as x.");
    if (p.ncols > 0 && p.x.size() != p.y.size())
        throw std::invalid_argument("An inter-system network needs two series of the same length, but x holds " +
                                    std::to_string(p.x.size()) + " values and y " + std::to_string(p.y.size()) +
                                    "; cut them to the same data points.");
    if (p.norm == tesk::OP)
        throw std::invalid_argument("Order patterns have one fixed threshold, which cannot be three; use another norm "
                                    "for an inter-system network.");
}

}  // namespace

InterSystemNetwork interSystemNetwork(const Parameters& p, const InterSystemThresholds& e, const NetworkSettings& settings) {
    refuseWhatNoInterSystemNetworkHas(p);
    // Checked before any plot is built.
    if (settings.blockRows < 0)
        throw std::invalid_argument("A block of " + std::to_string(settings.blockRows) +
                                    " rows holds nothing; use 0 (chosen) or more rows.");
    // Four parts, each reporting its own units: shown as quarters of the whole.
    auto part = [&](int k) -> Progress {
        if (!p.progress) return nullptr;
        // Part 2 at 3 of 10 units reports 2 * 10 + 3 = 23 of 40. The totals differ from part to
        // part, so only the ratio can be compared between calls. p is held by reference and has to
        // outlive the callback.
        return [&p, k](int64_t done, int64_t total) { p.progress(k * total + done, 4 * total); };
    };
    InterSystemNetwork net;
    Parameters alone = own(p, 0);
    alone.progress = part(0);
    // Each system's own network comes from the single-network code with the same settings, so its
    // path and per-node options apply here too.
    net.x = network(alone, e.e, settings);
    alone = own(p, 1);
    alone.progress = part(1);
    net.y = network(alone, e.e2, settings);

    std::vector<Direction> directions;
    // Pass 0 goes from x to y and pass 1 from y to x; directions keeps that order for the reads
    // below.
    for (int swapped = 0; swapped < 2; ++swapped) {
        const Parameters cross = crossPlot(p, swapped == 1);
        const RowBlocks crossRows(cross, e.eCross, false, settings);
        std::unique_ptr<const RowBlocks> inner;
        // The inner network is that of the system being pointed at: y at e2 in pass 0, x at e in
        // pass 1. Both passes use the same cross threshold.
        if (settings.clustering)
            inner = std::make_unique<const RowBlocks>(own(p, 1 - swapped), swapped ? e.e : e.e2, true, settings);
        const CrossCounts counts = crossCounts(crossRows, inner.get(), part(2 + swapped));
        if (swapped == 0) {
            // Summed in the first pass alone, since the transposed plot holds the same links and
            // would double them.
            for (int64_t k : counts.degree) net.cross_edges += k;
            if (settings.perNode) net.crossDegreeXY = counts.degree;
        } else if (settings.perNode) {
            net.crossDegreeYX = counts.degree;
        }
        directions.push_back(measured(counts, settings.clustering));
    }
    net.nodes = net.x.nodes;
    // Divided by N * N and not N * (N - 1), because the cross plot keeps its main diagonal: 2500
    // links between 100 and 100 nodes give 0.25. The product is taken in double so that it cannot
    // overflow an integer.
    net.cross_density = net.nodes > 0 ? static_cast<double>(net.cross_edges) / (static_cast<double>(net.nodes) * net.nodes)
                                      : std::numeric_limits<double>::quiet_NaN();
    net.cross_triangles_xy = directions[0].triangles;
    net.cross_triples_xy = directions[0].triples;
    net.cross_transitivity_xy = directions[0].transitivity;
    net.cross_global_clustering_xy = directions[0].globalClustering;
    net.cross_triangles_yx = directions[1].triangles;
    net.cross_triples_yx = directions[1].triples;
    net.cross_transitivity_yx = directions[1].transitivity;
    net.cross_global_clustering_yx = directions[1].globalClustering;
    if (settings.perNode) {
        // Moved out last, when the directions are no longer needed; without clustering these
        // arrays come out empty.
        net.crossClusteringXY = std::move(directions[0].local);
        net.crossClusteringYX = std::move(directions[1].local);
    }
    return net;
}

const std::vector<InterSystemColumn>& interSystemColumns() {
    // Built once, on the first call: six cross measures, then seven for x and the same seven for
    // y, 20 columns in a fixed order.
    static const std::vector<InterSystemColumn> columns = [] {
        using N = InterSystemNetwork;
        std::vector<InterSystemColumn> c = {
            {"cross_edges", true, [](const N& n) { return static_cast<double>(n.cross_edges); }},
            {"cross_density", false, [](const N& n) { return n.cross_density; }},
            {"cross_transitivity_xy", false, [](const N& n) { return n.cross_transitivity_xy; }},
            {"cross_transitivity_yx", false, [](const N& n) { return n.cross_transitivity_yx; }},
            {"cross_global_clustering_xy", false, [](const N& n) { return n.cross_global_clustering_xy; }},
            {"cross_global_clustering_yx", false, [](const N& n) { return n.cross_global_clustering_yx; }}};
        for (const NetworkColumn& own : networkColumns(false)) {
            // Copied so that the lambda holds its own function: the list from
            // networkColumns(false) is a temporary that ends with the loop, while this table
            // stays.
            auto value = own.value;
            c.push_back({std::string(own.name) + "_x", own.count, [value](const N& n) { return value(n.x); }});
        }
        for (const NetworkColumn& own : networkColumns(false)) {
            auto value = own.value;
            c.push_back({std::string(own.name) + "_y", own.count, [value](const N& n) { return value(n.y); }});
        }
        return c;
    }();
    return columns;
}

namespace {

// Finds the threshold for one plot and, on a refusal, throws again with the plot's name in front,
// so the caller can tell which of the three rates failed.
float thresholdOf(const Parameters& plot, double wanted, const char* which) {
    try {
        return thresholdForRate(plot, wanted).e;
    } catch (const std::invalid_argument& refused) {
        std::string why = refused.what();
        const std::string function = "thresholdForRate: ";
        // The function's own name is cut only where it opens the message; other texts pass whole.
        if (why.compare(0, function.size(), function) == 0) why.erase(0, function.size());
        throw std::invalid_argument(std::string(which) + ": " + why);
    }
}

}  // namespace

InterSystemThresholds interSystemThresholdsForRates(const Parameters& p, double rate, double rate2, double rateCross) {
    refuseWhatNoInterSystemNetworkHas(p);
    // Braces evaluate from left to right, so if several rates are refused, the first series is the
    // one reported.
    return {thresholdOf(own(p, 0), rate, "The first series alone"), thresholdOf(own(p, 1), rate2, "The second series alone"),
            thresholdOf(crossPlot(p, false), rateCross, "The cross plot")};
}

float interSystemCrossThreshold(const Parameters& p, double rateCross) {
    refuseWhatNoInterSystemNetworkHas(p);
    // One orientation is enough: the transposed plot has the same distances, so the same threshold
    // gives the same rate.
    return thresholdOf(crossPlot(p, false), rateCross, "The cross plot");
}

}  // namespace recurrence

// Shortest paths (see paths.h).
#include "paths.h"

#include <algorithm>
#include <atomic>

#include "thread_team.h"

namespace networkpaths {

namespace {

// Sources whose dependencies are added into one array, in source order; and
// groups held at once before they are added into the total, in group order.
constexpr int64_t groupSources = 64;
constexpr int64_t groupsAtOnce = 64;

struct Search {
    std::vector<int32_t> distance, order;
    std::vector<double> paths, dependency;
    explicit Search(size_t n) : distance(n, -1), order(n), paths(n, 0), dependency(n, 0) {}
};

// One breadth-first search from s: the number of shortest paths to each node,
// then Brandes' dependencies in reverse order of distance, added into
// betweenness. Returns the nodes reached (s included) and their distance sum.
void searchFrom(const Adjacency& g, int32_t s, Search& w, double* betweenness, int64_t& reached, int64_t& sum,
                int64_t& eccentricity) {
    int64_t head = 0, tail = 0;
    w.order[tail++] = s;
    w.distance[s] = 0;
    w.paths[s] = 1;
    sum = 0;
    while (head < tail) {
        const int32_t v = w.order[head++];
        const int32_t dv = w.distance[v];
        sum += dv;
        for (int64_t k = g.offsets[v]; k < g.offsets[v + 1]; ++k) {
            const int32_t u = g.neighbours[k];
            if (w.distance[u] < 0) {
                w.distance[u] = dv + 1;
                w.order[tail++] = u;
            }
            if (w.distance[u] == dv + 1) w.paths[u] += w.paths[v];
        }
    }
    reached = tail;
    eccentricity = w.distance[w.order[tail - 1]];
    for (int64_t k = tail - 1; k > 0; --k) {
        const int32_t u = w.order[k];
        const int32_t du = w.distance[u];
        const double share = (1 + w.dependency[u]) / w.paths[u];
        for (int64_t n = g.offsets[u]; n < g.offsets[u + 1]; ++n) {
            const int32_t v = g.neighbours[n];
            if (w.distance[v] == du - 1) w.dependency[v] += w.paths[v] * share;
        }
        betweenness[u] += w.dependency[u];
    }
    for (int64_t k = 0; k < tail; ++k) {
        const int32_t u = w.order[k];
        w.distance[u] = -1;
        w.paths[u] = 0;
        w.dependency[u] = 0;
    }
}

// next |= row, word by word: the inner loop of a search over bit rows, in the
// widest registers the processor has (the same bits on every path).
void orInto(uint64_t* next, const uint64_t* row, int64_t words) {
    for (int64_t k = 0; k < words; ++k) next[k] |= row[k];
}
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx2"))) void orIntoAvx2(uint64_t* next, const uint64_t* row, int64_t words) {
    for (int64_t k = 0; k < words; ++k) next[k] |= row[k];
}
using Or = void (*)(uint64_t*, const uint64_t*, int64_t);
Or chooseOr() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? orIntoAvx2 : orInto;
}
const Or orRow = chooseOr();
#else
constexpr auto orRow = orInto;
#endif

// Searches from the sources first .. first+count-1 (count <= 64) in step, a
// level at a time. Sources close in time are mostly close in the network, so
// their frontiers share most nodes: the row of a frontier node is read once
// for all the sources whose frontier holds it (frontierOf[u], a bit a source).
struct Batch {
    std::vector<uint64_t> seen, next;  // a row of words per source
    std::vector<uint64_t> frontierOf;  // per node: the sources whose frontier holds it
    explicit Batch(int64_t N, int64_t words)
        : seen(static_cast<size_t>(64 * words)), next(seen), frontierOf(static_cast<size_t>(N)) {}
};

void searchBatch(const std::vector<uint64_t>& rows, int64_t N, int64_t words, int64_t first, int64_t count, Batch& b,
                 Paths& out, std::vector<int64_t>& eccentricity) {
    std::fill(b.seen.begin(), b.seen.end(), 0);
    std::fill(b.frontierOf.begin(), b.frontierOf.end(), 0);
    for (int64_t k = 0; k < count; ++k) {
        const int64_t s = first + k;
        b.seen[static_cast<size_t>(k * words + s / 64)] = uint64_t{1} << (s % 64);
        b.frontierOf[static_cast<size_t>(s)] |= uint64_t{1} << k;
    }
    for (int64_t level = 1;; ++level) {
        std::fill(b.next.begin(), b.next.end(), 0);
        bool any = false;
        for (int64_t u = 0; u < N; ++u)
            for (uint64_t sources = b.frontierOf[static_cast<size_t>(u)]; sources; sources &= sources - 1)
                orRow(b.next.data() + __builtin_ctzll(sources) * words, rows.data() + u * words, words);
        std::fill(b.frontierOf.begin(), b.frontierOf.end(), 0);
        for (int64_t k = 0; k < count; ++k) {
            uint64_t* next = b.next.data() + k * words;
            uint64_t* seen = b.seen.data() + k * words;
            int64_t found = 0;
            for (int64_t w = 0; w < words; ++w) {
                next[w] &= ~seen[w];
                seen[w] |= next[w];
                for (uint64_t bits = next[w]; bits; bits &= bits - 1) {
                    b.frontierOf[static_cast<size_t>(w * 64 + __builtin_ctzll(bits))] |= uint64_t{1} << k;
                    ++found;
                }
            }
            if (found == 0) continue;
            any = true;
            const size_t s = static_cast<size_t>(first + k);
            out.reached[s] += found;
            out.distances[s] += level * found;
            eccentricity[s] = level;
        }
        if (!any) return;
    }
}

void totals(Paths& out, const std::vector<int64_t>& eccentricity) {
    for (size_t i = 0; i < out.reached.size(); ++i) {
        out.distanceSum += out.distances[i];
        out.connectedPairs += out.reached[i];
        out.diameter = std::max(out.diameter, eccentricity[i]);
    }
}

}  // namespace

Paths distancesOfRows(const std::vector<uint64_t>& rows, int64_t N, int64_t words, int threads) {
    Paths out;
    out.reached.assign(static_cast<size_t>(N), 0);
    out.distances.assign(static_cast<size_t>(N), 0);
    std::vector<int64_t> eccentricity(static_cast<size_t>(N), 0);
    const int64_t batches = (N + 63) / 64;
    std::atomic<int64_t> next{0};
    threadteam::ThreadTeam team;
    team.run(static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(threads, batches))), [&](int) {
        Batch batch(N, words);
        for (int64_t k; !team.failed() && (k = next++) < batches;)
            searchBatch(rows, N, words, 64 * k, std::min<int64_t>(64, N - 64 * k), batch, out, eccentricity);
    });
    totals(out, eccentricity);
    return out;
}

Paths shortestPaths(const Adjacency& g, int threads) {
    const int64_t N = static_cast<int64_t>(g.offsets.size()) - 1;
    Paths out;
    out.reached.assign(static_cast<size_t>(N), 0);
    out.distances.assign(static_cast<size_t>(N), 0);
    out.betweenness.assign(static_cast<size_t>(N), 0.0);
    std::vector<int64_t> eccentricity(static_cast<size_t>(N), 0);
    const int64_t groups = (N + groupSources - 1) / groupSources;
    std::vector<std::vector<double>> partial(static_cast<size_t>(std::min(groups, groupsAtOnce)));
    for (int64_t firstGroup = 0; firstGroup < groups; firstGroup += groupsAtOnce) {
        const int64_t count = std::min(groupsAtOnce, groups - firstGroup);
        std::atomic<int64_t> next{0};
        threadteam::ThreadTeam team;
        team.run(static_cast<int>(std::min<int64_t>(threads, count)), [&](int) {
            Search w(static_cast<size_t>(N));
            for (int64_t k; !team.failed() && (k = next++) < count;) {
                std::vector<double>& b = partial[static_cast<size_t>(k)];
                b.assign(static_cast<size_t>(N), 0.0);
                const int64_t first = (firstGroup + k) * groupSources, end = std::min(N, first + groupSources);
                for (int64_t s = first; s < end; ++s) {
                    int64_t reached = 0;
                    searchFrom(g, static_cast<int32_t>(s), w, b.data(), reached, out.distances[static_cast<size_t>(s)],
                               eccentricity[static_cast<size_t>(s)]);
                    out.reached[static_cast<size_t>(s)] = reached - 1;
                }
            }
        });
        for (int64_t k = 0; k < count; ++k)
            for (int64_t i = 0; i < N; ++i) out.betweenness[static_cast<size_t>(i)] += partial[static_cast<size_t>(k)][static_cast<size_t>(i)];
    }
    // Each unordered pair was met from both ends.
    for (double& b : out.betweenness) b /= 2;
    totals(out, eccentricity);
    return out;
}

}  // namespace networkpaths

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

}  // namespace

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
    for (int64_t i = 0; i < N; ++i) {
        out.distanceSum += out.distances[static_cast<size_t>(i)];
        out.connectedPairs += out.reached[static_cast<size_t>(i)];
        out.diameter = std::max(out.diameter, eccentricity[static_cast<size_t>(i)]);
    }
    return out;
}

}  // namespace networkpaths

// Shortest paths of recurrence networks against breadth-first searches on the
// dense plot, fixtures of known values and the ring lattice's closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <vector>

#include "network.h"
#include "random.h"
#include "tesk.h"

namespace {

using recurrence::Network;
using recurrence::NetworkSettings;
using recurrence::Parameters;

// The values of one point lie next to each other in x: with ncols = 2, x[0] and x[1] are the first
// point.
Parameters series(std::vector<float> x, int ncols, tesk::norm norm) {
    Parameters p;
    p.x = std::move(x);
    p.ncols = ncols;
    p.norm = norm;
    return p;
}

// Asks for per-node arrays as well, which closeness and betweenness need. The tests build their
// own settings without perNode to reach the search over bit rows.
Network withPaths(const Parameters& p, float e, int threads = 1) {
    NetworkSettings s;
    s.paths = true;
    s.perNode = true;
    s.threads = threads;
    return recurrence::network(p, e, s);
}

// Distances and path counts from every node by a plain search over the dense
// matrix; betweenness from sigma_st(v) = sigma_sv sigma_vt where d_sv + d_vt = d_st.
struct Dense {
    // Edges on the shortest path from the first index to the second; 0 for a node to itself and -1
    // where no path exists.
    std::vector<std::vector<int>> d;
    // The number of different shortest paths, 0 where there is none. It is floating point because
    // such counts can multiply from level to level.
    std::vector<std::vector<long double>> sigma;
};

Dense denseSearch(const std::vector<std::vector<char>>& A) {
    const size_t N = A.size();
    Dense out{std::vector<std::vector<int>>(N, std::vector<int>(N, -1)),
              std::vector<std::vector<long double>>(N, std::vector<long double>(N, 0))};
    for (size_t s = 0; s < N; ++s) {
        std::deque<size_t> queue{s};
        out.d[s][s] = 0;
        out.sigma[s][s] = 1;
        // Nodes leave the queue in order of distance, so when v is taken out every node one step
        // nearer to s has been handled and sigma[s][v] is final.
        while (!queue.empty()) {
            const size_t v = queue.front();
            queue.pop_front();
            for (size_t u = 0; u < N; ++u)
                if (A[v][u]) {
                    if (out.d[s][u] < 0) {
                        out.d[s][u] = out.d[s][v] + 1;
                        queue.push_back(u);
                    }
                    // Runs for the edge that discovers u and for each later edge from the same
                    // level. In a square 0-1, 0-2, 1-3, 2-3, node 3 is found through 1 with one
                    // path, and 2 then adds another, giving 2.
                    if (out.d[s][u] == out.d[s][v] + 1) out.sigma[s][u] += out.sigma[s][v];
                }
        }
    }
    return out;
}

TEST(NetworkPaths, EqualTheDenseSearchesForAnyThreads) {
    testrandom::Random random(9);
    std::vector<float> x(2 * 260);
    for (float& v : x) v = random.unit();
    const Parameters p = series(x, 2, tesk::MAX);
    for (float e : {0.07f, 0.12f, 0.3f}) {  // a network in pieces, a sparse one, a dense one
        tesk rp(p.x, p.x, 2, 1, 1, e, 1, tesk::RP, tesk::MAX, 1, 1, 1);
        const size_t N = static_cast<size_t>(rp.Nemb);
        std::vector<std::vector<char>> A(N, std::vector<char>(N, 0));
        // The points are triples that start with two indices counted from 1, and a first value of
        // -9999 ends the list.
        for (size_t k = 0; rp.points[k] != -9999.0f; k += 3)
            A[static_cast<size_t>(rp.points[k] - 1)][static_cast<size_t>(rp.points[k + 1] - 1)] = 1;
        const Dense dense = denseSearch(A);
        // Sums run over ordered pairs, so each connected pair counts twice in both sum and pairs,
        // and the mean is unaffected.
        int64_t sum = 0, pairs = 0, diameter = 0;
        std::vector<double> closeness(N), betweenness(N, 0);
        for (size_t i = 0; i < N; ++i) {
            int64_t own = 0, reached = 0;
            for (size_t j = 0; j < N; ++j)
                if (j != i && dense.d[i][j] > 0) {
                    own += dense.d[i][j];
                    ++reached;
                    diameter = std::max<int64_t>(diameter, dense.d[i][j]);
                }
            sum += own;
            pairs += reached;
            // The mean is taken over the nodes actually reached, so a node in a small piece is
            // rated within that piece. A node without neighbours would divide 0 by 0 and gets NaN.
            closeness[i] = reached ? static_cast<double>(reached) / static_cast<double>(own) : NAN;
        }
        // Takes each unordered pair once, t above s, and gives v the share of their shortest paths
        // that run through it; the ends themselves get nothing.
        for (size_t s = 0; s < N; ++s)
            for (size_t t = s + 1; t < N; ++t)
                if (dense.d[s][t] > 0)
                    for (size_t v = 0; v < N; ++v)
                        if (v != s && v != t && dense.d[s][v] > 0 && dense.d[v][t] > 0 &&
                            dense.d[s][v] + dense.d[v][t] == dense.d[s][t])
                            betweenness[v] += static_cast<double>(dense.sigma[s][v] * dense.sigma[v][t] / dense.sigma[s][t]);
        const Network one = withPaths(p, e, 1), four = withPaths(p, e, 4);
        SCOPED_TRACE("e " + std::to_string(e));
        // Exact equality is fair here: both sums are whole numbers, and the only rounding is in
        // one division.
        EXPECT_EQ(one.path_length_connected, static_cast<double>(sum) / static_cast<double>(pairs));
        // Divides by all ordered pairs, so unconnected ones add nothing to the sum but still lower
        // the mean.
        EXPECT_EQ(one.path_length_all, static_cast<double>(sum) / static_cast<double>(N * (N - 1)));
        EXPECT_EQ(one.diameter, diameter);
        for (size_t i = 0; i < N; ++i) {
            if (std::isnan(closeness[i]))
                EXPECT_TRUE(std::isnan(one.closeness[i]));
            else
                EXPECT_EQ(one.closeness[i], closeness[i]);
            // Betweenness adds many rounded fractions, and their order may differ from the loop
            // above, so a tolerance is needed: relative above 1, absolute below.
            EXPECT_NEAR(one.betweenness[i], betweenness[i], 1e-12 * std::max(1.0, betweenness[i]));
        }
        // Compared exactly, unlike the dense reference: the number of threads may not change even
        // the last bit.
        EXPECT_EQ(four.betweenness, one.betweenness);
        EXPECT_EQ(four.path_length_connected, one.path_length_connected);
        // Without per-node arrays dense networks search over bit rows instead of lists.
        for (int threads : {1, 3}) {
            NetworkSettings s;
            s.paths = true;
            s.threads = threads;
            const Network rows = recurrence::network(p, e, s);
            EXPECT_EQ(rows.path_length_connected, one.path_length_connected);
            EXPECT_EQ(rows.path_length_all, one.path_length_all);
            EXPECT_EQ(rows.diameter, one.diameter);
        }
    }
}

TEST(NetworkPaths, SixNodeFixtureAndAChainBesideAnIsolatedNode) {
    const Network six = withPaths(series({4, 11, 14, 13, 19, 17, 13, 5, 13, 17, 3, 13}, 2, tesk::MAX), 9.5f);
    EXPECT_EQ(six.path_length_connected, 5.0 / 3);
    EXPECT_EQ(six.diameter, 3);
    // Node 0 is the only neighbour of node 5, so it lies on the paths from 5 to the four others,
    // and it carries one of the two shortest paths between 3 and 4: 4 + 0.5 = 4.5.
    EXPECT_EQ(six.betweenness, (std::vector<double>{4.5, 1.5, 0, 1, 3, 0}));
    EXPECT_EQ(six.closeness, (std::vector<double>{5.0 / 7, 5.0 / 8, 5.0 / 9, 5.0 / 8, 5.0 / 7, 5.0 / 11}));
    // Nine points one apart and one far away: the two conventions differ.
    const Network chain = withPaths(series({0, 1, 2, 3, 4, 5, 6, 7, 8, 100}, 1, tesk::EUCLIDEAN), 1.5f);
    // Among nine nodes in line, 9 - d pairs lie d steps apart, which sums to 120, or 240 in both
    // directions. The connected mean divides by 9 * 8 = 72, the other by 10 * 9 = 90 because it
    // includes the isolated node.
    EXPECT_EQ(chain.path_length_connected, 240.0 / 72);
    EXPECT_EQ(chain.path_length_all, 240.0 / 90);
    EXPECT_EQ(chain.diameter, 8);
    EXPECT_TRUE(std::isnan(chain.closeness[9]));
    EXPECT_EQ(chain.betweenness[4], 16.0);  // the middle of the chain: 4 x 4 pairs through it
    // The same from the searches over bit rows (no per-node arrays).
    NetworkSettings rowsOnly;
    rowsOnly.paths = true;
    const Network overRows = recurrence::network(series({0, 1, 2, 3, 4, 5, 6, 7, 8, 100}, 1, tesk::EUCLIDEAN), 1.5f, rowsOnly);
    EXPECT_EQ(overRows.path_length_connected, 240.0 / 72);
    EXPECT_EQ(overRows.path_length_all, 240.0 / 90);
    EXPECT_EQ(overRows.diameter, 8);
    // Without edges: no path at all.
    const Network none = withPaths(series({0, 10, 20}, 1, tesk::EUCLIDEAN), 1.0f);
    // No pair is connected, so this mean has nothing to divide by, while the one over all pairs is
    // 0 / 6.
    EXPECT_TRUE(std::isnan(none.path_length_connected));
    EXPECT_EQ(none.path_length_all, 0.0);
    EXPECT_EQ(none.diameter, 0);
}

TEST(NetworkPaths, RingLatticeOfOneCirclePeriod) {
    const double pi = std::acos(-1.0);
    for (int N : {50, 101})
        for (int k : {1, 3, 7}) {
            std::vector<float> x;
            for (int j = 0; j < N; ++j) {
                x.push_back(static_cast<float>(std::cos(2 * pi * j / N)));
                x.push_back(static_cast<float>(std::sin(2 * pi * j / N)));
            }
            // Points j steps apart on the unit circle have distance 2 sin(pi j / N). This
            // threshold is midway between the distances for k and k + 1 steps, so each point links
            // to exactly k neighbours on either side and float rounding cannot tip a link.
            const float e = static_cast<float>(std::sin(pi * k / N) + std::sin(pi * (k + 1) / N));
            const Network ring = withPaths(series(x, 2, tesk::EUCLIDEAN), e, 3);
            int64_t hops = 0;
            // One hop covers at most k steps, so the shorter way round is divided by k and rounded
            // up. With N = 50, k = 3 and d = 40 that way is 10 steps, and (10 + 2) / 3 gives 4
            // hops.
            for (int d = 1; d < N; ++d) hops += (std::min(d, N - d) + k - 1) / k;
            SCOPED_TRACE("N " + std::to_string(N) + " k " + std::to_string(k));
            EXPECT_EQ(ring.diameter, (N / 2 + k - 1) / k);
            // Every node of the ring sees the same distances, so the mean from one node to its N -
            // 1 others is the mean of the network.
            EXPECT_EQ(ring.path_length_connected, static_cast<double>(hops) / (N - 1));
        }
}

}  // namespace

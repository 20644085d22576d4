// Inter-system recurrence networks against published fixture values, the
// dense block matrix, exact identities and closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "dense_plot.h"
#include "network.h"
#include "random.h"
#include "tesk.h"

namespace {

using recurrence::InterSystemNetwork;
using recurrence::InterSystemThresholds;
using recurrence::NetworkSettings;
using recurrence::Parameters;

using Dense = std::vector<std::vector<char>>;

using denseplot::densePlot;
using denseplot::randomSeries;

Parameters twoSeries(std::vector<float> x, std::vector<float> y, int ncols, int m, tesk::norm norm, int64_t w) {
    Parameters p;
    p.x = std::move(x);
    p.y = std::move(y);
    p.ncols = ncols;
    p.m = m;
    p.norm = norm;
    p.w = w;
    p.kind = tesk::JRP;
    return p;
}

Parameters alone(const Parameters& p, bool second) {
    Parameters a = p;
    a.kind = tesk::RP;
    if (second) a.x = p.y;
    a.y.clear();
    return a;
}

// One direction straight from the definitions: C the cross block (rows the
// centre system), A the other system's own adjacency.
struct CrossDirection {
    std::vector<int64_t> degree;
    std::vector<double> local;
    int64_t triangles = 0, triples = 0;
    double transitivity = 0, globalClustering = 0;
};

CrossDirection bruteForce(const Dense& C, const Dense& A) {
    CrossDirection d;
    const size_t N = C.size();
    double sum = 0;
    for (size_t v = 0; v < N; ++v) {
        std::vector<size_t> neighbours;
        for (size_t p = 0; p < N; ++p)
            if (C[v][p]) neighbours.push_back(p);
        int64_t linked = 0;
        for (size_t a = 0; a < neighbours.size(); ++a)
            for (size_t b = a + 1; b < neighbours.size(); ++b) linked += A[neighbours[a]][neighbours[b]];
        const int64_t k = static_cast<int64_t>(neighbours.size());
        d.degree.push_back(k);
        d.local.push_back(k >= 2 ? static_cast<double>(linked) / static_cast<double>(k * (k - 1) / 2) : 0.0);
        sum += d.local.back();
        d.triangles += linked;
        d.triples += k * (k - 1) / 2;
    }
    d.transitivity = d.triples ? static_cast<double>(d.triangles) / static_cast<double>(d.triples) : 0.0;
    d.globalClustering = sum / static_cast<double>(N);
    return d;
}

Dense transposed(const Dense& C) {
    Dense T(C[0].size(), std::vector<char>(C.size()));
    for (size_t i = 0; i < C.size(); ++i)
        for (size_t j = 0; j < C[i].size(); ++j) T[j][i] = C[i][j];
    return T;
}

Dense withoutDiagonal(Dense A) {
    for (size_t i = 0; i < A.size(); ++i) A[i][i] = 0;
    return A;
}

TEST(InterSystemNetwork, EqualsTheDenseBlockMatrixForAnyThreadsAndBlocks) {
    struct Case {
        tesk::norm norm;
        int ncols, m;
        int64_t w;
        InterSystemThresholds e;
        int64_t values;
    };
    const Case cases[] = {{tesk::MAX, 1, 1, 1, {0.1f, 0.15f, 0.12f}, 200},
                          {tesk::EUCLIDEAN, 2, 2, 3, {0.3f, 0.25f, 0.35f}, 300},
                          {tesk::MIN, 1, 3, 0, {0.3f, 0.2f, 0.25f}, 150}};
    for (const Case& c : cases) {
        // y a noisy, shifted copy of x: the cross plot is far from empty and far from full.
        std::vector<float> x = randomSeries(c.values, c.values * c.ncols), y = randomSeries(c.values + 1, c.values * c.ncols);
        for (size_t k = 0; k < y.size(); ++k) y[k] = 0.7f * x[(k + 2 * c.ncols) % x.size()] + 0.3f * y[k];
        const Parameters p = twoSeries(x, y, c.ncols, c.m, c.norm, c.w);
        Parameters cross = p;
        cross.kind = tesk::CRP;
        cross.w = 0;
        const Dense C = densePlot(cross, c.e.eCross);
        const Dense Ax = withoutDiagonal(densePlot(alone(p, false), c.e.e));
        const Dense Ay = withoutDiagonal(densePlot(alone(p, true), c.e.e2));
        const CrossDirection xy = bruteForce(C, Ay), yx = bruteForce(transposed(C), Ax);
        int64_t crossEdges = 0;
        for (int64_t k : xy.degree) crossEdges += k;
        ASSERT_GT(xy.triangles, 0);
        ASSERT_GT(yx.triangles, 0);
        for (int threads : {1, 4})
            for (int64_t blockRows : {0, 41}) {
                SCOPED_TRACE("norm " + std::to_string(c.norm) + " threads " + std::to_string(threads) + " blocks of " +
                             std::to_string(blockRows));
                NetworkSettings s;
                s.perNode = true;
                s.threads = threads;
                s.blockRows = blockRows;
                const InterSystemNetwork got = recurrence::interSystemNetwork(p, c.e, s);
                EXPECT_EQ(got.nodes, static_cast<int64_t>(C.size()));
                EXPECT_EQ(got.cross_edges, crossEdges);
                EXPECT_EQ(got.cross_density, static_cast<double>(crossEdges) / static_cast<double>(C.size() * C.size()));
                EXPECT_EQ(got.crossDegreeXY, xy.degree);
                EXPECT_EQ(got.crossDegreeYX, yx.degree);
                EXPECT_EQ(got.crossClusteringXY, xy.local);
                EXPECT_EQ(got.crossClusteringYX, yx.local);
                EXPECT_EQ(got.cross_triangles_xy, xy.triangles);
                EXPECT_EQ(got.cross_triples_xy, xy.triples);
                EXPECT_EQ(got.cross_triangles_yx, yx.triangles);
                EXPECT_EQ(got.cross_triples_yx, yx.triples);
                EXPECT_EQ(got.cross_transitivity_xy, xy.transitivity);
                EXPECT_EQ(got.cross_transitivity_yx, yx.transitivity);
                EXPECT_EQ(got.cross_global_clustering_xy, xy.globalClustering);
                EXPECT_EQ(got.cross_global_clustering_yx, yx.globalClustering);
                // The internal networks are each series' own.
                const recurrence::Network ownX = recurrence::network(alone(p, false), c.e.e, s);
                const recurrence::Network ownY = recurrence::network(alone(p, true), c.e.e2, s);
                EXPECT_EQ(got.x.edges, ownX.edges);
                EXPECT_EQ(got.x.transitivity, ownX.transitivity);
                EXPECT_EQ(got.x.degree, ownX.degree);
                EXPECT_EQ(got.y.edges, ownY.edges);
                EXPECT_EQ(got.y.global_clustering, ownY.global_clustering);
                EXPECT_EQ(got.y.nodeTriangles, ownY.nodeTriangles);
                // Without clustering the cross degrees stay.
                s.clustering = false;
                const InterSystemNetwork degrees = recurrence::interSystemNetwork(p, c.e, s);
                EXPECT_EQ(degrees.cross_edges, crossEdges);
                EXPECT_EQ(degrees.crossDegreeYX, yx.degree);
                EXPECT_TRUE(std::isnan(degrees.cross_transitivity_xy));
            }
    }
}

// Any graph as recurrences: node i at a vector of n + E integer coordinates
// (one per node, one per edge) under the Manhattan norm: the edge coordinates
// of i are 1 on its edges, its own coordinate D + 1 - k_i (D the largest
// degree), every other 0. Then |u_i - u_j| = 2D + 2 - 2 A_ij exactly, so that
// one threshold 2D + 1 realises the graph in all three plots. The nodes of X
// are the vectors of x in order, those of Y of y; the shorter list is padded
// with nodes of no edge (-1), which change no cross count (padding nodes on
// one side link each other, at distance 0, but no node of the other side).
Parameters realised(int nodes, const std::vector<std::pair<int, int>>& edges, std::vector<int> X, std::vector<int> Y,
                    float& e) {
    const int dims = nodes + 1 + static_cast<int>(edges.size());  // the last node coordinate is the padding's
    std::vector<int> degree(static_cast<size_t>(nodes), 0);
    for (const auto& [a, b] : edges) ++degree[a], ++degree[b];
    const int D = *std::max_element(degree.begin(), degree.end());
    auto vector = [&](int node) {
        std::vector<float> u(static_cast<size_t>(dims), 0.0f);
        if (node < 0) {
            u[static_cast<size_t>(nodes)] = static_cast<float>(D + 1);
            return u;
        }
        u[static_cast<size_t>(node)] = static_cast<float>(D + 1 - degree[static_cast<size_t>(node)]);
        for (size_t k = 0; k < edges.size(); ++k)
            if (edges[k].first == node || edges[k].second == node) u[static_cast<size_t>(nodes + 1) + k] = 1;
        return u;
    };
    while (X.size() < Y.size()) X.push_back(-1);
    while (Y.size() < X.size()) Y.push_back(-1);
    std::vector<float> x, y;
    for (int node : X) for (float v : vector(node)) x.push_back(v);
    for (int node : Y) for (float v : vector(node)) y.push_back(v);
    e = static_cast<float>(2 * D + 1);
    return twoSeries(x, y, dims, 1, tesk::MIN, 1);
}

TEST(InterSystemNetwork, SmallTestNetworkOfThePeers) {
    // pyunicorn's InteractingNetworks.SmallTestNetwork() and its documented
    // cross values, X and Y the node lists given.
    const std::vector<std::pair<int, int>> edges = {{0, 3}, {0, 4}, {0, 5}, {1, 2}, {1, 3}, {1, 4}, {2, 4}};
    struct Case {
        std::vector<int> X, Y;
        double transitivity, clustering;  // pyunicorn's cross_transitivity(X, Y), cross_global_clustering(X, Y)
        int64_t crossEdges;
    };
    const Case cases[] = {{{0, 3, 5}, {1, 2, 4}, 0.0, 0.0, 2},  // cross_link_density 2/9
                          {{2}, {1, 3, 4}, 1.0, 1.0, 2},
                          {{3, 4}, {1, 2}, 1.0, 0.5, 3},
                          {{0, 5}, {1, 2, 3, 4}, 0.0, 0.0, 2}};  // cross_link_density 1/4 = 2 / (2 * 4)
    for (const Case& c : cases)
        for (bool swapped : {false, true}) {
            SCOPED_TRACE("X of " + std::to_string(c.X.size()) + " nodes" + (swapped ? ", swapped" : ""));
            float e = 0;
            const Parameters p = swapped ? realised(6, edges, c.Y, c.X, e) : realised(6, edges, c.X, c.Y, e);
            const InterSystemNetwork net = recurrence::interSystemNetwork(p, {e, e, e}, {});
            EXPECT_EQ(net.cross_edges, c.crossEdges);
            // Padding nodes have no cross link: only the mean over X counts them.
            const double padded = static_cast<double>(net.nodes) / static_cast<double>(c.X.size());
            EXPECT_EQ(swapped ? net.cross_transitivity_yx : net.cross_transitivity_xy, c.transitivity);
            EXPECT_EQ((swapped ? net.cross_global_clustering_yx : net.cross_global_clustering_xy) * padded, c.clustering);
        }
    float e = 0;
    const Parameters p = realised(6, edges, {0, 3, 5}, {1, 2, 4}, e);
    const InterSystemNetwork first = recurrence::interSystemNetwork(p, {e, e, e}, {});
    EXPECT_EQ(first.cross_density, 2.0 / 9);
    EXPECT_EQ(first.x.density, 2.0 / 3);  // internal_link_density([0, 3, 5])
    EXPECT_EQ(first.y.triangles, 1);      // 1, 2, 4
}

TEST(InterSystemNetwork, ACopyIsLinkedToItselfAcrossExactly) {
    // y = x: vector v of y is linked to v and its neighbours, so that
    // k_v + 1 Y-neighbours hold t_v + k_v linked pairs.
    const Parameters p = twoSeries(randomSeries(5, 400), randomSeries(5, 400), 2, 2, tesk::EUCLIDEAN, 1);
    const float e = 0.3f;
    const InterSystemNetwork net = recurrence::interSystemNetwork(p, {e, e, e}, {});
    const recurrence::Network own = recurrence::network(alone(p, false), e, {});
    ASSERT_GT(own.triangles, 0);
    EXPECT_EQ(net.cross_edges, 2 * own.edges + net.nodes);
    EXPECT_EQ(net.cross_triangles_xy, 3 * own.triangles + 2 * own.edges);
    EXPECT_EQ(net.cross_triples_xy, own.triples + 2 * own.edges);
    EXPECT_EQ(net.cross_triangles_yx, net.cross_triangles_xy);
    EXPECT_EQ(net.cross_global_clustering_yx, net.cross_global_clustering_xy);
}

// Independent uniforms, one threshold for all three plots: every point of
// either series is an i.i.d. draw, so each cross measure has the single
// network's closed form: density 2e - e^2, transitivity (9 - 6e)/(12 - 10e),
// clustering 3/4 + e(4 ln 2 - 5/2). Tolerances about four spreads over seeds at N = 2000.
TEST(InterSystemNetwork, IndependentUniformsMeetTheClosedForms) {
    const double e = 0.1;
    NetworkSettings s;
    s.threads = 0;
    const Parameters p = twoSeries(randomSeries(21, 2000), randomSeries(22, 2000), 1, 1, tesk::MAX, 1);
    const InterSystemNetwork net = recurrence::interSystemNetwork(p, {0.1f, 0.1f, 0.1f}, s);
    const double transitivity = (9 - 6 * e) / (12 - 10 * e), clustering = 0.75 + e * (4 * std::log(2.0) - 2.5);
    EXPECT_NEAR(net.cross_density, 2 * e - e * e, 3e-3);
    EXPECT_NEAR(net.cross_transitivity_xy, transitivity, 6e-3);
    EXPECT_NEAR(net.cross_transitivity_yx, transitivity, 6e-3);
    EXPECT_NEAR(net.cross_global_clustering_xy, clustering, 6e-3);
    EXPECT_NEAR(net.cross_global_clustering_yx, clustering, 6e-3);
    EXPECT_NEAR(net.x.transitivity, transitivity, 6e-3);
    EXPECT_NEAR(net.y.transitivity, transitivity, 6e-3);
}

TEST(InterSystemNetwork, RatesGiveEachPlotItsExactThreshold) {
    const Parameters p = twoSeries(randomSeries(8, 300), randomSeries(9, 300), 1, 2, tesk::EUCLIDEAN, 1);
    const InterSystemThresholds e = recurrence::interSystemThresholdsForRates(p, 0.05, 0.1, 0.08);
    EXPECT_EQ(e.e, recurrence::thresholdForRate(alone(p, false), 0.05).e);
    EXPECT_EQ(e.e2, recurrence::thresholdForRate(alone(p, true), 0.1).e);
    // The cross rate over all Nemb^2 pairs: the smallest threshold reaching it.
    NetworkSettings s;
    s.clustering = false;
    const InterSystemNetwork at = recurrence::interSystemNetwork(p, e, s);
    const int64_t wanted = static_cast<int64_t>(std::ceil(0.08 * static_cast<double>(at.nodes * at.nodes)));
    EXPECT_GE(at.cross_edges, wanted);
    const InterSystemNetwork below = recurrence::interSystemNetwork(p, {e.e, e.e2, std::nextafterf(e.eCross, 0.0f)}, s);
    EXPECT_LT(below.cross_edges, wanted);
}

TEST(InterSystemNetwork, RefusesWhatHasNoTwoSystemsOfOneShape) {
    const Parameters p = twoSeries(randomSeries(3, 60), randomSeries(4, 60), 2, 1, tesk::MAX, 1);
    const InterSystemThresholds e{0.1f, 0.1f, 0.1f};
    Parameters one = p;
    one.y.clear();
    Parameters shapes = p;
    shapes.ncols2 = 3;
    shapes.y.resize(90);
    Parameters lengths = p;
    lengths.y.resize(40);
    Parameters patterns = p;
    patterns.norm = tesk::OP;
    patterns.m = 2;
    for (const Parameters& bad : {one, shapes, lengths, patterns})
        EXPECT_THROW(recurrence::interSystemNetwork(bad, e, {}), std::invalid_argument);
    EXPECT_THROW(recurrence::interSystemNetwork(p, {0.1f, 0.1f, -1.0f}, {}), std::invalid_argument);
    EXPECT_THROW(recurrence::interSystemThresholdsForRates(p, 0.05, 0.05, 1.5), std::invalid_argument);
}

}  // namespace

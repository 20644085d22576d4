// Recurrence networks against the dense plot of an object's point list,
// against fixtures of known values and against closed forms.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dense_plot.h"
#include "network.h"
#include "random.h"
#include "tesk.h"

namespace {

using recurrence::Network;
using recurrence::NetworkSettings;
using recurrence::Parameters;

using denseplot::densePlot;
using denseplot::randomSeries;

// For the kinds other than RP the second series is the first one reversed, so one random series is
// enough to set up a joint or a cross plot. The delay t is fixed at 1, so ncols * (n + m - 1)
// values give n embedded vectors.
Parameters parameters(std::vector<float> x, int ncols, int m, tesk::rptype kind, tesk::norm norm, int64_t w) {
    Parameters p;
    p.x = std::move(x);
    p.ncols = ncols;
    p.m = m;
    p.t = 1;
    p.kind = kind;
    p.norm = norm;
    p.w = w;
    // By now the argument x has been moved from, so the copy has to come from p.x. For RP p.y
    // stays empty.
    if (kind != tesk::RP) {
        p.y = p.x;
        std::reverse(p.y.begin(), p.y.end());
    }
    return p;
}

// Each plot is compared with the dense one bit by bit, over the full width of the packed words, so
// that bits behind the last column are checked as well as the points themselves.
TEST(RecurrenceRows, AreTheObjectsPointsRowByRow) {
    struct Case {
        tesk::rptype kind;
        tesk::norm norm;
        int m;
        int64_t w;
        float e;
    };
    const Case cases[] = {{tesk::RP, tesk::EUCLIDEAN, 2, 1, 0.2f}, {tesk::RP, tesk::MAX, 1, 0, 0.1f},
                          {tesk::RP, tesk::MIN, 3, 5, 0.05f},     {tesk::JRP, tesk::EUCLIDEAN, 2, 1, 0.3f},
                          {tesk::CRP, tesk::MAX, 2, 3, 0.2f},     {tesk::RP, tesk::OP, 3, 1, 0.0f},
                          {tesk::RP, tesk::EUCLIDEAN, 1, -4, 0.0f}};
    // At delay 1 an embedding of m values uses up m - 1 of the series: 129 + m values leave 129 +
    // m - (m - 1) = 130 vectors whatever m is.
    for (const Case& c : cases) {
        // 130 vectors: the last word of a row is partly past the plot.
        const Parameters p = parameters(randomSeries(7, 129 + c.m), 1, c.m, c.kind, c.norm, c.w);
        const auto plot = densePlot(p, c.e);
        const recurrence::RecurrenceRows rows(p, c.e);
        const int64_t N = rows.Nemb(), words = rows.wordsPerRow();
        ASSERT_EQ(N, static_cast<int64_t>(plot.size()));
        for (int threads : {1, 3}) {
            // The buffer starts with every bit set, so fill has to write the zeros too. A version
            // that only ORed points in would pass on a zeroed buffer and fail here.
            std::vector<uint64_t> bits(static_cast<size_t>(N * words), ~uint64_t{0});
            rows.fill(0, N, bits.data(), threads);
            int64_t set = 0;
            for (int64_t i = 0; i < N; ++i)
                for (int64_t j = 0; j < words * 64; ++j) {
                    // Column j sits in word j / 64 of its row, lowest bit first: column 129 is bit
                    // 1 of word 2.
                    const bool bit = (bits[static_cast<size_t>(i * words + j / 64)] >> (j % 64)) & 1;
                    set += bit;
                    // The test j < N comes first and guards the index into plot. For the columns
                    // past the plot it makes the expected bit 0.
                    ASSERT_EQ(bit, j < N && plot[static_cast<size_t>(i)][static_cast<size_t>(j)])
                        << "kind " << c.kind << " norm " << c.norm << " row " << i << " column " << j;
                }
            // The bits summed over the whole buffer must also agree with the point count of an
            // ordinary run, which ties the rows to a second result besides the dense plot.
            EXPECT_EQ(set, recurrence::run(p, c.e).nPoints);
        }
        // A block from the middle is those rows of the whole.
        std::vector<uint64_t> middle(static_cast<size_t>(5 * words));
        std::vector<uint64_t> whole(static_cast<size_t>(N * words));
        rows.fill(0, N, whole.data());
        // The range is half open, rows 60 to 64, and the output begins at the start of the buffer
        // rather than at row 60. That is why middle holds 5 rows and is compared with whole from
        // word 60 * words on.
        rows.fill(60, 65, middle.data(), 2);
        EXPECT_TRUE(std::equal(middle.begin(), middle.end(), whole.begin() + 60 * words));
    }
    const Parameters p = parameters(randomSeries(1, 20), 1, 1, tesk::RP, tesk::MAX, 1);
    EXPECT_THROW(recurrence::RecurrenceRows(p, -1.0f), std::invalid_argument);
    const recurrence::RecurrenceRows rows(p, 0.1f);
    std::vector<uint64_t> bits(1);
    // Twenty values at m = 1 give rows 0 to 19, so an end of 21 is out of range. The buffer holds
    // a single word, so the refusal has to come before anything is written.
    EXPECT_THROW(rows.fill(19, 21, bits.data()), std::invalid_argument);
}

// Every measure straight from its definition on the dense adjacency matrix.
Network bruteForce(const Parameters& p, float e) {
    auto A = densePlot(p, e);
    const int64_t N = static_cast<int64_t>(A.size());
    // A node is not its own neighbour. Whatever the plot has on the main diagonal is cleared
    // first, since a point there would add 1 to the degree and false triangles to the count.
    for (int64_t i = 0; i < N; ++i) A[static_cast<size_t>(i)][static_cast<size_t>(i)] = 0;
    Network net;
    net.nodes = N;
    net.degree.assign(static_cast<size_t>(N), 0);
    net.nodeTriangles.assign(static_cast<size_t>(N), 0);
    net.localClustering.assign(static_cast<size_t>(N), 0.0);
    for (int64_t i = 0; i < N; ++i)
        for (int64_t j = 0; j < N; ++j) net.degree[static_cast<size_t>(i)] += A[i][j];
    // With i < j < k each triangle is met once and credited to its three corners, so the node
    // counts add up to 3 * triangles.
    for (int64_t i = 0; i < N; ++i)
        for (int64_t j = i + 1; j < N; ++j)
            for (int64_t k = j + 1; k < N; ++k)
                if (A[i][j] && A[j][k] && A[i][k]) {
                    ++net.triangles;
                    ++net.nodeTriangles[static_cast<size_t>(i)];
                    ++net.nodeTriangles[static_cast<size_t>(j)];
                    ++net.nodeTriangles[static_cast<size_t>(k)];
                }
    double sumC = 0, sumT = 0;
    for (int64_t i = 0; i < N; ++i) {
        const int64_t k = net.degree[static_cast<size_t>(i)];
        // The degrees count every edge from both ends; the sum is halved after the loop.
        net.edges += k;
        net.degree_max = std::max(net.degree_max, k);
        net.triples += k * (k - 1) / 2;
        sumT += static_cast<double>(net.nodeTriangles[static_cast<size_t>(i)]);
        // A node with fewer than two neighbours has no pair to be linked and keeps the value 0. It
        // still counts as a node in the mean over N.
        if (k >= 2) net.localClustering[static_cast<size_t>(i)] = net.nodeTriangles[static_cast<size_t>(i)] / (k * (k - 1) / 2.0);
        sumC += net.localClustering[static_cast<size_t>(i)];
    }
    net.edges /= 2;
    net.density = 2.0 * net.edges / (static_cast<double>(N) * (N - 1));
    // sumT is already three times the number of triangles, so this is the usual 3 * triangles /
    // triples.
    net.transitivity = sumT / net.triples;
    net.global_clustering = sumC / N;
    // Assortativity as the Pearson correlation of the degrees at the two
    // ends of every edge taken both ways.
    long double sx = 0, sxx = 0, sxy = 0, n = 0;
    for (int64_t i = 0; i < N; ++i)
        for (int64_t j = 0; j < N; ++j)
            if (A[i][j]) {
                const long double a = net.degree[static_cast<size_t>(i)], b = net.degree[static_cast<size_t>(j)];
                sx += a;
                sxx += a * a;
                sxy += a * b;
                n += 1;
            }
    // Each edge enters in both directions, so both ends have the same mean and the same variance,
    // and sums over one end are enough.
    const long double mean = sx / n;
    net.assortativity = static_cast<double>((sxy / n - mean * mean) / (sxx / n - mean * mean));
    return net;
}

TEST(Network, EqualsTheDenseDefinitionsForAnyThreadsAndBlocks) {
    struct Case {
        tesk::rptype kind;
        tesk::norm norm;
        int ncols, m;
        int64_t w;
        float e;
        int64_t values;
    };
    // The cases give 200, 170, 148, 179 and 158 nodes. Neither 9 nor 64 divides any of them, so
    // those block sizes end on a short block: 200 = 22 * 9 + 2.
    const Case cases[] = {{tesk::RP, tesk::EUCLIDEAN, 1, 2, 1, 0.15f, 201}, {tesk::RP, tesk::MAX, 2, 1, 0, 0.3f, 340},
                          {tesk::RP, tesk::EUCLIDEAN, 1, 3, 4, 0.25f, 150}, {tesk::JRP, tesk::MAX, 1, 2, 1, 0.4f, 180},
                          {tesk::RP, tesk::OP, 1, 3, 1, 0.0f, 160}};
    for (const Case& c : cases) {
        const Parameters p = parameters(randomSeries(c.values, c.values), c.ncols, c.m, c.kind, c.norm, c.w);
        const Network want = bruteForce(p, c.e);
        for (int threads : {1, 4})
            for (int64_t blockRows : {0, 9, 64}) {
                SCOPED_TRACE("kind " + std::to_string(c.kind) + " norm " + std::to_string(c.norm) + " threads " +
                             std::to_string(threads) + " blocks of " + std::to_string(blockRows));
                NetworkSettings s;
                s.perNode = true;
                s.threads = threads;
                s.blockRows = blockRows;
                const Network got = recurrence::network(p, c.e, s);
                // Counts and the quotients made from them must match to the last bit whatever the
                // threads and blocks. Only assortativity gets a tolerance, as the reference sums
                // it in long double.
                EXPECT_EQ(got.nodes, want.nodes);
                EXPECT_EQ(got.edges, want.edges);
                EXPECT_EQ(got.triangles, want.triangles);
                EXPECT_EQ(got.triples, want.triples);
                EXPECT_EQ(got.degree_max, want.degree_max);
                EXPECT_EQ(got.degree, want.degree);
                EXPECT_EQ(got.nodeTriangles, want.nodeTriangles);
                EXPECT_EQ(got.localClustering, want.localClustering);
                EXPECT_EQ(got.density, want.density);
                EXPECT_EQ(got.global_clustering, want.global_clustering);
                EXPECT_EQ(got.transitivity, want.transitivity);
                EXPECT_NEAR(got.assortativity, want.assortativity, 1e-12);
                // For small thresholds under the maximum norm transitivity tends to (3/4)^d for
                // uniform points in d dimensions, so the logarithm to base 3/4 recovers d: 9/16
                // gives 2.
                EXPECT_EQ(got.transitivity_dimension, std::log(got.transitivity) / std::log(0.75));
                int64_t nodes = 0;
                for (size_t k = 0; k < got.degreeDistribution.size(); ++k) {
                    nodes += got.degreeDistribution[k];
                    EXPECT_EQ(got.degreeDistribution[k], std::count(want.degree.begin(), want.degree.end(), int64_t(k)));
                }
                // The loop sees only the degrees the histogram has room for; the total shows that
                // no node lies beyond its end.
                EXPECT_EQ(nodes, got.nodes);
                // Without the clustering pass the degree measures stay.
                s.clustering = false;
                const Network degrees = recurrence::network(p, c.e, s);
                EXPECT_EQ(degrees.degree, want.degree);
                EXPECT_EQ(degrees.assortativity, got.assortativity);
                EXPECT_TRUE(std::isnan(degrees.transitivity));
            }
    }
}

TEST(Network, SixNodeFixtureOfThePeers) {
    // Points whose maximum-norm distances are at most 9 on the edges 0-3, 0-4,
    // 0-5, 1-2, 1-3, 1-4, 2-4 and at least 10 elsewhere.
    Parameters p = parameters({4, 11, 14, 13, 19, 17, 13, 5, 13, 17, 3, 13}, 2, 1, tesk::RP, tesk::MAX, 1);
    NetworkSettings s;
    s.perNode = true;
    // 9.5 lies between the largest linked distance, 9, and the smallest unlinked one, 10.
    const Network net = recurrence::network(p, 9.5f, s);
    EXPECT_EQ(net.edges, 7);
    EXPECT_EQ(net.degree, (std::vector<int64_t>{3, 3, 2, 2, 3, 1}));
    EXPECT_EQ(net.triangles, 1);
    // Degrees 3, 3, 2, 2, 3, 1 give 3 + 3 + 1 + 1 + 3 + 0 = 11 pairs of neighbours. The one
    // triangle is 1-2-4, hence transitivity 3/11 and a mean clustering of (1/3 + 1 + 1/3) / 6 =
    // 5/18.
    EXPECT_EQ(net.triples, 11);
    EXPECT_EQ(net.localClustering, (std::vector<double>{0, 1.0 / 3, 1, 0, 1.0 / 3, 0}));
    EXPECT_EQ(net.transitivity, 3.0 / 11);
    EXPECT_NEAR(net.global_clustering, 5.0 / 18, 1e-15);
    EXPECT_EQ(net.assortativity, -9.0 / 19);
    EXPECT_EQ(net.density, 7.0 / 15);
    EXPECT_EQ(net.degreeDistribution, (std::vector<int64_t>{0, 1, 2, 3}));
}

TEST(Network, OnePeriodOfACircleIsARingLattice) {
    for (int N : {60, 101})
        for (int k : {1, 4, 9}) {
            std::vector<float> x;
            const double pi = std::acos(-1.0);
            for (int j = 0; j < N; ++j) {
                x.push_back(static_cast<float>(std::cos(2 * pi * j / N)));
                x.push_back(static_cast<float>(std::sin(2 * pi * j / N)));
            }
            // Halfway between the chords of k and k + 1 steps.
            const float e = static_cast<float>(std::sin(pi * k / N) + std::sin(pi * (k + 1) / N));
            NetworkSettings s;
            s.perNode = true;
            const Network net = recurrence::network(parameters(x, 2, 1, tesk::RP, tesk::EUCLIDEAN, 1), e, s);
            SCOPED_TRACE("N " + std::to_string(N) + " k " + std::to_string(k));
            EXPECT_EQ(net.edges, int64_t{N} * k);
            EXPECT_EQ(net.degree_max, 2 * k);
            EXPECT_EQ(net.density, 2.0 * k / (N - 1));
            // For k = 4 a node has 8 neighbours, 28 pairs of which 18 are linked: 18/28 = 9/14, as
            // the formula gives. It holds while the neighbourhoods do not close around the circle,
            // and 3 * 9 = 27 stays below 60.
            const double C = 3.0 * (k - 1) / (2.0 * (2 * k - 1));
            EXPECT_EQ(net.transitivity, C);
            EXPECT_EQ(net.localClustering, std::vector<double>(static_cast<size_t>(N), C));
            EXPECT_NEAR(net.global_clustering, C, 1e-13);
            // All degrees are equal, so their variance is 0 and the correlation is undefined.
            EXPECT_TRUE(std::isnan(net.assortativity));
        }
}

// i.i.d. U(0,1) at m = 1: density 2e - e^2, C1 = (9 - 6e)/(12 - 10e), C2 =
// 3/4 + e(4 ln 2 - 5/2), and under the maximum norm over d columns the
// density and C1 to the power d. At N = 3000 their spread over seeds is 1e-3
// to 1.4e-3 (measured with numpy): the tolerances are four of those.
TEST(Network, UniformNoiseMeetsTheClosedForms) {
    struct Case {
        int ncols;
        float e;
        double tolerance;
    };
    for (const Case& c : {Case{1, 0.1f, 4e-3}, Case{2, 0.2f, 6e-3}}) {
        // The double is taken from the float threshold, so the closed forms use the very value the
        // network is given. One column at 0.1 expects density 0.19 and transitivity 8.4/11; two
        // columns at 0.2 expect 0.36^2 and 0.78^2.
        const double e = c.e, d = c.ncols;
        NetworkSettings s;
        s.threads = 0;
        const Network net =
            recurrence::network(parameters(randomSeries(11, 3000 * c.ncols), c.ncols, 1, tesk::RP, tesk::MAX, 1), c.e, s);
        SCOPED_TRACE("columns " + std::to_string(c.ncols));
        EXPECT_NEAR(net.density, std::pow(2 * e - e * e, d), c.tolerance);
        EXPECT_NEAR(net.transitivity, std::pow((9 - 6 * e) / (12 - 10 * e), d), c.tolerance);
        if (c.ncols == 1) {
            EXPECT_NEAR(net.global_clustering, 0.75 + e * (4 * std::log(2.0) - 2.5), c.tolerance);
        }
    }
}

TEST(Network, RefusesWhatIsNoNetwork) {
    // A cross plot relates the times of two series and is in general not symmetric, so it is no
    // adjacency matrix of an undirected graph.
    const Parameters crp = parameters(randomSeries(3, 50), 1, 1, tesk::CRP, tesk::MAX, 1);
    EXPECT_THROW(recurrence::network(crp, 0.1f, {}), std::invalid_argument);
    Parameters rp = crp;
    rp.kind = tesk::RP;
    NetworkSettings s;
    s.blockRows = -1;
    EXPECT_THROW(recurrence::network(rp, 0.1f, s), std::invalid_argument);
    EXPECT_THROW(recurrence::network(rp, -0.1f, {}), std::invalid_argument);
}

}  // namespace

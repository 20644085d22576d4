// The neighbour search of the dimension estimates: the eight-lane search
// against the plain one and a direct scan, any thread count, ties and bands.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "embedding.h"
#include "neighbours.h"
#include "random.h"

namespace {

using embedding::detail::Neighbours;

// With ties the values are five multiples of 0.25 from 0 to 1, so equal and zero distances are
// frequent. Without them they spread between -1 and 1.
std::vector<float> randomSeries(testrandom::Random& rng, size_t n, bool ties) {
    std::vector<float> x(n);
    for (float& v : x) v = ties ? static_cast<float>(rng.below(5)) * 0.25f : rng.unit() * 2.0f - 1.0f;
    return x;
}

// Every pair, through componentDistance.
Neighbours direct(const std::vector<float>& x, int ncols, int t, int M, tesk::norm norm, int64_t w) {
    Neighbours r;
    const int64_t N = static_cast<int64_t>(x.size()) / ncols;
    // Only vectors with i + m * t inside the series take part, so each also has a component for
    // dimension m + 1. With N = 20 and t = 4, m = 4 leaves 4 vectors and m = 5 leaves none, which
    // ends the loop early.
    for (int m = 1; m <= M && N - int64_t{m} * t > 0; ++m) {
        const int64_t n = N - int64_t{m} * t;
        r.index.emplace_back(n, -1);
        r.distance.emplace_back(n, std::numeric_limits<float>::infinity());
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j) {
                if (std::llabs(i - j) < w) continue;
                const float d = embedding::detail::componentDistance(x, ncols, t, norm, i, j, 0, m);
                // A zero distance is no neighbour, which also rules out i itself when w is 0. The
                // strict comparison gives a tie to the smallest j, and the search under test must
                // choose the same one. A vector without a neighbour keeps -1 and infinity.
                if (d > 0 && d < r.distance[m - 1][i]) r.distance[m - 1][i] = d, r.index[m - 1][i] = static_cast<int32_t>(j);
            }
    }
    return r;
}

// Distances are compared by their bits, so even a difference in the last place between two search
// widths fails.
void expectSame(const Neighbours& a, const Neighbours& b) {
    ASSERT_EQ(a.index.size(), b.index.size());
    for (size_t k = 0; k < a.index.size(); ++k) {
        EXPECT_EQ(a.index[k], b.index[k]) << "m = " << k + 1;
        for (size_t i = 0; i < a.distance[k].size(); ++i)
            EXPECT_EQ(std::memcmp(&a.distance[k][i], &b.distance[k][i], sizeof(float)), 0) << "m = " << k + 1 << ", i = " << i;
    }
}

TEST(EmbeddingNeighbours, EverySearchWidthEqualsADirectScanForAnyThreads) {
    testrandom::Random rng(25);
    for (int round = 0; round < 24; ++round) {
        const int ncols = round % 4 == 3 ? 2 : 1;
        const size_t N = 20 + static_cast<size_t>(rng.below(180));
        const std::vector<float> x = randomSeries(rng, N * ncols, round % 3 == 0);
        const int t = 1 + static_cast<int>(rng.below(4));
        const tesk::norm norm = round % 2 ? tesk::MAX : tesk::EUCLIDEAN;
        const int64_t w = rng.below(6);
        const int M = 1 + static_cast<int>(rng.below(6));
        const Neighbours want = direct(x, ncols, t, M, norm, w);
        for (int lanes : {1, 8, 16}) {
            // The limit is held outside the search call, so it applies to all three thread counts
            // below and lasts until it is set again.
            embedding::detail::limitSearchLanes(lanes);
            for (int threads : {1, 3, 8}) {
                SCOPED_TRACE("round " + std::to_string(round) + ", lanes " + std::to_string(lanes) + ", threads " +
                             std::to_string(threads));
                expectSame(embedding::detail::nearestNeighbours(x, ncols, t, M, norm, w, threads, {}), want);
            }
        }
        embedding::detail::limitSearchLanes(16);
    }
}

TEST(EmbeddingNeighbours, RefusalsSayWhatWouldWork) {
    embedding::EmbeddingSettings s;
    const std::vector<float> x{1, 2, 3, 4, 5, 6};
    EXPECT_THROW(embedding::falseNearest(x, 1, 0, s), std::invalid_argument);
    EXPECT_THROW(embedding::mutualInformation(x, 4, s), std::invalid_argument);  // 6 values, not rows of 4
    std::vector<float> gap = x;
    gap[3] = std::nanf("");
    // The message is checked as well as the type, hence no EXPECT_THROW. The data point is counted
    // from 0, like the index of the NaN in gap.
    try {
        embedding::cao(gap, 1, 1, s);
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("data point 3"), std::string::npos);
    }
    s.fnnNorm = tesk::MIN;
    EXPECT_THROW(embedding::falseNearest(x, 1, 1, s), std::invalid_argument);
    // Restores the defaults, so that the refused norm above cannot be what makes the next call
    // throw.
    s = {};
    s.boxes = 1;
    EXPECT_THROW(embedding::mutualInformation(x, 1, s), std::invalid_argument);
}

TEST(EmbeddingNeighbours, ProgressCountsQueriesUpToAll) {
    embedding::EmbeddingSettings s;
    std::vector<int64_t> seen;
    s.progress = [&](int64_t done, int64_t total) {
        EXPECT_LE(done, total);
        // Nothing locks seen although two threads are asked for, so the test depends on progress
        // calls that do not overlap.
        seen.push_back(done);
    };
    s.threads = 2;
    std::vector<float> x(300);
    for (size_t k = 0; k < x.size(); ++k) x[k] = std::sin(0.3f * static_cast<float>(k));
    embedding::falseNearest(x, 1, 2, s);
    ASSERT_FALSE(seen.empty());
    // This is 300 points less 2, the number of vectors direct() would use for m = 1 and t = 2.
    EXPECT_EQ(seen.back(), 298);
    for (size_t k = 1; k < seen.size(); ++k) EXPECT_LE(seen[k - 1], seen[k]);
}

}  // namespace

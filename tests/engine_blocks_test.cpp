// Block pictures against the object's point list: every block holds exactly
// the object's recurrence points (or distances) outside the Theiler band that
// fall into it, for every kind, norm, window, block size and thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <vector>

#include "tesk.h"

namespace {

// One plot to draw. The size is the most blocks allowed along a side, not the length of a block,
// and w may be zero or negative, which leaves no band out.
struct Case {
    tesk::rptype kind;
    tesk::norm norm;
    int ncols, m, t, w;
    int64_t size;
};

std::vector<float> randomSeries(std::mt19937& random, size_t n, bool ties) {
    std::uniform_real_distribution<float> uniform(-1.0f, 1.0f);
    std::vector<float> s(n);
    // With ties the values are whole numbers from -3 to 3, so many distances are equal or zero.
    for (float& v : s) v = ties ? std::round(uniform(random) * 3.0f) : uniform(random);
    return s;
}

// Both series come from the caller's generator and share one choice of ties, so the order of the
// draws decides the data. The second series is filled for an RP too, where fromObject passes the
// first one twice.
recurrence::Parameters parametersOf(const Case& c, std::mt19937& random, int points) {
    recurrence::Parameters p;
    const bool ties = random() % 2 == 0;
    p.x = randomSeries(random, static_cast<size_t>(points * c.ncols), ties);
    p.y = randomSeries(random, p.x.size(), ties);
    p.ncols = c.ncols;
    p.m = c.m;
    p.t = c.t;
    p.kind = c.kind;
    p.norm = c.norm;
    p.w = c.w;
    return p;
}

// The object's point list summed by block, pairs in the band left out.
struct Expected {
    std::vector<int64_t> recurrent;
    std::vector<double> sums;
    // Kept apart from recurrent because a point whose distance is NaN still counts as recurrent
    // but must not enter the mean.
    std::vector<int64_t> withDistance;
};
Expected fromObject(const recurrence::Parameters& p, float e, const recurrence::BlockPlot& plot) {
    tesk rp(p.x, p.kind == tesk::RP ? p.x : p.y, p.ncols, p.m, p.t, e, static_cast<int>(p.w), p.kind, p.norm, 1, 1, 1);
    Expected x{std::vector<int64_t>(plot.counted.size(), 0), std::vector<double>(plot.counted.size(), 0.0),
               std::vector<int64_t>(plot.counted.size(), 0)};
    // The list runs column by column, rows increasing: the order the blocks sum in.
    for (size_t k = 0; rp.points[k] != -9999; k += 3) {
        // Each point takes three values: its two indices counted from 1, then its distance.
        const int64_t i = static_cast<int64_t>(rp.points[k]) - 1, j = static_cast<int64_t>(rp.points[k + 1]) - 1;
        if (p.w > 0 && std::llabs(i - j) < p.w) continue;
        // Cells run down one column of blocks before the next. With blocks of 6 vectors and 7
        // blocks a side, i = 13 and j = 20 fall into row block 2 and column block 3, so cell 3 * 7
        // + 2 = 23.
        const size_t cell = static_cast<size_t>((j / plot.blockSize) * plot.blocks + i / plot.blockSize);
        ++x.recurrent[cell];
        if (!std::isnan(rp.points[k + 2])) {
            x.sums[cell] += rp.points[k + 2];
            ++x.withDistance[cell];
        }
    }
    return x;
}

class Blocks : public testing::TestWithParam<Case> {};

TEST_P(Blocks, HoldTheObjectsPointsBlockByBlock) {
    const Case& c = GetParam();
    // The seed depends on the case alone, so a failing case can be repeated by itself with the
    // same data.
    std::mt19937 random(static_cast<unsigned>(c.size * 131 + c.w * 17 + c.kind * 5 + c.norm));
    for (int trial = 0; trial < 3; ++trial) {
        recurrence::Parameters p = parametersOf(c, random, 40 + trial * 37);
        const float e = 0.3f + 0.4f * static_cast<float>(trial);
        for (int threads : {1, 3}) {
            p.threads = threads;
            recurrence::BlockPlot plot = recurrence::recurrenceBlocks(p, e, c.size);
            const int64_t Nemb = recurrence::embeddedVectors(p);
            ASSERT_EQ(plot.Nemb, Nemb);
            EXPECT_LE(plot.blocks, c.size);
            // The division rounds up so that the blocks never exceed the size asked for: 36
            // vectors at size 7 give blocks of 6, hence 6 blocks a side.
            EXPECT_EQ(plot.blockSize, Nemb <= c.size ? 1 : (Nemb + c.size - 1) / c.size);
            Expected expected = fromObject(p, e, plot);
            EXPECT_EQ(plot.recurrent, expected.recurrent) << "trial " << trial << ", threads " << threads;
            int64_t counted = 0;
            for (size_t cell = 0; cell < plot.counted.size(); ++cell) {
                counted += plot.counted[cell];
                EXPECT_EQ(plot.share[cell], plot.counted[cell] ? double(plot.recurrent[cell]) / double(plot.counted[cell]) : 0.0);
            }
            // Together the cells must hold every pair outside the band once, so a pair lost or
            // counted twice at a block edge shows here.
            EXPECT_EQ(counted, recurrence::countedPairs(Nemb, p.w));

            // Order patterns have no distances to average, and distanceBlocks refuses them, as the
            // last test checks.
            if (c.norm == tesk::OP) continue;
            recurrence::BlockPlot distances = recurrence::distanceBlocks(p, c.size);
            Expected all = fromObject(p, -1.0f, distances);
            EXPECT_EQ(distances.counted, plot.counted);
            for (size_t cell = 0; cell < distances.counted.size(); ++cell) {
                // NaN is unequal even to itself, so a cell without distances needs its own check.
                // The other means must match exactly, which depends on both sides adding up in the
                // same order.
                if (all.withDistance[cell] == 0)
                    EXPECT_TRUE(std::isnan(distances.meanDistance[cell]));
                else
                    EXPECT_EQ(distances.meanDistance[cell], all.sums[cell] / double(all.withDistance[cell]))
                        << "cell " << cell;
            }
        }
    }
}

// Size 1000 is more than the longest series of 114 points, so each vector gets its own block,
// while size 1 puts the whole plot into a single cell.
INSTANTIATE_TEST_SUITE_P(
    Engine, Blocks,
    testing::Values(Case{tesk::RP, tesk::EUCLIDEAN, 1, 1, 1, 1, 1000}, Case{tesk::RP, tesk::EUCLIDEAN, 1, 3, 2, 1, 7},
                    Case{tesk::RP, tesk::MAX, 2, 2, 1, 0, 10}, Case{tesk::RP, tesk::MIN, 1, 2, 3, 4, 16},
                    Case{tesk::RP, tesk::OP, 1, 3, 1, 1, 9}, Case{tesk::CRP, tesk::EUCLIDEAN, 1, 2, 1, 1, 5},
                    Case{tesk::CRP, tesk::MAX, 1, 1, 1, -2, 1000}, Case{tesk::JRP, tesk::EUCLIDEAN, 1, 2, 2, 3, 6},
                    Case{tesk::JRP, tesk::MIN, 2, 1, 1, 1, 1}));

TEST(Blocks, RefuseWhatCannotBeDrawn) {
    recurrence::Parameters p;
    p.x = {1, 2, 3, 4};
    EXPECT_THROW(recurrence::recurrenceBlocks(p, 0.5f, 0), std::invalid_argument);
    EXPECT_THROW(recurrence::recurrenceBlocks(p, -1.0f, 10), std::invalid_argument);
    p.norm = tesk::OP;
    EXPECT_THROW(recurrence::recurrenceBlocks(p, 0.5f, 10), std::invalid_argument);  // m * ncols = 1
    // Two components are enough for an order pattern, so this refusal comes from asking for
    // distances under that norm.
    p.m = 2;
    EXPECT_THROW(recurrence::distanceBlocks(p, 10), std::invalid_argument);
    p.norm = tesk::EUCLIDEAN;
    // Nine components reach at least 8 points past the first, more than the 4 points given.
    p.m = 9;
    EXPECT_THROW(recurrence::recurrenceBlocks(p, 0.5f, 10), std::invalid_argument);  // no vector
}

}  // namespace

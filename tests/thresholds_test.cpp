// Thresholds by rate and spread, correlation sums and runs at many thresholds,
// checked against separate runs (themselves checked against the plain sweep)
// and against a plain sort of every counted distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "sweep_kernels.h"
#include "random.h"
#include "result_compare.h"
#include "tesk.h"

namespace {

using recurrence::Parameters;
using sweepkernels::InstructionSet;
using resultcompare::bitsOf;
using resultcompare::expectSameResult;
using testrandom::Random;

// Integer values (many ties), plain values, and a few NaN and infinite values.
std::vector<float> series(Random& random, size_t values, int kind) {
    // Kind 0 draws from four whole numbers, so distances tie often; the default kind draws from
    // five quarter steps and swaps about one value in fifteen for NaN or an infinity.
    std::vector<float> s(values);
    for (float& v : s) {
        switch (kind) {
        case 0: v = static_cast<float>(random.below(4)); break;
        case 1: v = random.unit(); break;
        default:
            v = random.below(15) == 0 ? random.pick<float>({std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY})
                                      : static_cast<float>(random.below(5)) * 0.25f;
        }
    }
    return s;
}

// Draws one random case whose series embed to exactly the requested number of vectors, so a test
// can fix the plot size and leave the rest to chance.
Parameters randomParameters(Random& random, int64_t vectors) {
    Parameters p;
    p.kind = random.pick<tesk::rptype>({tesk::RP, tesk::CRP, tesk::JRP});
    p.norm = random.pick<tesk::norm>({tesk::EUCLIDEAN, tesk::MAX, tesk::MIN});
    p.ncols = random.pick<int>({1, 1, 2});
    p.m = 1 + random.below(3);
    p.t = 1 + random.below(2);
    const int kind = random.below(3);
    // The embedding worked backwards: a vector reaches (m - 1) * t points past its start, so 5
    // vectors with m = 3 and t = 2 need 9 points, each of ncols values.
    p.x = series(random, static_cast<size_t>((vectors + (p.m - 1) * p.t) * p.ncols), kind);
    // The second series must be as long as the first. Under an RP it stays empty, and
    // countedDistances falls back to x.
    if (p.kind != tesk::RP) p.y = series(random, p.x.size(), kind);
    const int64_t n = vectors;
    // Zero and negative widths keep the diagonal, 1 drops it, n - 1 leaves only the two corner
    // cells once n is 3 or more, and n leaves no pair at all.
    p.w = random.pick<int64_t>({-2, 0, 1, 1, 2, 5, n - 1, n});
    p.threads = random.pick<int>({1, 1, 2, 3, 7});
    return p;
}

// Every counted distance, from the object's own distance function: the larger
// of the two under a JRP, NaN when either is NaN.
std::vector<float> countedDistances(const Parameters& p) {
    const std::vector<float>& y = p.kind == tesk::RP ? p.x : p.y;
    // The object is built for its embedding and its distance function, so the threshold of 0 plays
    // no part in the values collected here.
    tesk rp(p.x, y, p.ncols, p.m, p.t, 0.0f, 1, p.kind, p.norm, 1, 0, 1);
    std::vector<float> d;
    // Walks the whole square, so a symmetric plot contributes each off-diagonal distance twice.
    // The rates tested below are shares of this same square.
    for (int64_t i = 0; i < rp.Nemb; ++i)
        for (int64_t j = 0; j < rp.Nemb; ++j) {
            // Pairs closer to the diagonal than w are left out: w = 1 removes the diagonal alone,
            // w = 2 also the cells beside it.
            if (p.w > 0 && std::llabs(i - j) < p.w) continue;
            const float* xi = rp.x.data() + i * p.ncols;
            // Only a CRP compares across the two series. A JRP first measures the pair within x,
            // then within y below.
            float value = rp.distance(xi, (p.kind == tesk::CRP ? y : p.x).data() + j * p.ncols);
            if (p.kind == tesk::JRP) {
                const float second = rp.distance(y.data() + i * p.ncols, y.data() + j * p.ncols);
                // std::max(value, second) returns value when second is NaN, which would turn an
                // undefined pair into a counted one, so NaN is tested first.
                value = std::isnan(value) || std::isnan(second) ? NAN : std::max(value, second);
            }
            d.push_back(value);
        }
    return d;
}

// Gives failure messages the settings of a case. The series values are left out, but the
// generators are seeded with constants, so a rerun draws the same case again.
std::string describe(const Parameters& p) {
    return "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " ncols " + std::to_string(p.ncols) +
           " m " + std::to_string(p.m) + " t " + std::to_string(p.t) + " w " + std::to_string(p.w) + " threads " +
           std::to_string(p.threads) + " values " + std::to_string(p.x.size());
}

#ifdef NDEBUG
constexpr int rounds = 40;
#else
constexpr int rounds = 6;  // the sanitizer build is much slower
#endif
// One vector has no pair off the diagonal, and 63, 64 and 65 lie on both sides of a power of two,
// where code that works in blocks changes its path.
const std::vector<int64_t> vectorCounts = {1, 2, 5, 63, 64, 65, 130, 200};

// A few thresholds of a plot's own distances and their neighbours, besides 0 and +inf.
std::vector<float> randomThresholds(Random& random, const std::vector<float>& distances, int count) {
    std::vector<float> e;
    for (int k = 0; k < count; ++k) {
        // A plot can have no counted distance, for instance when w equals the number of vectors; 1
        // then stands in so that the list still gets its entries.
        float d = distances.empty() ? 1.0f : distances[static_cast<size_t>(random.below(static_cast<int>(distances.size())))];
        // NaN must be replaced because the analyses refuse it as a threshold. The fixed values add
        // the two ends, 0 and infinity, and a tiny positive number.
        if (std::isnan(d) || random.below(6) == 0) d = random.pick<float>({0.0f, INFINITY, 0.5f, 1e-30f, 3.0f});
        // One float up or down decides whether a distance equal to d is counted, since only
        // distances strictly below the threshold are. Stepping towards 0 cannot make the threshold
        // negative.
        if (random.below(3) == 0) d = std::nextafter(d, random.below(2) ? INFINITY : 0.0f);
        e.push_back(d);
    }
    if (!e.empty() && random.below(3) == 0) e.push_back(e[0]);  // a duplicate
    return e;
}

// Sorts all finite distances to find the expected threshold independently, then confirms it with
// runs at that threshold and at the float just below.
TEST(ThresholdForRate, IsTheSmallestThresholdThatReachesTheRate) {
    Random random(14);
    for (int64_t vectors : vectorCounts)
        for (int round = 0; round < rounds; ++round) {
            Parameters p = randomParameters(random, vectors);
            std::vector<float> d = countedDistances(p);
            std::vector<float> finite;
            for (float v : d)
                if (std::isfinite(v)) finite.push_back(v);
            std::sort(finite.begin(), finite.end());
            const double square = static_cast<double>(vectors) * static_cast<double>(vectors);
            const double rate = random.pick<double>({1.0 / square, 0.01, 0.05, 0.3, 1.0, random.unit()});
            // The number of points is rounded up and refers to all cells, including those w
            // excludes: a rate of 0.3 on 5 vectors means 7.5 of 25, so 8 points are wanted.
            const int64_t K = static_cast<int64_t>(std::ceil(rate * square));
            // A rate of 0 is refused rather than answered, so such a draw has no threshold to
            // compare.
            if (rate <= 0) continue;
            // NaN and infinite distances never become points, so too few finite ones make the rate
            // unreachable and the search has to throw.
            if (static_cast<int64_t>(finite.size()) < K) {
                EXPECT_THROW(recurrence::thresholdForRate(p, rate), std::invalid_argument) << describe(p);
                continue;
            }
            const recurrence::RateThreshold found = recurrence::thresholdForRate(p, rate);
            ASSERT_EQ(found.wanted, K) << describe(p);
            // The K-th smallest distance sits at index K - 1. Points need a distance strictly
            // below the threshold, so the answer is the next float above it, not the distance
            // itself.
            EXPECT_EQ(bitsOf(found.e), bitsOf(std::nextafter(finite[static_cast<size_t>(K - 1)], INFINITY))) << describe(p);
            const int64_t reached = recurrence::run(p, found.e).nPoints;
            EXPECT_EQ(found.nPoints, reached) << describe(p);
            EXPECT_GE(reached, K) << describe(p);
            // One float lower must miss the target, which proves that the threshold is the
            // smallest possible and not merely sufficient.
            EXPECT_LT(recurrence::run(p, std::nextafter(found.e, 0.0f)).nPoints, K) << describe(p);
        }
}

// Long series are first counted on a sample of the columns. Here the sampled
// (even) columns differ from the others: vectors at one parity are all 0 and
// those at the other distinct, so the sample sees no zero distance where a
// quarter of all pairs have one, or half of its pairs at zero where a quarter
// are, and the search must look outside the sampled guess, in both directions.
TEST(ThresholdForRate, MisleadingSamplesStillGiveTheExactThreshold) {
    for (int zeros : {0, 1}) {
        Parameters p;
        for (int k = 0; k < 2100; ++k) p.x.push_back(k % 2 == zeros ? 0.0f : 10.0f + static_cast<float>(k));
        // Keeping the diagonal makes every cell of the square count, which the shares worked out
        // below rely on.
        p.w = 0;
        p.threads = 3;
        // Zero distances fill 1050 * 1050 cells plus 1050 on the diagonal of the distinct half:
        // 1103550 of 4410000, about 0.2502. Rate 0.1 is met by zeros alone, while 0.3 and 0.6 need
        // positive distances.
        for (double rate : {0.1, 0.3, 0.6}) {
            const recurrence::RateThreshold found = recurrence::thresholdForRate(p, rate);
            const int64_t reached = recurrence::run(p, found.e).nPoints;
            EXPECT_GE(reached, found.wanted) << rate;
            EXPECT_EQ(reached, found.nPoints) << rate;
            EXPECT_LT(recurrence::run(p, std::nextafter(found.e, 0.0f)).nPoints, found.wanted) << rate;
        }
    }
}

TEST(ThresholdForRate, UnreachableRatesNameTheLargestReachableOne) {
    Parameters p;
    p.x = {0, 1, NAN, 3, 4, 6};  // 5 finite vectors: 20 of the 30 pairs off the diagonal, of 36
    try {
        recurrence::thresholdForRate(p, 0.9);
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        // Rounded down to 4 digits, so that the rate printed can be asked for.
        EXPECT_NE(std::string(error.what()).find("at most 0.5555."), std::string::npos) << error.what();
    }
    // 0.5555 * 36 is 19.998, which rounds up to the 20 available pairs. A printed 0.5556 would
    // give 20.0016, ask for 21 and be refused.
    EXPECT_EQ(recurrence::thresholdForRate(p, 0.5555).nPoints, 20);
    // The exact limit must work too: if rounding left the product a hair above 20, rounding up
    // would ask for a 21st pair.
    EXPECT_EQ(recurrence::thresholdForRate(p, 20.0 / 36.0).nPoints, 20);
    // Six vectors are at most 5 apart, so a width of 6 excludes every cell.
    p.w = 6;  // no counted pair at all
    EXPECT_THROW(recurrence::thresholdForRate(p, 0.01), std::invalid_argument);
    // Finite values whose Euclidean squares overflow leave no finite distance either: the message says what to do.
    p.x = {0, 1e30f, 2e30f, 3e30f};
    // The diagonal has to be left out here: its four zeros are finite and would satisfy the 2
    // points that a rate of 0.1 wants of 16 cells.
    p.w = 1;
    try {
        recurrence::thresholdForRate(p, 0.1);
        FAIL() << "no error";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("rescale such a series"), std::string::npos) << error.what();
    }
}

// Checks one pass over many thresholds against a separate run for each. The thresholds are
// unsorted and may repeat, and row k has to answer threshold k.
TEST(CorrelationSum, EveryRowCountsWhatARunCounts) {
    Random random(15);
    for (int64_t vectors : vectorCounts)
        for (int round = 0; round < rounds; ++round) {
            Parameters p = randomParameters(random, vectors);
            const std::vector<float> thresholds = randomThresholds(random, countedDistances(p), 1 + random.below(6));
            const recurrence::CorrelationSum sum = recurrence::correlationSum(p, thresholds);
            ASSERT_EQ(sum.rows.size(), thresholds.size());
            // The number of counted pairs follows from the plot size and w alone, so pairs with a
            // NaN distance stay in it although they never become points.
            EXPECT_EQ(sum.countedPairs, recurrence::countedPairs(vectors, p.w));
            for (size_t k = 0; k < thresholds.size(); ++k) {
                const recurrence::Result r = recurrence::run(p, thresholds[k]);
                EXPECT_EQ(sum.rows[k].nPoints, r.nPoints) << describe(p) << " e " << thresholds[k];
                // Comparing bits lets a NaN match the same NaN, which == would reject.
                EXPECT_EQ(bitsOf(sum.rows[k].RR), bitsOf(r.RR)) << describe(p);
            }
        }
}

TEST(CorrelationSum, RangeRunsOverBucketEdgesFromTheSmallestToAboveTheLargestDistance) {
    Random random(16);
    for (int64_t vectors : vectorCounts)
        for (int round = 0; round < rounds; ++round) {
            Parameters p = randomParameters(random, vectors);
            // Infinity marks that no positive finite distance has been seen; the test for a
            // refusal below relies on it.
            float smallest = INFINITY, largest = 0;
            int64_t finite = 0;
            for (float d : countedDistances(p))
                if (std::isfinite(d)) {
                    ++finite;
                    largest = std::max(largest, d);
                    // Zeros are skipped because the range starts at the smallest positive
                    // distance, yet they remain in the finite count that the last row must reach.
                    if (d > 0) smallest = std::min(smallest, d);
                }
            const int count = random.pick<int>({2, 5, 64});
            if (std::isinf(smallest)) {
                EXPECT_THROW(recurrence::correlationSumRange(p, count), std::invalid_argument) << describe(p);
                continue;
            }
            const recurrence::CorrelationSum sum = recurrence::correlationSumRange(p, count);
            ASSERT_EQ(sum.rows.size(), static_cast<size_t>(count));
            // Clearing the low 16 bits keeps the sign, the exponent and 7 bits of the fraction,
            // which gives 128 edges per power of two. Between 2 and 4 they lie 1/64 apart.
            auto edgeBelow = [](float v) { return bitsOf(v) & 0xffff0000u; };
            EXPECT_EQ(bitsOf(sum.rows.front().threshold), edgeBelow(smallest)) << describe(p);
            // Adding 0x10000 to the bits moves up one edge and carries into the exponent at the
            // end of a power of two. The step is needed even when the largest distance is itself
            // an edge, as a distance equal to the threshold is not counted.
            EXPECT_EQ(bitsOf(sum.rows.back().threshold), edgeBelow(largest) + 0x10000u) << describe(p);
            EXPECT_EQ(sum.rows.back().nPoints, finite) << describe(p);
            for (size_t k = 0; k < sum.rows.size(); ++k) {
                EXPECT_EQ(bitsOf(sum.rows[k].threshold) & 0xffffu, 0u);
                if (k > 0) {
                    // Neighbours may be equal: if every distance is 1, only the edges 1 and 1 +
                    // 1/128 are available, however many rows are asked for.
                    EXPECT_LE(sum.rows[k - 1].threshold, sum.rows[k].threshold) << describe(p);
                }
                EXPECT_EQ(sum.rows[k].nPoints, recurrence::run(p, sum.rows[k].threshold).nPoints) << describe(p);
            }
        }
}

TEST(CorrelationSum, ColumnsOfAWorkedExample) {
    Parameters p;
    p.x = {0, 1, 3};  // distances 1, 2, 3 off the diagonal, twice each, and the diagonal's three zeros
    p.w = 0;
    const recurrence::CorrelationSum sum = recurrence::correlationSum(p, {2.5f, 1.5f, 0.0f, 4.0f});
    ASSERT_EQ(sum.countedPairs, 9);
    // Below 2.5 lie three zeros, two ones and two twos, 7 in all; below 1.5 the twos drop out,
    // leaving 5. Nothing is below 0, and all 9 are below 4.
    const std::vector<int64_t> nPoints = {7, 5, 0, 9};
    for (size_t k = 0; k < nPoints.size(); ++k) {
        EXPECT_EQ(sum.rows[k].nPoints, nPoints[k]);
        EXPECT_EQ(sum.rows[k].C, static_cast<double>(nPoints[k]) / 9);
    }
    // A slope needs a row before it, so the first has none.
    EXPECT_TRUE(std::isnan(sum.rows[0].slope));
    // The slope joins a row to the one before it in the order given, here from 2.5 down to 1.5.
    // The common divisor 9 cancels in C, leaving 5/7 over 1.5/2.5, about 0.66.
    EXPECT_DOUBLE_EQ(sum.rows[1].slope, std::log(5.0 / 7.0) / std::log(1.5 / 2.5));
    EXPECT_TRUE(std::isnan(sum.rows[3].slope));  // after C = 0
    // From the edge of the smallest positive distance to the edge above the largest.
    const recurrence::CorrelationSum range = recurrence::correlationSumRange(p, 3);
    EXPECT_EQ(range.rows[0].threshold, 1.0f);
    // 3 is an edge, but a threshold of 3 would miss the two distances equal to it, so the range
    // ends one edge higher.
    EXPECT_EQ(range.rows[2].threshold, 3.0f + 1.0f / 64);
    EXPECT_EQ(range.rows[2].nPoints, 9);
}

// Distances in the top range of the floats: the last edge is +inf, and the
// spacing below it passes the largest float.
TEST(CorrelationSum, RangeReachesInfinityAtTheTop) {
    Parameters p;
    p.x = {-1.7e38f, 1.7014e38f};
    p.norm = tesk::MAX;
    p.w = 0;
    const recurrence::CorrelationSum sum = recurrence::correlationSumRange(p, 10000);
    // The larger distance is about 3.4014e38 and lies above the last finite edge, 0x1.fep127 or
    // about 3.3895e38, so the next edge up is infinity.
    EXPECT_EQ(sum.rows.back().threshold, INFINITY);
    EXPECT_EQ(sum.rows.back().nPoints, 4);
    EXPECT_EQ(sum.rows[sum.rows.size() - 2].threshold, 0x1.fep127f);  // the edge below +inf
    for (size_t k = 1; k < sum.rows.size(); ++k) EXPECT_LE(sum.rows[k - 1].threshold, sum.rows[k].threshold);
}

TEST(RunAtThresholds, EveryResultIsThatOfASeparateRun) {
    Random random(17);
    for (int64_t vectors : vectorCounts)
        for (int round = 0; round < rounds; ++round) {
            Parameters p = randomParameters(random, vectors);
            const std::vector<float> thresholds = randomThresholds(random, countedDistances(p), 1 + random.below(5));
            const std::vector<recurrence::Result> results = recurrence::runAtThresholds(p, thresholds);
            ASSERT_EQ(results.size(), thresholds.size());
            for (size_t k = 0; k < thresholds.size(); ++k)
                expectSameResult(results[k], recurrence::run(p, thresholds[k]),
                                 describe(p) + " e " + std::to_string(thresholds[k]));
        }
}

// Long lines across the edges of many column ranges.
TEST(RunAtThresholds, LongLinesOnManyThreads) {
    Parameters p;
    // Rounding a slow sine to sixths holds each level for several points, about 209 points to a
    // period, so equal values form long lines and blocks.
    for (int k = 0; k < 700; ++k) p.x.push_back(std::round(6.0f * std::sin(0.03f * static_cast<float>(k))) / 6.0f);
    p.m = 2;
    p.w = 0;
    // Unsorted, with 0.2 twice and a 0 that yields no points, so results must be matched to their
    // position and not to a sorted list.
    const std::vector<float> thresholds = {0.2f, 0.0f, 0.4f, 0.2f, 1.0f};
    for (int threads : {1, 4, 13}) {
        p.threads = threads;
        const std::vector<recurrence::Result> results = recurrence::runAtThresholds(p, thresholds);
        for (size_t k = 0; k < thresholds.size(); ++k)
            expectSameResult(results[k], recurrence::run(p, thresholds[k]), "threads " + std::to_string(threads));
    }
}

TEST(Thresholds, ProgressRisesToTheColumnCount) {
    Parameters p;
    for (int k = 0; k < 3000; ++k) p.x.push_back(std::sin(0.1f * static_cast<float>(k)));
    const std::vector<std::function<void(const Parameters&)>> analyses = {
        [](const Parameters& q) { recurrence::thresholdForRate(q, 0.05); },
        [](const Parameters& q) { recurrence::correlationSum(q, {0.1f}); },
        [](const Parameters& q) { recurrence::correlationSumRange(q); },
        [](const Parameters& q) { recurrence::runAtThresholds(q, {0.1f, 0.2f}); }};
    for (int threads : {1, 4})
        for (size_t k = 0; k < analyses.size(); ++k) {
            std::vector<std::pair<int64_t, int64_t>> calls;
            p.threads = threads;
            // The callback appends without a lock, so it relies on progress being reported by one
            // thread at a time.
            p.progress = [&](int64_t done, int64_t total) { calls.emplace_back(done, total); };
            analyses[k](p);
            ASSERT_FALSE(calls.empty()) << k;
            // Strictly rising values rule out repeated reports and a count that restarts when an
            // analysis goes over the columns more than once.
            for (size_t c = 1; c < calls.size(); ++c) EXPECT_LT(calls[c - 1].first, calls[c].first) << k;
            EXPECT_EQ(calls.back(), std::make_pair(int64_t{3000}, int64_t{3000})) << k;
        }
}

TEST(Thresholds, EveryInstructionSetCountsAlike) {
    Random random(18);
    for (int round = 0; round < rounds / 4; ++round) {
        Parameters p = randomParameters(random, 200);
        const std::vector<float> thresholds = randomThresholds(random, countedDistances(p), 4);
        // A plot without a positive distance has no range; an empty one stands for it.
        auto rangeOf = [](const Parameters& q) {
            try {
                return recurrence::correlationSumRange(q, 16);
            } catch (const std::invalid_argument&) {
                return recurrence::CorrelationSum();
            }
        };
        // The reference results are taken before a set is forced, so each set below is compared
        // with the same values.
        const recurrence::CorrelationSum range = rangeOf(p);
        const recurrence::CorrelationSum listed = recurrence::correlationSum(p, thresholds);
        const std::vector<recurrence::Result> runs = recurrence::runAtThresholds(p, thresholds);
        for (InstructionSet set : {InstructionSet::Portable, InstructionSet::SSE2, InstructionSet::AVX2, InstructionSet::AVX512}) {
            if (!sweepkernels::available(set)) continue;
            sweepkernels::useInstructionSet(set);
            const std::string where = describe(p) + " instruction set " + std::to_string(static_cast<int>(set));
            const recurrence::CorrelationSum otherRange = rangeOf(p);
            // Stops before the loop indexes both results, since one set refusing where another
            // answers would leave them with different lengths.
            ASSERT_EQ(otherRange.rows.size(), range.rows.size()) << where;
            const recurrence::CorrelationSum otherListed = recurrence::correlationSum(p, thresholds);
            for (size_t k = 0; k < range.rows.size(); ++k) {
                EXPECT_EQ(bitsOf(otherRange.rows[k].threshold), bitsOf(range.rows[k].threshold)) << where;
                EXPECT_EQ(otherRange.rows[k].nPoints, range.rows[k].nPoints) << where;
            }
            const std::vector<recurrence::Result> otherRuns = recurrence::runAtThresholds(p, thresholds);
            for (size_t k = 0; k < thresholds.size(); ++k) {
                EXPECT_EQ(otherListed.rows[k].nPoints, listed.rows[k].nPoints) << where;
                expectSameResult(otherRuns[k], runs[k], where);
            }
        }
        // The choice outlives the call, so it is handed back before the next round takes its
        // reference and before other tests run.
        sweepkernels::useInstructionSet(InstructionSet::Automatic);
    }
}

// The squared deviations are divided by n. With n - 1 the first case would give about 2.58 instead
// of 2.236. A constant series has no spread and gives 0, while an empty one is refused.
TEST(ThresholdFromSpread, IsAMultipleOfThePopulationDeviation) {
    // Mean 2.5, squared deviations 2.25 + 0.25 + 0.25 + 2.25 over 4: sd^2 = 1.25, 2 sd = sqrt(5).
    EXPECT_EQ(recurrence::thresholdFromSpread({1, 2, 3, 4}, 2.0), static_cast<float>(std::sqrt(5.0)));
    EXPECT_EQ(recurrence::thresholdFromSpread({7, 7, 7}, 0.1), 0.0f);
    EXPECT_THROW(recurrence::thresholdFromSpread({}, 1.0), std::invalid_argument);
}

TEST(Thresholds, RefuseWhatHasNoAnswer) {
    Parameters p;
    p.x = {0, 1, 2, 3};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN fails every comparison, so a check that only looks for rates below or above the limits
    // would let it through.
    for (double rate : {0.0, -0.1, 1.5, static_cast<double>(nan)})
        EXPECT_THROW(recurrence::thresholdForRate(p, rate), std::invalid_argument) << rate;
    // One bad entry refuses the whole list, even after a valid one, and an empty list is refused
    // as well.
    for (const std::vector<float>& list : std::vector<std::vector<float>>{{}, {nan}, {0.5f, -1.0f}}) {
        EXPECT_THROW(recurrence::correlationSum(p, list), std::invalid_argument);
        EXPECT_THROW(recurrence::runAtThresholds(p, list), std::invalid_argument);
    }
    EXPECT_THROW(recurrence::correlationSumRange(p, 1), std::invalid_argument);
    p.norm = tesk::OP;
    // Three values per vector make the order patterns themselves valid, so what is refused below
    // is the search over thresholds under OP.
    p.m = 3;
    EXPECT_THROW(recurrence::thresholdForRate(p, 0.1), std::invalid_argument);
    EXPECT_THROW(recurrence::correlationSum(p, {0.1f}), std::invalid_argument);
    EXPECT_THROW(recurrence::correlationSumRange(p), std::invalid_argument);
    EXPECT_THROW(recurrence::runAtThresholds(p, {0.1f}), std::invalid_argument);
}

}  // namespace

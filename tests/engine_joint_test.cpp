// Joint plots whose second series has its own columns and threshold: against
// a brute force on the two dense distance matrices, against the object's JRP
// where both thresholds agree, against the closed form for independent
// uniform series; rates per series in windows; and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "random.h"
#include "result_compare.h"
#include "sweep_kernels.h"
#include "tesk.h"

namespace {

using recurrence::Parameters;
using resultcompare::bitsOf;

// Each value advances the caller's generator, so the order of the calls decides the data: an extra
// draw anywhere in a test shifts all series made after it.
std::vector<float> randomSeries(testrandom::Random& random, size_t values, float scale) {
    std::vector<float> s(values);
    for (float& v : s) v = scale * random.unit();
    return s;
}

// The q-th quantile of the counted distances, so that plots are neither empty nor full.
float quantile(const matrixref::DistanceMatrix& d, double q) {
    // Takes every entry of the matrix, whatever w the plot will use, so the share of pairs that
    // end up recurrent only roughly follows q.
    std::vector<float> all;
    for (const auto& row : d) all.insert(all.end(), row.begin(), row.end());
    std::sort(all.begin(), all.end());
    // The position is cut down to a whole index: 36 vectors give 1296 entries, and q = 0.1 picks
    // index 129 of the sorted values (0.1 * 1295 = 129.5). The matrix must not be empty, since
    // size() - 1 would wrap around, and q must lie in 0 to 1.
    return all[static_cast<size_t>(q * static_cast<double>(all.size() - 1))];
}

// RR, T1 and T2 go through bitsOf because a plain == takes 0 and -0 for equal and fails on two
// NaNs. The checks are EXPECTs, so one run reports all fields that differ, each with its place.
void expectPlot(const recurrence::Result& r, const matrixref::ExpectedPlot& want, const std::string& where) {
    EXPECT_EQ(r.Nemb, want.Nemb) << where;
    EXPECT_EQ(r.nPoints, want.nPoints) << where;
    EXPECT_EQ(bitsOf(r.RR), bitsOf(want.RR)) << where;
    EXPECT_EQ(r.L_max, want.L_max) << where;
    EXPECT_EQ(r.V_max, want.V_max) << where;
    EXPECT_EQ(bitsOf(r.T1), bitsOf(want.T1)) << where;
    EXPECT_EQ(bitsOf(r.T2), bitsOf(want.T2)) << where;
    EXPECT_EQ(r.histL, want.histL) << where;
    EXPECT_EQ(r.histV, want.histV) << where;
    EXPECT_EQ(r.histT1, want.histT1) << where;
    EXPECT_EQ(r.histT2, want.histT2) << where;
    EXPECT_EQ(r.cumhistL, want.cumhistL) << where;
}

// Every kernel variant the processor has, each in turn.
void forEachKernel(const std::function<void(const std::string&)>& body) {
    using sweepkernels::InstructionSet;
    const std::pair<InstructionSet, const char*> sets[] = {{InstructionSet::Portable, "portable"},
                                                           {InstructionSet::SSE2, "sse2"},
                                                           {InstructionSet::AVX2, "avx2"},
                                                           {InstructionSet::AVX512, "avx512"}};
    // The chosen set stays in force for whatever the body calls, so the body needs no kernel
    // argument beyond the name for its messages. Sets the processor lacks are skipped, as their
    // instructions could not run.
    for (const auto& [set, name] : sets) {
        if (!sweepkernels::available(set)) continue;
        sweepkernels::useInstructionSet(set);
        body(name);
    }
    // Without this the last set tried would stay chosen for the tests that follow. A failed ASSERT
    // inside the body leaves only the body, so this line is still reached.
    sweepkernels::useInstructionSet(InstructionSet::Automatic);
}

// Each trial draws a shape and two series, takes a threshold for each from its own distance
// matrix, and builds the expected plot once. That one plot must then come out of every available
// kernel with one thread and with three, and out of the block functions.
TEST(JointThresholds, EqualTheBruteForceOnTwoDistanceMatrices) {
    testrandom::Random random(24);
    for (int trial = 0; trial < 24; ++trial) {
        const int ncols = 1 + static_cast<int>(random.below(2)), ncols2 = 1 + static_cast<int>(random.below(3));
        const int m = 1 + static_cast<int>(random.below(3)), t = 1 + static_cast<int>(random.below(2));
        // A pair counts when |i - j| >= w: 0 keeps the main diagonal, 1 drops it, and 3 drops the
        // five middle diagonals.
        const int64_t w = random.pick<int64_t>({0, 1, 3});
        const tesk::norm norm = random.pick<tesk::norm>({tesk::EUCLIDEAN, tesk::MAX, tesk::MIN});
        const size_t N = 40 + static_cast<size_t>(random.below(50));
        Parameters p;
        p.kind = tesk::JRP;
        // Units a thousand apart: one threshold for both would be empty or full.
        p.x = randomSeries(random, N * ncols, 1.0f);
        // Both series have N data points although their column counts may differ. As they share m
        // and t, they give the same number of embedded vectors, which a joint plot needs to pair
        // them.
        p.y = randomSeries(random, N * ncols2, 1000.0f);
        p.ncols = ncols;
        p.ncols2 = ncols2;
        p.m = m;
        p.t = t;
        p.w = w;
        p.norm = norm;
        // Each quantile is taken over the series' own distances, so e and e2 land in the units of
        // their series. Two independent series at 0.1 and 0.1 would still share about one pair in
        // a hundred.
        const float e = quantile(matrixref::distanceMatrix(p.x, ncols, m, t, norm), random.pick<double>({0.1, 0.3, 0.6}));
        const float e2 = quantile(matrixref::distanceMatrix(p.y, ncols2, m, t, norm), random.pick<double>({0.1, 0.3, 0.6}));
        p.e2 = e2;
        const matrixref::ExpectedPlot want = matrixref::expectedJointPlot(p.x, p.y, ncols, ncols2, m, t, e, e2, w, norm);
        const std::string where = "trial " + std::to_string(trial) + ", ncols " + std::to_string(ncols) + "/" +
                                  std::to_string(ncols2) + ", m " + std::to_string(m) + ", norm " + std::to_string(norm);
        // Guards the comparison itself: with an empty plot, a kernel that found nothing would
        // pass.
        ASSERT_GT(want.nPoints, 0) << where;
        forEachKernel([&](const std::string& kernel) {
            for (int threads : {1, 3}) {
                p.threads = threads;
                const recurrence::Result r = recurrence::run(p, e);
                expectPlot(r, want, where + ", " + kernel + ", threads " + std::to_string(threads));
                // The result must report the second threshold it used; the check comes first
                // because the next line dereferences it.
                ASSERT_TRUE(r.e2.has_value());
                EXPECT_EQ(bitsOf(*r.e2), bitsOf(e2));
            }
        });
        // The picture's blocks of one pair each hold the same decisions and the
        // distance a distance plot stores, the root of dx^2 + dy^2.
        const recurrence::BlockPlot blocks = recurrence::recurrenceBlocks(p, e, want.Nemb);
        int64_t recurrent = 0;
        // With Nemb blocks to a side each block is one pair, so the sum over the blocks is the
        // number of recurrent pairs. Here p still has the three threads of the last round above.
        for (int64_t count : blocks.recurrent) recurrent += count;
        EXPECT_EQ(recurrent, want.nPoints) << where;
        const recurrence::BlockPlot distances = recurrence::distanceBlocks(p, want.Nemb);
        const matrixref::DistanceMatrix dx = matrixref::distanceMatrix(p.x, ncols, m, t, norm);
        const matrixref::DistanceMatrix dy = matrixref::distanceMatrix(p.y, ncols2, m, t, norm);
        for (int64_t i = 0; i < want.Nemb; ++i)
            for (int64_t j = 0; j < want.Nemb; ++j)
                if (std::llabs(i - j) >= w) {
                    // Computed in float from float distances and only then widened to double,
                    // which is exact, so the comparison can ask for equality without a tolerance.
                    const float joint = std::sqrt(dx[i][j] * dx[i][j] + dy[i][j] * dy[i][j]);
                    // Blocks are stored with j as the row: with 36 blocks to a side, pair i = 2, j
                    // = 5 is at 5 * 36 + 2 = 182. ASSERT stops at the first wrong pair instead of
                    // printing thousands.
                    ASSERT_EQ(distances.meanDistance[static_cast<size_t>(j * distances.blocks + i)], double{joint})
                        << where << ", pair " << i << ", " << j;
                }
    }
}

// With e2 unset the run gives the reference; with e2 equal to e it must give the same result. One
// p serves all rounds, so each round has to undo what it sets.
TEST(JointThresholds, OneThresholdForBothIsTheObjectsJointPlotBitForBit) {
    testrandom::Random random(2424);
    // m*ncols of 1 and 6 per series: the sweep over the whole square and over one
    // triangle; 300 vectors cross several 64-column blocks.
    for (int m : {1, 3}) {
        Parameters p;
        p.kind = tesk::JRP;
        p.ncols = 2;
        p.m = m;
        p.t = 2;
        p.x = randomSeries(random, 600, 1.0f);
        p.y = randomSeries(random, 600, 1.0f);
        for (float e : {0.2f, 0.5f}) {
            forEachKernel([&](const std::string& kernel) {
                for (int threads : {1, 2, 4}) {
                    p.threads = threads;
                    // The round before left e2 set; without the reset the reference would come
                    // from the same path as the result it is compared with.
                    p.e2.reset();
                    const recurrence::Result object = recurrence::run(p, e);
                    p.e2 = e;
                    const std::string where = "m " + std::to_string(m) + ", " + kernel + ", threads " +
                                              std::to_string(threads);
                    resultcompare::expectSameResult(recurrence::run(p, e), object, where);
                    p.ncols2 = p.ncols;
                    resultcompare::expectSameResult(recurrence::run(p, e), object, where + ", ncols2 given");
                    // Back to 0, which stands for the columns of the first series, so that the
                    // next round again starts without ncols2 given.
                    p.ncols2 = 0;
                }
            });
        }
        p.threads = 1;
        p.e2 = 0.2f;
        // Here e2 stays at 0.2 while e varies, so one threshold differs from e2 and one equals it.
        // They are passed in falling order, and the results must come back in the order asked for.
        const std::vector<recurrence::Result> many = recurrence::runAtThresholds(p, {0.5f, 0.2f});
        for (size_t k = 0; k < many.size(); ++k)
            resultcompare::expectSameResult(many[k], recurrence::run(p, k == 0 ? 0.5f : 0.2f), "runAtThresholds");
    }
}

// For independent U(0,1) series and m = 1, a pair recurs in one series with
// probability P(|u - v| < e) = 2e - e^2, in both with the product.
TEST(JointThresholds, IndependentUniformSeriesRecurAtTheProductOfTheirRates) {
    testrandom::Random random(7);
    Parameters p;
    p.kind = tesk::JRP;
    p.x = randomSeries(random, 2000, 1.0f);
    p.y = randomSeries(random, 2000, 1.0f);
    p.w = 1;  // the main diagonal always recurs: left out, RR counts N(N-1) pairs of N^2
    const double N = 2000;
    for (auto [e, e2] : {std::pair<float, float>{0.1f, 0.3f}, {0.3f, 0.05f}}) {
        p.e2 = e2;
        const recurrence::Result r = recurrence::run(p, e);
        // Taken over the N(N-1) = 3998000 ordered pairs that w = 1 leaves, not from RR, whose
        // divisor is N^2.
        const double share = static_cast<double>(r.nPoints) / (N * (N - 1));
        // For 0.1 and 0.3 this is 0.19 * 0.51 = 0.0969; for 0.3 and 0.05 it is 0.51 * 0.0975 =
        // 0.0497.
        const double expected = (2.0 * e - double{e} * e) * (2.0 * e2 - double{e2} * e2);
        // Some 5e-4 of spread at this size; one threshold for both would be off by 0.05 or more.
        EXPECT_NEAR(share, expected, 3e-3) << e << ", " << e2;
    }
}

// At one common threshold a pair recurs in both series exactly when the larger of its two
// distances is below it. Sorting these maxima therefore gives the expected threshold directly.
TEST(JointThresholds, AJointRateTakesTheLargerDistanceOverEachSeriesOwnColumns) {
    testrandom::Random random(11);
    Parameters p;
    p.kind = tesk::JRP;
    p.ncols = 1;
    p.ncols2 = 3;
    p.m = 2;
    p.w = 2;
    p.x = randomSeries(random, 70, 1.0f);
    p.y = randomSeries(random, 210, 1.0f);
    const matrixref::DistanceMatrix dx = matrixref::distanceMatrix(p.x, 1, 2, 1, tesk::EUCLIDEAN);
    const matrixref::DistanceMatrix dy = matrixref::distanceMatrix(p.y, 3, 2, 1, tesk::EUCLIDEAN);
    std::vector<float> joint;
    for (size_t i = 0; i < dx.size(); ++i)
        for (size_t j = 0; j < dx.size(); ++j)
            if (std::llabs(static_cast<long long>(i) - static_cast<long long>(j)) >= p.w)
                joint.push_back(std::max(dx[i][j], dy[i][j]));
    std::sort(joint.begin(), joint.end());
    const double Nemb = static_cast<double>(dx.size());
    const recurrence::RateThreshold r = recurrence::thresholdForRate(p, 0.1);
    // The rate refers to all Nemb^2 pairs, even those w leaves out: 69 vectors give 4761 pairs,
    // and 476.1 rounds up to 477 wanted.
    EXPECT_EQ(r.wanted, static_cast<int64_t>(std::ceil(0.1 * Nemb * Nemb)));
    // Recurrence asks for a distance strictly below e, so the threshold is the next float above
    // the 477th smallest maximum, at index 476; the maximum itself would miss that pair.
    EXPECT_EQ(bitsOf(r.e), bitsOf(std::nextafter(joint[static_cast<size_t>(r.wanted - 1)], INFINITY)));
}

TEST(JointThresholds, WindowsAtARatePerSeriesTakeEachSeriesOwnThreshold) {
    testrandom::Random random(5);
    Parameters p;
    p.kind = tesk::JRP;
    p.ncols = 1;
    p.ncols2 = 2;
    p.m = 2;
    p.x = randomSeries(random, 300, 1.0f);
    p.y = randomSeries(random, 600, 50.0f);
    p.threads = 2;
    // Windows of 100 moved on by 60 start at 0, 60, 120 and 180; one at 240 would run past the
    // end. The threshold is 0 because the two rates, 0.05 and 0.2, set one per series.
    const recurrence::WindowSettings settings{100, 60, 0, 0.05, 0.2};
    const std::vector<recurrence::WindowResult> windows = recurrence::windows(p, settings);
    ASSERT_EQ(windows.size(), 4u);
    for (const recurrence::WindowResult& window : windows) {
        Parameters cut = p;
        // last_point belongs to the window, hence the + 1 for the end iterator.
        cut.x.assign(p.x.begin() + window.first_point, p.x.begin() + window.last_point + 1);
        // Points become value positions by the factor 2, the columns of the second series: a
        // window from point 60 starts at value 120.
        cut.y.assign(p.y.begin() + 2 * window.first_point, p.y.begin() + 2 * (window.last_point + 1));
        const float e = recurrence::thresholdForRate(recurrence::seriesAlone(cut, 0), 0.05).e;
        const float e2 = recurrence::thresholdForRate(recurrence::seriesAlone(cut, 1), 0.2).e;
        EXPECT_EQ(bitsOf(window.result.e), bitsOf(e));
        ASSERT_TRUE(window.result.e2.has_value());
        EXPECT_EQ(bitsOf(*window.result.e2), bitsOf(e2));
        cut.e2 = e2;
        resultcompare::expectSameResult(window.result, recurrence::run(cut, e), "window " + std::to_string(window.first_vector));
    }
    // A series alone is an RP of its own columns.
    const Parameters second = recurrence::seriesAlone(p, 1);
    EXPECT_EQ(second.kind, tesk::RP);
    EXPECT_EQ(second.ncols, 2);
    EXPECT_EQ(second.x, p.y);
}

// The base case is valid, 20 points in each series, and each copy changes what its refusal is
// about. Messages are matched by a fragment that tells the caller what to do instead.
TEST(JointThresholds, RefusalsSayWhatWouldWork) {
    Parameters joint;
    joint.kind = tesk::JRP;
    joint.x.assign(20, 0.5f);
    joint.y.assign(40, 0.5f);
    joint.ncols2 = 2;
    auto refusal = [](const std::function<void()>& call) -> std::string {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return e.what();
        }
        // An accepted call gives an empty string, in which no fragment is found, so a refusal that
        // fails to come is reported as a failure.
        return "";
    };
    Parameters rp = joint;
    rp.kind = tesk::RP;
    rp.e2 = 0.1f;
    Parameters crp = joint;
    crp.kind = tesk::CRP;
    Parameters shorter = joint;
    // 38 values in 2 columns are 19 data points against the 20 of the first series.
    shorter.y.resize(38);
    Parameters op = joint;
    op.norm = tesk::OP;
    // Order patterns need more than one value per vector, so m = 3 leaves the norm as the reason
    // for the refusal.
    op.m = 3;
    Parameters negative = joint;
    negative.e2 = -1.0f;
    Parameters withE2 = joint;
    withE2.e2 = 0.1f;
    // The lambdas hold references to the parameter sets above and run only in the loop below. In
    // the window settings the third number is the threshold, the fourth the rate of the first
    // series and the fifth that of the second.
    const struct {
        const char* name;
        std::function<void()> call;
        const char* says;
    } cases[] = {
        {"e2 of an RP", [&] { recurrence::run(rp, 0.1f); }, "leave e2 unset"},
        {"ncols2 of a CRP", [&] { recurrence::run(crp, 0.1f); }, "same columns"},
        {"second series too short", [&] { recurrence::run(shorter, 0.1f); }, "19 data points of 2 columns"},
        {"order patterns", [&] { recurrence::run(op, 0.1f); }, "another norm"},
        {"negative e2", [&] { recurrence::run(negative, 0.1f); }, "0 or more"},
        {"partial sweep", [&] { recurrence::sweepRange(joint, 0.1f, 0, 5); }, "use run()"},
        {"joint rate with e2", [&] { recurrence::thresholdForRate(withE2, 0.1); }, "seriesAlone"},
        {"correlation sum with e2", [&] { recurrence::correlationSum(withE2, {0.1f}); }, "seriesAlone"},
        {"second rate alone", [&] { recurrence::windows(joint, {5, 5, 0.1f, 0, 0.1}); }, "give rate as well"},
        {"second rate of a CRP", [&] { recurrence::windows(crp, {5, 5, 0, 0.1, 0.1}); }, "joint plot"},
        {"second rate outside (0, 1]", [&] { recurrence::windows(joint, {5, 5, 0, 0.1, 2.0}); }, "outside (0, 1]"},
        {"joint rate in windows with e2", [&] { recurrence::windows(withE2, {5, 5, 0, 0.1, 0}); }, "give rate2"},
        {"no third series", [&] { recurrence::seriesAlone(joint, 2); }, "use 0"},
    };
    for (const auto& c : cases) {
        const std::string message = refusal(c.call);
        EXPECT_NE(message.find(c.says), std::string::npos) << c.name << ": " << message;
    }
}

}  // namespace

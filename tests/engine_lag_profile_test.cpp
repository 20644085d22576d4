// Lag profiles: every lag's counts against the dense plot for small series
// (kinds, norms, Theiler windows, lags beyond the plot, any thread count), the
// identity with a run's nPoints, the closed form of i.i.d. noise, a periodic
// series, windows and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "random_shapes.h"
#include "result_compare.h"
#include "tesk.h"

namespace {

using recurrence::LagProfile;
using recurrence::LagProfileSettings;
using recurrence::LagRow;
using recurrence::Parameters;

using randomshapes::randomSeries;

// The profile read off the dense plot, straight from the definitions.
std::vector<LagRow> expectedRows(const Parameters& p, float e, int64_t maxLag, long l_min) {
    // An RP compares x with itself, so y is passed only for the cross and joint kinds.
    const auto recurs = matrixref::recurrenceMatrix(p.x, p.kind == tesk::RP ? p.x : p.y, p.ncols, p.m, p.t, e, p.kind, p.norm);
    // The flag asks for the diagonals on both sides of the main one. A cross plot is not
    // symmetric, so one side does not stand for the other.
    return matrixref::lagRows(recurs, p.w, p.kind == tesk::CRP, maxLag, l_min);
}

using resultcompare::expectRows;

#ifdef NDEBUG
constexpr int randomCases = 250;
#else
constexpr int randomCases = 25;  // the sanitizer build is much slower
#endif

TEST(LagProfile, EveryLagAsTheDensePlotGivesIt) {
    std::mt19937 random(26);
    for (int round = 0; round < randomCases; ++round) {
        Parameters p;
        // Past 64 and 128 vectors: lags over several words, and blocks for several threads.
        const int64_t Nemb = randomshapes::drawPlot(random, p, 200);
        // Both -1 and 0 leave every diagonal in. With 70, a plot of 70 vectors or fewer lies
        // wholly inside the band, so no lag has a rate.
        const int64_t theiler[] = {-1, 0, 1, 2, 5, 70};
        p.w = theiler[random() % 6];
        // Distances recur by a strict comparison, so 0 lets no distance in and INFINITY lets in
        // every finite one.
        const float thresholds[] = {0.0f, 0.1f, 0.3f, 0.6f, INFINITY};
        LagProfileSettings s;
        s.e = thresholds[random() % 5];
        // The lags 63 and 64 lie on either side of a 64-bit word's end, Nemb - 1 is the last
        // diagonal, and Nemb + 3 lies beyond the plot.
        const int64_t lags[] = {0, 1, 7, 63, 64, Nemb - 1, Nemb + 3, 1000};
        // Without the clamp, a plot of 0 vectors could ask for lag -1, which lagProfile refuses.
        s.maxLag = std::max<int64_t>(0, lags[random() % 8]);
        s.l_min = static_cast<long>(random() % 4);
        const std::string where = "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " ncols " +
                                  std::to_string(p.ncols) + " m " + std::to_string(p.m) + " t " + std::to_string(p.t) +
                                  " w " + std::to_string(p.w) + " Nemb " + std::to_string(Nemb) + " e " +
                                  std::to_string(s.e) + " L " + std::to_string(s.maxLag) + " lmin " +
                                  std::to_string(s.l_min);
        // Read once per round, since the thread count must not change any row.
        const std::vector<LagRow> want = expectedRows(p, s.e, s.maxLag, s.l_min);
        for (int threads : {1, 3, 16}) {
            p.threads = threads;
            const LagProfile got = recurrence::lagProfile(p, s);
            EXPECT_EQ(got.Nemb, Nemb) << where;
            expectRows(got, want, where + " threads " + std::to_string(threads));
            // The maximum: the first largest RR outside the band.
            double best = NAN;
            int64_t at = 0;
            // The negated comparison is true while best is NaN, so the first row with a rate is
            // taken; after that only a strictly larger one replaces it. Rates NaN, 0.2, 0.5, 0.5
            // at lags 0 to 3 give 0.5 at lag 2.
            for (const LagRow& row : want)
                if (!std::isnan(row.RR) && !(row.RR <= best)) best = row.RR, at = row.lag;
            // When all rows lie in the band best stays NaN, which EXPECT_EQ would call unequal
            // even to another NaN.
            EXPECT_TRUE(resultcompare::sameDouble(got.maxRR, best)) << where;
            if (!std::isnan(best)) {
                EXPECT_EQ(got.maxLag, at) << where;
            }
        }
    }
}

// A joint plot whose second series has its own columns and threshold: both
// distances from their own dense matrix.
TEST(LagProfile, JointPlotOfItsOwnShape) {
    std::mt19937 random(5);
    for (int round = 0; round < 6; ++round) {
        Parameters p;
        p.kind = tesk::JRP;
        p.norm = static_cast<tesk::norm>(random() % 3);
        // As round % 2 and round % 3 repeat together only after 6 rounds, each m meets each pair
        // of e2 and w once.
        p.m = 1 + round % 2;
        p.ncols2 = 2;
        // The values 0.2, 0.3 and 0.4 all differ from e = 0.25, so using one threshold for both
        // series would compare against the wrong limit.
        p.e2 = 0.2f + 0.1f * static_cast<float>(round % 3);
        p.w = round % 3;
        p.threads = 1 + round;
        const int64_t N = 70 + static_cast<int64_t>(random() % 60);
        p.x = randomSeries(random, static_cast<size_t>(N));
        // Two values per time step, so y has N steps and yields as many vectors as x.
        p.y = randomSeries(random, static_cast<size_t>(2 * N));
        const float e = 0.25f;
        const auto dx = matrixref::distanceMatrix(p.x, 1, p.m, p.t, p.norm);
        const auto dy = matrixref::distanceMatrix(p.y, 2, p.m, p.t, p.norm);
        // The largest lag asked for is N, past the last diagonal, so the rows must stop at lag n -
        // 1.
        const LagProfile got = recurrence::lagProfile(p, {N, e, 2});
        const int64_t n = static_cast<int64_t>(dx.size());
        ASSERT_EQ(static_cast<int64_t>(got.rows.size()), n);
        for (const LagRow& row : got.rows) {
            int64_t points = 0;
            // Lags inside the band must report 0 points: with w = 2 those are lags 0 and 1.
            // Reading one side is enough because a joint plot with fixed thresholds is symmetric.
            if (row.lag >= p.w || p.w <= 0)
                for (int64_t i = 0; i + row.lag < n; ++i) points += dx[i][i + row.lag] < e && dy[i][i + row.lag] < *p.e2;
            EXPECT_EQ(row.nPoints, points) << "round " << round << " lag " << row.lag;
        }
    }
}

// The lags of all diagonals hold every point a run counts.
TEST(LagProfile, AllLagsAddUpToTheRunsPoints) {
    std::mt19937 random(7);
    for (tesk::rptype kind : {tesk::RP, tesk::CRP, tesk::JRP})
        for (int64_t w : {0, 1, 4}) {
            Parameters p;
            p.kind = kind;
            p.m = 2;
            p.t = 3;
            p.w = w;
            p.threads = 4;
            p.x = randomSeries(random, 903);
            if (kind != tesk::RP) p.y = randomSeries(random, 903);
            // 903 values at m = 2 and t = 3 give 900 vectors, so this limit takes in every
            // diagonal.
            const LagProfile profile = recurrence::lagProfile(p, {1000000, 0.2f, 2});
            int64_t total = 0;
            // In the symmetric kinds a row counts one side only, so each lag but 0 is doubled: 900
            // points at lag 0 and 40 at lag 7 add 980. A cross plot's row already holds both
            // sides.
            for (const LagRow& row : profile.rows) total += kind == tesk::CRP || row.lag == 0 ? row.nPoints : 2 * row.nPoints;
            EXPECT_EQ(total, recurrence::run(p, 0.2f).nPoints) << "kind " << kind << " w " << w;
        }
}

// i.i.d. U(0,1), m = 1: a pair recurs with probability 2e - e^2 at every lag >= 1.
TEST(LagProfile, UniformNoiseRecursAtTwoEMinusESquared) {
    std::mt19937 random(3);
    Parameters p;
    // Keeping 24 bits and dividing by 2^24 is exact in a float and stays below 1; converting all
    // 32 bits could round up to 1.
    for (int k = 0; k < 20000; ++k) p.x.push_back(static_cast<float>(random() >> 8) / 16777216.0f);
    p.y = p.x;
    std::shuffle(p.y.begin(), p.y.end(), random);
    const float e = 0.05f;
    // The pairs that do not recur fill two triangles of the unit square with legs 1 - e, which
    // leaves 1 - (1 - e)^2. For e = 0.05 that is 0.0975.
    const double expected = 2.0 * e - static_cast<double>(e) * e;
    for (tesk::rptype kind : {tesk::RP, tesk::CRP}) {
        p.kind = kind;
        const LagProfile profile = recurrence::lagProfile(p, {20, e, 2});
        double mean = 0;
        int lags = 0;
        for (const LagRow& row : profile.rows) {
            // In the RP, lag 0 pairs each value with itself and would pull the mean up.
            if (row.lag == 0) continue;
            // One lag: about 0.0021 standard deviation at 20,000 pairs.
            EXPECT_NEAR(row.RR, expected, 0.01) << "lag " << row.lag;
            mean += row.RR;
            ++lags;
        }
        // Averaging the 20 lags evens out their single deviations, so the tolerance can be five
        // times tighter.
        EXPECT_NEAR(mean / lags, expected, 0.002) << "kind " << kind;
    }
}

// A sawtooth of period 7 (its vectors distinct within a period): every
// multiple of the period recurs throughout as one line, no other lag at all.
TEST(LagProfile, PeriodicSeriesRecursOnMultiplesOfItsPeriod) {
    Parameters p;
    for (int k = 0; k < 300; ++k) p.x.push_back(static_cast<float>(k % 7));
    // 300 values give 299 vectors, so lag 7 holds a single line of 292 points. Different phases
    // differ by at least 1 in some coordinate, beyond the threshold of 0.5.
    p.m = 2;
    const LagProfile profile = recurrence::lagProfile(p, {50, 0.5f, 2});
    ASSERT_EQ(profile.rows.size(), 51u);
    for (const LagRow& row : profile.rows) {
        if (row.lag == 0) continue;
        if (row.lag % 7 == 0) {
            EXPECT_EQ(row.RR, 1.0) << row.lag;
            EXPECT_EQ(row.lines, 1) << row.lag;
            EXPECT_EQ(row.L, static_cast<double>(299 - row.lag)) << row.lag;
        } else {
            EXPECT_EQ(row.nPoints, 0) << row.lag;
        }
    }
    EXPECT_EQ(profile.maxRR, 1.0);
    // Lags 7, 14 and so on up to 49 tie at 1, and the smallest is expected. Lag 0 would tie as
    // well, so this also relies on the default w keeping it out.
    EXPECT_EQ(profile.maxLag, 7);
}

TEST(LagProfile, WindowsAreProfilesOfTheirCutSeries) {
    std::mt19937 random(11);
    Parameters p;
    p.kind = tesk::CRP;
    p.m = 2;
    p.x = randomSeries(random, 161);
    p.y = randomSeries(random, 161);
    // The first setting fixes the threshold at 0.3; the second fixes the rate at 0.1, so every
    // window finds its own threshold.
    for (const recurrence::WindowSettings& windowing :
         {recurrence::WindowSettings{50, 20, 0.3f, 0}, recurrence::WindowSettings{64, 31, 0, 0.1}}) {
        // The threshold of 0 in the profile settings is not the one used: the windowing supplies
        // it, as the check of profile.e below confirms.
        const auto windows = recurrence::windowLagProfiles(p, {10, 0, 2}, windowing);
        ASSERT_EQ(static_cast<int64_t>(windows.size()), recurrence::windowCount(160, windowing.width, windowing.step));
        for (const auto& window : windows) {
            Parameters cut = p;
            // last_point is inclusive, hence the + 1. A window of 50 vectors at m = 2 spans 51
            // values.
            cut.x.assign(p.x.begin() + window.first_point, p.x.begin() + window.last_point + 1);
            cut.y.assign(p.y.begin() + window.first_point, p.y.begin() + window.last_point + 1);
            const float e = windowing.rate > 0 ? recurrence::thresholdForRate(cut, windowing.rate).e : windowing.e;
            EXPECT_EQ(window.profile.e, e);
            expectRows(window.profile, expectedRows(cut, e, 10, 2), "window " + std::to_string(window.first_vector));
        }
    }
}

TEST(LagProfile, RefusesWhatItCannotProfile) {
    Parameters p;
    p.x = {1, 2, 3, 4};
    // A call that goes through returns a text without the searched words, so the check on it fails
    // instead of passing silently.
    auto refusal = [&](const Parameters& q, LagProfileSettings s) {
        try {
            recurrence::lagProfile(q, s);
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string();
    };
    EXPECT_NE(refusal(p, {-1, 0.1f, 2}).find("lag of 0 or more"), std::string::npos);
    EXPECT_NE(refusal(p, {3, -1.0f, 2}).find("threshold of 0 or more"), std::string::npos);
    // Each case alters its own copy, so p stays valid and the altered setting is the reason for
    // the refusal.
    Parameters op = p;
    op.norm = tesk::OP;
    EXPECT_NE(refusal(op, {3, 0, 2}).find("m of 2 or more"), std::string::npos);
    Parameters cross = p;
    cross.kind = tesk::CRP;
    cross.y = {1, 2};
    EXPECT_NE(refusal(cross, {3, 0.1f, 2}).find("same length"), std::string::npos);
    EXPECT_THROW(recurrence::windowLagProfiles(p, {-1, 0, 2}, {2, 1, 0.1f, 0}), std::invalid_argument);
}

}  // namespace

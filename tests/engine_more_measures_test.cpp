// The recurrence-time measures: the extra pass's counts against the dense
// plot for small series (kinds, norms, Theiler windows, border rule, any
// thread count, windows), RPDE's closed form for i.i.d. draws of K values and
// its 0 for a periodic series, and the measures from hand-made histograms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "random_shapes.h"
#include "result_compare.h"
#include "tesk.h"

namespace {

using recurrence::MoreCounts;
using recurrence::MoreSettings;
using recurrence::Parameters;

using randomshapes::randomSeries;

// The counts read off the dense plot, straight from the definitions.
MoreCounts expectedCounts(const Parameters& p, float e, bool border) {
    const auto R = matrixref::recurrenceMatrix(p.x, p.kind == tesk::RP ? p.x : p.y, p.ncols, p.m, p.t, e, p.kind, p.norm);
    const int64_t n = static_cast<int64_t>(R.size());
    MoreCounts c;
    c.Nemb = n;
    c.histW.assign(static_cast<size_t>(n) + 2, 0);
    c.histReturn.assign(static_cast<size_t>(n) + 2, 0);
    c.diagonalPoints.assign(static_cast<size_t>(n), 0);
    for (int64_t i = 0; i < n; ++i) {
        auto point = [&](int64_t j) { return R[i][j] && !(p.w > 0 && std::llabs(i - j) < p.w); };
        for (int64_t j = 0; j < n;) {
            if (point(j)) {
                if (j > i) ++c.diagonalPoints[j - i];
                ++j;
                continue;
            }
            int64_t end = j;
            while (end < n && !point(end)) ++end;
            if (border || (j > 0 && end < n)) ++c.histW[end - j];
            j = end;
        }
        int64_t j = i + 1;
        while (j < n && R[i][j]) ++j;
        while (j < n && !R[i][j]) ++j;
        if (j < n) ++c.histReturn[j - i];
    }
    return c;
}

void expectCounts(const MoreCounts& got, const MoreCounts& want, const std::string& where) {
    EXPECT_EQ(got.Nemb, want.Nemb) << where;
    EXPECT_EQ(got.histW, want.histW) << where;
    EXPECT_EQ(got.histReturn, want.histReturn) << where;
    EXPECT_EQ(got.diagonalPoints, want.diagonalPoints) << where;
}

#ifdef NDEBUG
constexpr int randomCases = 200;
#else
constexpr int randomCases = 20;  // the sanitizer build is much slower
#endif

TEST(MoreMeasures, CountsAsTheDensePlotGivesThem) {
    std::mt19937 random(27);
    for (int round = 0; round < randomCases; ++round) {
        Parameters p;
        const int64_t Nemb = randomshapes::drawPlot(random, p, 150);
        const int64_t theiler[] = {-1, 0, 1, 3, 70};
        p.w = theiler[random() % 5];
        const float thresholds[] = {0.0f, 0.1f, 0.3f, 0.6f, INFINITY};
        const float e = thresholds[random() % 5];
        MoreSettings s;
        s.borderWhiteLines = random() % 2 == 0;
        const std::string where = "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " m " +
                                  std::to_string(p.m) + " w " + std::to_string(p.w) + " Nemb " + std::to_string(Nemb) +
                                  " e " + std::to_string(e) + " border " + std::to_string(s.borderWhiteLines);
        const MoreCounts want = expectedCounts(p, e, s.borderWhiteLines);
        for (int threads : {1, 4}) {
            p.threads = threads;
            expectCounts(recurrence::moreCounts(p, e, s), want, where + " threads " + std::to_string(threads));
        }
    }
}

// The counts a run makes in its own sweep (Parameters::more) against the
// separate pass, and the run itself against the run without them: kinds,
// norms, Theiler windows, border rule, a joint plot's own second threshold,
// thread counts (which split the columns into ranges), several thresholds
// in one sweep, and windows.
TEST(MoreMeasures, CountsOfTheRunsOwnSweepAreThoseOfTheSeparatePass) {
    std::mt19937 random(2026);
    for (int round = 0; round < randomCases; ++round) {
        Parameters p;
        const int64_t Nemb = randomshapes::drawPlot(random, p, 300);
        const int64_t theiler[] = {-1, 0, 1, 3, 70, 400};
        p.w = theiler[random() % 6];
        const float thresholds[] = {0.0f, 0.1f, 0.3f, 0.6f, INFINITY};
        const float e = thresholds[random() % 5];
        if (p.kind == tesk::JRP && p.norm != tesk::OP && random() % 3 == 0) p.e2 = thresholds[random() % 5];
        // Local thresholds, where every column has enough counted neighbours.
        const auto finite = [](const std::vector<float>& v) {
            return std::all_of(v.begin(), v.end(), [](float f) { return std::isfinite(f); });
        };
        if (!p.e2 && p.norm != tesk::OP && p.w <= 3 && Nemb > 10 && finite(p.x) && finite(p.y) && random() % 3 == 0)
            p.neighbours = 1 + random() % 4;
        MoreSettings s;
        s.borderWhiteLines = random() % 2 == 0;
        const std::string where = "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " m " +
                                  std::to_string(p.m) + " ncols " + std::to_string(p.ncols) + " w " +
                                  std::to_string(p.w) + " Nemb " + std::to_string(Nemb) + " e " + std::to_string(e) +
                                  " e2 " + std::to_string(p.e2.value_or(-1)) + " neighbours " +
                                  std::to_string(p.neighbours) + " border " +
                                  std::to_string(s.borderWhiteLines);
        const MoreCounts want = recurrence::moreCounts(p, e, s);
        for (int threads : {1, 3}) {
            p.threads = threads;
            p.more.reset();
            const recurrence::Result plain = recurrence::run(p, e);
            p.more = s;
            const recurrence::Result counted = recurrence::run(p, e);
            const std::string at = where + " threads " + std::to_string(threads);
            resultcompare::expectSameResult(counted, plain, at);
            EXPECT_EQ(counted.e2, plain.e2) << at;
            EXPECT_EQ(counted.neighbours, plain.neighbours) << at;
            EXPECT_EQ(counted.columnThresholds, plain.columnThresholds) << at;
            ASSERT_TRUE(counted.more) << at;
            expectCounts(*counted.more, want, at);
            if (p.norm == tesk::OP || p.e2 || p.neighbours) continue;
            // Several thresholds in one sweep, each with its own counts.
            const float other = thresholds[random() % 5];
            const std::vector<recurrence::Result> both = recurrence::runAtThresholds(p, {other, e});
            ASSERT_TRUE(both[1].more && both[0].more) << at;
            expectCounts(*both[1].more, want, at + " among thresholds");
            expectCounts(*both[0].more, recurrence::moreCounts(p, other, s), at + " the other threshold");
            p.more.reset();
            resultcompare::expectSameResult(both[0], recurrence::run(p, other), at + " the other threshold");
        }
        if (Nemb < 40) continue;
        p.more = s;
        const recurrence::WindowSettings windowing{Nemb / 2, Nemb / 3, e, 0};
        const std::vector<MoreCounts> reference = recurrence::windowMoreCounts(p, windowing, s);
        const std::vector<recurrence::WindowResult> windows = recurrence::windows(p, windowing);
        ASSERT_EQ(windows.size(), reference.size()) << where;
        for (size_t k = 0; k < windows.size(); ++k) {
            ASSERT_TRUE(windows[k].result.more) << where << " window " << k;
            expectCounts(*windows[k].result.more, reference[k], where + " window " + std::to_string(k));
        }
    }
}

TEST(MoreMeasures, WindowsAreCountsOfTheirCutSeries) {
    std::mt19937 random(8);
    Parameters p;
    p.m = 2;
    p.x = randomSeries(random, 131);
    const recurrence::WindowSettings windowing{40, 25, 0.3f, 0};
    const std::vector<MoreCounts> windows = recurrence::windowMoreCounts(p, windowing);
    ASSERT_EQ(static_cast<int64_t>(windows.size()), recurrence::windowCount(130, 40, 25));
    for (size_t k = 0; k < windows.size(); ++k) {
        Parameters cut = p;
        cut.x.assign(p.x.begin() + static_cast<std::ptrdiff_t>(25 * k), p.x.begin() + static_cast<std::ptrdiff_t>(25 * k + 41));
        expectCounts(windows[k], expectedCounts(cut, 0.3f, true), "window " + std::to_string(k));
    }
}

// Little et al.: i.i.d. draws of K equally likely values spaced more than e
// apart return to the ball of p = 1/K after T = t steps with probability
// p(1-p)[(1-p)^(t-1) - p^(t-1)] / (1 - 2p).
TEST(MoreMeasures, ReturnTimesOfIndependentDrawsFollowTheClosedForm) {
    std::mt19937 random(2007);
    for (int K : {3, 5}) {
        Parameters p;
        for (int k = 0; k < 12000; ++k) p.x.push_back(static_cast<float>(random() % K));
        p.threads = 4;
        const MoreCounts c = recurrence::moreCounts(p, 0.5f);
        double total = 0;
        for (int64_t v : c.histReturn) total += static_cast<double>(std::max<int64_t>(v, 0));
        const double q = 1.0 / K;
        for (int t = 2; t <= 8; ++t) {
            const double want = q * (1 - q) * (std::pow(1 - q, t - 1) - std::pow(q, t - 1)) / (1 - 2 * q);
            // 12,000 returns: about 0.004 standard deviation at most.
            EXPECT_NEAR(static_cast<double>(c.histReturn[t]) / total, want, 0.016) << "K " << K << " t " << t;
        }
    }
}

TEST(MoreMeasures, RpdeOfAPeriodicSeriesIsZero) {
    Parameters p;
    for (int k = 0; k < 400; ++k) p.x.push_back(static_cast<float>(k % 9));  // a sawtooth: distinct within a period
    p.m = 2;
    const recurrence::Result r = recurrence::run(p, 0.5f);
    const recurrence::MoreMeasures q = recurrence::moreMeasures(r, recurrence::moreCounts(p, 0.5f), 2, p.w);
    EXPECT_EQ(q.RPDE, 0.0);
    EXPECT_EQ(q.MRT, 9.0);
    EXPECT_EQ(q.NMPRT, 399 - 9);  // every vector but the last period's returns
}

TEST(MoreMeasures, MeasuresOfHandMadeCounts) {
    recurrence::Result r;
    r.histL = {0, 0, 4, 0, 1, -1};   // NRLINE at l_min 2: 5, at 3: 1
    r.histT1 = {0, 2, 2, 0, 0, -1};  // two times 1 and 2: entropy ln 2 / ln 2
    r.histT2 = {0, 5, 0, 0, 0, -1};  // one time only, t_max 1: NaN
    MoreCounts c;
    c.Nemb = 4;
    c.histW = {0, 3, 0, 1, 0, 0};    // lines of 1 (3) and 3 (1)
    c.histReturn = {0, 0, 1, 0, 3, 0};
    c.diagonalPoints = {0, 3, 2, 1};
    MoreSettings s;
    s.trendMargin = 0.0;             // diagonals 1 .. 3: RR 1, 1, 1
    const recurrence::MoreMeasures q = recurrence::moreMeasures(r, c, 2, 1, s);
    EXPECT_EQ(q.NRLINE, 5);
    EXPECT_DOUBLE_EQ(q.T1_entr, 1.0);
    EXPECT_TRUE(std::isnan(q.T2_entr));
    EXPECT_DOUBLE_EQ(q.W, 6.0 / 4.0);
    EXPECT_EQ(q.W_max, 3);
    EXPECT_DOUBLE_EQ(q.W_div, 1.0 / 3.0);
    EXPECT_DOUBLE_EQ(q.W_entr, -(0.75 * std::log(0.75) + 0.25 * std::log(0.25)));
    EXPECT_DOUBLE_EQ(q.MRT, 14.0 / 4.0);
    EXPECT_EQ(q.NMPRT, 3);
    EXPECT_DOUBLE_EQ(q.RPDE, -(0.25 * std::log(0.25) + 0.75 * std::log(0.75)) / std::log(4.0));
    EXPECT_DOUBLE_EQ(q.TREND, 0.0);
    s.w_min = 2;
    EXPECT_DOUBLE_EQ(recurrence::moreMeasures(r, c, 3, 1, s).W, 3.0);
    EXPECT_EQ(recurrence::moreMeasures(r, c, 3, 1, s).NRLINE, 1);
    // A rising one: diagonals 1 .. 2 at RR 0 and 1, one per diagonal.
    c.diagonalPoints = {0, 0, 2, 0};
    s.trendMargin = 0.5;             // margin 2
    EXPECT_DOUBLE_EQ(recurrence::moreMeasures(r, c, 2, 1, s).TREND, 1e5);
}

}  // namespace

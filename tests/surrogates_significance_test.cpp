// The rank test of a run against its surrogates: the p-values and quantiles
// by their definitions, the oracles of a chaotic map and of a series that is
// itself a shuffle, and runs that do not depend on the thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "random.h"
#include "surrogates.h"
#include "test_series.h"
#include "tesk.h"

namespace {

using surrogates::Kind;

using testseries::logistic;

surrogates::SignificanceSettings settingsOf(Kind kind, int64_t count, uint64_t seed) {
    surrogates::SignificanceSettings s;
    s.surrogate.kind = kind;
    s.surrogate.seed = seed;
    s.count = count;
    return s;
}

bool sameBits(const recurrence::Measures& a, const recurrence::Measures& b) {
    for (size_t i = 0; i < surrogates::measureNames().size(); ++i) {
        const double x = surrogates::measureValue(a, i), y = surrogates::measureValue(b, i);
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

TEST(RankTest, PValuesAndQuantilesByTheirDefinitions) {
    // The quantiles as numpy.quantile (its default, linear) gives them.
    const std::vector<double> values = {0.3, 0.1, 0.7, 0.2, 0.9, 0.4, 0.4, 1.5, 0.05, 0.6};
    surrogates::RankTest t = surrogates::rankTest(0.4, values);
    EXPECT_EQ(t.compared, 10);
    EXPECT_DOUBLE_EQ(t.q025, 0.061250000000000006);
    EXPECT_DOUBLE_EQ(t.q50, 0.4);
    EXPECT_DOUBLE_EQ(t.q975, 1.3650000000000002);
    // Ties count on both sides: 6 surrogates >= 0.4, 6 <= 0.4.
    EXPECT_DOUBLE_EQ(t.p, 7.0 / 11);
    EXPECT_DOUBLE_EQ(t.p_low, 7.0 / 11);
    EXPECT_DOUBLE_EQ(t.p_two, 1.0);

    std::vector<double> nineteen;
    for (int i = 1; i <= 19; ++i) nineteen.push_back(i);
    t = surrogates::rankTest(20, nineteen);
    EXPECT_DOUBLE_EQ(t.p, 0.05);  // 19 surrogates: the smallest one-sided p is 5 %
    EXPECT_DOUBLE_EQ(t.p_low, 1.0);
    EXPECT_DOUBLE_EQ(t.p_two, 0.1);
    t = surrogates::rankTest(0, nineteen);
    EXPECT_DOUBLE_EQ(t.p_low, 0.05);

    // NaN surrogates are left out; a NaN datum or no number at all gives NaN.
    t = surrogates::rankTest(3, {1, NAN, 2, NAN});
    EXPECT_EQ(t.compared, 2);
    EXPECT_DOUBLE_EQ(t.p, 1.0 / 3);
    EXPECT_TRUE(std::isnan(surrogates::rankTest(NAN, {1, 2}).p));
    EXPECT_DOUBLE_EQ(surrogates::rankTest(NAN, {1, 2}).q50, 1.5);
    EXPECT_TRUE(std::isnan(surrogates::rankTest(1, {NAN}).q50));
}

TEST(Significance, AChaoticMapBeatsEveryShuffle) {
    recurrence::Parameters p;
    p.x = logistic(600);
    p.m = 2;
    p.threads = 2;
    surrogates::SignificanceSettings s = settingsOf(Kind::Shuffle, 19, 11);
    s.rates = {0.05};
    const std::vector<surrogates::SignificanceCase> cases = surrogates::significance(p, s);
    ASSERT_EQ(cases.size(), 1u);
    const surrogates::RankTest& det = cases[0].tests[1];
    EXPECT_EQ(surrogates::measureNames()[1], "DET");
    EXPECT_DOUBLE_EQ(det.p, 1.0 / 20);
    EXPECT_DOUBLE_EQ(det.p_two, 2.0 / 20);
    EXPECT_GT(det.value, det.q975);
    // Each surrogate has its own exact threshold for the rate.
    for (int64_t k = 0; k < 3; ++k) {
        recurrence::Parameters q = p;
        q.x = surrogates::surrogate(p.x, 1, s.surrogate, static_cast<uint64_t>(k));
        EXPECT_EQ(cases[0].surrogateE[k], recurrence::thresholdForRate(q, 0.05).e);
    }
    EXPECT_NE(cases[0].surrogateE[0], cases[0].e);
}

TEST(Significance, AShuffledSeriesHasUniformPValues) {
    // Data that are themselves a shuffle of i.i.d.-like values: under the
    // hypothesis the data's rank among the 20 values is uniform, so over
    // seeds the p-values k/20 spread evenly over (0, 1].
    const std::vector<float> base = logistic(200);
    std::vector<int> bins(4, 0);
    int atFivePercent = 0;
    const int seeds = 80;
    for (int seed = 0; seed < seeds; ++seed) {
        surrogates::SurrogateSettings shuffle;
        shuffle.seed = 1000 + static_cast<uint64_t>(seed);
        recurrence::Parameters p;
        p.x = surrogates::surrogate(base, 1, shuffle, 0);
        p.m = 2;
        p.threads = 1;
        surrogates::SignificanceSettings s = settingsOf(Kind::Shuffle, 19, static_cast<uint64_t>(seed));
        s.thresholds = {0.1f};
        const double pDet = surrogates::significance(p, s)[0].tests[1].p;
        bins[std::min(3, static_cast<int>((pDet - 1e-9) * 4))]++;
        atFivePercent += pDet <= 0.05 + 1e-12;
    }
    for (int b : bins) {
        EXPECT_GE(b, seeds / 4 / 2) << bins[0] << " " << bins[1] << " " << bins[2] << " " << bins[3];
        EXPECT_LE(b, seeds / 4 * 2);
    }
    EXPECT_LE(atFivePercent, 10);  // 4 expected
}

TEST(Significance, TheThreadCountChangesNoBit) {
    recurrence::Parameters p;
    p.x = logistic(300);
    p.m = 2;
    surrogates::SignificanceSettings s = settingsOf(Kind::IAAFT, 6, 5);
    s.rates = {0.03, 0.08};
    s.lmin = {2, 3};
    p.threads = 1;
    const auto one = surrogates::significance(p, s);
    std::vector<int64_t> seen;
    p.threads = 4;
    p.progress = [&](int64_t done, int64_t total) {
        EXPECT_EQ(total, 6);
        seen.push_back(done);
    };
    const auto four = surrogates::significance(p, s);
    p.threads = 16;
    p.progress = nullptr;
    const auto sixteen = surrogates::significance(p, s);
    ASSERT_EQ(one.size(), 4u);
    EXPECT_EQ(one[1].lmin, 3);
    EXPECT_EQ(one[2].threshold, 1u);
    for (const auto* other : {&four, &sixteen})
        for (size_t c = 0; c < one.size(); ++c) {
            EXPECT_EQ(one[c].surrogateE, (*other)[c].surrogateE);
            EXPECT_EQ(one[c].surrogateNPoints, (*other)[c].surrogateNPoints);
            for (size_t k = 0; k < one[c].surrogates.size(); ++k)
                EXPECT_TRUE(sameBits(one[c].surrogates[k], (*other)[c].surrogates[k]));
        }
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 6);
    for (size_t i = 1; i < seen.size(); ++i) EXPECT_LT(seen[i - 1], seen[i]);
}

TEST(Significance, ACrossPlotReplacesTheSecondSeries) {
    recurrence::Parameters p;
    p.x = logistic(200, 0.3);
    p.y = logistic(200, 0.6);
    p.kind = tesk::CRP;
    p.threads = 2;
    surrogates::SignificanceSettings s = settingsOf(Kind::FT, 3, 9);
    s.thresholds = {0.05f};
    const auto cases = surrogates::significance(p, s);
    recurrence::Parameters q = p;
    q.y = surrogates::surrogate(p.y, 1, s.surrogate, 2);
    EXPECT_EQ(cases[0].surrogateNPoints[2], recurrence::run(q, 0.05f).nPoints);
    EXPECT_TRUE(sameBits(cases[0].surrogates[2], recurrence::measures(recurrence::run(q, 0.05f), 2, 2)));
    EXPECT_TRUE(sameBits(cases[0].data, recurrence::measures(recurrence::run(p, 0.05f), 2, 2)));
}

TEST(Significance, RefusesWhatCannotWork) {
    recurrence::Parameters p;
    p.x = logistic(100);
    surrogates::SignificanceSettings s = settingsOf(Kind::Shuffle, 0, 1);
    s.thresholds = {0.1f};
    EXPECT_THROW(surrogates::significance(p, s), std::invalid_argument);
    s.count = 5;
    s.rates = {0.1};
    EXPECT_THROW(surrogates::significance(p, s), std::invalid_argument);
    s.thresholds.clear();
    s.rates.clear();
    EXPECT_THROW(surrogates::significance(p, s), std::invalid_argument);
    // A rate that no run can reach (a NaN among the values) is refused.
    p.x[50] = NAN;
    s.rates = {1.0};
    EXPECT_THROW(surrogates::significance(p, s), std::invalid_argument);
}

}  // namespace

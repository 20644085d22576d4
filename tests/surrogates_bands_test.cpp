// The line bootstrap of windowed RQA: a brute-force bootstrap over dense
// plots with the same random stream, the sawtooth whose band is [1, 1], and
// noise whose DET band centres on 2p - p^2.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "matrix_reference.h"
#include "random.h"
#include "surrogates.h"
#include "tesk.h"

namespace {

std::vector<float> noise(int64_t n, uint64_t seed) {
    testrandom::Random random(seed);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = random.unit();
    return x;
}

surrogates::LinePools pointers(const std::vector<recurrence::WindowResult>& windows) {
    surrogates::LinePools pools;
    for (const recurrence::WindowResult& w : windows) surrogates::addWindow(pools, w.result);
    return pools;
}

// numpy's default quantile of the values.
double quantile(std::vector<double> v, double q) {
    std::sort(v.begin(), v.end());
    const double h = q * static_cast<double>(v.size() - 1);
    const size_t lo = static_cast<size_t>(h);
    return lo + 1 < v.size() ? v[lo] + (h - lo) * (v[lo + 1] - v[lo]) : v[lo];
}

TEST(LineBootstrap, EqualsABruteForceBootstrapOverDensePlots) {
    const std::vector<float> x = noise(160, 3);
    const int64_t width = 40, step = 30;
    const float e = 0.15f;
    // Every line of every window from its dense plot, shortest first.
    std::vector<int64_t> diagonal, vertical;
    for (int64_t start = 0; start + width <= 160; start += step) {
        const std::vector<float> cut(x.begin() + start, x.begin() + start + width);
        const matrixref::ExpectedPlot plot = matrixref::expectedPlot(cut, cut, 1, 1, 1, e, 1, tesk::RP, tesk::EUCLIDEAN, false);
        for (size_t l = 1; l + 1 < plot.histL.size(); ++l) {
            diagonal.insert(diagonal.end(), static_cast<size_t>(plot.histL[l]), static_cast<int64_t>(l));
            vertical.insert(vertical.end(), static_cast<size_t>(plot.histV[l]), static_cast<int64_t>(l));
        }
    }
    std::sort(diagonal.begin(), diagonal.end());
    std::sort(vertical.begin(), vertical.end());

    recurrence::Parameters p;
    p.x = x;
    const std::vector<recurrence::WindowResult> windows = recurrence::windows(p, {width, step, e, 0});
    ASSERT_EQ(windows.size(), 5u);
    for (surrogates::BandSample sample : {surrogates::BandSample::Pooled, surrogates::BandSample::Window}) {
        surrogates::BandSettings settings;
        settings.seed = 17;
        settings.resamples = 200;
        settings.sample = sample;
        settings.lmin = 3;
        const surrogates::Bands bands = surrogates::lineBootstrap(pointers(windows), settings);
        ASSERT_EQ(bands.diagonalLines, static_cast<int64_t>(diagonal.size()));
        const bool pooled = sample == surrogates::BandSample::Pooled;
        const int64_t nD = pooled ? bands.diagonalLines : (bands.diagonalLines + 2) / 5;
        const int64_t nV = pooled ? bands.verticalLines : (bands.verticalLines + 2) / 5;
        EXPECT_EQ(bands.diagonalSample, nD);
        EXPECT_EQ(bands.verticalSample, nV);

        // The same draws: line below(total) of the sorted list, in order.
        auto boot = [&](const std::vector<int64_t>& lines, int64_t n, long minimum, uint64_t stream, bool share) {
            surrogates::RandomStream random(surrogates::streamSeed(17, stream));
            std::vector<double> values;
            for (int b = 0; b < 200; ++b) {
                double all = 0, inLines = 0, count = 0;
                for (int64_t d = 0; d < n; ++d) {
                    const int64_t l = lines[random.below(lines.size())];
                    all += l;
                    if (l >= minimum) inLines += l, count += 1;
                }
                values.push_back(share ? inLines / all : inLines / count);
            }
            return values;
        };
        const double lo = 0.025, hi = 0.975;
        const std::vector<double> det = boot(diagonal, nD, 3, 0, true), l = boot(diagonal, nD, 3, 0, false);
        const std::vector<double> lam = boot(vertical, nV, 2, 1, true), tt = boot(vertical, nV, 2, 1, false);
        // The library's measures are single precision: equal to its rounding.
        EXPECT_NEAR(bands.DET.low, quantile(det, lo), 1e-6);
        EXPECT_NEAR(bands.DET.high, quantile(det, hi), 1e-6);
        EXPECT_NEAR(bands.L.low, quantile(l, lo), 1e-5);
        EXPECT_NEAR(bands.L.high, quantile(l, hi), 1e-5);
        EXPECT_NEAR(bands.LAM.low, quantile(lam, lo), 1e-6);
        EXPECT_NEAR(bands.LAM.high, quantile(lam, hi), 1e-6);
        EXPECT_NEAR(bands.TT.low, quantile(tt, lo), 1e-5);
        EXPECT_NEAR(bands.TT.high, quantile(tt, hi), 1e-5);
        EXPECT_LT(bands.DET.low, bands.DET.high);

        // A fixed seed reproduces the band; another seed moves it.
        const surrogates::Bands again = surrogates::lineBootstrap(pointers(windows), settings);
        EXPECT_EQ(again.DET.low, bands.DET.low);
        EXPECT_EQ(again.TT.high, bands.TT.high);
        settings.seed = 18;
        const surrogates::Bands other = surrogates::lineBootstrap(pointers(windows), settings);
        EXPECT_TRUE(other.DET.low != bands.DET.low || other.DET.high != bands.DET.high);
    }
}

TEST(LineBootstrap, ASawtoothHasTheDetBandOneToOne) {
    // Period 10, distinct values within a period: every recurrence lies on a
    // diagonal at a multiple of 10, and a window of 57 (57 mod 10 != 1) has
    // no line of one point in its corners.
    std::vector<float> x(1000);
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i % 10) / 10.0f;
    recurrence::Parameters p;
    p.x = x;
    const auto windows = recurrence::windows(p, {57, 20, 0.05f, 0});
    const surrogates::Bands bands = surrogates::lineBootstrap(pointers(windows), surrogates::BandSettings{});
    EXPECT_EQ(bands.DET.low, 1.0);
    EXPECT_EQ(bands.DET.high, 1.0);
    EXPECT_FALSE(surrogates::outside(recurrence::DET(windows[3].result.histL, 2), bands.DET));
}

TEST(LineBootstrap, NoiseCentresOnTheDetOfIndependentPairs) {
    // I.i.d. values, m = 1: a recurrent pair continues a line with the chance
    // p = RR of its neighbour, so DET = 1 - (1 - p)^2 = 2p - p^2.
    const std::vector<float> x = noise(10000, 9);
    recurrence::Parameters p;
    p.x = x;
    p.threads = 0;
    const auto windows = recurrence::windows(p, {500, 500, 0.05f, 0});
    double rr = 0;
    for (const auto& w : windows) rr += w.result.RR;
    rr /= static_cast<double>(windows.size());
    surrogates::BandSettings settings;
    settings.resamples = 300;
    const surrogates::Bands bands = surrogates::lineBootstrap(pointers(windows), settings);
    const double centre = (bands.DET.low + bands.DET.high) / 2;
    EXPECT_NEAR(centre, 2 * rr - rr * rr, 0.01) << bands.DET.low << " " << bands.DET.high;
    EXPECT_LT(bands.DET.high - bands.DET.low, 0.05);
    // The pooled sample is larger, so its band is narrower.
    settings.sample = surrogates::BandSample::Pooled;
    settings.resamples = 20;
    const surrogates::Bands pooled = surrogates::lineBootstrap(pointers(windows), settings);
    EXPECT_LT(pooled.DET.high - pooled.DET.low, bands.DET.high - bands.DET.low);
}

TEST(LineBootstrap, RefusesWhatCannotWork) {
    recurrence::Parameters p;
    p.x = noise(200, 1);
    const auto windows = recurrence::windows(p, {50, 50, 0.1f, 0});
    surrogates::BandSettings settings;
    settings.alpha = 0;
    EXPECT_THROW(surrogates::lineBootstrap(pointers(windows), settings), std::invalid_argument);
    settings.alpha = 0.05;
    settings.resamples = 0;
    EXPECT_THROW(surrogates::lineBootstrap(pointers(windows), settings), std::invalid_argument);
    EXPECT_THROW(surrogates::lineBootstrap(surrogates::LinePools{}, surrogates::BandSettings{}), std::invalid_argument);
    EXPECT_EQ(surrogates::bandSampleNamed("pooled"), surrogates::BandSample::Pooled);
    EXPECT_THROW(surrogates::bandSampleNamed("all"), std::invalid_argument);
}

}  // namespace

namespace {

// A resample of more than 65,536 lines is drawn as one multinomial sample of
// the pool: its DET and LAM quantiles are those of the multinomial counts, by
// the delta method (n = 400,000 lines per resample, so the normal limit holds
// to far better than the tolerance of 0.1 standard deviations; the empirical
// 2.5 % point of 20,000 resamples has a spread of about 0.02 of them).
TEST(LineBootstrap, ALargeResampleIsTheMultinomialSampleOfItsPool) {
    surrogates::LinePools pools;
    pools.windows = 1;
    pools.histL = {0, 300000, 100000, 0, 0, -1};         // lengths 1 and 2: DET = 2 k2 / (n + k2)
    pools.histV = {0, 200000, 150000, 50000, 0, -1};     // lengths 1, 2, 3: LAM = (2 k2 + 3 k3) / (n + k2 + 2 k3)
    surrogates::BandSettings settings;
    settings.sample = surrogates::BandSample::Pooled;
    settings.resamples = 20000;
    settings.seed = 5;
    const surrogates::Bands bands = surrogates::lineBootstrap(pools, settings);
    ASSERT_EQ(bands.diagonalSample, 400000);
    const double n = 400000, z = 1.959963984540054;
    // DET: k2 binomial(n, 1/4).
    const double p = 0.25, k = n * p, sdK = std::sqrt(n * p * (1 - p));
    auto det = [&](double k2) { return 2 * k2 / (n + k2); };
    const double slope = 2 * n / ((n + k) * (n + k)), sdDet = slope * sdK;
    EXPECT_NEAR(bands.DET.low, det(k) - z * sdDet, 0.1 * sdDet);
    EXPECT_NEAR(bands.DET.high, det(k) + z * sdDet, 0.1 * sdDet);
    EXPECT_EQ(bands.L.low, 2.0);
    EXPECT_EQ(bands.L.high, 2.0);
    // LAM: (k2, k3) of the multinomial (1/2, 3/8, 1/8), through its covariance.
    const double p2 = 0.375, p3 = 0.125, m2 = n * p2, m3 = n * p3;
    const double below = n + m2 + 2 * m3, lam = (2 * m2 + 3 * m3) / below;
    const double g2 = (2 - lam) / below, g3 = (3 - 2 * lam) / below;
    const double sdLam = std::sqrt(g2 * g2 * n * p2 * (1 - p2) + g3 * g3 * n * p3 * (1 - p3) - 2 * g2 * g3 * n * p2 * p3);
    EXPECT_NEAR(bands.LAM.low, lam - z * sdLam, 0.1 * sdLam);
    EXPECT_NEAR(bands.LAM.high, lam + z * sdLam, 0.1 * sdLam);
    // The same seed, the same band.
    settings.resamples = 50;
    const surrogates::Bands few = surrogates::lineBootstrap(pools, settings);
    EXPECT_EQ(surrogates::lineBootstrap(pools, settings).LAM.low, few.LAM.low);
}

}  // namespace

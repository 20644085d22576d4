// D2 and K2 from correlation sums: the counts are the correlation sum's, the
// thresholds of each convention, the thread count, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "tesk.h"

namespace {

// Iterates the Henon map in double and returns n samples as float. The first 100 iterates are
// dropped so that the start at (0.1, 0.1) has died away, which is why the loop runs to n + 100.
std::vector<float> henon(size_t n) {
    std::vector<float> x;
    double a = 0.1, b = 0.1;
    for (size_t k = 0; k < n + 100; ++k) {
        const double next = 1 - 1.4 * a * a + b;
        // b needs the old a, so it is set before a is overwritten.
        b = 0.3 * a;
        a = next;
        if (k >= 100) x.push_back(static_cast<float>(a));
    }
    return x;
}

TEST(EstimatorsDimension, CountsAreTheCorrelationSumsOfEachM) {
    const std::vector<float> x = henon(600);
    recurrence::DimensionSettings s;
    s.maxDimension = 3;
    s.w = 2;
    s.count = 20;
    const recurrence::DimensionEstimate d = recurrence::dimensionEstimate(x, 1, s);
    ASSERT_EQ(d.rows.size(), 3u);
    for (const recurrence::DimensionRow& row : d.rows) {
        recurrence::Parameters p;
        p.x = x, p.m = row.m, p.w = 2;
        // The same series, m, w and thresholds go in, so counts and C are compared for exact
        // equality, without a tolerance.
        const recurrence::CorrelationSum sum = recurrence::correlationSum(p, d.thresholds);
        for (size_t k = 0; k < d.thresholds.size(); ++k) {
            EXPECT_EQ(row.nPoints[k], sum.rows[k].nPoints);
            EXPECT_EQ(row.C[k], sum.rows[k].C);
        }
        // Stops here on a negative index, since regionFirst and regionLast index d.r below.
        ASSERT_GE(row.regionFirst, 0) << "m = " << row.m;
        EXPECT_GT(row.regionLast, row.regionFirst);
        EXPECT_GE(std::log(d.r[row.regionLast]) - std::log(d.r[row.regionFirst]), s.minimumWidth);
    }
    // The nolds thresholds: 0.1 s 1.03^i up to 0.5 s, each compared as d <= r.
    s.convention = recurrence::DimensionSettings::NOLDS;
    const recurrence::DimensionEstimate n = recurrence::dimensionEstimate(x, 1, s);
    // ln 5 / ln 1.03 is about 54.4, so i runs from 0 to 54 and 55 thresholds are expected; 1.03^55
    // is already above 5.
    ASSERT_EQ(n.r.size(), static_cast<size_t>(std::floor(std::log(5.0) / std::log(1.03))) + 1);
    for (size_t k = 0; k < n.r.size(); ++k) {
        // Each threshold must be the first float above r. A float distance d then satisfies d <
        // threshold exactly when d <= r.
        const float below = std::nextafter(n.thresholds[k], 0.0f);
        EXPECT_LE(static_cast<double>(below), n.r[k]);
        EXPECT_GT(static_cast<double>(n.thresholds[k]), n.r[k]);
    }
}

TEST(EstimatorsDimension, ThreadCountsChangeNothing) {
    const std::vector<float> x = henon(900);
    recurrence::DimensionSettings s;
    s.maxDimension = 4;
    s.threads = 1;
    const recurrence::DimensionEstimate one = recurrence::dimensionEstimate(x, 1, s);
    s.threads = 5;
    const recurrence::DimensionEstimate many = recurrence::dimensionEstimate(x, 1, s);
    ASSERT_EQ(one.rows.size(), many.rows.size());
    for (size_t k = 0; k < one.rows.size(); ++k) {
        EXPECT_EQ(one.rows[k].nPoints, many.rows[k].nPoints);
        // NaN is unequal to itself, so two rows without an estimate would fail a direct
        // comparison; both are mapped to 0 first.
        EXPECT_EQ(std::isnan(one.rows[k].D2) ? 0 : one.rows[k].D2, std::isnan(many.rows[k].D2) ? 0 : many.rows[k].D2);
        EXPECT_EQ(one.rows[k].regionFirst, many.rows[k].regionFirst);
    }
    EXPECT_EQ(one.saturation, many.saturation);
}

TEST(EstimatorsDimension, RefusesWhatCannotWork) {
    const std::vector<float> x = henon(200);
    // Applies one change to otherwise default settings, so the throw can be put down to that
    // change.
    auto refused = [&](auto change) {
        recurrence::DimensionSettings s;
        change(s);
        EXPECT_THROW(recurrence::dimensionEstimate(x, 1, s), std::invalid_argument);
    };
    refused([](recurrence::DimensionSettings& s) { s.minDimension = 0; });
    refused([](recurrence::DimensionSettings& s) { s.minDimension = 4, s.maxDimension = 3; });
    refused([](recurrence::DimensionSettings& s) { s.band = 1; });
    refused([](recurrence::DimensionSettings& s) { s.norm = tesk::OP; });
    refused([](recurrence::DimensionSettings& s) { s.thresholds = {0.1f, 0.05f, 0.2f}; });
    refused([](recurrence::DimensionSettings& s) { s.lowest = 0; });
    // A constant series: all its distances are 0, so there is no scale to estimate over.
    EXPECT_THROW(recurrence::dimensionEstimate(std::vector<float>(50, 2.0f), 1, {}), std::invalid_argument);
    std::vector<float> gap = x;
    // One NaN among otherwise usable samples is enough for a refusal.
    gap[7] = std::nanf("");
    EXPECT_THROW(recurrence::dimensionEstimate(gap, 1, {}), std::invalid_argument);
}

}  // namespace

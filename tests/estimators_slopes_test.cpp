// Slopes of the cumulative line distribution over thresholds around e, and
// their listing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tesk.h"

namespace {

std::string listing(std::vector<float> slopes) {
    tesk plot({0, 1, 0, 1, 0}, 1, 1, 1, 0.5f, 1, 1, 0);
    plot.slopes = std::move(slopes);
    testing::internal::CaptureStdout();
    plot.show_slopesL();
    return testing::internal::GetCapturedStdout();
}

TEST(ShowSlopes, StopsAtMinusOneOrBelowAtNaNAndAfterTwentyLines) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(listing({}), "");
    EXPECT_EQ(listing({-1.0f}), "");
    EXPECT_EQ(listing({0.25f, -0.5f, -1.0f, 3.0f}), "0\t  0.25000000\n1\t -0.50000000\n");
    EXPECT_EQ(listing({-0.125f, -1.5f, 2.0f, -1.0f}), "0\t -0.12500000\n");
    EXPECT_EQ(listing({1234.5f, nan, 1.0f, -1.0f}), "0\t1234.50000000\n");

    std::vector<float> many(30, 0.0f);
    many.push_back(-1.0f);
    std::string expected;
    for (int k = 0; k < 20; ++k) expected += std::to_string(k) + "\t  0.00000000\n";
    EXPECT_EQ(listing(many), expected);
}

TEST(Slopes, ThresholdsThatCannotAdvanceRunNoStep) {
    const float cases[] = {0.0f, -0.0f, std::numeric_limits<float>::denorm_min(),
                           2 * std::numeric_limits<float>::denorm_min(), 1.8e38f,
                           std::numeric_limits<float>::max(), -1.0f,
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float e : cases) {
        SCOPED_TRACE(e);
        tesk plot({0, 1, 0, 1, 0}, 1, 1, 1, 0.5f, 1, 1, 0);
        plot.e = e;
        testing::internal::CaptureStdout();
        const float* slopes = plot.slopes_l();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(slopes, plot.slopes.data());
        ASSERT_GE(plot.slopes.size(), 12u);
        EXPECT_EQ(plot.slopes[0], -1.0f);
    }
}

}  // namespace

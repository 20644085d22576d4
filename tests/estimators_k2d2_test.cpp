// K2 and D2: the scaling-region search on distributions set by hand and on
// computed plots, the printed lines, and the estimates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "tesk.h"

namespace {

// An object whose cumulative line distribution is replaced by the given counts
// (lengths 0 .. Nemb), with the end marker after them.
tesk withDistribution(std::vector<int64_t> counts, int t) {
    // Built just to have a valid object; k2() is meant to work on the counts put in below.
    tesk plot({0, 1, 0, 1, 0}, 1, 1, 1, 0.5f, 1, 1, 0);
    plot.Nemb = static_cast<int64_t>(counts.size()) - 1;
    plot.t = t;
    // The marker goes in after Nemb is set, so it is not counted as a length.
    counts.push_back(-1);
    plot.cumhistL = counts;
    return plot;
}

// Input counts and delay, with the printed text and the slope expected from them.
struct K2Case {
    const char* name;
    std::vector<int64_t> counts;
    int t;
    const char* printed;
    float expected;
};

TEST(K2, ScalingRegionMessagesAndSlope) {
    // The cases differ in which ends of the region are found. With neither a steep step after the
    // start nor a zero slope, the end falls back to Nemb with value 0: (0 - ln 250) / 8 in the
    // third case. When no start is found, the start stays at 0 with value 0, and a steep step at
    // length 0 then gives end -1 and slope 0.
    const K2Case cases[] = {
        {"steepest step at 8, region 2..4", {1000, 500, 250, 240, 230, 220, 110, 55, 27, 13, 6}, 1,
         "smallest dx=-0.731\nstartpoint=2\tstartvalue=5.521\nendpoint=4\tendvalue=5.438\n",
         (std::log(230.0f) - std::log(250.0f)) / 2.0f},
        {"same with delay 2", {1000, 500, 250, 240, 230, 220, 110, 55, 27, 13, 6}, 2,
         "smallest dx=-0.731\nstartpoint=2\tstartvalue=5.521\nendpoint=4\tendvalue=5.438\n",
         (std::log(230.0f) - std::log(250.0f)) / 2.0f / 2.0f},
        {"no end: region runs to Nemb with end value 0", {1000, 500, 250, 240, 230, 220, 210, 200, 190, 185, 6}, 1,
         "smallest dx=-0.693\nstartpoint=2\tstartvalue=5.521\nendpoint=10\tendvalue=0.000\n",
         (0.0f - std::log(250.0f)) / 8.0f},
        {"no start: a steep step at length 0 leaves no region", {1024, 512, 256, 128, 64, 32, 16, 8, 4, 2, 1}, 1,
         "smallest dx=-0.693\nstartpoint=0\tstartvalue=0.000\nendpoint=-1\tendvalue=0.000\n", 0.0f},
        {"drop to zero: limit -inf, start at first finite step", {1000, 500, 250, 125, 60, 0, 0, 0, 0, 0, 0}, 1,
         "smallest dx= -inf\nstartpoint=1\tstartvalue=6.215\nendpoint=10\tendvalue=0.000\n",
         (0.0f - std::log(500.0f)) / 9.0f},
        {"distance plot: all zeros", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1,
         "smallest dx=0.000\nstartpoint=0\tstartvalue=0.000\nendpoint=10\tendvalue=0.000\n", 0.0f},
        {"window empty below two vectors", {5, 3}, 1,
         "smallest dx=0.000\nstartpoint=0\tstartvalue=0.000\nendpoint=1\tendvalue=0.000\n", 0.0f},
        {"window from 0 below ten vectors", {90, 80, 10, 9, 8, 1}, 1,
         "smallest dx=-2.079\nstartpoint=0\tstartvalue=4.500\nendpoint=0\tendvalue=4.500\n", 0.0f},
    };
    for (const K2Case& c : cases) {
        SCOPED_TRACE(c.name);
        tesk plot = withDistribution(c.counts, c.t);
        testing::internal::CaptureStdout();
        const float result = plot.k2();
        // The whole text is compared, including the padding that makes "-inf" five characters
        // wide.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        EXPECT_FLOAT_EQ(result, c.expected);
    }
}

TEST(K2, WorkedExampleValue) {
    tesk plot = withDistribution({1000, 500, 250, 240, 230, 220, 110, 55, 27, 13, 6}, 1);
    testing::internal::CaptureStdout();
    EXPECT_NEAR(plot.k2(), -0.0417, 5e-5);
    testing::internal::GetCapturedStdout();
}

TEST(K2, DistancePlotGivesZero) {
    // Twelve samples with m = 1 give twelve vectors, hence the endpoint of 12 in the expected
    // text.
    const std::vector<float> x = {0.0f, 0.5f, 0.25f, 1.0f, 0.75f, 0.125f, 0.375f, 0.625f, 0.875f, 1.5f, 2.0f, 0.1f};
    tesk plot(x, 1, 1, 1, -1.0f, 1, 1, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(plot.k2(), 0.0f);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "smallest dx=0.000\nstartpoint=0\tstartvalue=0.000\nendpoint=12\tendvalue=0.000\n");
}

// 30 points of the logistic map at r = 4, in single precision.
std::vector<float> logistic30() {
    std::vector<float> x;
    float v = 0.3f;
    for (int i = 0; i < 30; ++i) {
        // Stored before the update, so the series starts 0.3, 0.84. Arithmetic stays in float
        // because the map magnifies rounding differences, and the counts quoted for the D2 cases
        // depend on these exact values.
        x.push_back(v);
        v = 4.0f * v * (1.0f - v);
    }
    return x;
}

// One D2 case. A null own keeps the distribution computed at e; otherwise the function builds a
// replacement from the counts at 0.6 e. The lambdas capture nothing, so they convert to this plain
// pointer.
struct D2Case {
    const char* name;
    // The object's own distribution, from that of the plot at 0.6 e.
    std::vector<int64_t> (*own)(const std::vector<int64_t>& atSixTenths);
    const char* printed;
    float expected;
};

// At e = 0.1 the logistic series has C = 216, 150, 84, 46, 24, 10, 4, 0, ...
// and at 0.06 C = 162, 114, 66, 32, 14, 6, 2, 0, ...; its scaling region
// starts at length 3, so D2 compares the counts at length 2.
TEST(D2, ComparesCountsOneBelowTheStart) {
    // D2 is ln(count at e / count at 0.6 e) / ln(1 / 0.6). For the computed plot that is ln(84 /
    // 66) / 0.511, about 0.472; equal counts give ln 1 = 0.
    const D2Case cases[] = {
        {"computed plot: 84 against 66", nullptr, "smallest dx= -inf\n",
         static_cast<float>(std::log(84.0f / 66.0f) / std::log(1.0 / 0.6))},
        {"twice the count at 0.6 e",
         [](const std::vector<int64_t>& c) {
             std::vector<int64_t> own = c;
             // The last cell is left out because it holds the end marker -1. Doubling the other
             // counts leaves the differences of their logarithms alone, so the region still starts
             // at 3 and 132 is compared with 66.
             for (size_t k = 0; k + 1 < own.size(); ++k) own[k] *= 2;
             return own;
         },
         "smallest dx= -inf\n", static_cast<float>(std::log(2.0f) / std::log(1.0 / 0.6))},  // about 1.3569
        {"the same count", [](const std::vector<int64_t>& c) { return c; }, "smallest dx= -inf\n", 0.0f},
        {"no count at 0.6 e: start at 8, count 8192 against 0",
         [](const std::vector<int64_t>& c) {
             std::vector<int64_t> own(c.size(), 4096);
             // Counts halve from 2^20 at length 0 to 2^13 = 8192 at length 7, then stay at 4096.
             // Steps up to 7 are all -0.693 and step 8 is 0, so the region starts at 8. Length 7
             // is compared, where the plot at 0.6 e has count 0, and the ratio is infinite.
             for (int k = 0; k < 8; ++k) own[k] = int64_t{1} << (20 - k);
             // The fill with 4096 also covered the last cell, so the end marker is put back.
             own.back() = -1;
             return own;
         },
         "smallest dx=-0.693\n", std::numeric_limits<float>::infinity()},
    };
    for (const D2Case& c : cases) {
        SCOPED_TRACE(c.name);
        tesk plot(logistic30(), 1, 1, 1, 0.1f, 1, 1, 0);
        if (c.own) {
            // The subtraction is done in double and rounded to float once; 0.6f * 0.1f could round
            // to a neighbouring threshold.
            const tesk atSixTenths(logistic30(), 1, 1, 1, static_cast<float>(0.1f - 0.4 * 0.1f), 1, 1, 0);
            // Replaces the counts alone; the plot keeps e = 0.1, the larger threshold of the
            // comparison.
            plot.cumhistL = c.own(atSixTenths.cumhistL);
        }
        testing::internal::CaptureStdout();
        const float result = plot.d2();
        // Unlike k2(), d2() prints the steepest step but no start or end line.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // Equal infinities pass this comparison, which the last case relies on.
        EXPECT_FLOAT_EQ(result, c.expected);
    }
}

// Without a start past length 0 the length below it lies before the
// distribution: no estimate, and no plot at 0.6 e is built (its progress
// line would show).
TEST(D2, NoStartPastLengthZeroGivesNaNWithoutAuxiliaryPlot) {
    // In the second case ln(80 / 90) = -0.118 is flat beside the limit ln(10 / 80) = -2.079, so
    // the start is length 0 and the length below it would be -1.
    struct {
        const char* name;
        std::vector<float> series;
        float e;
        std::vector<int64_t> own;  // replaces the computed distribution when given
        const char* printed;
    } const cases[] = {
        {"distance plot: no start",
         {0.0f, 0.5f, 0.25f, 1.0f, 0.75f, 0.125f, 0.375f, 0.625f, 0.875f, 1.5f, 2.0f, 0.1f}, -1.0f, {},
         "smallest dx=0.000\n"},
        {"five vectors: start at length 0", {0, 1, 0, 1, 0}, 0.5f, {90, 80, 10, 9, 8, 1, -1}, "smallest dx=-2.079\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tesk plot(c.series, 1, 1, 1, c.e, 1, 1, 0);
        if (!c.own.empty()) plot.cumhistL = c.own;
        // Progress output is switched on, so that an empty standard error shows that no further
        // plot was built.
        plot.silent = 0;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Tested with isnan because NaN compares unequal to everything, itself included.
        EXPECT_TRUE(std::isnan(plot.d2()));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
    }
}

}  // namespace

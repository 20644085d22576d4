// K2 on distributions set by hand: the scaling-region search, its three
// messages and the slope per unit of delay.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "tesk.h"

namespace {

// An object whose cumulative line distribution is replaced by the given counts
// (lengths 0 .. Nemb), with the end marker after them.
tesk withDistribution(std::vector<int64_t> counts, int t) {
    // The five samples merely give a constructed object; its computed distribution is overwritten
    // below.
    tesk plot({0, 1, 0, 1, 0}, 1, 1, 1, 0.5f, 1, 1, 0);
    // Taken before the end marker is appended: eleven counts cover lengths 0 to 10, so Nemb is 10.
    plot.Nemb = static_cast<int64_t>(counts.size()) - 1;
    plot.t = t;
    counts.push_back(-1);
    plot.cumhistL = counts;
    return plot;
}

// One hand-set distribution with the exact text k2() must print and the slope it must return.
struct K2Case {
    const char* name;
    std::vector<int64_t> counts;
    int t;
    const char* printed;
    float expected;
};

TEST(K2, ScalingRegionMessagesAndSlope) {
    // Steps are differences of ln(count) between neighbouring lengths. In the first case 27 to 13
    // gives -0.731, the limit; the last step, 13 to 6, is steeper at -0.773 but is not taken.
    // Steps 0 and 1 (-0.693) are too steep for a start, step 2 (-0.041) is flat enough, and the
    // steep step at 5 puts the end at 4. The slope is (5.438 - 5.521) / 2, halved again for delay
    // 2.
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
        // Capture has to begin before k2() prints, and GetCapturedStdout must end it before the
        // next case starts another.
        testing::internal::CaptureStdout();
        const float result = plot.k2();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.printed);
        // The comparison allows a few units in the last place, enough for rounding in the
        // logarithms and the division.
        EXPECT_FLOAT_EQ(result, c.expected);
    }
}

TEST(K2, WorkedExampleValue) {
    tesk plot = withDistribution({1000, 500, 250, 240, 230, 220, 110, 55, 27, 13, 6}, 1);
    testing::internal::CaptureStdout();
    EXPECT_NEAR(plot.k2(), -0.0417, 5e-5);
    // Ends the capture and drops the text, as this test is about the value alone.
    testing::internal::GetCapturedStdout();
}

}  // namespace

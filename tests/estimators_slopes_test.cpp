// Slopes of the cumulative line distribution over thresholds around e, and
// their listing.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tesk.h"

namespace {

const std::string dataDir = std::string(TESK_TEST_DATA) + "/estimators/";

std::vector<float> readSeries(const std::string& name) {
    std::ifstream in(dataDir + name);
    return {std::istream_iterator<float>(in), std::istream_iterator<float>()};
}

std::string readText(const std::string& name) {
    std::ifstream in(dataDir + name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

struct GoldenCase {
    const char* series;
    float e;
    const char* expected;  // slopes_l messages, then the show_slopesL listing
};

// m = 1, t = 1, w = 1. The sine series (40 points with a little noise) finds
// no end in its first two steps (endpoint Nemb, end value 0 carried), no start
// in the next four (startpoint 4 carried, end before start, slope 0), and full
// regions later. The logistic series (30 points) has only short lines at the
// first threshold: no start, and the steep step at length 0 leaves endpoint
// -1, which every later step carries for want of an end of its own.
TEST(Slopes, MessagesAndSlopesOverTheThresholdSteps) {
    const GoldenCase cases[] = {
        {"sine40.txt", 1.0f, "sine40_slopes_e1.txt"},
        {"logistic30.txt", 0.1f, "logistic30_slopes_e0.1.txt"},
    };
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.expected);
        tesk plot(readSeries(c.series), 1, 1, 1, c.e, 1, 1, 0);
        testing::internal::CaptureStdout();
        plot.slopes_l();
        plot.show_slopesL();
        EXPECT_EQ(testing::internal::GetCapturedStdout(), readText(c.expected));
    }
}

std::vector<std::string> thresholdsPrinted(const std::string& out) {
    std::vector<std::string> thresholds;
    std::istringstream lines(out);
    const std::string prefix = "Estimate step e=";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) thresholds.push_back(line.substr(prefix.size()));
    return thresholds;
}

struct StepsCase {
    std::vector<float> series;
    float e;
    std::vector<std::string> thresholds;
};

// Ten or eleven steps as the last threshold rounds; a tiny denormal threshold
// that would take fourteen steps is held at eleven, an infinite one takes one.
// The terminator follows the last slope, in an array of at least twelve cells
// however few vectors the object has.
TEST(Slopes, ThresholdSteps) {
    const std::vector<float> sine = readSeries("sine40.txt");
    const StepsCase cases[] = {
        {sine, 1.0f, {"0.100", "0.290", "0.480", "0.670", "0.860", "1.050", "1.240", "1.430", "1.620", "1.810"}},
        {{0, 1, 0, 1, 0}, 0.1f,
         {"0.010", "0.029", "0.048", "0.067", "0.086", "0.105", "0.124", "0.143", "0.162", "0.181", "0.200"}},
        {sine, 7 * std::numeric_limits<float>::denorm_min(), std::vector<std::string>(11, "0.000")},
        {sine, std::numeric_limits<float>::infinity(), {"  inf"}},
    };
    for (const StepsCase& c : cases) {
        SCOPED_TRACE(c.e);
        tesk plot(c.series, 1, 1, 1, c.e, 1, 1, 0);
        testing::internal::CaptureStdout();
        const float* slopes = plot.slopes_l();
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(thresholdsPrinted(out), c.thresholds);
        const size_t steps = c.thresholds.size();
        ASSERT_GT(plot.slopes.size(), steps);
        EXPECT_EQ(slopes, plot.slopes.data());
        EXPECT_EQ(plot.slopes[steps], -1.0f);
    }
}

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

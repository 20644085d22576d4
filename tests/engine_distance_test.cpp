#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "tesk.h"

namespace {

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// An object that only serves its distance and order-pattern members.
tesk idle(std::vector<float> series, int ncols, int m, int t, tesk::norm normType) {
    return tesk(series, series, ncols, m, t, 0.5f, 1, tesk::RP, normType, 1, 0);
}

}  // namespace

TEST(Distance, NormsOfTwoEmbeddedVectors) {
    struct Case {
        std::vector<float> series;
        int ncols, m, t;
        int second;  // first data point of the second vector
        tesk::norm normType;
        float expected;
    };
    const Case cases[] = {
        {{0, 0, 3, 4}, 1, 2, 1, 2, tesk::EUCLIDEAN, 5},
        {{0, 0, 3, 4}, 1, 2, 1, 2, tesk::MAX, 4},
        {{0, 0, 3, 4}, 1, 2, 1, 2, tesk::MIN, 7},
        // components outer, columns inner: 1 + 1 + 2^24 is exact, 1 + 2^24 + 1 is not
        {{1, 1, 16777216, 0, 0, 0, 0, 0}, 2, 2, 1, 2, tesk::MIN, 16777218},
        // the delay strides over whole data points: components at points 0, 2 against 1, 3
        {{0, 0, 3, 4}, 1, 2, 2, 1, tesk::MIN, 1},
        // a difference that is not a number is passed over by the maximum
        {{notANumber, 3, 0, 0}, 1, 2, 1, 2, tesk::MAX, 3},
        {{3, notANumber, 0, 0}, 1, 2, 1, 2, tesk::MAX, 3},
        {{notANumber, notANumber, 0, 0}, 1, 2, 1, 2, tesk::MAX, 0},
    };
    for (const Case& c : cases) {
        tesk rp = idle(c.series, c.ncols, c.m, c.t, c.normType);
        const float* v = rp.x.data();
        EXPECT_EQ(rp.distance(v, v + c.second * c.ncols), c.expected) << "norm " << c.normType;
    }
}

TEST(Distance, EqualVectorsAreAtPlusZero) {
    for (tesk::norm n : {tesk::EUCLIDEAN, tesk::MAX, tesk::MIN, tesk::OP}) {
        tesk rp = idle({-0.0f, 0.0f}, 1, 1, 1, n);
        float d = rp.distance(&rp.x[0], &rp.x[1]);
        EXPECT_EQ(d, 0.0f);
        EXPECT_FALSE(std::signbit(d)) << "norm " << n;
    }
}

TEST(Distance, OrderPatternsCompareTheFirstValuesOnly) {
    tesk rp = idle({1, 3, 2, 4, 0}, 1, 3, 1, tesk::OP);
    std::vector<float> a = {5, 100, -100}, b = {3, 0, 0};
    EXPECT_EQ(rp.distance(a.data(), b.data()), 2.0f);
}

TEST(OrderPatterns, TransformWritesCodesIntoTheFirstColumn) {
    struct Case {
        std::vector<float> series;
        int ncols, m, t;
        std::vector<float> expected;
    };
    const Case cases[] = {
        {{1, 3, 2, 4, 0}, 1, 3, 1, {2, 3, 6, 4, 0}},
        {{1, 3, 2, 4, 0, 5}, 1, 2, 2, {1, 1, 2, 1, 0, 5}},
        {{7, 9, 4, 2, 5, 5}, 2, 1, 1, {1, 9, 2, 2, 1, 5}},
    };
    for (const Case& c : cases) {
        tesk rp = idle(c.series, c.ncols, c.m, c.t, tesk::OP);
        EXPECT_EQ(rp.x, c.expected);
        EXPECT_EQ(rp.y, c.expected);
        EXPECT_EQ(rp.opWindow.size(), size_t(c.m * c.ncols));
    }
}

TEST(OrderPatterns, CodeIsTheFirstOrderedArrangement) {
    struct Case {
        std::vector<float> window;
        int code;      // the count written into the series
        int returned;  // what the search returns: the code, or 0 when nothing is in order
    };
    const Case cases[] = {
        {{1, 2, 3}, 1, 1}, {{1, 3, 2}, 2, 2}, {{2, 1, 3}, 3, 3}, {{3, 1, 2}, 4, 4}, {{3, 2, 1}, 5, 5}, {{2, 3, 1}, 6, 6},
        {{1, 1, 1}, 1, 1},           // equal values: the first arrangement is already ordered
        {{2, 1, 1}, 4, 4},           // ties go to the earliest ordered arrangement
        {{notANumber, 1, 2}, 6, 0},  // nothing is ordered: all arrangements counted
        {{1, 2}, 1, 1}, {{2, 2}, 1, 1}, {{2, 1}, 2, 2},
    };
    for (const Case& c : cases) {
        int m = static_cast<int>(c.window.size());
        tesk rp = idle(std::vector<float>(m, 0.0f), 1, m, 1, tesk::EUCLIDEAN);
        std::vector<float> v = c.window;
        int count = 0;
        EXPECT_EQ(rp.permute(0, v.data(), count), c.returned);
        EXPECT_EQ(count, c.code);
    }
}

// The transform finds each code directly; it must be the count that the
// search over all arrangements ends with, ties and values that do not compare
// included.
TEST(OrderPatterns, TransformGivesTheCodeOfTheSearch) {
    std::mt19937 random(7);
    const float values[] = {0.0f, -0.0f, 1.0f, 2.0f, -3.5f, 1e-40f, notANumber};
    for (int n = 2; n <= 10; ++n) {
        const int windows = n <= 8 ? 300 : 2;
        for (int w = 0; w < windows; ++w) {
            std::vector<float> window(n);
            for (float& v : window) v = values[random() % (random() % 8 == 0 ? 7 : 6)];
            tesk rp = idle(window, 1, n, 1, tesk::OP);  // one embedded vector
            std::vector<float> v = window;
            int count = 0;
            rp.permute(0, v.data(), count);
            EXPECT_EQ(rp.x[0], static_cast<float>(count)) << "n = " << n << ", window " << w;
        }
    }
}

TEST(OrderPatterns, OneValuePerVectorWarnsOnceAndKeepsTheData) {
    testing::internal::CaptureStderr();
    tesk rp({0, 0.0005f, 1}, {0, 0.0005f, 1}, 1, 1, 1, 5.0f, 1, tesk::RP, tesk::OP, 1, 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "WARNING: Order patterns not created (dimension must be larger than one).\n");
    EXPECT_TRUE(rp.opWarned);
    EXPECT_EQ(rp.x, std::vector<float>({0, 0.0005f, 1}));
    EXPECT_EQ(rp.e, 0.001f);
    EXPECT_EQ(rp.points, std::vector<float>({1, 2, 1, 2, 1, 1, -9999, -9999, -9999}));
}

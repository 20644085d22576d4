// The refusal of series whose distances could overflow a float: every series
// it passes gives a finite distance for every pair (a run at e = +inf counts
// every counted pair), and the series it refuses include the ones whose pairs
// would silently never recur.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "random.h"
#include "tesk.h"

namespace {

using recurrence::Parameters;
using testrandom::Random;

Parameters parameters(tesk::rptype kind, tesk::norm norm, int ncols, int m, std::vector<float> x,
                      std::vector<float> y = {}) {
    Parameters p;
    p.kind = kind;
    p.norm = norm;
    p.ncols = ncols;
    p.m = m;
    p.x = std::move(x);
    p.y = kind == tesk::RP ? std::vector<float>{} : std::move(y);
    return p;
}

// Pairs with an infinite distance never recur, not even at e = +inf.
bool everyDistanceFinite(const Parameters& p) {
    const recurrence::Result r = recurrence::run(p, INFINITY);
    return r.nPoints == recurrence::countedPairs(r.Nemb, p.w);
}

std::string refusal(const Parameters& p) {
    try {
        recurrence::checkDistanceRange(p);
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "";
}

struct Case {
    const char* name;
    Parameters p;
    std::string message;  // "" when passed; else a fragment of the refusal
};

TEST(DistanceRange, RefusesWhatCouldOverflowAndSaysToRescale) {
    const std::vector<float> wide = {1e20f, -1e20f, 1e20f, 3.0f, -1e20f, 0.0f};
    const std::vector<float> small = {1, 2, 3, 4, 5, 6};
    const std::vector<Case> cases = {
        {"EuclideanSquaresOverflow", parameters(tesk::RP, tesk::EUCLIDEAN, 1, 1, wide),
         "column 1 spans 2e+20, so Euclidean distances at m = 1 could exceed the largest float (3.4e38) and such "
         "pairs would never recur; rescale the series (divide it by 1e2 or more)"},
        {"MaximumNormKeepsThem", parameters(tesk::RP, tesk::MAX, 1, 3, wide), ""},
        {"ManhattanOfTheSameIsFine", parameters(tesk::RP, tesk::MIN, 2, 2, wide), ""},
        {"ManhattanSumOverflows", parameters(tesk::RP, tesk::MIN, 1, 2, {2e38f, -2e38f, 0.0f, 1.0f}), "Manhattan"},
        {"MaximumDifferenceOverflows", parameters(tesk::RP, tesk::MAX, 1, 1, {2e38f, -2e38f, 0.0f}), "maximum-norm"},
        {"OrderPatternsCompareCodes", parameters(tesk::RP, tesk::OP, 1, 3, wide), ""},
        {"TheWidestColumnIsNamed", parameters(tesk::RP, tesk::EUCLIDEAN, 2, 1, {1, 1e20f, 2, -1e20f, 3, 0}),
         "column 2 spans 2e+20"},
        {"CrossJoinsBothSeries", parameters(tesk::CRP, tesk::EUCLIDEAN, 1, 1, {1e19f, 1e19f}, {-1e19f, -1e19f}),
         "column 1 spans 2e+19"},
        {"JointTakesEachAlone", parameters(tesk::JRP, tesk::EUCLIDEAN, 1, 1, {1e19f, 1e19f}, {-1e19f, -1e19f}), ""},
        {"JointNamesTheSecond", parameters(tesk::JRP, tesk::EUCLIDEAN, 1, 1, small, wide), "in the second series"},
        {"NonFiniteValuesAreLeftOut", parameters(tesk::RP, tesk::EUCLIDEAN, 1, 1, {INFINITY, 1, NAN, -INFINITY}), ""},
        {"SmallSeries", parameters(tesk::RP, tesk::EUCLIDEAN, 1, 5, small), ""},
    };
    for (const Case& c : cases) {
        const std::string message = refusal(c.p);
        if (c.message.empty()) EXPECT_EQ(message, "") << c.name;
        else EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
    }
    // Today's fault: the refused Euclidean series loses pairs without a word.
    EXPECT_FALSE(everyDistanceFinite(cases[0].p));
}

// Near the bound, from both sides, for every norm, dimension and column count:
// what passes overflows nowhere.
TEST(DistanceRange, WhatPassesHasOnlyFiniteDistances) {
    Random random(23);
    int passed = 0;
    for (int trial = 0; trial < 60; ++trial) {
        const tesk::norm norm = random.pick<tesk::norm>({tesk::EUCLIDEAN, tesk::MAX, tesk::MIN});
        const int ncols = 1 + random.below(3), m = 1 + random.below(3);
        const double terms = m * ncols;
        // The largest range the bound lets through, times a factor around 1.
        const double limit = norm == tesk::EUCLIDEAN ? std::sqrt(FLT_MAX / terms) : norm == tesk::MIN ? FLT_MAX / terms : FLT_MAX;
        const double range = limit * (0.98 + 0.04 * random.unit());
        std::vector<float> x;
        for (int k = 0; k < 12 * ncols; ++k)
            x.push_back(static_cast<float>((random.below(2) ? 0.5 : -0.5) * range * (k % 3 == 0 ? 1.0 : random.unit())));
        const Parameters p = parameters(tesk::RP, norm, ncols, m, x);
        if (refusal(p).empty()) {
            ++passed;
            EXPECT_TRUE(everyDistanceFinite(p)) << "trial " << trial;
        }
    }
    EXPECT_GT(passed, 10);
    EXPECT_LT(passed, 50);
}

}  // namespace

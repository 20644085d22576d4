// The opt-in groups in the tests of significance: the more measures and the
// network measures of every surrogate, measured as the data's. A value that
// every surrogate shares gives the rank test of ties; one network and one
// more measure are checked by brute force on the dense plot, with p and the
// quantiles recounted from their definitions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "network.h"
#include "surrogates.h"
#include "test_series.h"
#include "tesk.h"

namespace {

using surrogates::Kind;

using testseries::logistic;

size_t indexOf(const std::vector<surrogates::TestedMeasure>& tested, const std::string& name) {
    for (size_t i = 0; i < tested.size(); ++i)
        if (tested[i].name == name) return i;
    ADD_FAILURE() << "not tested: " << name;
    return 0;
}

surrogates::SignificanceSettings groups(Kind kind, int64_t count, uint64_t seed) {
    surrogates::SignificanceSettings s;
    s.surrogate.kind = kind;
    s.surrogate.seed = seed;
    s.count = count;
    s.more = s.network = s.paths = true;
    return s;
}

TEST(SignificanceGroups, TestedInTheOrderOfTheColumns) {
    const std::vector<surrogates::TestedMeasure> tested = surrogates::testedMeasures(groups(Kind::Shuffle, 1, 0));
    const size_t more = recurrence::moreMeasureColumns().size(), network = recurrence::networkColumns(true).size();
    ASSERT_EQ(tested.size(), surrogates::measureNames().size() + more + network);
    EXPECT_EQ(tested[14].name, recurrence::moreMeasureColumns()[0].name);
    EXPECT_EQ(tested[14 + more].name, "edges");
    EXPECT_EQ(tested.back().name, "diameter");
    EXPECT_TRUE(tested[1].single && !tested[5].single && tested[5].count);  // DET a float, L_max a count
    EXPECT_TRUE(tested[14 + more].count && !tested[14 + more].single);
}

// m = 1 and w = 1: a shuffle relabels the nodes of the network, whose every
// measure stays (but global_clustering, summed in node order); above the
// range of the values every pair recurs, so every diagonal is one line
// (NRLINE: those of at least l_min = 2 points, each with its mirror image),
// RR_tau is 1 throughout (TREND 0) and the white lines are the line of
// identity's cells (W = 1). Ties on both sides give
// p = p_low = p_two = (1 + M) / (M + 1) = 1 and the quantiles are the value.
TEST(SignificanceGroups, AValueEverySurrogateSharesGivesTheRankTestOfTies) {
    recurrence::Parameters p;
    p.x = logistic(150);
    p.threads = 3;
    surrogates::SignificanceSettings s = groups(Kind::Shuffle, 9, 4);
    s.thresholds = {0.1f, 2.0f};
    const auto cases = surrogates::significance(p, s);
    const std::vector<surrogates::TestedMeasure> tested = surrogates::testedMeasures(s);
    ASSERT_EQ(cases.size(), 2u);
    auto tied = [&](const surrogates::SignificanceCase& c, const std::string& name) {
        const surrogates::RankTest& t = c.tests[indexOf(tested, name)];
        for (const std::vector<double>& values : c.surrogateValues)
            EXPECT_EQ(values[indexOf(tested, name)], t.value) << name;
        EXPECT_EQ(t.compared, 9) << name;
        EXPECT_EQ(t.p, 1.0) << name;
        EXPECT_EQ(t.p_low, 1.0) << name;
        EXPECT_EQ(t.p_two, 1.0) << name;
        EXPECT_EQ(t.q025, t.value) << name;
        EXPECT_EQ(t.q50, t.value) << name;
        EXPECT_EQ(t.q975, t.value) << name;
    };
    for (const char* name : {"edges", "density", "transitivity", "assortativity", "degree_mean", "degree_max",
                             "path_length_connected", "path_length_all", "diameter"})
        tied(cases[0], name);
    for (const char* name : {"NRLINE", "TREND", "W", "edges", "transitivity"}) tied(cases[1], name);
    EXPECT_EQ(cases[1].tests[indexOf(tested, "NRLINE")].value, 2.0 * (150 - 2));
    EXPECT_EQ(cases[1].tests[indexOf(tested, "TREND")].value, 0.0);
    EXPECT_EQ(cases[1].tests[indexOf(tested, "W")].value, 1.0);
    // No vector leaves its ball to return: RPDE has no value, for the data nor any surrogate.
    const surrogates::RankTest& rpde = cases[1].tests[indexOf(tested, "RPDE")];
    EXPECT_TRUE(std::isnan(rpde.value) && std::isnan(rpde.p) && std::isnan(rpde.q50));
    EXPECT_EQ(rpde.compared, 0);
}

// Transitivity: 3 x triangles / connected triples, counted on the dense matrix.
double transitivityByBruteForce(const std::vector<std::vector<bool>>& recurs, int64_t w) {
    const size_t n = recurs.size();
    auto linked = [&](size_t i, size_t j) {
        return i != j && recurs[i][j] && static_cast<int64_t>(i > j ? i - j : j - i) >= w;
    };
    double closed = 0, triples = 0;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k)
                if (linked(i, j) && linked(i, k)) {
                    ++triples;
                    closed += linked(j, k);
                }
    return closed / triples;
}

// W without border lines, lines of at least wMin rows: in each column the
// maximal runs of rows that are no points, away from the first and last row.
double whiteMeanByBruteForce(const std::vector<std::vector<bool>>& recurs, int64_t w, int64_t wMin) {
    const int64_t n = static_cast<int64_t>(recurs.size());
    double lines = 0, rows = 0;
    for (int64_t j = 0; j < n; ++j) {
        int64_t i = 0;
        while (i < n) {
            auto point = [&](int64_t r) { return recurs[r][j] && std::abs(r - j) >= w; };
            if (point(i)) {
                ++i;
                continue;
            }
            const int64_t start = i;
            while (i < n && !point(i)) ++i;
            const int64_t length = i - start;
            if (start > 0 && i < n && length >= wMin) {
                ++lines;
                rows += static_cast<double>(length);
            }
        }
    }
    return rows / lines;
}

// numpy.quantile's default: position q (M - 1) of the sorted values, linear.
double linearQuantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    const double h = q * static_cast<double>(values.size() - 1);
    const size_t lo = static_cast<size_t>(h);
    const size_t hi = std::min(lo + 1, values.size() - 1);
    return values[lo] + (h - static_cast<double>(lo)) * (values[hi] - values[lo]);
}

TEST(SignificanceGroups, PAndQuantilesOfANetworkAndAMoreMeasureByBruteForce) {
    recurrence::Parameters p;
    p.x = logistic(90);
    p.m = 2;
    p.threads = 2;
    surrogates::SignificanceSettings s = groups(Kind::FT, 11, 6);
    s.thresholds = {0.2f};
    s.moreSettings.borderWhiteLines = false;
    s.moreSettings.w_min = 2;
    const auto cases = surrogates::significance(p, s);
    const std::vector<surrogates::TestedMeasure> tested = surrogates::testedMeasures(s);
    ASSERT_EQ(cases.size(), 1u);
    auto matrix = [&](const std::vector<float>& x) {
        return matrixref::recurrenceMatrix(x, {}, 1, 2, 1, 0.2f, tesk::RP, tesk::EUCLIDEAN);
    };
    struct Checked {
        const char* name;
        double (*bruteForce)(const std::vector<std::vector<bool>>&);
        double tolerance;
    };
    const Checked checked[] = {
        {"transitivity", [](const std::vector<std::vector<bool>>& r) { return transitivityByBruteForce(r, 1); }, 1e-15},
        {"W", [](const std::vector<std::vector<bool>>& r) { return whiteMeanByBruteForce(r, 1, 2); }, 1e-12},
    };
    for (const Checked& c : checked) {
        const size_t i = indexOf(tested, c.name);
        const double data = c.bruteForce(matrix(p.x));
        std::vector<double> values;
        for (uint64_t k = 0; k < 11; ++k) {
            values.push_back(c.bruteForce(matrix(surrogates::surrogate(p.x, 1, s.surrogate, k))));
            EXPECT_NEAR(cases[0].surrogateValues[k][i], values.back(), c.tolerance) << c.name << " " << k;
        }
        const surrogates::RankTest& t = cases[0].tests[i];
        EXPECT_NEAR(t.value, data, c.tolerance) << c.name;
        const auto above = std::count_if(values.begin(), values.end(), [&](double v) { return v >= t.value; });
        const auto below = std::count_if(values.begin(), values.end(), [&](double v) { return v <= t.value; });
        EXPECT_EQ(t.p, (1.0 + static_cast<double>(above)) / 12) << c.name;
        EXPECT_EQ(t.p_low, (1.0 + static_cast<double>(below)) / 12) << c.name;
        EXPECT_EQ(t.p_two, std::min(1.0, 2 * std::min(t.p, t.p_low))) << c.name;
        EXPECT_NEAR(t.q025, linearQuantile(values, 0.025), c.tolerance) << c.name;
        EXPECT_NEAR(t.q50, linearQuantile(values, 0.5), c.tolerance) << c.name;
        EXPECT_NEAR(t.q975, linearQuantile(values, 0.975), c.tolerance) << c.name;
    }
    // The chaotic map's plot is more transitive than those of its FT surrogates.
    EXPECT_EQ(cases[0].tests[indexOf(tested, "transitivity")].p, 1.0 / 12);
}

TEST(SignificanceGroups, TheThreadCountChangesNoBitAndACrossPlotHasNoNetwork) {
    recurrence::Parameters p;
    p.x = logistic(200);
    p.m = 2;
    surrogates::SignificanceSettings s = groups(Kind::IAAFT, 5, 2);
    s.rates = {0.05};
    s.lmin = {2, 3};
    p.threads = 1;
    const auto one = surrogates::significance(p, s);
    p.threads = 6;
    const auto six = surrogates::significance(p, s);
    ASSERT_EQ(one.size(), 2u);
    for (size_t c = 0; c < one.size(); ++c) {
        ASSERT_EQ(one[c].surrogateValues.size(), 5u);
        for (size_t k = 0; k < 5; ++k)
            EXPECT_EQ(std::memcmp(one[c].surrogateValues[k].data(), six[c].surrogateValues[k].data(),
                                  one[c].surrogateValues[k].size() * sizeof(double)),
                      0);
    }
    p.y = logistic(200);
    p.kind = tesk::CRP;
    EXPECT_THROW(surrogates::significance(p, s), std::invalid_argument);
    s.network = false;
    EXPECT_NO_THROW(surrogates::significance(p, s));
}

}  // namespace

/*
 * Checks the results that constructing a tesk object leaves in its fields: points, line
 * histograms, recurrence times and the figures drawn from them. Small plots are compared with
 * values written out by hand, and many random or non-finite series with a reference that matrixref
 * builds from the same arguments. A further test captures the console during construction, because
 * the sweep and its progress bar run there. Float results are compared exactly, and the order of
 * the point list counts too.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "tesk.h"

namespace {

using Hist = std::vector<int64_t>;

// Point triples (i, j, value) followed by the end triple.
std::vector<float> pointList(std::vector<std::vector<float>> triples) {
    std::vector<float> list;
    for (const auto& p : triples) list.insert(list.end(), p.begin(), p.end());
    list.insert(list.end(), {-9999, -9999, -9999});
    return list;
}

// Points are numbered from 1, and the value 1 marks a recurrence where a distance plot would hold
// the distance.
std::vector<float> recurrencePoints(std::vector<std::pair<int, int>> pairs) {
    std::vector<std::vector<float>> triples;
    for (auto [i, j] : pairs) triples.push_back({float(i), float(j), 1.0f});
    return pointList(triples);
}

}  // namespace

TEST(Sweep, WorkedExamples) {
    struct Case {
        std::vector<float> series;
        int64_t w;
        std::vector<float> points;  // empty: not stated
        int64_t nPoints;
        float RR;
        Hist histL, histV, cumhistL, histT1, histT2;
        int64_t L_max, V_max;
        float DIV, T1, T2;
    };
    // In the first case the diagonal two steps off the main one holds (1,3), (2,4), (3,5), a line
    // of 3; with its mirror image that makes histL[3] = 2. cumhistL[l] adds k - l + 1 for each
    // line of length k, so cumhistL[1] = 2 * 1 + 2 * 3 = 8. Histograms have N + 2 entries: lengths
    // 0 to N, then -1. T1 and T2 are the means of their histograms, as in (2 * 1 + 2 * 3 + 1 * 4)
    // / 5 = 2.4 for the second case.
    const Case cases[] = {
        {{0, 1, 0, 1, 0}, 1,
         recurrencePoints({{1, 3}, {1, 5}, {2, 4}, {3, 1}, {3, 5}, {4, 2}, {5, 1}, {5, 3}}), 8, 0.32f,
         {0, 2, 0, 2, 0, 0, -1}, {0, 8, 0, 0, 0, 0, -1}, {12, 8, 4, 2, 0, 0, -1},
         {0, 0, 1, 0, 0, 0, -1}, {0, 0, 1, 0, 0, 0, -1}, 3, 1, 1.0f / 3.0f, 2, 2},
        {{0, 0, 1, 1, 0, 0}, 1, {}, 14, 14.0f / 36.0f,
         {0, 10, 2, 0, 0, 0, 0, -1}, {0, 6, 4, 0, 0, 0, 0, -1}, {26, 14, 2, 0, 0, 0, 0, -1},
         {0, 2, 0, 2, 1, 0, 0, -1}, {0, 0, 0, 2, 0, 0, 0, -1}, 2, 2, 0.5f, 2.4f, 3},
        // w = 0: the main diagonal is one line counted once, its pairs are points
        {{0, 1, 0, 1, 0}, 0,
         recurrencePoints({{1, 1}, {1, 3}, {1, 5}, {2, 2}, {2, 4}, {3, 1}, {3, 3}, {3, 5}, {4, 2}, {4, 4},
                           {5, 1}, {5, 3}, {5, 5}}),
         13, 13.0f / 25.0f, {0, 2, 0, 2, 0, 1, -1}, {0, 13, 0, 0, 0, 0, -1}, {18, 13, 8, 5, 2, 1, -1},
         {0, 0, 5, 0, 0, 0, -1}, {0, 0, 5, 0, 0, 0, -1}, 5, 1, 0.2f, 2, 2},
        // The excluded pair (i, i) neither counts nor breaks a vertical line: each
        // column of a zero holds one line of 4. Nor is it a gap, so the point
        // after it begins no line and no time of the second type is recorded.
        {{5, 0, 0, 0, 0, 0, 5}, 1, {}, 22, 22.0f / 49.0f,
         {0, 4, 2, 2, 2, 0, 0, 0, -1}, {0, 2, 0, 0, 5, 0, 0, 0, -1}, {32, 22, 12, 6, 2, 0, 0, 0, -1},
         {0, 12, 3, 0, 0, 0, 0, 0, -1}, {0, 0, 0, 0, 0, 0, 0, 0, -1}, 4, 4, 0.25f, 1.2f, 0},
    };
    for (const Case& c : cases) {
        tesk rp(c.series, c.series, 1, 1, 1, 0.5f, c.w, tesk::RP, tesk::EUCLIDEAN, 1, 1);
        SCOPED_TRACE(testing::Message() << "series of " << c.series.size() << ", w = " << c.w);
        if (!c.points.empty()) {
            EXPECT_EQ(rp.points, c.points);
        }
        // Three floats per point plus the end triple; this also covers the cases whose points are
        // not written out.
        EXPECT_EQ(rp.points.size(), size_t(3 * c.nPoints + 3));
        EXPECT_EQ(rp.nPoints, c.nPoints);
        EXPECT_EQ(rp.RR, c.RR);
        EXPECT_EQ(rp.histL, c.histL);
        EXPECT_EQ(rp.histV, c.histV);
        EXPECT_EQ(rp.cumhistL, c.cumhistL);
        EXPECT_EQ(rp.histT1, c.histT1);
        EXPECT_EQ(rp.histT2, c.histT2);
        EXPECT_EQ(rp.L_max, c.L_max);
        EXPECT_EQ(rp.V_max, c.V_max);
        EXPECT_EQ(rp.DIV, c.DIV);
        EXPECT_EQ(rp.T1, c.T1);
        EXPECT_EQ(rp.T2, c.T2);
    }
}

TEST(Sweep, DistancePlotsListEveryPairOutsideTheTheilerBand) {
    const float r5 = std::sqrt(5.0f), r13 = std::sqrt(13.0f);
    struct Case {
        const char* what;
        std::vector<float> x, y;
        int m;
        tesk::rptype type;
        tesk::norm normType;
        std::vector<float> points;
    };
    // The window of 1 removes only the main diagonal, so three vectors leave 3 * 2 = 6 ordered
    // pairs. In the joint plot, points 1 and 3 differ by 3 in x and by 2 in y, hence the root of 9
    // + 4.
    const Case cases[] = {
        {"RP", {0, 1, 3}, {0, 1, 3}, 1, tesk::RP, tesk::EUCLIDEAN,
         pointList({{1, 2, 1}, {1, 3, 3}, {2, 1, 1}, {2, 3, 2}, {3, 1, 3}, {3, 2, 2}})},
        {"JRP: root of the summed squares", {0, 1, 3}, {0, 2, 2}, 1, tesk::JRP, tesk::EUCLIDEAN,
         pointList({{1, 2, r5}, {1, 3, r13}, {2, 1, r5}, {2, 3, 2}, {3, 1, r13}, {3, 2, 2}})},
        {"OP: differences of the codes 2, 3, 6", {1, 3, 2, 4, 0}, {1, 3, 2, 4, 0}, 3, tesk::RP, tesk::OP,
         pointList({{1, 2, 1}, {1, 3, 4}, {2, 1, 1}, {2, 3, 3}, {3, 1, 4}, {3, 2, 3}})},
        {"OP: equal codes give 0", {1, 2, 3, 4}, {1, 2, 3, 4}, 2, tesk::RP, tesk::OP,
         pointList({{1, 2, 0}, {1, 3, 0}, {2, 1, 0}, {2, 3, 0}, {3, 1, 0}, {3, 2, 0}})},
    };
    for (const Case& c : cases) {
        tesk rp(c.x, c.y, 1, c.m, 1, -1.0f, 1, c.type, c.normType, 1, 1);
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rp.points, c.points);
        // nPoints counts the listed pairs even though none is a recurrence, so RR and the line
        // figures stay at their empty values, with DIV at -1.
        EXPECT_EQ(rp.nPoints, 6);
        EXPECT_EQ(rp.RR, 0.0f);
        EXPECT_EQ(rp.T1, 0.0f);
        EXPECT_EQ(rp.T2, 0.0f);
        EXPECT_EQ(rp.L_max, 0);
        EXPECT_EQ(rp.V_max, 0);
        EXPECT_EQ(rp.DIV, -1.0f);
        EXPECT_EQ(rp.cumhistL, Hist({0, 0, 0, 0, -1}));
    }
}

TEST(Sweep, ConsoleOutputFollowsSilentAndTheProgressCadence) {
    struct Case {
        size_t points;
        int silent;
        size_t bars;  // one per drawn iteration, plus the final full bar
    };
    // 250 points draw 125 bars, one for every two iterations, and the final one makes 126. With no
    // points the final bar is still drawn.
    const Case cases[] = {{5, 0, 6}, {99, 0, 100}, {250, 0, 126}, {250, 1, 0}, {0, 0, 1}};
    for (const Case& c : cases) {
        std::vector<float> series(c.points, 0.0f);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        tesk rp(series, series, 1, 1, 1, 0.5f, 1, tesk::RP, tesk::EUCLIDEAN, c.silent, 0);
        std::string err = testing::internal::GetCapturedStderr();
        std::string out = testing::internal::GetCapturedStdout();
        // Each bar starts with one carriage return, so counting them counts the bars.
        EXPECT_EQ(size_t(std::count(err.begin(), err.end(), '\r')), c.bars) << c.points;
        EXPECT_EQ(out, c.silent ? "" : "\n");
        // Zero points are left out because the meter then shows 0% and no stars, not a full bar.
        if (!c.silent && c.points > 0) {
            EXPECT_EQ(err.substr(err.rfind('\r')), "\rCalculate recurrence points |" + std::string(30, '*') + "| 100% ");
        }
        EXPECT_TRUE(rp.points.empty());
    }
}

// Every kind of plot, norm, embedding, Theiler window and threshold on many
// short random series, against the recurrence matrix read off directly.
TEST(Sweep, AgreesWithTheWholeMatrixOnRandomSeries) {
    // The fixed seed makes a failure repeatable. The generator's sequence is set by the standard
    // but uniform_real_distribution's is not, so the continuous series may differ between standard
    // libraries.
    std::mt19937 random(20261223);
    const float thresholds[] = {0.0f, 0.5f, 1.0f, 1.5f, 2.0f, 2.5f, 3.5f, -1.0f};
    // 40 is wider than the longest series of 24 points, so the Theiler band then covers the whole
    // plot.
    const int64_t windows[] = {-2, 0, 1, 2, 4, 40};
    int compared = 0;
    for (tesk::rptype type : {tesk::RP, tesk::CRP, tesk::JRP})
        for (tesk::norm n : {tesk::EUCLIDEAN, tesk::MAX, tesk::MIN, tesk::OP})
            for (int ncols : {1, 2})
                for (int m : {1, 2, 3})
                    for (int t : {1, 2})
                        for (int64_t w : windows)
                            for (float e : thresholds) {
                                if (n == tesk::OP && m * ncols < 2) continue;  // covered by the warning test
                                // Small whole numbers give many ties; every fourth series is continuous.
                                bool integers = (compared % 4) != 3;
                                // From 1 to 24 points; m = 3 with t = 2 spans 5, so some series
                                // are too short and the empty result is compared as well.
                                size_t points = 1 + random() % 24;
                                std::vector<float> x(points * ncols), y(points * ncols);
                                for (auto* s : {&x, &y})
                                    for (float& v : *s)
                                        v = integers ? float(random() % 4) : std::uniform_real_distribution<float>(0, 3)(random);
                                if (type == tesk::RP) y = x;
                                // A cycle of 3 against the cycle of 4 above, so both kinds of
                                // series occur with the point list kept and dropped.
                                bool keep = (compared % 3) != 0;
                                tesk rp(x, y, ncols, m, t, e, int(w), type, n, 1, keep);
                                matrixref::ExpectedPlot expected = matrixref::expectedPlot(x, y, ncols, m, t, e, w, type, n, keep);
                                std::string diff = matrixref::differences(rp, expected);
                                ASSERT_EQ(diff, "") << "type " << type << ", norm " << n << ", ncols " << ncols << ", m " << m
                                                    << ", t " << t << ", w " << w << ", e " << e << ", " << points << " points";
                                ++compared;
                            }
    // Guards against loops that skip nearly everything and pass without comparing; as written,
    // they make 6912 - 288 = 6624 comparisons.
    EXPECT_GT(compared, 3000);
}

TEST(Sweep, AgreesWithTheWholeMatrixOnValuesThatDoNotCompare) {
    // A comparison with NaN is false, so testing d > e and negating d <= e sort such a pair
    // differently. The sweep has to agree with the reference on these pairs, also when the
    // threshold itself is NaN or infinite.
    const float inf = INFINITY, nan = NAN;
    const std::vector<float> x = {0, nan, 1, inf, 1, -inf, 0, 2, nan, 0, 1};
    const std::vector<float> y = {1, 0, nan, 1, 0, 0, inf, 1, 2, 2, 0};
    for (tesk::rptype type : {tesk::RP, tesk::CRP, tesk::JRP})
        for (tesk::norm n : {tesk::EUCLIDEAN, tesk::MAX, tesk::MIN, tesk::OP})
            for (int m : {1, 2, 3})
                for (float e : {1.5f, -1.0f, nan, inf}) {
                    if (n == tesk::OP && m < 2) continue;
                    // A plain recurrence plot reads only x, so the reference is given the same
                    // series twice.
                    const std::vector<float>& second = type == tesk::RP ? x : y;
                    tesk rp(x, second, 1, m, 1, e, 1, type, n, 1, 1);
                    EXPECT_EQ(matrixref::differences(rp, matrixref::expectedPlot(x, second, 1, m, 1, e, 1, type, n, true)), "")
                        << "type " << type << ", norm " << n << ", m " << m << ", e " << e;
                }
}

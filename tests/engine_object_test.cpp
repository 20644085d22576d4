/*
 * Pins down how a tesk object is built, printed, changed and refused, apart from the sweep's own
 * worked results. Construction checks the embedding, derives the sizes and fills the histograms at
 * once, so the tests read public fields straight after it or after a setter. Impossible parameters
 * throw std::invalid_argument, whereas a series that is merely too short gives an object with
 * empty results. The setters work on the state left by earlier calls, so the order of the steps in
 * that test matters.
 */
#include <gtest/gtest.h>

#include <climits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tesk.h"

namespace {

const std::vector<float> fivePoints = {0, 1, 0, 1, 0};

// Fixes a Theiler window of 1, silent running and a kept point list, so that the tests vary only
// the series, embedding, threshold, type and norm.
tesk plot(std::vector<float> x, std::vector<float> y, int ncols, int m, int t, float e,
          tesk::rptype type = tesk::RP, tesk::norm n = tesk::EUCLIDEAN) {
    return tesk(x, y, ncols, m, t, e, 1, type, n, 1, 1);
}

// Captures all four calls together, so a stray character from an overload with arguments would
// spoil the expected single line.
std::string shownParameters(tesk& rp) {
    testing::internal::CaptureStdout();
    rp.showParm();
    rp.showParm(1, 2, 3.0f);
    rp.showParm(1, 2);
    rp.showParm(3.0f);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(Object, ConstructionDerivesSizesAndMode) {
    tesk thousand(std::vector<float>(1000, 0.0f), 1, 3, 2, 0.5f, 1, 1, 0);
    EXPECT_EQ(thousand.N, 1000);
    // 1000 - (3 - 1) * 2 = 996 embedded vectors.
    EXPECT_EQ(thousand.Nemb, 996);
    EXPECT_EQ(thousand.type, tesk::RP);
    EXPECT_EQ(thousand.normType, tesk::EUCLIDEAN);
    EXPECT_TRUE(thousand.y.empty());
    EXPECT_EQ(thousand.threads, 0);

    std::vector<float> eleven(11, 0.0f);
    EXPECT_EQ(plot(eleven, eleven, 2, 1, 1, 0.5f).N, 5);  // the odd value is ignored

    // The sign of the threshold picks the kind of plot: below 0 gives distances, while 0 itself is
    // still a recurrence threshold.
    EXPECT_TRUE(plot(fivePoints, fivePoints, 1, 1, 1, -0.5f).distPlot);
    EXPECT_FALSE(plot(fivePoints, fivePoints, 1, 1, 1, 0.0f).distPlot);

    tesk op = plot(fivePoints, fivePoints, 1, 2, 1, 1.0f, tesk::RP, tesk::OP);
    EXPECT_EQ(op.e, 0.001f);
    EXPECT_FALSE(op.distPlot);
    // Order patterns replace the threshold by 0.001, but the sign of the value passed in must be
    // read first, or this plot would lose its distance mode.
    tesk opDistances = plot(fivePoints, fivePoints, 1, 2, 1, -1.0f, tesk::RP, tesk::OP);
    EXPECT_EQ(opDistances.e, 0.001f);
    EXPECT_TRUE(opDistances.distPlot);

    EXPECT_EQ(tesk(fivePoints, fivePoints, 1, 1, 1, 0.5f, 1, tesk::RP, tesk::MAX, 1, 0, 3).threads, 3);
}

TEST(Object, ShowParmPrintsOneLine) {
    tesk a = plot(fivePoints, fivePoints, 1, 1, 1, 1.0f);
    EXPECT_EQ(shownParameters(a), "m: 1\tt: 1\te: 1\n");  // the overloads print nothing
    tesk b(std::vector<float>(10, 0.0f), 1, 3, 2, 0.5f, 1, 1, 0);
    EXPECT_EQ(shownParameters(b), "m: 3\tt: 2\te: 0.5\n");
    tesk op = plot(fivePoints, fivePoints, 1, 2, 1, 1.0f, tesk::RP, tesk::OP);
    EXPECT_EQ(shownParameters(op), "m: 2\tt: 1\te: 0.001\n");
}

TEST(Object, RefusesInputsThatWouldReadOutOfBounds) {
    const std::vector<float> four = {0, 1, 2, 3};
    struct Case {
        const char* what;
        std::vector<float> y;
        int ncols, m, t;
        tesk::rptype type;
        tesk::norm normType;
    };
    const Case cases[] = {
        {"no columns", fivePoints, 0, 1, 1, tesk::RP, tesk::EUCLIDEAN},
        {"negative columns", fivePoints, -2, 1, 1, tesk::RP, tesk::EUCLIDEAN},
        {"m = 0", fivePoints, 1, 0, 1, tesk::RP, tesk::EUCLIDEAN},
        {"t = 0", fivePoints, 1, 1, 0, tesk::RP, tesk::EUCLIDEAN},
        {"CRP of unequal series", four, 1, 1, 1, tesk::CRP, tesk::EUCLIDEAN},
        {"JRP of unequal series", four, 1, 1, 1, tesk::JRP, tesk::MAX},
        {"order patterns of 11 values", fivePoints, 1, 11, 1, tesk::RP, tesk::OP},
        {"order patterns of 3 x 4 values", fivePoints, 4, 3, 1, tesk::RP, tesk::OP},
    };
    // Five values are too few for both order-pattern cases as well, but a short series alone is
    // accepted, as the next test shows. Their exceptions must therefore come from the limit of 10
    // values per pattern.
    for (const Case& c : cases) {
        try {
            tesk rp(fivePoints, c.y, c.ncols, c.m, c.t, 0.5f, 1, c.type, c.normType, 1, 1);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_GT(std::string(error.what()).size(), 20u) << c.what;
        }
    }
    EXPECT_THROW(tesk(fivePoints, 0, 1, 1, 0.5f, 1, 1, 0), std::invalid_argument);
    // A plain RP reads only x, so its second series may differ.
    EXPECT_NO_THROW(plot(fivePoints, four, 1, 1, 1, 0.5f));
    EXPECT_NO_THROW(plot(fivePoints, {}, 1, 2, 1, 0.5f, tesk::RP, tesk::OP));
    // Ten values per pattern is the largest size allowed, so the limit is inclusive.
    EXPECT_NO_THROW(plot(std::vector<float>(20, 0.0f), {}, 1, 10, 1, 0.5f, tesk::RP, tesk::OP));
}

TEST(Object, SeriesShorterThanOneVectorGivesAnEmptyObject) {
    struct Case {
        std::vector<float> x;
        int m, t;
        int64_t Nemb;
    };
    // Nemb is N - (m - 1) * t and may be negative: 3 - 2 * 2 = -1. In the last case the product is
    // about 4.6e18, which fits in 64 bits but not in 32.
    const Case cases[] = {
        {{1, 2, 3}, 3, 2, -1},
        {{1, 2, 3, 4}, 5, 1, 0},
        {{}, 1, 1, 0},
        {{1, 2, 3}, INT_MAX, INT_MAX, 3 - int64_t(INT_MAX - 1) * INT_MAX},  // no overflow
    };
    for (const Case& c : cases)
        for (tesk::norm n : {tesk::EUCLIDEAN, tesk::OP}) {
            // Leaves order patterns to the cases m = 3 and m = 5; m = INT_MAX would be refused by
            // the pattern limit instead of giving an empty object.
            if (n == tesk::OP && (c.m < 2 || c.m > 10)) continue;
            tesk rp(c.x, c.x, 1, c.m, c.t, 0.5f, 0, tesk::RP, n, 1, 1);
            EXPECT_EQ(rp.Nemb, c.Nemb);
            for (const auto* h : {&rp.histL, &rp.histV, &rp.cumhistL, &rp.histT1, &rp.histT2})
                EXPECT_EQ(*h, std::vector<int64_t>({0, -1}));
            EXPECT_EQ(rp.points, std::vector<float>({-9999, -9999, -9999}));
            EXPECT_EQ(rp.nPoints, 0);
            EXPECT_EQ(rp.RR, 0.0f);
            EXPECT_EQ(rp.DIV, -1.0f);
            EXPECT_EQ(rp.T1, 0.0f);
            EXPECT_EQ(rp.T2, 0.0f);
            EXPECT_EQ(rp.L_max, 0);
        }
}

TEST(Object, SettersRecomputeAndRefuseWhatTheyCannotEmbed) {
    tesk rp = plot(fivePoints, fivePoints, 1, 1, 1, 0.5f);
    rp.setTheiler(0);
    EXPECT_EQ(rp.histL[5], 1);  // the whole main diagonal, once
    // With the main diagonal included, the three zeros give 9 pairs and the two ones 4.
    EXPECT_EQ(rp.nPoints, 13);

    rp.set(2, 1, 1.5f);
    EXPECT_EQ(rp.Nemb, 4);
    EXPECT_EQ(rp.nPoints, 16);  // every pair lies within 1.5
    rp.set(3, 2);
    EXPECT_EQ(rp.Nemb, 1);
    EXPECT_EQ(rp.e, 1.5f);
    rp.set(4, 2);  // the series is now too short
    EXPECT_EQ(rp.Nemb, -1);
    EXPECT_EQ(rp.histL, std::vector<int64_t>({0, -1}));
    // Setters start again from the stored series, so an object emptied by too long an embedding
    // recovers. The threshold 1.5 and the window 0 carry over from the calls above.
    rp.set(1, 1);
    EXPECT_EQ(rp.histL, std::vector<int64_t>({0, 2, 2, 2, 2, 1, -1}));  // every pair recurs

    rp.set(-1.0f);  // distPlot is fixed at construction
    EXPECT_FALSE(rp.distPlot);
    EXPECT_EQ(rp.nPoints, 0);

    // A refused call must change nothing, so the parameters have to be checked before any is
    // stored. The second call would otherwise leave e at 0.5.
    const std::vector<int64_t> before = rp.histL;
    EXPECT_THROW(rp.set(0, 1), std::invalid_argument);
    EXPECT_THROW(rp.set(1, 0, 0.5f), std::invalid_argument);
    EXPECT_EQ(rp.m, 1);
    EXPECT_EQ(rp.t, 1);
    EXPECT_EQ(rp.e, -1.0f);
    EXPECT_EQ(rp.histL, before);

    tesk op = plot({1, 3, 2, 4, 0}, {1, 3, 2, 4, 0}, 1, 3, 1, 0.5f, tesk::RP, tesk::OP);
    op.set(0.5f);  // replaces the order-pattern threshold, keeps the codes
    EXPECT_EQ(op.e, 0.5f);
    // The codes take the place of the first Nemb = 5 - 2 * 1 = 3 values, and the raw 4 and 0 stay
    // behind them. Encoding x again on a set would turn codes into codes of codes.
    EXPECT_EQ(op.x, std::vector<float>({2, 3, 6, 4, 0}));
}

TEST(Object, EmbeddingProblemNamesTheFirstFault) {
    struct Case {
        long long nValues;
        int ncols, m, t;
        tesk::norm normType;
        std::string expected;  // start of the sentence, "" when fine
    };
    // Rows with several faults fix the order of the checks: columns, then m, then t. A vector
    // spans (m - 1) * t + 1 points, so m = 2 and t = 3 need 4.
    const Case cases[] = {
        {5, 1, 1, 1, tesk::EUCLIDEAN, ""},
        {4, 1, 2, 3, tesk::EUCLIDEAN, ""},  // exactly one vector
        {20, 2, 5, 1, tesk::OP, ""},        // 10 values per pattern
        {100, 3, 4, 1, tesk::MAX, ""},      // 12 values is fine without order patterns
        {0, 0, 0, 0, tesk::OP, "The number of columns per data point is 0 but must be at least 1."},
        {10, 1, 0, 0, tesk::OP, "The embedding dimension m = 0 must be at least 1."},
        {10, 1, 1, -3, tesk::OP, "The embedding delay t = -3 must be at least 1."},
        {3, 1, 2, 3, tesk::OP, "The series has 3 data points (3 values in 1 column), fewer than the 4 that "
                               "one embedded vector of m = 2 and t = 3 spans; use a longer series or a smaller m or t."},
        {3, 4, 1, 1, tesk::EUCLIDEAN, "The series has 0 data points"},
        {1000, 1, INT_MAX, INT_MAX, tesk::EUCLIDEAN, "The series has 1000 data points"},
        {1000, 1, 11, 1, tesk::OP, "Order patterns of m = 11 times 1 column = 11 values exceed the limit of 10"},
        {1000, 3, 4, 1, tesk::OP, "Order patterns of m = 4 times 3 columns = 12 values"},
    };
    for (const Case& c : cases) {
        std::string problem = tesk::embeddingProblem(c.nValues, c.ncols, c.m, c.t, c.normType);
        EXPECT_EQ(problem.substr(0, c.expected.size()), c.expected);
        // An empty expected text matches any prefix of length 0, so the line above cannot fail for
        // the valid rows; this one does.
        EXPECT_EQ(problem.empty(), c.expected.empty()) << problem;
    }
}

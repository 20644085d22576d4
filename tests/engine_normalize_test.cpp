// Normalisation column by column, recomputed here from the arithmetic the
// header states, normalised twice, and refused where it would mean nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "random.h"
#include "tesk.h"

namespace {

using recurrence::Normalization;

// Two columns in very different units and offsets, one of them skewed.
std::vector<float> twoColumns(size_t N) {
    testrandom::Random random(3);
    std::vector<float> s;
    for (size_t p = 0; p < N; ++p) {
        // The two draws sit in separate statements, so column 1 takes the first of each pair and
        // column 2 the second; as arguments of one call their order would be unspecified. Near
        // 1.0e4 neighbouring floats lie 2^-10, about 0.001, apart, so this column is coarsely
        // rounded before any normalisation.
        s.push_back(1.0e4f + 250.0f * random.unit());
        const float u = random.unit();
        s.push_back(-3.0e-3f * u * u * u);
    }
    return s;
}

// The gap from |v| to the next larger float, whatever the sign of v: 2^-23, about 1.2e-7, for both
// 1 and -1.
float floatStep(float v) { return std::nextafter(std::fabs(v), INFINITY) - std::fabs(v); }

TEST(Normalization, EachColumnAsTheHeaderStatesIt) {
    const std::vector<float> s = twoColumns(500);
    const size_t N = 500;
    for (Normalization how : {Normalization::ZScore, Normalization::Unit}) {
        const std::vector<float> got = recurrence::normalized(s, 2, how);
        ASSERT_EQ(got.size(), s.size());
        for (size_t q = 0; q < 2; ++q) {
            double offset = 0, scale = 0;
            if (how == Normalization::ZScore) {
                for (size_t p = 0; p < N; ++p) offset += s[2 * p + q];
                offset /= static_cast<double>(N);
                // offset is a double, so the difference and its square are taken in double. The
                // sum is divided by N below, not by N - 1.
                for (size_t p = 0; p < N; ++p) scale += (s[2 * p + q] - offset) * (s[2 * p + q] - offset);
                scale = std::sqrt(scale / static_cast<double>(N));
            } else {
                double lo = s[q], hi = s[q];
                for (size_t p = 0; p < N; ++p) {
                    lo = std::min<double>(lo, s[2 * p + q]);
                    hi = std::max<double>(hi, s[2 * p + q]);
                }
                offset = lo;
                scale = hi - lo;
            }
            // The comparison is exact. The quotient is formed in double and rounded to float once,
            // so an engine that rounds the offset or the scale to float first can miss by a step
            // and fail here.
            for (size_t p = 0; p < N; ++p)
                ASSERT_EQ(got[2 * p + q], static_cast<float>((s[2 * p + q] - offset) / scale))
                    << recurrence::normalizationName(how) << ", column " << q << ", point " << p;
        }
    }
    EXPECT_EQ(recurrence::normalized(s, 2, Normalization::None), s);
}

TEST(Normalization, TwiceMovesNoValueByMoreThanOneStep) {
    const std::vector<float> s = twoColumns(2000);
    const std::vector<float> z = recurrence::normalized(s, 2, Normalization::ZScore);
    const std::vector<float> zz = recurrence::normalized(z, 2, Normalization::ZScore);
    for (size_t k = 0; k < z.size(); ++k)
        // The step of the value, or of 1 near 0: the rounded values' mean is not exactly 0.
        ASSERT_LE(std::fabs(zz[k] - z[k]), std::max(floatStep(z[k]), floatStep(1.0f))) << k;
    const std::vector<float> u = recurrence::normalized(s, 2, Normalization::Unit);
    // Exact equality can be asked here: the first pass maps the lowest value to exactly 0 and the
    // highest to exactly 1, so the second subtracts 0 and divides by 1.
    EXPECT_EQ(recurrence::normalized(u, 2, Normalization::Unit), u);
}

TEST(Normalization, RefusesWhatHasNoScaleAndNamesIt) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        const char* name;
        std::vector<float> series;
        int ncols;
        const char* says;
    } cases[] = {
        {"constant column", {1, 5, 2, 5, 3, 5}, 2, "Column 2 is constant (5 throughout)"},
        {"not a number", {1, 2, nan, 4}, 1, "column 1 at data point 3 holds nan"},
        {"infinite", {1, 2, 3, INFINITY}, 2, "column 2 at data point 2 holds inf"},
        {"ragged", {1, 2, 3}, 2, "not a whole number of data points"},
        {"no columns", {1, 2, 3}, 0, "at least 1"},
    };
    for (const auto& c : cases)
        for (Normalization how : {Normalization::ZScore, Normalization::Unit}) {
            try {
                recurrence::normalized(c.series, c.ncols, how);
                ADD_FAILURE() << c.name << ": not refused";
            } catch (const std::invalid_argument& e) {
                // Only a fragment of the message is fixed, with columns and points counted from 1:
                // the infinity at index 3 of two columns is column 2 of data point 2. An exception
                // of another type is not caught here and fails the test.
                EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << c.name << ": " << e.what();
            }
        }
    EXPECT_EQ(recurrence::normalizationNamed("ZScore"), Normalization::ZScore);
    EXPECT_EQ(recurrence::normalizationNamed("z-score"), Normalization::ZScore);
    EXPECT_EQ(recurrence::normalizationNamed(recurrence::normalizationName(Normalization::Unit)), Normalization::Unit);
    EXPECT_THROW(recurrence::normalizationNamed("minmax"), std::invalid_argument);
}

}  // namespace

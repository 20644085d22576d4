// The estimators' library forms give the object's values bit for bit and, as
// lines, exactly the text its members print.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tesk.h"

namespace {

// The library's lines carry no newline, so one is added after each to match the printed text.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// Comparing bit patterns is stricter than ==: it tells 0 from -0 and lets identical NaNs match.
// memcpy reads the bytes without breaking the aliasing rules.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

TEST(EstimatorLibraryForms, EqualTheObjectsMembersOnRandomRuns) {
    // A fixed seed, so a failing trial can be repeated.
    std::mt19937 random(18);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    const tesk::norm norms[] = {tesk::EUCLIDEAN, tesk::MAX, tesk::MIN, tesk::OP};
    for (int trial = 0; trial < 24; ++trial) {
        const int ncols = 1 + trial % 2;
        const int points = 60 + static_cast<int>(random() % 140);
        std::vector<float> x(static_cast<size_t>(points * ncols)), y(x.size());
        // A noisy sine, so that lines and a scaling region exist.
        for (size_t i = 0; i < x.size(); ++i) {
            x[i] = std::sin(0.3f * static_cast<float>(i)) + 0.2f * value(random);
            y[i] = std::cos(0.3f * static_cast<float>(i)) + 0.2f * value(random);
        }
        const auto kind = static_cast<tesk::rptype>(trial % 3);
        // The kind changes with each trial and the norm every third, so 24 trials meet each of the
        // twelve pairs twice.
        const tesk::norm norm = norms[(trial / 3) % 4];
        const int m = 1 + static_cast<int>(random() % 3);
        // Trials 7, 15 and 23 take a negative e; the others draw from about 0.1 to 1.1.
        const float e = trial % 8 == 7 ? -1.0f : 0.1f + 0.5f * (value(random) + 1.0f);
        // Gives w from -1 to 2.
        const int w = static_cast<int>(random() % 4) - 1;
        tesk rp(x, kind == tesk::RP ? x : y, ncols, m, 1 + trial % 2, e, w, kind, norm, 1, trial % 2);
        SCOPED_TRACE("trial " + std::to_string(trial));

        // Taken once, before the members run on rp, and used for all three library estimates.
        const recurrence::EstimatorInput in = recurrence::estimatorInput(rp);
        testing::internal::CaptureStdout();
        const float k2 = rp.k2();
        const std::string k2Text = testing::internal::GetCapturedStdout();
        const recurrence::Estimate k2Library = recurrence::estimateK2(in);
        EXPECT_EQ(bits(k2Library.value), bits(k2));
        EXPECT_EQ(joined(k2Library.lines), k2Text);

        // A capture of its own for each member keeps its text apart from that of the others.
        testing::internal::CaptureStdout();
        const float d2 = rp.d2();
        const std::string d2Text = testing::internal::GetCapturedStdout();
        const recurrence::Estimate d2Library = recurrence::estimateD2(in);
        EXPECT_EQ(bits(d2Library.value), bits(d2));
        EXPECT_EQ(joined(d2Library.lines), d2Text);

        testing::internal::CaptureStdout();
        rp.slopes_l();
        const std::string slopesText = testing::internal::GetCapturedStdout();
        const recurrence::SlopesEstimate slopes = recurrence::estimateSlopes(in);
        EXPECT_EQ(joined(slopes.lines), slopesText);
        // Strictly less, because the object's array holds the terminator -1 right after the last
        // slope while the library's vector holds slopes alone. It also keeps the index below in
        // range.
        ASSERT_LT(slopes.slopes.size(), rp.slopes.size());
        EXPECT_EQ(bits(rp.slopes[slopes.slopes.size()]), bits(-1.0f));
        for (size_t k = 0; k < slopes.slopes.size(); ++k) EXPECT_EQ(bits(slopes.slopes[k]), bits(rp.slopes[k]));
        if (e > 0) {
            // Guards against the loop above passing on an empty result; a negative e is left out
            // as it yields no steps.
            EXPECT_GE(slopes.slopes.size(), 10u);
        }
    }
}

}  // namespace

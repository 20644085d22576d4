/*
 * Compares the progress meter's standard error output with whole expected strings, including the
 * leading carriage return and the trailing space. The bar has 30 cells, and the object serves only
 * to call the method, since the meter's numbers come from its arguments.
 */
#include <gtest/gtest.h>

#include <string>

#include "tesk.h"

namespace {

std::string bar(int stars, int dots, const char* percent) {
    return "\rCalculate recurrence points |" + std::string(stars, '*') + std::string(dots, '.') + "| " + percent + "% ";
}

std::string meterText(const tesk& rp, long i, long n, const std::string& label) {
    testing::internal::CaptureStderr();
    int result = rp.progressmeter(i, n, label);
    std::string text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    return text;
}

}  // namespace

TEST(ProgressMeter, DrawsTheBarByteForByte) {
    tesk rp({0, 1}, 1, 1, 1, 0.5f, 1, 1, 0);
    struct Case {
        long i, n;
        std::string expected;
    };
    // Iteration i counts as i + 1 done: for i = 0 of 5, 30/5 + 0.5 = 6.5 truncates to 6 stars and
    // 20.5 to 20%.
    const Case cases[] = {
        {0, 200, bar(0, 30, "  1")},     // 30/200 + 0.5 truncates to no star; 0.5% + 0.5 gives 1
        {99, 200, bar(15, 15, " 50")},   // 50.5 truncated
        {200, 200, bar(30, 0, "100")},   // the final call passes i = n
        {500, 200, bar(30, 0, "100")},   // done never exceeds n
        {0, 0, bar(0, 30, "  0")},       // n = 0 divides by 1e-9
        {0, 5, bar(6, 24, " 20")},
        {2, 3, bar(30, 0, "100")},
        {0, 3, bar(10, 20, " 33")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(meterText(rp, c.i, c.n, "Calculate recurrence points"), c.expected) << c.i << " of " << c.n;
}

TEST(ProgressMeter, CutsTheLineAt511Characters) {
    tesk rp({0, 1}, 1, 1, 1, 0.5f, 1, 1, 0);
    const std::string label(505, 'a');
    // The carriage return counts towards the limit: 1 + 505 + 2 + 3 = 511.
    EXPECT_EQ(meterText(rp, 99, 200, label), "\r" + label + " |" + std::string(3, '*'));
    EXPECT_EQ(meterText(rp, 0, 1, std::string(600, 'b')), "\r" + std::string(510, 'b'));
}

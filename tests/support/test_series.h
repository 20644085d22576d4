// Series the tests build in memory.
#ifndef TESK_TEST_SERIES_H
#define TESK_TEST_SERIES_H

#include <cstdint>
#include <vector>

namespace testseries {

// The logistic map at r = 4 from start, iterated in double and rounded to
// float: chaotic, its values in (0, 1).
inline std::vector<float> logistic(int64_t n, double start = 0.3) {
    std::vector<float> x(static_cast<size_t>(n));
    double v = start;
    for (float& f : x) {
        v = 4.0 * v * (1.0 - v);
        f = static_cast<float>(v);
    }
    return x;
}

}  // namespace testseries

#endif

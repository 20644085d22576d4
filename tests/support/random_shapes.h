// Random plots for the tests that compare a count with the dense plot: a
// kind, norm, column count, dimension and delay, and series with ties and
// NaN gaps now and then, all drawn from one stream in a fixed order.
#ifndef TESK_TEST_RANDOM_SHAPES_H
#define TESK_TEST_RANDOM_SHAPES_H

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "tesk.h"

namespace randomshapes {

inline std::vector<float> randomSeries(std::mt19937& random, size_t values) {
    const bool ties = random() % 2 == 0, gaps = random() % 4 == 0;
    std::vector<float> s(values);
    for (float& v : s) {
        v = ties ? static_cast<float>(random() % 4) * 0.25f : static_cast<float>(random() >> 8) / 16777216.0f;
        if (gaps && random() % 15 == 0) v = std::numeric_limits<float>::quiet_NaN();
    }
    return s;
}

// Fills p's kind, norm, ncols, m, t and series (1 .. maxNemb vectors); returns Nemb.
inline int64_t drawPlot(std::mt19937& random, recurrence::Parameters& p, int64_t maxNemb) {
    p.kind = static_cast<tesk::rptype>(random() % 3);
    p.norm = static_cast<tesk::norm>(random() % 4);
    p.ncols = 1 + static_cast<int>(random() % 2);
    p.m = 1 + static_cast<int>(random() % 3);
    if (p.norm == tesk::OP && p.m * p.ncols == 1) p.m = 2;
    p.t = 1 + static_cast<int>(random() % 3);
    const int64_t Nemb = 1 + static_cast<int64_t>(random() % static_cast<uint64_t>(maxNemb));
    const size_t values = static_cast<size_t>((Nemb + (p.m - 1) * p.t) * p.ncols);
    p.x = randomSeries(random, values);
    if (p.kind != tesk::RP) p.y = randomSeries(random, values);
    return Nemb;
}

}  // namespace randomshapes

#endif

// The recurrence plots of the network tests as the object sees them: its
// point list as a dense matrix, and series of uniform draws.
#ifndef TESK_TEST_DENSE_PLOT_H
#define TESK_TEST_DENSE_PLOT_H

#include <cstdint>
#include <vector>

#include "random.h"
#include "tesk.h"

namespace denseplot {

// The object's recurrence points as a dense matrix, row i of the first series.
inline std::vector<std::vector<char>> densePlot(const recurrence::Parameters& p, float e) {
    tesk rp(p.x, p.kind == tesk::RP ? p.x : p.y, p.ncols, p.m, p.t, e, static_cast<int>(p.w), p.kind, p.norm, 1, 1, 1);
    std::vector<std::vector<char>> plot(static_cast<size_t>(rp.Nemb), std::vector<char>(static_cast<size_t>(rp.Nemb), 0));
    for (size_t k = 0; rp.points[k] != -9999.0f; k += 3)
        plot[static_cast<size_t>(rp.points[k] - 1)][static_cast<size_t>(rp.points[k + 1] - 1)] = 1;
    return plot;
}

// values draws of U(0, 1) from the seed.
inline std::vector<float> randomSeries(uint64_t seed, int64_t values) {
    testrandom::Random random(seed);
    std::vector<float> x(static_cast<size_t>(values));
    for (float& v : x) v = random.unit();
    return x;
}

}  // namespace denseplot

#endif

// Series built in memory for the benchmarks: the x component of the Lorenz
// system and the logistic map, at any r and chaotic at r = 4.
#ifndef TESK_BENCH_SERIES_H
#define TESK_BENCH_SERIES_H

#include <cstddef>
#include <vector>

namespace benchseries {

inline std::vector<float> logisticMap(size_t n, float r, float start = 0.3f) {
    std::vector<float> s(n);
    float v = start;
    for (size_t i = 0; i < 1000; ++i) v = r * v * (1.0f - v);
    for (float& out : s) out = v = r * v * (1.0f - v);
    return s;
}

// The logistic map at r = 4, iterated in double: a float orbit of it falls
// into a cycle of a few thousand values, which would make the plot periodic.
inline std::vector<float> chaoticLogistic(size_t n) {
    std::vector<float> s(n);
    double v = 0.3;
    for (size_t i = 0; i < 1000; ++i) v = 4.0 * v * (1.0 - v);
    for (float& out : s) out = static_cast<float>(v = 4.0 * v * (1.0 - v));
    return s;
}

// Sigma 10, rho 28, beta 8/3, fourth-order Runge-Kutta with step 0.01,
// sampled every 5 steps after 5000 steps of settling.
inline std::vector<float> lorenz(size_t n, double x0 = 1.0) {
    double x = x0, y = 1.0, z = 1.0;
    auto f = [](double x, double y, double z, double& dx, double& dy, double& dz) {
        dx = 10.0 * (y - x);
        dy = x * (28.0 - z) - y;
        dz = x * y - 8.0 / 3.0 * z;
    };
    const double h = 0.01;
    auto step = [&] {
        double k1x, k1y, k1z, k2x, k2y, k2z, k3x, k3y, k3z, k4x, k4y, k4z;
        f(x, y, z, k1x, k1y, k1z);
        f(x + h / 2 * k1x, y + h / 2 * k1y, z + h / 2 * k1z, k2x, k2y, k2z);
        f(x + h / 2 * k2x, y + h / 2 * k2y, z + h / 2 * k2z, k3x, k3y, k3z);
        f(x + h * k3x, y + h * k3y, z + h * k3z, k4x, k4y, k4z);
        x += h / 6 * (k1x + 2 * k2x + 2 * k3x + k4x);
        y += h / 6 * (k1y + 2 * k2y + 2 * k3y + k4y);
        z += h / 6 * (k1z + 2 * k2z + 2 * k3z + k4z);
    };
    for (int i = 0; i < 5000; ++i) step();
    std::vector<float> s(n);
    for (float& out : s) {
        for (int i = 0; i < 5; ++i) step();
        out = static_cast<float>(x);
    }
    return s;
}

}  // namespace benchseries

#endif

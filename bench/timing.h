// Wall time of the benchmarks' runs. Timings on a shared machine are noisy, so
// the tables give the fastest and the median of repeated runs.
#ifndef TESK_BENCH_TIMING_H
#define TESK_BENCH_TIMING_H

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace benchtiming {

inline double seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
    double min, median;
};

inline Timing repeated(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) times.push_back(seconds(work));
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

}  // namespace benchtiming

#endif

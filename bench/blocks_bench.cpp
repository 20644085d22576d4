// Times the block pictures (recurrence::recurrenceBlocks, distanceBlocks)
// against one run of the same case, and prints a Markdown table.
//
//   tesk_blocks_bench           logistic map r = 4, RP Euclidean m = 3, Nemb 20,000, 1,000 blocks a side
//   tesk_blocks_bench --quick   Nemb 5,000
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "tesk.h"

namespace {

// Iterated in double: in single precision the map at r = 4 soon falls into a
// short cycle.
std::vector<float> logisticMap(size_t n) {
    std::vector<float> s(n);
    double v = 0.3;
    for (int i = 0; i < 1000; ++i) v = 4.0 * v * (1.0 - v);
    for (float& out : s) out = static_cast<float>(v = 4.0 * v * (1.0 - v));
    return s;
}

// Fastest and median of repeated runs, in seconds.
std::pair<double, double> timed(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int k = 0; k < runs; ++k) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int64_t Nemb = quick ? 5000 : 20000;
    recurrence::Parameters p;
    p.x = logisticMap(static_cast<size_t>(Nemb + 2));
    p.m = 3;
    const float e = recurrence::thresholdForRate(p, 0.05).e;
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("Logistic map r = 4, RP Euclidean m = 3, Nemb %lld, e %g (RR 5 %%), 1000 blocks a side; seconds, min / median of 5\n\n",
                static_cast<long long>(Nemb), e);
    std::printf("| threads | run | recurrence blocks | ratio | distance blocks | ratio |\n|---|---|---|---|---|---|\n");
    for (int threads : {1, all}) {
        p.threads = threads;
        auto run = timed(5, [&] { recurrence::run(p, e); });
        auto blocks = timed(5, [&] { recurrence::recurrenceBlocks(p, e, 1000); });
        auto distances = timed(5, [&] { recurrence::distanceBlocks(p, 1000); });
        std::printf("| %d | %.3f / %.3f | %.3f / %.3f | %.2f | %.3f / %.3f | %.2f |\n", threads, run.first, run.second,
                    blocks.first, blocks.second, blocks.first / run.first, distances.first, distances.second,
                    distances.first / run.first);
    }
    return 0;
}

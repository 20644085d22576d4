// Times the block pictures (recurrence::recurrenceBlocks, distanceBlocks)
// against one run of the same case, and prints a Markdown table.
//
//   tesk_blocks_bench           logistic map r = 4, RP Euclidean m = 3, Nemb 20,000, 1,000 blocks a side
//   tesk_blocks_bench --quick   Nemb 5,000
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "series.h"
#include "tesk.h"
#include "timing.h"

namespace {

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int64_t Nemb = quick ? 5000 : 20000;
    recurrence::Parameters p;
    p.x = benchseries::chaoticLogistic(static_cast<size_t>(Nemb + 2));
    p.m = 3;
    const float e = recurrence::thresholdForRate(p, 0.05).e;
    const int all = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("Logistic map r = 4, RP Euclidean m = 3, Nemb %lld, e %g (RR 5 %%), 1000 blocks a side; seconds, min / median of 5\n\n",
                static_cast<long long>(Nemb), e);
    std::printf("| threads | run | recurrence blocks | ratio | distance blocks | ratio |\n|---|---|---|---|---|---|\n");
    for (int threads : {1, all}) {
        p.threads = threads;
        auto run = benchtiming::repeated(5, [&] { recurrence::run(p, e); });
        auto blocks = benchtiming::repeated(5, [&] { recurrence::recurrenceBlocks(p, e, 1000); });
        auto distances = benchtiming::repeated(5, [&] { recurrence::distanceBlocks(p, 1000); });
        std::printf("| %d | %.3f / %.3f | %.3f / %.3f | %.2f | %.3f / %.3f | %.2f |\n", threads, run.min, run.median,
                    blocks.min, blocks.median, blocks.min / run.min, distances.min, distances.median,
                    distances.min / run.min);
    }
    return 0;
}

// Times windowed RQA (recurrence::windows) against the plain loop that builds
// one object per cut series, and prints the results as a Markdown table.
//
//   tesk_windows_bench           logistic map r = 4, 100,000 points, W 2,000, S 100
//   tesk_windows_bench --quick   20,000 points
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "series.h"
#include "sweep_columns.h"
#include "sweep_setup.h"
#include "tesk.h"
#include "timing.h"

namespace {

using benchtiming::repeated;
using benchtiming::seconds;
using benchtiming::Timing;

// About 5 % of the pairs closer than this: the 5 % point of a sample of pair
// distances (m = 1, so a distance is the difference of two values).
float thresholdForFivePercent(const std::vector<float>& x) {
    std::vector<float> sample;
    uint64_t state = 12345;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<size_t>(state % x.size());
    };
    for (int k = 0; k < 200000; ++k) {
        const float d = x[next()] - x[next()];
        sample.push_back(d < 0 ? -d : d);
    }
    std::nth_element(sample.begin(), sample.begin() + sample.size() / 20, sample.end());
    return sample[sample.size() / 20];
}

// What sharing the distances of overlapping windows could save at most: one
// window's sweep with the kernel's own decisions, and with the same decisions
// copied from a store filled beforehand (the lines are built from them as
// before). Milliseconds, fastest of 50 runs each.
void sweepWithStoredDecisions(const std::vector<float>& window, float e) {
    using namespace sweepcolumns;
    const int64_t W = static_cast<int64_t>(window.size());
    const sweepsetup::SweepSetup setup({window, window, 1, 1, 1, tesk::RP, tesk::EUCLIDEAN, W, 1, e, false, false});
    const SweepPlan& plan = setup.plan();
    const int64_t words = (W + 63) / 64;
    std::vector<uint64_t> store(static_cast<size_t>(words * W));
    std::vector<float> scratch(2);
    for (int64_t a = 0; a < W; ++a) plan.kernel(plan.job, a, words, &store[a * words], nullptr, scratch.data());
    double best[2] = {1e9, 1e9};
    int64_t points[2] = {0, 0};
    for (int run = 0; run < 50; ++run)  // alternating, so that both see the same machine
        for (int stored = 0; stored < 2; ++stored)
            best[stored] = std::min(best[stored], seconds([&] {
                ColumnSweeper sweeper(plan);
                if (stored)
                    sweeper.decideWith([&](int64_t a, int64_t n, uint64_t* recurs) {
                        std::copy(&store[a * words], &store[a * words] + n, recurs);
                    });
                RangeResult range;
                range.endColumn = W;
                sweeper.sweep(range, nullptr);
                points[stored] = sweeper.nPoints;
            }));
    std::printf("\nOne window's sweep (W = %lld, one thread): %.3f ms with its own distances, %.3f ms with the same "
                "decisions copied from a store (nPoints %lld and %lld).\n",
                static_cast<long long>(W), 1e3 * best[0], 1e3 * best[1], static_cast<long long>(points[0]),
                static_cast<long long>(points[1]));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const size_t points = quick ? 20000 : 100000;
    const int runs = 5;

    recurrence::Parameters p;
    p.x = benchseries::chaoticLogistic(points);
    const recurrence::WindowSettings windowing{2000, 100, thresholdForFivePercent(p.x), 0};
    const int64_t Nemb = recurrence::embeddedVectors(p);
    const int64_t count = recurrence::windowCount(Nemb, windowing.width, windowing.step);

    p.threads = cores;
    const recurrence::Result whole = recurrence::run(p, windowing.e);
    std::printf("Logistic map r = 4, %zu points, RP Euclidean m = 1 (Nemb %lld), e = %.6g: RR %.2f %% over the "
                "whole series.\n",
                points, static_cast<long long>(Nemb), windowing.e, 100.0 * whole.RR);
    std::printf("W = %lld, S = %lld: %lld windows; seconds for all of them, min and median of %d runs.\n\n",
                static_cast<long long>(windowing.width), static_cast<long long>(windowing.step),
                static_cast<long long>(count), runs);

    // The plain loop: one object per cut series, one thread.
    double checksum = 0;
    const Timing plain = repeated(runs, [&] {
        for (int64_t k = 0; k < count; ++k) {
            const auto first = p.x.begin() + k * windowing.step;
            std::vector<float> cut(first, first + windowing.width);
            tesk rp(cut, cut, 1, 1, 1, windowing.e, 1, tesk::RP, tesk::EUCLIDEAN, 1, 0, 1);
            checksum += rp.RR;
        }
    });
    std::printf("| form | threads | min | median | plain loop / this (min) |\n|---|---:|---:|---:|---:|\n");
    std::printf("| one object per window | 1 | %.3f | %.3f | 1.00 |\n", plain.min, plain.median);
    std::fflush(stdout);

    // The handler form keeps no window, as the plain loop; the vector form
    // also holds every window's five histograms.
    std::vector<int> counts = {1, 2, 4, 8, cores};
    std::sort(counts.begin(), counts.end());
    counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
    double windowSum = 0;
    for (int threads : counts) {
        if (threads > cores) continue;
        p.threads = threads;
        const Timing t = repeated(runs, [&] {
            windowSum = 0;
            recurrence::windows(p, windowing, [&](recurrence::WindowResult&& w) { windowSum += w.result.RR; });
        });
        std::printf("| recurrence::windows, handler | %d | %.3f | %.3f | %.2f |\n", threads, t.min, t.median,
                    plain.min / t.min);
        std::fflush(stdout);
    }
    for (int threads : {1, cores}) {
        p.threads = threads;
        const Timing t = repeated(runs, [&] {
            const std::vector<recurrence::WindowResult> all = recurrence::windows(p, windowing);
            if (all.size() != static_cast<size_t>(count)) std::abort();
        });
        std::printf("| recurrence::windows, vector of all | %d | %.3f | %.3f | %.2f |\n", threads, t.min, t.median,
                    plain.min / t.min);
        std::fflush(stdout);
    }
    std::printf("\nMean RR of the windows: %.2f %% (the plain loop: %.2f %%).\n",
                100.0 * windowSum / static_cast<double>(count), 100.0 * checksum / static_cast<double>(count * runs));
    sweepWithStoredDecisions(std::vector<float>(p.x.begin(), p.x.begin() + windowing.width), windowing.e);
    return 0;
}

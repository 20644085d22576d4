// Times a test of significance and the bands of windowed RQA at the sizes of
// their targets, each beside what it is made of, in one run:
//  - 1,000 shuffle surrogates of a 10^4-point series (the logistic map at
//    r = 4, m = 2), each with full RQA at RR 5 % (its own exact threshold),
//    on every core; beside it one such run of the data (threshold search and
//    sweep) on one core, times 1,000 and over the cores: the floor that
//    spreading the surrogates over the cores aims at;
//  - the line bootstrap of the windows of a 10^6-point record (W = 1,000,
//    S = 100: 9,991 windows) with 1,000 resamples of the window sample (the
//    default) and of the pooled sample; beside it the windows themselves on
//    every core.
//
//   tesk_significance_bench           the sizes above
//   tesk_significance_bench --quick   a tenth of each
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "series.h"
#include "surrogates.h"
#include "tesk.h"
#include "timing.h"

namespace {

using benchtiming::seconds;

void significanceTarget(bool quick, int cores) {
    const int64_t count = quick ? 100 : 1000;
    recurrence::Parameters p;
    p.x = benchseries::chaoticLogistic(quick ? 3000 : 10000);
    p.m = 2;
    surrogates::SignificanceSettings s;
    s.surrogate.kind = surrogates::Kind::Shuffle;
    s.surrogate.seed = 1;
    s.count = count;
    s.rates = {0.05};

    p.threads = 1;
    double one = 1e9;
    for (int k = 0; k < 3; ++k)
        one = std::min(one, seconds([&] { recurrence::run(p, recurrence::thresholdForRate(p, 0.05).e); }));
    p.threads = cores;
    std::vector<surrogates::SignificanceCase> cases;
    const double all = seconds([&] { cases = surrogates::significance(p, s); });
    const surrogates::RankTest& det = cases[0].tests[1];
    std::printf("| %lld shuffle surrogates of %zu points, m = 2, RR 5 %% | %d | %.2f | %.3f | %.2f | %.2f |\n",
                static_cast<long long>(count), p.x.size(), cores, all, one, one * static_cast<double>(count) / cores,
                all / (one * static_cast<double>(count + 1)) * cores);
    std::printf("\nDET of the data %.4f, of the surrogates %.4f ... %.4f (q025 ... q975), p = %.4g.\n\n", det.value,
                det.q025, det.q975, det.p);
}

// The lines of a pooled histogram (its last cell holds -1).
int64_t linesIn(const std::vector<int64_t>& histogram) {
    int64_t n = 0;
    for (size_t l = 0; l + 1 < histogram.size(); ++l) n += histogram[l];
    return n;
}

void bandTarget(bool quick, int cores) {
    recurrence::Parameters p;
    p.x = benchseries::chaoticLogistic(quick ? 100000 : 1000000);
    p.threads = cores;
    recurrence::Parameters head = p;
    head.x.resize(20000);
    const recurrence::WindowSettings windowing{1000, 100, recurrence::thresholdForRate(head, 0.05).e, 0};
    surrogates::LinePools pools;
    int64_t windows = 0;
    const double bare = seconds([&] {
        recurrence::windows(p, windowing, [&](recurrence::WindowResult&& w) { windows += w.result.nPoints > 0; });
    });
    const double pooled = seconds([&] {
        recurrence::windows(p, windowing, [&](recurrence::WindowResult&& w) { surrogates::addWindow(pools, w.result); });
    });
    std::printf("%lld windows of %lld vectors every %lld of %zu points (e = %.6g): the windows alone %.2f s, with "
                "their lines pooled %.2f s (%d threads).\n\n",
                static_cast<long long>(pools.windows), static_cast<long long>(windowing.width),
                static_cast<long long>(windowing.step), p.x.size(), windowing.e, bare, pooled, cores);
    std::printf("| band sample | resamples | lines drawn per resample (diagonal, vertical) | seconds | DET band |\n"
                "|---|---:|---:|---:|---|\n");
    for (const auto& [sample, resamples] :
         {std::pair<surrogates::BandSample, int64_t>{surrogates::BandSample::Window, 1000},
          {surrogates::BandSample::Pooled, 1000}}) {
        surrogates::BandSettings settings;
        settings.sample = sample;
        settings.resamples = resamples;
        settings.seed = 1;
        surrogates::Bands bands;
        const double t = seconds([&] { bands = surrogates::lineBootstrap(pools, settings); });
        std::printf("| %s | %lld | %lld, %lld | %.3f | %.5f ... %.5f |\n", surrogates::bandSampleName(sample).c_str(),
                    static_cast<long long>(resamples), static_cast<long long>(bands.diagonalSample),
                    static_cast<long long>(bands.verticalSample), t, bands.DET.low, bands.DET.high);
        std::fflush(stdout);
    }
    std::printf("\nLines in the pools: %lld diagonal, %lld vertical.\n", static_cast<long long>(linesIn(pools.histL)),
                static_cast<long long>(linesIn(pools.histV)));
}

}  // namespace

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    std::printf("| test | threads | seconds | one run, 1 thread | count x one run / threads | ratio |\n"
                "|---|---:|---:|---:|---:|---:|\n");
    std::fflush(stdout);
    significanceTarget(quick, cores);
    bandTarget(quick, cores);
    return 0;
}

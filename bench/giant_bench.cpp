// One long series: the logistic map at r = 4 (iterated in double, so that the
// float series does not fall into a cycle), RP Euclidean, m = 3, t = 1, at a
// threshold that a sample of pair distances puts at a recurrence rate of
// about 5 %. Prints Markdown table rows.
//
//   giant_bench whole NEMB [THREADS]
//       one process, all threads (0: every core): sweepRange over all columns
//       and finish; wall time (and that of finish alone), peak resident
//       memory, RR.
//   giant_bench ranges NEMB COUNT [THREADS] K...
//       ranges K of a COUNT-way equal-work split, each swept for real with the
//       threads given: per range its time, its blob's size and the time of
//       encode and decode; K and K+1 both given: their merge timed as well.
//   giant_bench series NEMB FILE
//       writes the series as text (9 digits), for the command line and Dask.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "series.h"
#include "tesk.h"

namespace {

using benchseries::chaoticLogistic;

// The distance of pairs drawn at random, as the sweep computes it; the
// threshold just above the rate's quantile.
float thresholdForRate(const std::vector<float>& x, int64_t Nemb, double rate) {
    std::mt19937_64 random(1);
    std::uniform_int_distribution<int64_t> pick(0, Nemb - 1);
    std::vector<float> d(1 << 20);
    for (float& out : d) {
        const int64_t i = pick(random), j = pick(random);
        float sum = 0.0f;
        for (int c = 0; c < 3; ++c) {
            const float diff = x[i + c] - x[j + c];
            sum += diff * diff;
        }
        out = std::sqrt(sum);
    }
    const size_t k = static_cast<size_t>(rate * static_cast<double>(d.size()));
    std::nth_element(d.begin(), d.begin() + static_cast<std::ptrdiff_t>(k), d.end());
    return d[k];
}

double seconds(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

double peakMegabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

recurrence::Parameters parametersFor(int64_t Nemb, int threads) {
    recurrence::Parameters p;
    p.x = chaoticLogistic(static_cast<size_t>(Nemb + 2));
    p.m = 3;
    p.threads = threads;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s whole NEMB [THREADS] | ranges NEMB COUNT [THREADS] K... | series NEMB FILE\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const int64_t Nemb = std::atoll(argv[2]);
    if (mode == "series" && argc == 4) {
        const std::vector<float> x = chaoticLogistic(static_cast<size_t>(Nemb + 2));
        FILE* out = std::fopen(argv[3], "w");
        if (!out) return 1;
        for (float v : x) std::fprintf(out, "%.9g\n", v);
        return std::fclose(out) == 0 ? 0 : 1;
    }
    if (mode == "whole") {
        const recurrence::Parameters p = parametersFor(Nemb, argc > 3 ? std::atoi(argv[3]) : 0);
        const float e = thresholdForRate(p.x, Nemb, 0.05);
        const auto start = std::chrono::steady_clock::now();
        const recurrence::Partial whole = recurrence::sweepRange(p, e, 0, Nemb);
        const auto finishing = std::chrono::steady_clock::now();
        const recurrence::Result r = recurrence::finish(whole);
        std::printf("| %lld | %.9g | %.2f %% | %d | %.1f | %.3f | %.0f |\n", static_cast<long long>(Nemb), e, 100.0 * r.RR,
                    p.threads, seconds(start), seconds(finishing), peakMegabytes());
        return 0;
    }
    if (mode == "ranges" && argc >= 5) {
        const int64_t count = std::atoll(argv[3]);
        const int threads = std::atoi(argv[4]);
        const recurrence::Parameters p = parametersFor(Nemb, threads);
        const float e = thresholdForRate(p.x, Nemb, 0.05);
        const std::vector<recurrence::ColumnRange> ranges = recurrence::splitColumns(Nemb, count);
        std::map<int64_t, recurrence::Partial> swept;
        for (int k = 5; k < argc; ++k) {
            const int64_t index = std::atoll(argv[k]);
            const recurrence::ColumnRange range = ranges.at(static_cast<size_t>(index));
            auto start = std::chrono::steady_clock::now();
            recurrence::Partial partial = recurrence::sweepRange(p, e, range.firstColumn, range.endColumn);
            const double sweep = seconds(start);
            start = std::chrono::steady_clock::now();
            const std::vector<uint8_t> blob = recurrence::encode(partial);
            const double encode = seconds(start);
            start = std::chrono::steady_clock::now();
            recurrence::Partial back = recurrence::decode(blob.data(), blob.size());
            const double decode = seconds(start);
            std::printf("| %lld | %lld .. %lld | %.1f | %.2f | %.3f | %.3f | %zu | %zu |\n", static_cast<long long>(index),
                        static_cast<long long>(range.firstColumn), static_cast<long long>(range.endColumn), sweep,
                        static_cast<double>(blob.size()) / 1e6, encode, decode,
                        partial.histL.size() + partial.histV.size() + partial.histT1.size() + partial.histT2.size(),
                        partial.earlierLineEnds.size() + partial.openLines.size());
            std::fflush(stdout);
            swept.emplace(index, std::move(back));
        }
        for (const auto& [index, partial] : swept) {
            const auto next = swept.find(index + 1);
            if (next == swept.end()) continue;
            const auto start = std::chrono::steady_clock::now();
            const recurrence::Partial merged = recurrence::merge(partial, next->second);
            std::printf("merge of ranges %lld and %lld: %.3f s, merged blob %.2f MB\n", static_cast<long long>(index),
                        static_cast<long long>(index + 1), seconds(start),
                        static_cast<double>(recurrence::encode(merged).size()) / 1e6);
        }
        std::printf("e = %.9g, peak resident memory %.0f MB\n", e, peakMegabytes());
        return 0;
    }
    std::fprintf(stderr, "unknown mode or missing arguments\n");
    return 2;
}

// Times the sweep (rpvector) against the plain two-pass sweep on series built
// in memory, and prints the results as a Markdown table.
//
//   tesk_bench            the full tables
//   tesk_bench --quick    smaller sizes, for a first look
//   tesk_bench --single   only the single-thread table and the point writer
//   tesk_bench --kernels  the fast sweep on one thread with each column kernel
//                         the processor has, the runs alternating
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "reference_sweep.h"
#include "sweep_kernels.h"
#include "series.h"
#include "timing.h"
#include "tesk.h"

namespace {

// ---- series ----

std::vector<float> logisticMap(size_t n) { return benchseries::logisticMap(n, 3.9f); }
using benchseries::chaoticLogistic;
using benchseries::lorenz;

std::vector<float> noise(size_t n, uint64_t seed = 1) {
    std::vector<float> s(n);
    uint64_t state = seed * 0x9E3779B97F4A7C15ull + 7;
    for (float& out : s) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        out = static_cast<float>(state >> 40) / static_cast<float>(1 << 24);
    }
    return s;
}

// ---- cases ----

struct Case {
    std::string name;
    tesk::rptype type;
    tesk::norm norm;
    int m, t;
    int64_t Nemb;
    std::function<std::vector<float>(size_t)> first, second;
    double rate = 0.05;  // the recurrence rate the threshold aims at
};

size_t pointsOf(const Case& c) { return static_cast<size_t>(c.Nemb + static_cast<int64_t>(c.m - 1) * c.t); }

// The threshold that makes about the case's rate of the pairs recur, from a
// sample of pair distances (both below it for a joint plot). Order patterns fix
// their own.
float thresholdFor(const Case& c, const std::vector<float>& x, const std::vector<float>& y) {
    if (c.norm == tesk::OP) return 1.0f;
    std::vector<float> head(x.begin(), x.begin() + std::min<size_t>(x.size(), 200));
    const tesk metric(head, head, 1, c.m, c.t, 1.0f, 0, tesk::RP, c.norm, 1, 0, 1);
    std::vector<float> sample;
    uint64_t state = 12345;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<int64_t>(state % static_cast<uint64_t>(c.Nemb));
    };
    for (int k = 0; k < 200000; ++k) {
        const int64_t a = next(), b = next();
        float d;
        if (c.type == tesk::RP)
            d = metric.distance(&x[a], &x[b]);
        else if (c.type == tesk::CRP)
            d = metric.distance(&x[a], &y[b]);
        else
            d = std::max(metric.distance(&x[a], &x[b]), metric.distance(&y[a], &y[b]));
        sample.push_back(d);
    }
    const size_t rank = static_cast<size_t>(c.rate * static_cast<double>(sample.size()));
    std::nth_element(sample.begin(), sample.begin() + rank, sample.end());
    return sample[rank];
}

using benchtiming::seconds;

// Fastest of several runs for short sweeps (the machine may be busy with
// other work), one run for long ones.
double sweepSeconds(tesk& rp, int threads, int runs = 5) {
    rp.threads = threads;
    double best = seconds([&] { rp.rpvector(); });
    for (int k = 1; k < runs && best < 0.5; ++k) best = std::min(best, seconds([&] { rp.rpvector(); }));
    return best;
}

// Peak resident memory in MB of a process that builds the series and one
// object (the construction runs the sweep once).
double peakMegabytes(const Case& c, int threads, int keepPoints) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<float> x = c.first(pointsOf(c));
        std::vector<float> y = c.second ? c.second(pointsOf(c)) : x;
        float e = thresholdFor(c, x, y);
        tesk rp(std::move(x), std::move(y), 1, c.m, c.t, e, 0, c.type, c.norm, 1, keepPoints, threads);
        _exit(rp.nPoints > 0 ? 0 : 1);
    }
    int status = 0;
    struct rusage usage;
    std::memset(&usage, 0, sizeof usage);
    wait4(child, &status, 0, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;  // kilobytes on Linux
}

// Eight-lane products, twelve independent chains: enough to keep the vector
// units busy, like the sweep's kernels.
#if defined(__x86_64__)
__attribute__((target("avx2"))) void vectorArithmetic() {
    const __m256 factor = _mm256_set1_ps(1.0000001f);
    __m256 v[12];
    for (int j = 0; j < 12; ++j) v[j] = _mm256_set1_ps(0.5f + static_cast<float>(j));
    for (long i = 0; i < 20000000; ++i)
        for (__m256& x : v) x = _mm256_mul_ps(x, factor);
    float out[8];
    _mm256_storeu_ps(out, v[0]);
    volatile float keep = out[0];
    (void)keep;
}
#endif

void scalarArithmetic() {
    float v[16];
    for (int j = 0; j < 16; ++j) v[j] = 0.5f + static_cast<float>(j);
    for (long i = 0; i < 40000000; ++i)
        for (float& x : v) x = x * 1.0000001f;
    volatile float keep = v[0];
    (void)keep;
}

// How much faster the machine does plain, independent vector arithmetic on
// all its threads than on one: the ceiling for the thread scaling measured
// here (the cores of a virtual machine may share execution units).
double arithmeticScaling(int threads) {
    void (*spin)() = scalarArithmetic;
#if defined(__x86_64__)
    if (__builtin_cpu_supports("avx2")) spin = vectorArithmetic;
#endif
    const double one = seconds(spin);
    const double all = seconds([&] {
        std::vector<std::thread> pool;
        for (int k = 0; k < threads; ++k) pool.emplace_back(spin);
        for (auto& t : pool) t.join();
    });
    return threads * one / all;
}

std::string fixed(double v, int digits) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", digits, v);
    return buf;
}

std::string engineering(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3g", v);
    return buf;
}

}  // namespace

// Each case on the given threads with every column kernel the processor has:
// the kernels take turns, five rounds, and each keeps its fastest round, so
// that a change of the machine's load falls on all of them alike.
void kernelTable(const std::vector<Case>& cases, int threads) {
    using sweepkernels::InstructionSet;
    const std::pair<InstructionSet, const char*> all[] = {{InstructionSet::SSE2, "SSE2"},
                                                          {InstructionSet::AVX2, "AVX2"},
                                                          {InstructionSet::AVX512, "AVX-512"}};
    std::vector<std::pair<InstructionSet, const char*>> sets;
    for (const auto& s : all)
        if (sweepkernels::available(s.first)) sets.push_back(s);
    std::printf("%d thread(s), no point list; seconds per sweep, fastest of five alternating rounds.\n\n| case | Nemb | RR |",
                threads);
    for (const auto& s : sets) std::printf(" %s |", s.second);
    std::printf("\n|---|---:|---:|");
    for (size_t k = 0; k < sets.size(); ++k) std::printf("---:|");
    std::printf("\n");
    for (const Case& c : cases) {
        std::vector<float> x = c.first(pointsOf(c));
        std::vector<float> y = c.second ? c.second(pointsOf(c)) : x;
        const float e = thresholdFor(c, x, y);
        tesk rp(std::move(x), std::move(y), 1, c.m, c.t, e, 0, c.type, c.norm, 1, 0, 1);
        std::vector<double> best(sets.size(), 1e300);
        for (int round = 0; round < 5; ++round)
            for (size_t k = 0; k < sets.size(); ++k) {
                sweepkernels::useInstructionSet(sets[k].first);
                best[k] = std::min(best[k], sweepSeconds(rp, threads, 1));
            }
        sweepkernels::useInstructionSet(InstructionSet::Automatic);
        std::printf("| %s | %lld | %s %% |", c.name.c_str(), static_cast<long long>(rp.Nemb), fixed(100.0 * rp.RR, 2).c_str());
        for (double b : best) std::printf(" %s |", fixed(b, 4).c_str());
        std::printf("\n");
        std::fflush(stdout);
    }
}

int main(int argc, char** argv) {
    const bool quick = argc > 1 && std::strcmp(argv[1], "--quick") == 0;
    const bool single = argc > 1 && std::strcmp(argv[1], "--single") == 0;
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int64_t large = quick ? 5000 : 20000;
    const int64_t medium = quick ? 2000 : 5000;

    auto lorenzX = [](size_t n) { return lorenz(n); };
    auto lorenzOther = [](size_t n) { return lorenz(n, 1.5); };
    auto logistic = [](size_t n) { return logisticMap(n); };
    auto white = [](size_t n) { return noise(n); };
    auto chaotic = [](size_t n) { return chaoticLogistic(n); };
    // The hard case: the most short lines, so the most bookkeeping per pair.
    auto hard = [&](double rate) {
        return Case{"RP Euclidean (logistic r = 4)", tesk::RP, tesk::EUCLIDEAN, 3, 1, large, chaotic, nullptr, rate};
    };
    const std::vector<Case> cases = {
        {"RP Euclidean (Lorenz)", tesk::RP, tesk::EUCLIDEAN, 3, 5, quick ? 500 : 1000, lorenzX, nullptr},
        {"RP Euclidean (Lorenz)", tesk::RP, tesk::EUCLIDEAN, 3, 5, medium, lorenzX, nullptr},
        {"RP Euclidean (Lorenz)", tesk::RP, tesk::EUCLIDEAN, 3, 5, large, lorenzX, nullptr},
        hard(0.005),
        hard(0.05),
        hard(0.20),
        hard(0.50),
        // Dear distances: one thread sweeps one triangle of the symmetric plot.
        {"RP Euclidean (logistic r = 4), m = 8", tesk::RP, tesk::EUCLIDEAN, 8, 1, large, chaotic, nullptr},
        {"CRP Euclidean (Lorenz, two starts)", tesk::CRP, tesk::EUCLIDEAN, 3, 5, medium, lorenzX, lorenzOther},
        {"JRP Euclidean (Lorenz, logistic)", tesk::JRP, tesk::EUCLIDEAN, 3, 5, medium, lorenzX, logistic},
        {"RP MAX (logistic)", tesk::RP, tesk::MAX, 3, 1, medium, logistic, nullptr},
        {"RP MIN (noise)", tesk::RP, tesk::MIN, 3, 1, medium, white, nullptr},
        {"RP OP m = 4 (noise)", tesk::RP, tesk::OP, 4, 1, medium, white, nullptr},
    };

    if (argc > 1 && std::strcmp(argv[1], "--kernels") == 0) {
        kernelTable(cases, 1);
        std::printf("\n");
        kernelTable(cases, cores);
        return 0;
    }

    std::printf("Single thread, no point list, m = 3 unless stated; times are seconds per sweep.\n\n");
    std::printf("| case | Nemb | RR | fast sweep | plain sweep | ratio | pairs/s (fast) |\n");
    std::printf("|---|---:|---:|---:|---:|---:|---:|\n");
    for (const Case& c : cases) {
        std::vector<float> x = c.first(pointsOf(c));
        std::vector<float> y = c.second ? c.second(pointsOf(c)) : x;
        const float e = thresholdFor(c, x, y);
        tesk rp(std::move(x), std::move(y), 1, c.m, c.t, e, 0, c.type, c.norm, 1, 0, 1);
        const double fast = sweepSeconds(rp, 1);
        const double plain = seconds([&] { referenceSweep(rp); });
        const double pairs = static_cast<double>(rp.Nemb) * static_cast<double>(rp.Nemb);
        std::printf("| %s | %lld | %s %% | %s | %s | %s | %s |\n", c.name.c_str(), static_cast<long long>(rp.Nemb),
                    fixed(100.0 * rp.RR, 2).c_str(), fixed(fast, 4).c_str(), fixed(plain, 3).c_str(),
                    fixed(plain / fast, 1).c_str(), engineering(pairs / fast).c_str());
        std::fflush(stdout);
    }

    // The text file of a point list (-r) written alone, about 2e7 points at
    // the full size: nanoseconds per point written, fastest of three.
    {
        const Case c = hard(0.05);
        std::vector<float> x = c.first(pointsOf(c));
        const float e = thresholdFor(c, x, x);
        tesk rp(x, x, 1, c.m, c.t, e, 0, tesk::RP, c.norm, 1, 1, 0);
        const std::string file = "/tmp/tesk_bench_points_" + std::to_string(getpid()) + ".txt";
        double best = 1e300;
        for (int k = 0; k < 3; ++k) best = std::min(best, seconds([&] { rp.showRP(file); }));
        struct stat info;
        const double megabytes = stat(file.c_str(), &info) == 0 ? static_cast<double>(info.st_size) / 1e6 : 0.0;
        std::remove(file.c_str());
        std::printf("\nPoint text file (-r), %s, Nemb = %lld, %lld points, %s MB: %s s, %s ns per point.\n",
                    c.name.c_str(), static_cast<long long>(rp.Nemb), static_cast<long long>(rp.nPoints),
                    fixed(megabytes, 1).c_str(), fixed(best, 3).c_str(),
                    fixed(1e9 * best / static_cast<double>(std::max<int64_t>(rp.nPoints, 1)), 1).c_str());
        std::fflush(stdout);
    }
    if (single) return 0;

    const Case& scaling = cases[2];
    std::printf("\nThreads (TESK_THREADS), %s, Nemb = %lld, no point list:\n\n", scaling.name.c_str(),
                static_cast<long long>(scaling.Nemb));
    std::printf("| threads | fast sweep | speed-up over 1 thread | pairs/s |\n|---:|---:|---:|---:|\n");
    {
        std::vector<float> x = scaling.first(pointsOf(scaling));
        const float e = thresholdFor(scaling, x, x);
        tesk rp(x, x, 1, scaling.m, scaling.t, e, 0, tesk::RP, scaling.norm, 1, 0, 1);
        std::vector<int> counts = {1, 2, 4, cores};
        counts.erase(std::unique(counts.begin(), counts.end()), counts.end());
        double one = 0;
        for (int threads : counts) {
            if (threads > cores) continue;
            const double time = sweepSeconds(rp, threads, 10);
            if (threads == 1) one = time;
            const double pairs = static_cast<double>(rp.Nemb) * static_cast<double>(rp.Nemb);
            std::printf("| %d | %s | %s | %s |\n", threads, fixed(time, 4).c_str(), fixed(one / time, 2).c_str(),
                        engineering(pairs / time).c_str());
            std::fflush(stdout);
        }
    }

    std::printf("\nFor comparison, plain vector arithmetic on %d threads runs %s times as fast as on one.\n",
                cores, fixed(arithmeticScaling(cores), 2).c_str());

    std::printf("\nPeak resident memory of a process that builds the series and one object:\n\n");
    std::printf("| case | Nemb | threads | point list | peak MB |\n|---|---:|---:|---|---:|\n");
    struct MemoryCase {
        int64_t Nemb;
        int threads, keepPoints;
    };
    const std::vector<MemoryCase> memoryCases =
        quick ? std::vector<MemoryCase>{{5000, 1, 0}, {5000, 1, 1}, {20000, cores, 0}}
              : std::vector<MemoryCase>{{20000, 1, 0}, {20000, 1, 1}, {20000, cores, 0}, {100000, 1, 0}, {100000, cores, 0}};
    for (const MemoryCase& mc : memoryCases) {
        Case c = scaling;
        c.Nemb = mc.Nemb;
        std::printf("| %s | %lld | %d | %s | %s |\n", c.name.c_str(), static_cast<long long>(c.Nemb), mc.threads,
                    mc.keepPoints ? "yes" : "no", fixed(peakMegabytes(c, mc.threads, mc.keepPoints), 1).c_str());
        std::fflush(stdout);
    }
    return 0;
}

// Times the threshold analyses against runs of the sweep they stand for, each
// pair measured side by side in one process (alternating, repeated), and
// prints Markdown tables.
//
//   tesk_threshold_bench [--quick] [--repeat N]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "series.h"
#include "tesk.h"

namespace {

using recurrence::Parameters;

double seconds(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Timing {
    std::vector<double> runs;
    double min() const { return *std::min_element(runs.begin(), runs.end()); }
    double median() const {
        // Sorts a copy, because the method is const and runs keeps the order in which it was
        // measured.
        std::vector<double> s = runs;
        std::sort(s.begin(), s.end());
        // Needs at least one run. With 5 runs this is s[2], the middle one; with 4 runs it is also
        // s[2], the upper of the two middle values, not their mean.
        return s[s.size() / 2];
    }
};

// The analysis and its yardstick in turn, repeat times each.
void sideBySide(int repeat, const std::function<void()>& analysis, const std::function<void()>& yardstick, Timing& a,
                Timing& b) {
    // Taking turns lets a slow spell of the machine fall on both sides rather than on one. Runs
    // are appended, so each table row needs fresh Timings.
    for (int k = 0; k < repeat; ++k) {
        a.runs.push_back(seconds(analysis));
        b.runs.push_back(seconds(yardstick));
    }
}

void row(const std::string& what, const Timing& a, const Timing& b) {
    // The ratios divide minimum by minimum and median by median, not run by run. Below 1 the
    // analysis is cheaper than its yardstick: minima of 0.2 s and 0.4 s print 0.50.
    std::printf("| %s | %.4f / %.4f | %.4f / %.4f | %.2f / %.2f |\n", what.c_str(), a.min(), a.median(), b.min(),
                b.median(), a.min() / b.min(), a.median() / b.median());
}

// Every series shares m = 3 and a single thread, so a ratio compares work and not how well two
// routines spread over cores. y stays empty for the RP cases.
Parameters parameters(std::vector<float> x, std::vector<float> y, tesk::rptype kind, int t) {
    Parameters p;
    p.x = std::move(x);
    p.y = std::move(y);
    p.kind = kind;
    p.m = 3;
    p.t = t;
    p.w = 0;
    p.threads = 1;
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    bool quick = false;
    int repeat = 5;
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--quick") == 0) quick = true;
        // The inner ++k consumes the number, so it isn't read as an option itself. atoi gives 0
        // for text, which the maximum lifts to 1, so min and median always have a run to look at.
        if (std::strcmp(argv[k], "--repeat") == 0 && k + 1 < argc) repeat = std::max(1, std::atoi(argv[++k]));
    }
    const size_t n = quick ? 5002 : 20002;  // Nemb = n - 2 at m = 3, t = 1
    const Parameters logistic = parameters(benchseries::logisticMap(n, 4.0f), {}, tesk::RP, 1);
    const Parameters logisticCross =
        parameters(benchseries::logisticMap(n, 4.0f), benchseries::logisticMap(n, 4.0f, 0.4f), tesk::CRP, 1);
    // Embedding costs (m - 1) * t = 10 points here against 2 at t = 1; the 8 extra points make up
    // the difference, so both series sweep equally many vectors.
    const Parameters lorenz = parameters(benchseries::lorenz(n + 8), {}, tesk::RP, 5);  // Nemb = n - 2 at t = 5
    const int64_t Nemb = recurrence::embeddedVectors(logistic);

    std::printf("Nemb = %lld, m = 3, Euclidean, w = 0, one thread; seconds as min / median of %d side-by-side runs.\n\n",
                static_cast<long long>(Nemb), repeat);
    std::printf("| analysis | time | one fast sweep (yardstick) | ratio (min / median) |\n|---|---:|---:|---:|\n");

    // The list holds pointers, so the series inside the Parameters aren't copied.
    for (const auto& [name, p] : {std::pair<const char*, const Parameters*>{"logistic r = 4", &logistic},
                                  {"Lorenz", &lorenz}}) {
        // Found once outside the timing: the yardstick sweeps at the very threshold that the
        // analysis yields, without paying for the search.
        const float e = recurrence::thresholdForRate(*p, 0.05).e;
        Timing a, b;
        sideBySide(repeat, [&] { recurrence::thresholdForRate(*p, 0.05); }, [&] { recurrence::run(*p, e); }, a, b);
        row(std::string("thresholdForRate 5 %, RP (") + name + ")", a, b);
    }
    for (const auto& [name, p] : {std::pair<const char*, const Parameters*>{"RP logistic r = 4", &logistic},
                                  {"CRP logistic r = 4, two starts", &logisticCross}}) {
        const float e = recurrence::thresholdForRate(*p, 0.05).e;
        Timing a, b;
        // Only the yardstick uses e; the range analysis gets no threshold.
        sideBySide(repeat, [&] { recurrence::correlationSumRange(*p, 64); }, [&] { recurrence::run(*p, e); }, a, b);
        row(std::string("correlationSumRange 64, ") + name, a, b);
    }

    std::printf("\nRuns at K = 8 thresholds (RR 0.5, 1, 2, 3, 5, 7, 10, 15 %%): runAtThresholds against eight "
                "separate runs.\n\n| series | runAtThresholds | eight runs | ratio (min / median) |\n|---|---:|---:|---:|\n");
    for (const auto& [name, p] : {std::pair<const char*, const Parameters*>{"Lorenz", &lorenz},
                                  {"logistic r = 4", &logistic}}) {
        std::vector<float> thresholds;
        // Rates are fractions, so 0.005 is the 0.5 % of the heading. This preparation isn't timed.
        for (double rate : {0.005, 0.01, 0.02, 0.03, 0.05, 0.07, 0.10, 0.15})
            thresholds.push_back(recurrence::thresholdForRate(*p, rate).e);
        Timing a, b;
        // The yardstick is all eight runs together, so a ratio of 1/8 = 0.125 means that
        // runAtThresholds took as long as one average run.
        sideBySide(repeat, [&] { recurrence::runAtThresholds(*p, thresholds); },
                   [&] {
                       for (float e : thresholds) recurrence::run(*p, e);
                   },
                   a, b);
        row(name, a, b);
    }
    return 0;
}

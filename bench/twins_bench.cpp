// The twin search of twin surrogates against one run of the same plot: the
// x component of the Lorenz system (m = 3, t = 5, the Euclidean norm) at a
// recurrence rate, and a sawtooth of period 50 (every vector has twins), on
// the given threads. Run as a whole process under farm-bench for its memory:
//
//     tesk_twins_bench NEMB [RATE] [THREADS]
#include <cstdio>
#include <cstdlib>

#include "series.h"
#include "surrogates.h"
#include "timing.h"

namespace {

void compare(const char* name, recurrence::Parameters p, double rate) {
    const float e = recurrence::thresholdForRate(p, rate).e;
    recurrence::Result run;
    const double sweep = benchtiming::seconds([&] { run = recurrence::run(p, e); });
    surrogates::Twins twins;
    const double search = benchtiming::seconds([&] { twins = surrogates::findTwins(p, e, 7); });
    std::vector<float> s;
    const double walk = benchtiming::seconds([&] { s = surrogates::twinSurrogate(p.x, p.ncols, twins, 1, 0); });
    std::printf("%s: Nemb %lld RR %.4f: run %.3f s, twin search %.3f s (%.2f runs), one surrogate %.4f s; "
                "%lld vectors with twins, %lld twin pairs\n",
                name, static_cast<long long>(run.Nemb), static_cast<double>(run.RR), sweep, search, search / sweep, walk,
                static_cast<long long>(twins.members.size()), static_cast<long long>(twins.twinPairs()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tesk_twins_bench NEMB [RATE] [THREADS]\n");
        return 2;
    }
    const long Nemb = std::atol(argv[1]);
    const double rate = argc > 2 ? std::atof(argv[2]) : 0.05;
    recurrence::Parameters p;
    p.m = 3;
    p.t = 5;
    p.threads = argc > 3 ? std::atoi(argv[3]) : 0;
    p.x = benchseries::lorenz(static_cast<size_t>(Nemb + (p.m - 1) * p.t));
    compare("Lorenz x", p, rate);
    for (size_t i = 0; i < p.x.size(); ++i) p.x[i] = static_cast<float>(i % 50) / 50.0f;
    compare("sawtooth P = 50", p, rate);
    return 0;
}

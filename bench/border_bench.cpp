// One run of the logistic map at r = 4 (m = 1, w = 1, one thread), alone or
// with its border-corrected lines, for farm-bench to time as whole processes:
//
//   tesk_border_bench rate NEMB RATE     prints the threshold of that rate
//   tesk_border_bench plain NEMB E       the run
//   tesk_border_bench border NEMB E      the run, its border runs and the measures of every rule
//
// A last argument "sine" takes sin(2 pi n / 20.37) at m = 2, t = 5 instead:
// the walks' worst case, as nearly every recurrent diagonal is one line from
// end to end and each walk runs its whole length.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "series.h"
#include "tesk.h"

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && !std::strcmp(argv[4], "sine"))) {
        std::fprintf(stderr, "usage: tesk_border_bench rate|plain|border NEMB RATE|E [sine]\n");
        return 2;
    }
    recurrence::Parameters p;
    const size_t N = static_cast<size_t>(std::atoll(argv[2]));
    if (argc == 5) {
        p.m = 2;
        p.t = 5;
        for (size_t n = 0; n < N; ++n) p.x.push_back(static_cast<float>(std::sin(2 * M_PI * static_cast<double>(n) / 20.37)));
    } else {
        p.x = benchseries::chaoticLogistic(N);
    }
    p.w = 1;
    p.threads = 1;
    if (!std::strcmp(argv[1], "rate")) {
        std::printf("%.9g\n", recurrence::thresholdForRate(p, std::atof(argv[3])).e);
        return 0;
    }
    const float e = std::strtof(argv[3], nullptr);
    const recurrence::Result r = recurrence::run(p, e);
    float check = r.RR;
    if (!std::strcmp(argv[1], "border")) {
        const recurrence::BorderLineMeasures q = recurrence::borderLineMeasures(r, recurrence::borderRuns(p, e), 2);
        check += q.dibo.L_entr + q.censi.L_entr + q.kelo.L_entr;
    }
    std::printf("%.9g\n", check);
    return 0;
}

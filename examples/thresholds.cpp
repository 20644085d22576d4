// Thresholds chosen by recurrence rate or by the series' spread, an exact
// correlation sum, and RQA at several thresholds from one sweep, through the
// library's public header, for a one-column series.
//
//   example_thresholds series m t w
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <vector>

#include "tesk.h"

// Returns 2 for a wrong call, and 1 when the file can't be opened or a library call throws.
int main(int argc, char** argv) {
    if (argc < 5) {
        std::cerr << "usage: example_thresholds series m t w\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "ERROR: could not open " << argv[1] << "\n";
        return 1;
    }
    recurrence::Parameters p;
    // Reading ends at the first text that isn't a number, without a message; the values before it
    // are kept.
    for (float value; in >> value;) p.x.push_back(value);
    p.m = std::atoi(argv[2]);
    p.t = std::atoi(argv[3]);
    p.w = std::atol(argv[4]);
    p.threads = 0;  // every core
    try {
        const recurrence::RateThreshold five = recurrence::thresholdForRate(p, 0.05);
        // Each factor is widened before the product, so it is formed in 64 bits: 100000 vectors
        // give 10000000000 pairs, too many for 32 bits.
        std::printf("rate 0.05: e = %.9g, %lld of %lld pairs wanted, %lld reached\n", five.e,
                    static_cast<long long>(five.wanted), static_cast<long long>(recurrence::embeddedVectors(p)) *
                    static_cast<long long>(recurrence::embeddedVectors(p)), static_cast<long long>(five.nPoints));
        std::printf("0.1 sd: e = %.9g\n\n", recurrence::thresholdFromSpread(p.x, 0.1));

        std::printf("threshold\tnPoints\tC\tslope\n");
        for (const recurrence::CorrelationRow& row : recurrence::correlationSumRange(p, 8).rows)
            std::printf("%.9g\t%lld\t%.6g\t%.4f\n", row.threshold, static_cast<long long>(row.nPoints), row.C, row.slope);

        std::printf("\nthreshold\tRR\tDET\tLAM\tL_max\n");
        // five.e is known only at run time, so this list need not be ascending: at five.e = 0.3 it
        // runs 0.5, 1, 0.3, 2. Printing r.e ties a row to its threshold.
        const std::vector<float> thresholds = {0.5f, 1.0f, five.e, 2.0f};
        for (const recurrence::Result& r : recurrence::runAtThresholds(p, thresholds)) {
            // Diagonal and vertical lines count from length 2 on.
            const recurrence::Measures m = recurrence::measures(r, 2, 2);
            std::printf("%.9g\t%g\t%g\t%g\t%lld\n", r.e, m.RR, m.DET, m.LAM, static_cast<long long>(m.L_max));
        }
    } catch (const std::exception& error) {
        std::cerr << "ERROR: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

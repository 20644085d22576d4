// Windowed RQA of a one-column series through the library's public header:
// the measures window by window along the series, as a tab-delimited table.
//
//   example_windows series m t w e width step [threads]
//
// The series is a plain list of numbers; e is a threshold, or rate=R for
// each window at its own threshold of recurrence rate R. Windows are counted in embedded
// vectors (width W, step S); the table has one line per window with its
// vectors and data points (0-based, inclusive), the centre
// (first_point + last_point)/2 at which plots place the window, the threshold,
// nPoints and the measures at l_min = v_min = 2 (Euclidean norm).
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tesk.h"

int main(int argc, char** argv) {
    if (argc < 8) {
        std::cerr << "usage: example_windows series m t w e|rate=R width step [threads]\n";
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::cerr << "ERROR: could not open " << argv[1] << "\n";
        return 1;
    }
    recurrence::Parameters p;
    for (float value; in >> value;) p.x.push_back(value);
    p.m = std::atoi(argv[2]);
    p.t = std::atoi(argv[3]);
    p.w = std::atol(argv[4]);
    p.threads = argc > 8 ? std::atoi(argv[8]) : 0;
    recurrence::WindowSettings windowing;
    // A word that is not wholly a number would otherwise run every window at e = 0.
    const std::string threshold = argv[5];
    const bool byRate = threshold.rfind("rate=", 0) == 0;
    const char* number = threshold.c_str() + (byRate ? 5 : 0);
    char* end = nullptr;
    if (byRate)
        windowing.rate = std::strtod(number, &end);
    else
        windowing.e = std::strtof(number, &end);
    if (end == number || *end != '\0') {
        std::cerr << "ERROR: '" << threshold << "' is neither a threshold (as 0.1) nor rate=R (as rate=0.05)\n";
        return 2;
    }
    windowing.width = std::atol(argv[6]);
    windowing.step = std::atol(argv[7]);

    try {
        // The header comes with the first window, so that a refusal prints no table.
        bool header = true;
        recurrence::windows(p, windowing, [&header](recurrence::WindowResult&& window) {
            if (header)
                std::printf("first_vector\tlast_vector\tfirst_point\tlast_point\tcentre\tthreshold\tnPoints\tRR\t"
                            "DET\tDET_RR\tLAM\tLAM_DET\tL_max\tL\tL_entr\tDIV\tV_max\tTT\tV_entr\tT1\tT2\n");
            header = false;
            const recurrence::Measures r = recurrence::measures(window.result, 2, 2);
            std::printf("%lld\t%lld\t%lld\t%lld\t%g\t%g\t%lld\t%g\t%g\t%g\t%g\t%g\t%lld\t%g\t%g\t%g\t%lld\t%g\t%g\t%g\t%g\n",
                        static_cast<long long>(window.first_vector), static_cast<long long>(window.last_vector),
                        static_cast<long long>(window.first_point), static_cast<long long>(window.last_point),
                        static_cast<double>(window.first_point + window.last_point) / 2, window.result.e,
                        static_cast<long long>(window.result.nPoints), r.RR, r.DET, r.DET_RR, r.LAM, r.LAM_DET,
                        static_cast<long long>(r.L_max), r.L, r.L_entr, r.DIV, static_cast<long long>(r.V_max), r.TT,
                        r.V_entr, r.T1, r.T2);
        });
    } catch (const std::exception& error) {
        std::cerr << "ERROR: " << error.what() << "\n";
        return 1;
    }
    return 0;
}

// K2 and D2 of a chaotic series, estimated through the library's public
// header from the cumulative distribution C(l) of diagonal line lengths:
//
//   example_k2_d2 [series] [points]
//
// The series (default examples/lorenz_x.txt: the x coordinate of the Lorenz
// system sampled every 0.05 time units) is a plain list of numbers; the first
// `points` of them (default 300) are used. The estimators look for the scaling
// region between a tenth and nine tenths of the number of vectors, so the
// stretch must be short enough for its diagonal lines to reach into that
// window. m = 3, t = 3 (0.15 time units) and e = 4 (about a tenth of the
// range of x) suit the Lorenz series.
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "tesk.h"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "examples/lorenz_x.txt";
    const long points = argc > 2 ? std::atol(argv[2]) : 300;
    const int m = 3;
    const int t = 3;
    const float e = 4.0f;

    std::ifstream in(path);
    if (!in) {
        std::cerr << "ERROR: could not open " << path << "\n";
        return 1;
    }
    std::vector<float> x;
    for (float value; static_cast<long>(x.size()) < points && in >> value;) x.push_back(value);
    const std::string problem = tesk::embeddingProblem(static_cast<long long>(x.size()), 1, m, t, tesk::EUCLIDEAN);
    if (!problem.empty()) {
        std::cerr << "ERROR: " << problem << "\n";
        return 1;
    }

    // A recurrence plot under the Euclidean norm with the main diagonal left
    // out (Theiler window 1), no progress meter and no point list.
    tesk plot(x, 1, m, t, e, 1, 1, 0);
    std::cout << path << ": " << x.size() << " values, m = " << m << ", t = " << t << ", e = " << e << ", "
              << plot.Nemb << " vectors, RR = " << plot.RR << "\n\n";

    // Each estimate prints the scaling region it found before its result.
    const float K2 = plot.k2();  // slope of ln C(l) per unit of delay
    std::cout << "K2 = " << K2 << "\n\n";
    const float D2 = plot.d2();  // from C at e and at 0.6 e
    std::cout << "D2 = " << D2 << "\n";
    return 0;
}

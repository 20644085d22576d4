// One recurrence network of the logistic map at r = 4 (m = 3, t = 1, the
// Euclidean norm, the peers' default), at a recurrence rate, on
// all cores: the threshold search and the network measures, each timed, and
// the numbers. Run as a whole process under farm-bench for its memory:
//
//     tesk_network_bench NEMB [RATE] [THREADS] [paths]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "network.h"
#include "series.h"
#include "timing.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tesk_network_bench NEMB [RATE] [THREADS] [paths]\n");
        return 2;
    }
    const long Nemb = std::atol(argv[1]);
    const double rate = argc > 2 ? std::atof(argv[2]) : 0.05;
    recurrence::Parameters p;
    p.m = 3;
    p.x = benchseries::chaoticLogistic(static_cast<size_t>(Nemb + p.m - 1));
    p.threads = argc > 3 ? std::atoi(argv[3]) : 0;
    recurrence::NetworkSettings s;
    s.threads = p.threads;
    s.paths = argc > 4 && std::string(argv[4]) == "paths";
    float e = 0;
    const double search = benchtiming::seconds([&] { e = recurrence::thresholdForRate(p, rate).e; });
    recurrence::Network net;
    const double measures = benchtiming::seconds([&] { net = recurrence::network(p, e, s); });
    std::printf("Nemb %ld rate %g e %.9g: threshold %.2f s, network %.2f s\n", Nemb, rate, e, search, measures);
    std::printf("edges %lld density %.9f degree_mean %.6f degree_max %lld transitivity %.12f global_clustering %.12f "
                "assortativity %.12f\n",
                static_cast<long long>(net.edges), net.density, net.degree_mean, static_cast<long long>(net.degree_max),
                net.transitivity, net.global_clustering, net.assortativity);
    if (s.paths)
        std::printf("path_length_connected %.12f path_length_all %.12f diameter %lld\n", net.path_length_connected,
                    net.path_length_all, static_cast<long long>(net.diameter));
    return 0;
}

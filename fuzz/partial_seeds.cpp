// Writes a few valid partial sweep blobs, the seeds of fuzz_partial, each
// behind the byte that asks the target to seal it (see partial_fuzz.cpp),
// and adjacent pairs of them, the seeds of fuzz_partial_merge:
//   partial_seeds DIRECTORY [PAIR-DIRECTORY]
// Ranges at the start, in the middle and at the end of small plots, merged
// and whole, with lines open at their edges, without and with network counts.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "network.h"
#include "tesk.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s DIRECTORY [PAIR-DIRECTORY]\n", argv[0]);
        return 2;
    }
    recurrence::Parameters p;
    float x = 0.3f;
    for (int k = 0; k < 60; ++k) {
        x = 4.0f * x * (1.0f - x);
        p.x.push_back(k % 3 == 0 ? 0.5f : x);
    }
    p.m = 2;
    int n = 0;
    auto write = [&](const recurrence::Partial& partial) {
        const std::vector<uint8_t> blob = recurrence::encode(partial);
        std::ofstream out(std::string(argv[1]) + "/partial-" + std::to_string(++n), std::ios::binary);
        out.put(1);
        out.write(reinterpret_cast<const char*>(blob.data()), static_cast<std::streamsize>(blob.size()));
    };
    // Adjacent pairs for fuzz_partial_merge, behind its blob-pair header.
    auto writePair = [&](const recurrence::Partial& a, const recurrence::Partial& b) {
        const std::vector<uint8_t> first = recurrence::encode(a), second = recurrence::encode(b);
        std::ofstream out(std::string(argv[2]) + "/pair-" + std::to_string(++n), std::ios::binary);
        const char header[4] = {1, 3, static_cast<char>(first.size() & 0xff), static_cast<char>(first.size() >> 8)};
        out.write(header, 4);
        out.write(reinterpret_cast<const char*>(first.data()), static_cast<std::streamsize>(first.size()));
        out.write(reinterpret_cast<const char*>(second.data()), static_cast<std::streamsize>(second.size()));
    };
    for (tesk::rptype kind : {tesk::RP, tesk::JRP}) {
        p.kind = kind;
        p.y = p.x;
        // Without and with the network counts of the range's nodes.
        for (bool network : {false, true}) {
            auto sweep = [&](int64_t a, int64_t b) {
                return network ? recurrence::networkRange(p, 0.3f, a, b) : recurrence::sweepRange(p, 0.3f, a, b);
            };
            const recurrence::Partial first = sweep(0, 20), middle = sweep(20, 40), last = sweep(40, 59);
            for (const auto& partial : {first, middle, last, recurrence::merge(first, middle), recurrence::merge(recurrence::merge(first, middle), last)})
                write(partial);
            if (argc == 3) {
                writePair(first, middle);
                writePair(middle, last);
                writePair(recurrence::merge(first, middle), last);
            }
        }
    }
    return 0;
}

/*
 * Turns the raw 64-bit output of one seeded engine into doubles, bounded integers, normal numbers
 * and permutations. Every draw advances the engine that all methods of a stream share, so the
 * order of calls is part of the result.
 */
#include <cmath>
#include <utility>

#include "fourier.h"
#include "surrogates.h"

namespace surrogates {

double RandomStream::uniform() { return static_cast<double>(raw() >> 11) * 0x1p-53; }

uint64_t RandomStream::below(uint64_t n) {
    // 2^64 mod n, as (2^64 - n) mod n in 64 bits.
    const uint64_t excess = (0 - n) % n;
    const uint64_t limit = 0 - excess;  // the largest multiple of n below 2^64 (0 meaning 2^64)
    for (;;) {
        const uint64_t r = raw();
        // For n = 3 the excess is 1, so only the topmost raw value is drawn again. A power of two
        // has excess 0, hence limit 0, and rejects nothing.
        if (limit == 0 || r < limit) return r % n;
    }
}

double RandomStream::gaussian() {
    const double u1 = 1.0 - uniform(), u2 = uniform();
    double s, c;
    sinCos2Pi(u2, s, c);
    return std::sqrt(-2.0 * naturalLog(u1)) * c;
}

uint64_t streamSeed(uint64_t seed, uint64_t k) {
    uint64_t z = seed + (k + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::vector<int64_t> randomPermutation(int64_t n, RandomStream& random) {
    std::vector<int64_t> order(static_cast<size_t>(n > 0 ? n : 0));
    for (int64_t i = 0; i < n; ++i) order[i] = i;
    for (int64_t i = n - 1; i >= 1; --i) std::swap(order[i], order[random.below(static_cast<uint64_t>(i) + 1)]);
    return order;
}

}  // namespace surrogates

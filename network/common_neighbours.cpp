// ANDed row counts (see common_neighbours.h).
#include "common_neighbours.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
// Left undefined on other targets, where #if reads it as 0 and just countPortable is built.
#define TESK_WIDE_COUNTS 1
#endif

namespace commonneighbours {

namespace {

// Counts the bits two rows share, by one of up to three routines that give the same integer for
// the same words. chooseCounter picks one during static initialization and counter keeps it; count
// and setBits both go through that pointer, so no call tests the processor again.
int64_t countPortable(const uint64_t* a, const uint64_t* b, int64_t words) {
    int64_t total = 0;
    for (int64_t k = 0; k < words; ++k) total += __builtin_popcountll(a[k] & b[k]);
    return total;
}

#if TESK_WIDE_COUNTS
__attribute__((target("popcnt"))) int64_t countPopcnt(const uint64_t* a, const uint64_t* b, int64_t words) {
    // Four sums, so that the counts of neighbouring words do not wait for each other.
    int64_t s0 = 0, s1 = 0, s2 = 0, s3 = 0, k = 0;
    for (; k + 4 <= words; k += 4) {
        s0 += __builtin_popcountll(a[k] & b[k]);
        s1 += __builtin_popcountll(a[k + 1] & b[k + 1]);
        s2 += __builtin_popcountll(a[k + 2] & b[k + 2]);
        s3 += __builtin_popcountll(a[k + 3] & b[k + 3]);
    }
    for (; k < words; ++k) s0 += __builtin_popcountll(a[k] & b[k]);
    return s0 + s1 + s2 + s3;
}

__attribute__((target("avx512f,avx512vpopcntdq"))) int64_t countAvx512(const uint64_t* a, const uint64_t* b,
                                                                       int64_t words) {
    __m512i s0 = _mm512_setzero_si512(), s1 = _mm512_setzero_si512();
    int64_t k = 0;
    for (; k + 16 <= words; k += 16) {
        s0 = _mm512_add_epi64(s0, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(a + k), _mm512_loadu_si512(b + k))));
        s1 = _mm512_add_epi64(
            s1, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_loadu_si512(a + k + 8), _mm512_loadu_si512(b + k + 8))));
    }
    for (; k < words; k += 8) {
        // With 3 words left the mask is (1 << 3) - 1 = 7: lanes 0 to 2 are loaded and the others
        // become zero. Masked-off lanes are not read, which keeps the load inside the row.
        const __mmask8 lanes = words - k >= 8 ? 0xFF : static_cast<__mmask8>((1u << (words - k)) - 1);
        s0 = _mm512_add_epi64(s0, _mm512_popcnt_epi64(_mm512_and_si512(_mm512_maskz_loadu_epi64(lanes, a + k),
                                                                         _mm512_maskz_loadu_epi64(lanes, b + k))));
    }
    // Summed through memory: GCC's reduction intrinsic warns about its own undefined lanes.
    int64_t lanes[8];
    _mm512_storeu_si512(lanes, _mm512_add_epi64(s0, s1));
    return lanes[0] + lanes[1] + lanes[2] + lanes[3] + lanes[4] + lanes[5] + lanes[6] + lanes[7];
}
#endif

using Counter = int64_t (*)(const uint64_t*, const uint64_t*, int64_t);

Counter chooseCounter() {
#if TESK_WIDE_COUNTS
    // Has to come before the checks below, because this runs during static initialization, when
    // the processor data may not be set up yet.
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq")) return countAvx512;
    if (__builtin_cpu_supports("popcnt")) return countPopcnt;
#endif
    return countPortable;
}

const Counter counter = chooseCounter();

}  // namespace

int64_t count(const uint64_t* a, const uint64_t* b, int64_t words) { return counter(a, b, words); }

// A row ANDed with itself is unchanged, so the same counter serves.
int64_t setBits(const uint64_t* words, int64_t n) { return counter(words, words, n); }

}  // namespace commonneighbours

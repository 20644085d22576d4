// The rows of the set bits of packed decisions, for the column pass. Both
// forms write a word's lowest rows whatever the word holds (four in the
// portable form, sixteen with AVX-512 VBMI2, which packs a whole word at
// once), so that a sparse word takes no branch on its bits.
#include "sweep_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's AVX-512 intrinsics pass a deliberately undefined vector as the unused
// merge source of unmasked operations, which -Wmaybe-uninitialized reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif

namespace sweepkernels {

// The lowest four rows of a word are written whether or not it has them, and
// only a word of more takes a loop: most words of a sparse plot have four or
// fewer set bits, and a loop per word missed its exit at nearly every one.
#if defined(__x86_64__)
__attribute__((target_clones("popcnt", "default")))
#endif
int64_t setBitRowsPortable(const uint64_t* words, int64_t count, int64_t firstRow, int32_t* rows) {
    int32_t* out = rows;
    for (int64_t k = 0; k < count; ++k) {
        uint64_t word = words[k];
        const int32_t base = static_cast<int32_t>(firstRow + 64 * k);
        const int64_t set = __builtin_popcountll(word);
        // The top bit stands in for an empty word, whose slots are not counted.
        for (int slot = 0; slot < 4; ++slot, word &= word - 1)
            out[slot] = base + __builtin_ctzll(word | uint64_t{1} << 63);
        for (int64_t slot = 4; word; ++slot, word &= word - 1) out[slot] = base + __builtin_ctzll(word);
        out += set;
    }
    return out - rows;
}

#if defined(__x86_64__)
namespace {
alignas(64) const uint8_t bitIndex[64] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
                                          16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31,
                                          32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                                          48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63};
}  // namespace

__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt")))
int64_t setBitRowsAvx512(const uint64_t* words, int64_t count, int64_t firstRow, int32_t* rows) {
    const __m512i index = _mm512_load_si512(bitIndex);
    int32_t* out = rows;
    for (int64_t k = 0; k < count; ++k) {
        const uint64_t word = words[k];
        // The indices of the set bits, packed into the lowest bytes in increasing order.
        const __m512i packed = _mm512_maskz_compress_epi8(word, index);
        const __m512i base = _mm512_set1_epi32(static_cast<int32_t>(firstRow + 64 * k));
        _mm512_storeu_si512(out, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_castsi512_si128(packed)), base));
        const int64_t set = static_cast<int64_t>(_mm_popcnt_u64(word));
        if (set > 16) {
            _mm512_storeu_si512(out + 16, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 1)), base));
            _mm512_storeu_si512(out + 32, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 2)), base));
            _mm512_storeu_si512(out + 48, _mm512_add_epi32(_mm512_cvtepu8_epi32(_mm512_extracti32x4_epi32(packed, 3)), base));
        }
        out += set;
    }
    return out - rows;
}
#endif

}  // namespace sweepkernels

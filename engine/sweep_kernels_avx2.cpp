// The AVX2 column kernels: eight lanes, chosen at run time on processors that
// have them. Only AVX2 is enabled for these functions, not FMA, so products and
// sums stay separately rounded as in the scalar code.
#include "sweep_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

#define SWEEP_TARGET __attribute__((target("avx2")))
#include "sweep_kernel_body.h"

namespace sweepkernels {
namespace {

struct Avx2 {
    using F = __m256;
    static constexpr int W = 8;
    SWEEP_TARGET static F zero() { return _mm256_setzero_ps(); }
    SWEEP_TARGET static F set1(float v) { return _mm256_set1_ps(v); }
    SWEEP_TARGET static F load(const float* p) { return _mm256_loadu_ps(p); }
    SWEEP_TARGET static void store(float* p, F v) { _mm256_storeu_ps(p, v); }
    SWEEP_TARGET static F sub(F a, F b) { return _mm256_sub_ps(a, b); }
    SWEEP_TARGET static F add(F a, F b) { return _mm256_add_ps(a, b); }
    SWEEP_TARGET static F mul(F a, F b) { return _mm256_mul_ps(a, b); }
    SWEEP_TARGET static F abs(F a) { return _mm256_andnot_ps(_mm256_set1_ps(-0.0f), a); }
    SWEEP_TARGET static F max(F a, F b) { return _mm256_max_ps(a, b); }  // a > b ? a : b, b when either is NaN
    SWEEP_TARGET static F sqrt(F a) { return _mm256_sqrt_ps(a); }
    SWEEP_TARGET static int lessBits(F a, F b) { return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_LT_OQ)); }
    SWEEP_TARGET static int lessEqualBits(F a, F b) { return _mm256_movemask_ps(_mm256_cmp_ps(a, b, _CMP_LE_OQ)); }
};

}  // namespace

KernelTable avx2Kernels() { return Kernels<Avx2>::table; }

}  // namespace sweepkernels
#endif

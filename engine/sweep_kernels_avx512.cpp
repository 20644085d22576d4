// The AVX-512 column kernels: sixteen lanes, chosen at run time on processors
// that have AVX-512F. Only AVX-512F is enabled for these functions (FMA comes
// with it, but the library is built with -ffp-contract=off, so products and sums
// stay separately rounded as in the scalar code).
#include "sweep_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>

// GCC's AVX-512 intrinsics pass a deliberately undefined vector as the unused
// merge source of unmasked operations, which -Wmaybe-uninitialized reports.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#define SWEEP_TARGET __attribute__((target("avx512f")))
#include "sweep_kernel_body.h"

namespace sweepkernels {
namespace {

struct Avx512 {
    using F = __m512;
    static constexpr int W = 16;
    SWEEP_TARGET static F zero() { return _mm512_setzero_ps(); }
    SWEEP_TARGET static F set1(float v) { return _mm512_set1_ps(v); }
    SWEEP_TARGET static F load(const float* p) { return _mm512_loadu_ps(p); }
    SWEEP_TARGET static void store(float* p, F v) { _mm512_storeu_ps(p, v); }
    SWEEP_TARGET static F sub(F a, F b) { return _mm512_sub_ps(a, b); }
    SWEEP_TARGET static F add(F a, F b) { return _mm512_add_ps(a, b); }
    SWEEP_TARGET static F mul(F a, F b) { return _mm512_mul_ps(a, b); }
    SWEEP_TARGET static F abs(F a) { return _mm512_abs_ps(a); }  // clears the sign bit, as andnot(-0, a)
    SWEEP_TARGET static F max(F a, F b) { return _mm512_max_ps(a, b); }  // a > b ? a : b, b when either is NaN
    SWEEP_TARGET static F sqrt(F a) { return _mm512_sqrt_ps(a); }
    SWEEP_TARGET static int lessBits(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LT_OQ); }
    SWEEP_TARGET static int lessEqualBits(F a, F b) { return _mm512_cmp_ps_mask(a, b, _CMP_LE_OQ); }
};

}  // namespace

KernelTable avx512Kernels() { return Kernels<Avx512>::table; }

}  // namespace sweepkernels
#endif

// The portable and the SSE2 column kernels, and the choice among all variants.
#include "sweep_kernels.h"

#include <atomic>
#include <cmath>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

#define SWEEP_TARGET
#include "sweep_kernel_body.h"

namespace sweepkernels {
namespace {

// One lane: plain scalar code, for any processor.
struct Scalar {
    using F = float;
    static constexpr int W = 1;
    static F zero() { return 0.0f; }
    static F set1(float v) { return v; }
    static F load(const float* p) { return *p; }
    static void store(float* p, F v) { *p = v; }
    static F sub(F a, F b) { return a - b; }
    static F add(F a, F b) { return a + b; }
    static F mul(F a, F b) { return a * b; }
    static F abs(F a) { return std::fabs(a); }
    static F max(F a, F b) { return a > b ? a : b; }
    static F sqrt(F a) { return std::sqrt(a); }
    static int lessBits(F a, F b) { return a < b; }
    static int lessEqualBits(F a, F b) { return a <= b; }
};

#if defined(__x86_64__)
// Four lanes; part of every x86-64 processor.
struct Sse2 {
    using F = __m128;
    static constexpr int W = 4;
    static F zero() { return _mm_setzero_ps(); }
    static F set1(float v) { return _mm_set1_ps(v); }
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static F max(F a, F b) { return _mm_max_ps(a, b); }  // a > b ? a : b, b when either is NaN
    static F sqrt(F a) { return _mm_sqrt_ps(a); }
    static int lessBits(F a, F b) { return _mm_movemask_ps(_mm_cmplt_ps(a, b)); }
    static int lessEqualBits(F a, F b) { return _mm_movemask_ps(_mm_cmple_ps(a, b)); }
};
#endif

std::atomic<InstructionSet> chosen{InstructionSet::Automatic};

}  // namespace

KernelTable portableKernels() { return Kernels<Scalar>::table; }
#if defined(__x86_64__)
KernelTable sse2Kernels() { return Kernels<Sse2>::table; }
#endif

bool available(InstructionSet set) {
    switch (set) {
    case InstructionSet::Automatic:
    case InstructionSet::Portable:
        return true;
#if defined(__x86_64__)
    case InstructionSet::SSE2:
        return true;
    case InstructionSet::AVX2:
        return __builtin_cpu_supports("avx2");
    case InstructionSet::AVX512:
        return __builtin_cpu_supports("avx512f");
#else
    default:
        return false;
#endif
    }
    return false;
}

namespace {

// The widest set the processor has.
InstructionSet automaticSet() {
#if defined(__x86_64__)
    if (available(InstructionSet::AVX512)) return InstructionSet::AVX512;
    if (available(InstructionSet::AVX2)) return InstructionSet::AVX2;
    return InstructionSet::SSE2;
#else
    return InstructionSet::Portable;
#endif
}

}  // namespace

void useInstructionSet(InstructionSet set) { chosen.store(available(set) ? set : InstructionSet::Automatic); }

ColumnKernel selectKernel(int normType, bool joint) {
    InstructionSet set = chosen.load();
#if defined(__x86_64__)
    if (set == InstructionSet::Automatic) set = automaticSet();
    if (set == InstructionSet::AVX512) return avx512Kernels()[normType][joint];
    if (set == InstructionSet::AVX2) return avx2Kernels()[normType][joint];
    if (set == InstructionSet::SSE2) return sse2Kernels()[normType][joint];
#endif
    return portableKernels()[normType][joint];
}

}  // namespace sweepkernels

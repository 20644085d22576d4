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
    // With one lane, Group works on 8 vectors of 8 rows in total, so a 64-row word takes 8 groups.
    static constexpr int W = 1;
    static F zero() { return 0.0f; }
    static F set1(float v) { return v; }
    static F load(const float* p) { return *p; }
    static void store(float* p, F v) { *p = v; }
    static F sub(F a, F b) { return a - b; }
    static F add(F a, F b) { return a + b; }
    static F mul(F a, F b) { return a * b; }
    static F abs(F a) { return std::fabs(a); }
    // A NaN in a makes the comparison false and yields b. Callers therefore pass the running
    // maximum second: max(NaN, 2) stays 2, while swapped operands would let the NaN in.
    static F max(F a, F b) { return a > b ? a : b; }
    static F sqrt(F a) { return std::sqrt(a); }
    static int lessBits(F a, F b) { return a < b; }
    static int lessEqualBits(F a, F b) { return a <= b; }
};

#if defined(__x86_64__)
// Four lanes; part of every x86-64 processor.
struct Sse2 {
    using F = __m128;
    // Four lanes give Group 8 vectors, 32 rows, and two groups per 64-row word.
    static constexpr int W = 4;
    static F zero() { return _mm_setzero_ps(); }
    static F set1(float v) { return _mm_set1_ps(v); }
    // The unaligned form is needed because row pointers start at arbitrary float offsets into a
    // series.
    static F load(const float* p) { return _mm_loadu_ps(p); }
    static void store(float* p, F v) { _mm_storeu_ps(p, v); }
    static F sub(F a, F b) { return _mm_sub_ps(a, b); }
    static F add(F a, F b) { return _mm_add_ps(a, b); }
    static F mul(F a, F b) { return _mm_mul_ps(a, b); }
    // -0.0f has only the sign bit set, so and-not clears the sign and leaves the other bits alone,
    // NaN payloads included.
    static F abs(F a) { return _mm_andnot_ps(_mm_set1_ps(-0.0f), a); }
    static F max(F a, F b) { return _mm_max_ps(a, b); }  // a > b ? a : b, b when either is NaN
    static F sqrt(F a) { return _mm_sqrt_ps(a); }
    // Lane i lands in bit i, which lets groupSide shift the four bits by r * W into place. A NaN
    // lane compares false and gives 0.
    static int lessBits(F a, F b) { return _mm_movemask_ps(_mm_cmplt_ps(a, b)); }
    static int lessEqualBits(F a, F b) { return _mm_movemask_ps(_mm_cmple_ps(a, b)); }
};
#endif

// Holds the request, not the resolved set: Automatic stays stored and is resolved at each
// selection. Atomic, so a selection may run while another thread changes it.
std::atomic<InstructionSet> chosen{InstructionSet::Automatic};

// The lanes of groupMeasure and groupSide, each a pair of the diagonal and
// its column's threshold: e[k] and squaredLimit[k] when local, else e[0] and
// squaredLimit[0] for all.
template <int Norm>
uint64_t sideAlong(const PairSide& side, int components, const float* e, const float* squaredLimit, bool local,
                   int64_t a, int64_t j, int count) {
    // Sized for one result word; a count above 64 would overrun it.
    Scalar::F acc[64];
    for (int k = 0; k < count; ++k) acc[k] = Scalar::zero();
    for (int c = 0; c < components; ++c) {
        // Both pointers advance with k, which walks the diagonal: with a = 100 and j = 130, k = 3
        // compares column 103 with row 133.
        const float* column = side.columnStart[c] + a;
        const float* row = side.rowStart[c] + j;
        for (int k = 0; k < count; ++k) {
            const Scalar::F d = Scalar::sub(column[k], row[k]);
            // Norm is a template constant, so the choice costs nothing per pair. The last branch
            // overwrites instead of accumulating, which suits order patterns with their single
            // component.
            if (Norm == normEuclidean)
                acc[k] = Scalar::add(acc[k], Scalar::mul(d, d));
            else if (Norm == normMax)
                acc[k] = Scalar::max(Scalar::abs(d), acc[k]);
            else if (Norm == normMin)
                acc[k] = Scalar::add(acc[k], Scalar::abs(d));
            else
                acc[k] = Scalar::abs(d);
        }
    }
    uint64_t bits = 0;
    // With count 3, squared sums 1, 5, 2 and a limit of 4, bits 0 and 2 are set and the result is
    // 5. Bits from count upward stay 0.
    for (int k = 0; k < count; ++k)
        bits |= static_cast<uint64_t>(Norm == normEuclidean ? Scalar::lessEqualBits(acc[k], squaredLimit[local ? k : 0])
                                                            : Scalar::lessBits(acc[k], e[local ? k : 0]))
                << k;
    return bits;
}

template <int Norm>
uint64_t along(const ColumnJob& job, int64_t a, int64_t j, int count) {
    // Local thresholds: column a + k compares both sides with its own.
    const bool local = job.columnE != nullptr;
    // Without local thresholds this points at a single float, so sideAlong may read index 0 only;
    // the local flag must match the pointer.
    const float* e = local ? job.columnE + a : &job.e;
    const float* squaredLimit = local ? job.columnSquaredLimit + a : &job.squaredLimit;
    uint64_t bits = sideAlong<Norm>(job.sides[0], job.components, e, squaredLimit, local, a, j, count);
    // When no pair of the first side recurs, the intersection is already 0 and the second side is
    // skipped.
    if (job.joint && bits)
        bits &= sideAlong<Norm>(job.sides[1], job.secondComponents, local ? e : &job.secondE,
                                local ? squaredLimit : &job.secondSquaredLimit, local, a, j, count);
    return bits;
}

}  // namespace

uint64_t diagonalRecurs(const ColumnJob& job, int normType, int64_t a, int64_t j, int count) {
    // A value outside the first three is treated as order patterns here, whereas selectKernel uses
    // normType as an unchecked table index.
    switch (normType) {
    case normEuclidean: return along<normEuclidean>(job, a, j, count);
    case normMax: return along<normMax>(job, a, j, count);
    case normMin: return along<normMin>(job, a, j, count);
    default: return along<normOrderPattern>(job, a, j, count);
    }
}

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

// An unavailable set silently becomes Automatic, so a test that wants a particular variant must
// ask available first. Kernel pointers already handed out are unaffected.
void useInstructionSet(InstructionSet set) { chosen.store(available(set) ? set : InstructionSet::Automatic); }

ColumnKernel selectKernel(int normType, bool joint) {
    InstructionSet set = chosen.load();
#if defined(__x86_64__)
    if (set == InstructionSet::Automatic) set = automaticSet();
    // normType must be 0 to 3; joint converts to index 0 or 1.
    if (set == InstructionSet::AVX512) return avx512Kernels()[normType][joint];
    if (set == InstructionSet::AVX2) return avx2Kernels()[normType][joint];
    if (set == InstructionSet::SSE2) return sse2Kernels()[normType][joint];
#endif
    return portableKernels()[normType][joint];
}

#if defined(__x86_64__)
// Stricter than the column kernels, which need AVX-512F alone: a processor without BW or VBMI2
// gets AVX-512 kernels together with the portable set-bit rows.
bool setBitRowsAvx512Available() {
    return available(InstructionSet::AVX512) && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi2");
}
#endif

SetBitRows selectSetBitRows() {
#if defined(__x86_64__)
    InstructionSet set = chosen.load();
    if (set == InstructionSet::Automatic) set = automaticSet();
    if (set == InstructionSet::AVX512 && setBitRowsAvx512Available()) return setBitRowsAvx512;
#endif
    return setBitRowsPortable;
}

}  // namespace sweepkernels

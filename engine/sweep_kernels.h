// Column kernels of the fast sweep: for one column a, the recurrence decision
// of every pair (a, j), packed 64 rows to a word, and on request the pair's
// distance. Each kernel does the single-precision operations of
// tesk::distance in the same order, only several rows at a time, so its
// decisions and distances are bit-identical to it.
#ifndef TESK_SWEEP_KERNELS_H
#define TESK_SWEEP_KERNELS_H

#include <cstdint>

namespace sweepkernels {

// Extra zero values after each transposed series, so that a kernel may read
// whole 64-row words past the last vector.
constexpr int64_t seriesPadding = 72;

// One comparison: vector a of the first series against vectors j of the
// second. Entry k = c*ncols + q (component c, data column q) of each table:
// columnStart[k] points at the first series' column q shifted by c*t, so the
// column vector's value is columnStart[k][a]; rowStart[k] likewise into the
// second series, so row j's value is rowStart[k][j], contiguous in j.
struct PairSide {
    const float* const* columnStart;
    const float* const* rowStart;
};

struct ColumnJob {
    PairSide sides[2];  // two for a joint plot, which recurs only where both do
    int joint;
    int components;     // m*ncols, or 1 under order patterns
    float e;            // threshold of MAX, MIN and OP: d < e
    // Euclidean: sqrtf(s) < e exactly when s <= squaredLimit; -1 when no sum can pass.
    float squaredLimit;
    // The second side of a joint plot: its own components (at most
    // components) and its own threshold, compared as the first side's.
    int secondComponents;
    float secondE;
    float secondSquaredLimit;
    // Local thresholds: when not null, column a compares both sides with
    // columnE[a] (squared: columnSquaredLimit[a]) instead of e and secondE.
    const float* columnE = nullptr;
    const float* columnSquaredLimit = nullptr;
};

// Fills recurs[0 .. words-1] with the decisions of rows 0 .. 64*words-1 (bits of
// rows past the last vector are garbage; the caller masks them) and, when values
// is not null, values[0 .. 64*words-1] with the distances (a joint plot: the
// root of the sum of the two squared distances). scratch holds 2*components floats.
using ColumnKernel = void (*)(const ColumnJob& job, int64_t a, int64_t words, uint64_t* recurs, float* values,
                              float* scratch);

// Bit k (k < count <= 64): the decision of the pair (a + k, j + k) along a
// diagonal, under normType (tesk::norm), with the kernels' arithmetic: what
// bit j + k of column a + k's kernel call holds. For walks along a few
// diagonals. Every pair must be one of the plot's.
uint64_t diagonalRecurs(const ColumnJob& job, int normType, int64_t a, int64_t j, int count);

// Writes firstRow + 64*k + i for every set bit i of words[k], k = 0 ..
// count-1, in increasing order, at rows, and returns how many. rows needs
// room for 64 more than that: a word may be written whole.
using SetBitRows = int64_t (*)(const uint64_t* words, int64_t count, int64_t firstRow, int32_t* rows);

enum class InstructionSet { Automatic, Portable, SSE2, AVX2, AVX512 };

bool available(InstructionSet set);
// Which kernels selectKernel hands out from now on; Automatic takes the widest
// the processor has. Meant for tests that compare the variants.
void useInstructionSet(InstructionSet set);
ColumnKernel selectKernel(int normType, bool joint);
// The set-bit rows under the same choice: the AVX-512 form where the set is
// AVX-512 and the processor has VBMI2, else the portable one.
SetBitRows selectSetBitRows();

// The variants, one table per instruction set, indexed by [normType][joint].
using KernelTable = const ColumnKernel (&)[4][2];
KernelTable portableKernels();
#if defined(__x86_64__)
KernelTable sse2Kernels();
KernelTable avx2Kernels();
KernelTable avx512Kernels();
#endif
int64_t setBitRowsPortable(const uint64_t* words, int64_t count, int64_t firstRow, int32_t* rows);
#if defined(__x86_64__)
int64_t setBitRowsAvx512(const uint64_t* words, int64_t count, int64_t firstRow, int32_t* rows);
bool setBitRowsAvx512Available();
#endif

}  // namespace sweepkernels

#endif

// The distances of the pairs of one column, for the analyses that compare one
// distance pass with several thresholds or count distances instead of
// deciding them, and the pairs those counts take in.
#ifndef TESK_PAIR_DISTANCES_H
#define TESK_PAIR_DISTANCES_H

#include <cstdint>
#include <functional>
#include <vector>

#include "sweep_columns.h"
#include "sweep_kernels.h"
#include "tesk.h"

namespace pairdistances {

inline int64_t wordsFor(int64_t rows) { return rows > 0 ? (rows + 63) / 64 : 0; }

// The distance of pair (a, j) is what the sweep compares with e: the pair
// recurs at e exactly when distance < e. Under the Euclidean norm that is the
// root of the sum, as sqrtf(s) < e exactly when s <= squaredLimit(e); under a
// JRP the larger of its two distances, NaN when either is NaN (a joint pair
// recurs only where both do, and a NaN never does).
class ColumnDistances {
public:
    // plan: set up for the kind and norm (never order patterns); its kernel is not used.
    ColumnDistances(const sweepcolumns::SweepPlan& plan, tesk::rptype kind, tesk::norm norm);

    // The threshold of below(): its bits are the pairs with distance < e.
    void setThreshold(float e);
    // Rows 0 .. 64*words-1 of column a (rows past the last vector are garbage).
    void compute(int64_t a, int64_t words);
    const float* values() const { return values_.data(); }
    const uint64_t* below() const { return below_.data(); }

private:
    sweepkernels::ColumnJob jobs_[2];
    int sides_;
    sweepkernels::ColumnKernel kernel_;
    std::vector<float> values_, second_, scratch_;
    std::vector<uint64_t> below_, secondBelow_;
};

// Whether the kernels in use are the AVX2 ones (sweepkernels::useInstructionSet
// chooses): the loops here follow them, so that tests reach every variant.
bool wideVectors();

// For each threshold t < count (in increasing order), bits out[t*stride + 0 ..
// words-1]: which of values[0 .. 64*words-1] are below thresholds[t] (never a
// NaN). within, when not null, holds the rows below a larger threshold: a
// word with none of them has none below any of these.
void markBelow(const float* values, int64_t words, const float* thresholds, int count, uint64_t* out, size_t stride,
               const uint64_t* within = nullptr);

// The counted pairs in column a (see recurrence::countedPairs). An RP and a JRP
// are symmetric: each pair below the diagonal stands for itself and its mirror
// image, so it counts `mirrored` (2) times; the diagonal, counted when w <= 0,
// once. A CRP takes its whole column with the Theiler band cut out, each pair once.
struct CountedRows {
    int64_t belowEnd = 0;    // rows 0 .. belowEnd-1, each counting `weight` times
    int64_t aboveBegin = 0;  // and rows aboveBegin .. Nemb-1, once (CRP)
    bool diagonal = false;   // and row a, once (symmetric kinds, w <= 0)
    int64_t words = 0;       // 64-row words the distances must cover
};
CountedRows countedRows(int64_t a, int64_t Nemb, int64_t w, bool symmetric);

// work(thread, first, end) for blocks of columns first .. end-1 covering 0 ..
// Nemb-1, shared out on `threads` threads (thread 0 is the caller, which also
// reports progress). An exception in any thread stops the others and is rethrown.
void forColumnBlocks(int64_t Nemb, int threads, const recurrence::Progress& progress,
                     const std::function<void(int thread, int64_t first, int64_t end)>& work);

}  // namespace pairdistances

#endif

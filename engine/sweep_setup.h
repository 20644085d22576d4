// What every sweep over the columns sets up first: the series transposed for
// the kernels, the tables of component starts and the plan the column sweepers
// read. Shared by the object's sweep and the analyses of the recurrence namespace.
#ifndef TESK_SWEEP_SETUP_H
#define TESK_SWEEP_SETUP_H

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "sweep_columns.h"
#include "tesk.h"

namespace sweepsetup {

// Largest float s whose single-precision square root is below e, so that
// sqrtf(s) < e exactly when s <= squaredLimit(e); -1 when nothing passes.
float squaredLimit(float e);

// From this many components per distance (twice m*ncols for a JRP), a sweep
// of all columns as one range takes one triangle of a symmetric plot: below
// it, the runs carried across columns cost more than the distances saved.
constexpr int halfSquareComponents = 6;

// Each data column of a series on its own, followed by zeros, so that the
// kernels read component c of vectors j, j+1, ... contiguously.
class TransposedSeries {
public:
    TransposedSeries(const std::vector<float>& series, int64_t N, int ncols);
    const float* column(int q) const { return values_.data() + static_cast<size_t>(q) * stride_; }

private:
    size_t stride_;
    std::vector<float> values_;
};

// The embedding and decision rule of one sweep. x and y are the series as the
// object holds them (order-pattern codes already made under OP; y unused for an
// RP); they must outlive nothing here: the setup keeps its own transposed copy.
struct SweepInput {
    const std::vector<float>& x;
    const std::vector<float>& y;
    int ncols;
    int m;
    int t;
    tesk::rptype kind;
    tesk::norm norm;
    int64_t Nemb;          // > 0
    int64_t w;
    float e;
    bool distPlot;
    bool keepPoints;
    // All columns swept as one range (one thread): an RP or JRP without a
    // point list may then take one triangle, where its distances cost more
    // than the runs it adds to carry.
    bool oneRange = false;
    // A joint plot's second series with columns and a threshold of its own:
    // y holds as many data points as x, of secondColumns values each (0: ncols),
    // and a pair recurs when d_x < e and d_y < secondE (none: e).
    int secondColumns = 0;
    std::optional<float> secondE = std::nullopt;
    // Local thresholds: k >= 1 gives column j its own threshold from its k
    // nearest neighbours (localthresholds::neighbourThresholds, on `threads`
    // worker threads) in place of e, and the full square; 0: e everywhere.
    int64_t neighbours = 0;
    int threads = 1;
};

// Owns the transposed series the plan points into: neither copied nor moved.
class SweepSetup {
public:
    explicit SweepSetup(const SweepInput& in);
    SweepSetup(const SweepSetup&) = delete;
    SweepSetup& operator=(const SweepSetup&) = delete;

    const sweepcolumns::SweepPlan& plan() const { return plan_; }
    // Entry k = c*ncols + q: data column q of a series shifted by c*t.
    const float* const* firstStarts() const { return firstStarts_.data(); }
    const float* const* secondStarts() const { return secondStarts_.data(); }
    // Local thresholds: e_j of each column j (the plan's job.columnE); else empty.
    const std::vector<float>& columnThresholds() const { return columnE_; }

private:
    TransposedSeries first_;
    std::unique_ptr<TransposedSeries> second_;
    std::vector<const float*> firstStarts_, secondStarts_;
    std::vector<float> columnE_, columnSquaredLimit_;
    sweepcolumns::SweepPlan plan_;
};

}  // namespace sweepsetup

#endif

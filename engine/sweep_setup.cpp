// The set-up of a sweep (see sweep_setup.h).
#include "sweep_setup.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "local_thresholds.h"

namespace sweepsetup {

// Found over the bit patterns (square roots grow with them). Above the root of
// the largest float it is the largest float: an overflowed sum never passes.
float squaredLimit(float e) {
    if (!(e > 0.0f)) return -1.0f;
    if (std::sqrt(FLT_MAX) < e) return FLT_MAX;
    auto fromBits = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    uint32_t passes = 0, fails;  // sqrtf(+0) = 0 < e
    const float largest = FLT_MAX;
    std::memcpy(&fails, &largest, sizeof fails);
    while (fails - passes > 1) {
        uint32_t mid = passes + (fails - passes) / 2;
        if (std::sqrt(fromBits(mid)) < e)
            passes = mid;
        else
            fails = mid;
    }
    return fromBits(passes);
}

TransposedSeries::TransposedSeries(const std::vector<float>& series, int64_t N, int ncols)
    : stride_(static_cast<size_t>(N + sweepkernels::seriesPadding)), values_(stride_ * static_cast<size_t>(ncols), 0.0f) {
    for (int64_t p = 0; p < N; ++p)
        for (int q = 0; q < ncols; ++q)
            values_[static_cast<size_t>(q) * stride_ + static_cast<size_t>(p)] = series[static_cast<size_t>(p) * ncols + q];
}

namespace {

std::vector<const float*> componentStarts(const TransposedSeries& series, int ncols, int t, int components) {
    std::vector<const float*> starts;
    for (int k = 0; k < components; ++k)
        starts.push_back(series.column(k % ncols) + static_cast<size_t>(k / ncols) * t);
    return starts;
}

int64_t dataPoints(const std::vector<float>& x, int ncols) { return static_cast<int64_t>(x.size() / static_cast<size_t>(ncols)); }

}  // namespace

SweepSetup::SweepSetup(const SweepInput& in) : first_(in.x, dataPoints(in.x, in.ncols), in.ncols) {
    // Order patterns compare the codes in the first value of each vector only.
    const int secondColumns = in.kind == tesk::JRP && in.secondColumns > 0 ? in.secondColumns : in.ncols;
    const int components = in.norm == tesk::OP ? 1 : in.m * in.ncols;
    int secondComponents = in.norm == tesk::OP ? 1 : in.m * secondColumns;
    if (in.kind != tesk::RP)
        second_ = std::make_unique<TransposedSeries>(in.y, dataPoints(in.x, in.ncols), secondColumns);
    firstStarts_ = componentStarts(first_, in.ncols, in.t, components);
    secondStarts_ = second_ ? componentStarts(*second_, secondColumns, in.t, secondComponents) : firstStarts_;

    plan_.Nemb = in.Nemb;
    plan_.w = in.w;
    plan_.firstLineDiagonal = in.w > 0 ? in.w : 0;
    plan_.distPlot = in.distPlot;
    plan_.keepPoints = in.keepPoints;
    // One triangle halves the distances, but every vertical run above a
    // diagonal is then counted from state carried across columns, which
    // costs about half the distances of three components; a point list is
    // ordered by column, and a column's rows above its diagonal are known
    // only after the later columns.
    const int distanceWork = in.kind == tesk::JRP ? components + secondComponents : components;
    plan_.halfSquare = in.oneRange && in.kind != tesk::CRP && in.neighbours == 0 && !in.keepPoints &&
                       distanceWork >= halfSquareComponents;
    plan_.job.joint = in.kind == tesk::JRP;
    // RP: x against x; CRP: x against y; JRP: x against x and y against y.
    sweepkernels::PairSide first{firstStarts_.data(), in.kind == tesk::CRP ? secondStarts_.data() : firstStarts_.data()};
    sweepkernels::PairSide second{secondStarts_.data(), secondStarts_.data()};
    float e = in.e, secondE = in.secondE.value_or(in.e);
    int firstComponents = components;
    // The side with more components goes first, so that the kernels' scratch
    // of 2*components floats holds both; a joint decision (d_x < e_x and d_y
    // < e_y) and its distance (the root of dx^2 + dy^2) do not depend on the
    // order of the sides, not even in their rounding.
    if (secondComponents > components) {
        std::swap(first, second);
        std::swap(e, secondE);
        std::swap(firstComponents, secondComponents);
    }
    plan_.job.sides[0] = first;
    plan_.job.sides[1] = second;
    plan_.job.components = firstComponents;
    plan_.job.e = e;
    plan_.job.squaredLimit = squaredLimit(e);
    plan_.job.secondComponents = in.kind == tesk::JRP ? secondComponents : firstComponents;
    plan_.job.secondE = secondE;
    plan_.job.secondSquaredLimit = squaredLimit(secondE);
    plan_.kernel = sweepkernels::selectKernel(in.norm, in.kind == tesk::JRP);
    if (in.neighbours > 0) {
        columnE_ = localthresholds::neighbourThresholds(plan_, in.kind, in.norm, in.neighbours, in.threads);
        for (float columnE : columnE_) columnSquaredLimit_.push_back(squaredLimit(columnE));
        plan_.job.columnE = columnE_.data();
        plan_.job.columnSquaredLimit = columnSquaredLimit_.data();
    }
}

}  // namespace sweepsetup

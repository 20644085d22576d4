// The sweep plan of a parameter set at one threshold, for the analyses that
// run their own pass over the columns with the sweep's kernels (lag profiles,
// the recurrence-time measures): the order-pattern codes, a second series of
// its own shape, and the checks they share.
#ifndef TESK_PARAMETER_SWEEP_H
#define TESK_PARAMETER_SWEEP_H

#include <memory>
#include <vector>

#include "sweep_setup.h"
#include "tesk.h"

namespace parametersweep {

// Throws std::invalid_argument for what run() refuses, for a negative or NaN
// e (no distance plots) and under order patterns for m * ncols = 1; what names
// the analysis in the message.
void check(const recurrence::Parameters& p, float e, const char* what);

// The plan of p at e (0.001 under order patterns; with local thresholds
// each column's own, e() then NaN), Theiler window max(w, 0), the full
// square, no point list. Checked by the caller.
class ParameterSweep {
public:
    ParameterSweep(const recurrence::Parameters& p, float e);
    const sweepcolumns::SweepPlan& plan() const { return setup_->plan(); }
    float e() const { return e_; }
    // Local thresholds: e_j of each column j; else empty.
    const std::vector<float>& columnThresholds() const { return setup_->columnThresholds(); }

private:
    std::vector<float> x_, y_;  // order-pattern codes
    float e_;
    std::unique_ptr<sweepsetup::SweepSetup> setup_;
};

}  // namespace parametersweep

#endif

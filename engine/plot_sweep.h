// The sweep set up for the decisions or distances of one plot, as a run makes
// them, for the analyses that read a plot's columns themselves (pictures in
// blocks, rows of a recurrence network) instead of counting its lines.
#ifndef TESK_PLOT_SWEEP_H
#define TESK_PLOT_SWEEP_H

#include <cstdint>
#include <memory>
#include <vector>

#include "sweep_setup.h"
#include "tesk.h"

namespace plotsweep {

// Throws std::invalid_argument for what the object refuses, and for order
// patterns of a single value per vector (nothing to compare).
void refuseWhatTheObjectRefuses(const recurrence::Parameters& p);

struct PlotSweep {
    std::vector<float> x, y;  // order-pattern codes under OP, else unused
    std::unique_ptr<sweepsetup::SweepSetup> setup;
};

// The plan of the Nemb-vector plot at threshold e (the fixed 0.001 under OP,
// whatever e is); distances: the kernels also store each pair's distance.
PlotSweep prepare(const recurrence::Parameters& p, int64_t Nemb, float e, bool distances);

}  // namespace plotsweep

#endif

// Local thresholds, a fixed amount of neighbours (see tesk.h): each column's
// own threshold, found by selection on the distances the sweep itself
// computes, and the checks the analyses share.
#ifndef TESK_LOCAL_THRESHOLDS_H
#define TESK_LOCAL_THRESHOLDS_H

#include <cstdint>
#include <string>
#include <vector>

#include "sweep_columns.h"
#include "tesk.h"

namespace localthresholds {

// "" when p.neighbours is 0 or a k the analyses can use; else what is wrong
// and what would work, as a phrase (lower case, no full stop).
std::string problem(const recurrence::Parameters& p);

// Throws std::invalid_argument when p asks for local thresholds, which the
// analysis named by what does not offer.
void refuse(const recurrence::Parameters& p, const char* what);

// e_j = nextafterf(d_(k), +inf) for each column j = 0 .. Nemb-1 of the plan,
// d_(k) the k-th smallest finite distance of the column's counted pairs
// (|i - j| >= w; for w <= 0 every pair but, in an RP or JRP, the column's
// own), each distance the one the plan's kernels compare (a JRP: the larger
// of its two). Set up the plan with one threshold: its columnE must be null.
// On `threads` worker threads; throws std::invalid_argument when a column has
// fewer than k such distances, naming the one with the fewest (the largest k
// every column has).
std::vector<float> neighbourThresholds(const sweepcolumns::SweepPlan& plan, tesk::rptype kind, tesk::norm norm,
                                       int64_t k, int threads);

}  // namespace localthresholds

#endif

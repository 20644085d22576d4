// The library analyses tesk-scan runs, in one place: where a capability has
// not reached the library yet, its refusal says so here and nowhere else.
#ifndef TESK_SCAN_ANALYSES_H
#define TESK_SCAN_ANALYSES_H

#include <vector>

#include "tesk.h"

namespace scan {

// A capability this build of the library does not have.
struct NotAvailable : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::vector<recurrence::Result> resultsAtThresholds(const recurrence::Parameters& p, const std::vector<float>& e);
recurrence::RateThreshold thresholdForRate(const recurrence::Parameters& p, double rate);
float thresholdFromSpread(const std::vector<float>& x, double k);
recurrence::CorrelationSum correlationSum(const recurrence::Parameters& p, const std::vector<float>& e);
recurrence::CorrelationSum correlationSumRange(const recurrence::Parameters& p, int count);
// Windows in window order, each handed over as it is done.
void windows(const recurrence::Parameters& p, const recurrence::WindowSpec& spec,
             const recurrence::WindowHandler& onWindow);

}  // namespace scan

#endif

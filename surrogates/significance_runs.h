// The test of significance with the surrogates made by a given function, for
// the kinds whose surrogates need more than the series (twins: the plot).
#ifndef TESK_SIGNIFICANCE_RUNS_H
#define TESK_SIGNIFICANCE_RUNS_H

#include <cstdint>
#include <functional>
#include <vector>

#include "surrogates.h"

namespace surrogates::runs {

// Surrogate k of the series significance() replaces.
using SurrogateMaker = std::function<std::vector<float>(uint64_t k)>;

// Throws for the settings significance() refuses before any run.
void checkSettings(const recurrence::Parameters& p, const SignificanceSettings& s);

// significance() with surrogate k made by make(k), from any thread at once.
std::vector<SignificanceCase> significanceWith(const recurrence::Parameters& p, const SignificanceSettings& s,
                                               const SurrogateMaker& make);

// significance() for Kind::Twin: the twins of each threshold found once.
std::vector<SignificanceCase> twinSignificance(const recurrence::Parameters& p, const SignificanceSettings& s);

}  // namespace surrogates::runs

#endif

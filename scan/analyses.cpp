// tesk-scan's analyses (see analyses.h).
#include "analyses.h"

#include <stdexcept>

namespace scan {

namespace {

// Throws on each call. Being noreturn, it lets a function with a return type consist of this call
// alone. The flag passed as what opens the message, as in "--rate is not in this build...".
[[noreturn]] void notYet(const char* what) {
    throw NotAvailable(std::string(what) + " is not in this build of the library yet; give thresholds with --threshold");
}

}  // namespace

// Runs once per threshold, in the order of e, so results[i] belongs to e[i]; an empty e gives an
// empty vector.
std::vector<recurrence::Result> resultsAtThresholds(const recurrence::Parameters& p, const std::vector<float>& e) {
    std::vector<recurrence::Result> results;
    for (float threshold : e) results.push_back(recurrence::run(p, threshold));
    return results;
}

recurrence::RateThreshold thresholdForRate(const recurrence::Parameters&, double) { notYet("--rate"); }

float thresholdFromSpread(const std::vector<float>&, double) { notYet("--threshold-sd"); }

recurrence::CorrelationSum correlationSum(const recurrence::Parameters&, const std::vector<float>&) {
    notYet("--correlation-sum");
}

recurrence::CorrelationSum correlationSumRange(const recurrence::Parameters&, int) { notYet("--correlation-sum"); }

void windows(const recurrence::Parameters& p, const recurrence::WindowSpec& spec,
             const recurrence::WindowHandler& onWindow) {
    // The recurrence:: qualifier is needed: without it the name lookup would also find this
    // function.
    recurrence::windows(p, spec, onWindow);
}

}  // namespace scan

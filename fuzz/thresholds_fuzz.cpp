// Fuzz target for the rate search and the correlation sums on fuzzed series
// (fuzzed_series.h; byte 2's upper bits pick the rate, byte 0's spare bit a
// second threshold list).
//
// Properties, each against plain runs: a rate's threshold e is the smallest
// float that reaches K = ceil(rate * Nemb^2) points (its run counts K or more
// and the float below e does not); a correlation sum counts at each threshold
// what a run at it counts; the rows of a range rise with their thresholds.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzzed_series.h"
#include "scratch.h"
#include "tesk.h"

namespace {

const double rates[16] = {0.05, 0.1, 0.01, 0.5, 1.0, 0.2, 1e-6, 0.999, 0.3, 0.02, 0.75, 0.9, 0.15, 1e-3, 0.4, 0.6};

void checkRate(const recurrence::Parameters& p, double rate) {
    recurrence::RateThreshold found;
    try {
        found = recurrence::thresholdForRate(p, rate);
    } catch (const std::invalid_argument&) {
        return;
    }
    const int64_t Nemb = recurrence::embeddedVectors(p);
    if (found.wanted != static_cast<int64_t>(std::ceil(rate * static_cast<double>(Nemb) * static_cast<double>(Nemb))))
        fuzzing::fault("a rate search that wants another K");
    const recurrence::Result at = recurrence::run(p, found.e);
    if (at.nPoints != found.nPoints || at.nPoints < found.wanted) fuzzing::fault("a rate's threshold that falls short of K");
    const float below = std::nextafter(found.e, 0.0f);
    if (below < found.e && recurrence::run(p, below).nPoints >= found.wanted)
        fuzzing::fault("a rate's threshold that is not the smallest reaching K");
}

void checkSums(const recurrence::Parameters& p, const std::vector<float>& thresholds) {
    recurrence::CorrelationSum sum;
    try {
        sum = recurrence::correlationSum(p, thresholds);
    } catch (const std::invalid_argument&) {
        return;
    }
    const int64_t Nemb = recurrence::embeddedVectors(p);
    if (sum.rows.size() != thresholds.size() || sum.countedPairs != recurrence::countedPairs(Nemb, p.w))
        fuzzing::fault("a correlation sum of other rows or pairs");
    for (size_t k = 0; k < thresholds.size(); ++k)
        if (sum.rows[k].nPoints != recurrence::run(p, thresholds[k]).nPoints)
            fuzzing::fault("a correlation sum that counts other pairs than the run");
}

void checkRange(const recurrence::Parameters& p, int count) {
    recurrence::CorrelationSum sum;
    try {
        sum = recurrence::correlationSumRange(p, count);
    } catch (const std::invalid_argument&) {
        return;
    }
    if (static_cast<int>(sum.rows.size()) != count) fuzzing::fault("a range of another row count");
    for (size_t k = 1; k < sum.rows.size(); ++k)
        if (!(sum.rows[k - 1].threshold <= sum.rows[k].threshold) || sum.rows[k - 1].nPoints > sum.rows[k].nPoints)
            fuzzing::fault("a range whose rows do not rise");
    const recurrence::CorrelationRow& last = sum.rows.back();
    if (last.nPoints != recurrence::run(p, last.threshold).nPoints) fuzzing::fault("a range's last row miscounted");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    fuzzing::FuzzedRun run;
    if (!fuzzedRun(data, size, 64, run)) return 0;
    const recurrence::Parameters& p = run.p;
    if (recurrence::embeddedVectors(p) < 1 || p.norm == tesk::OP) return 0;
    checkRate(p, rates[run.targetBits]);
    std::vector<float> thresholds = {run.e, 0.0f, std::nextafter(run.e, 0.0f)};
    if (run.targetBit) thresholds.insert(thresholds.end(), {0.5f, run.e, std::numeric_limits<float>::infinity()});
    checkSums(p, thresholds);
    checkRange(p, 2 + run.targetBits);
    return 0;
}

// Fuzz target for the block pictures of a plot (fuzzed_series.h; byte 2's
// upper bits give the blocks per side, 1 .. 16).
//
// Properties: the recurrence blocks count, in sum, the run's points and the
// counted pairs; each share lies in [0, 1]; a distance block's mean is NaN
// or a distance, the largest mean among them.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <stdexcept>

#include "fuzzed_series.h"
#include "scratch.h"
#include "tesk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    fuzzing::FuzzedRun run;
    if (!fuzzedRun(data, size, 64, run)) return 0;
    const recurrence::Parameters& p = run.p;
    const int64_t Nemb = recurrence::embeddedVectors(p);
    const int64_t side = 1 + run.targetBits;
    recurrence::BlockPlot blocks;
    try {
        blocks = recurrence::recurrenceBlocks(p, run.e, side);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (blocks.Nemb != Nemb || blocks.blocks > side || blocks.blocks * blocks.blockSize < Nemb)
        fuzzing::fault("blocks that do not cover the plot");
    const int64_t recurrent = std::accumulate(blocks.recurrent.begin(), blocks.recurrent.end(), int64_t{0});
    const int64_t counted = std::accumulate(blocks.counted.begin(), blocks.counted.end(), int64_t{0});
    // The object's Theiler window is an int.
    const int64_t w = std::max<int64_t>(0, std::min<int64_t>(p.w, 2147483647));
    if (recurrent != recurrence::run(p, run.e).nPoints || counted != recurrence::countedPairs(Nemb, w))
        fuzzing::fault("blocks that count other points or pairs than the run");
    for (double share : blocks.share)
        if (!(share >= 0 && share <= 1)) fuzzing::fault("a block share outside [0, 1]");
    if (p.norm == tesk::OP) return 0;
    try {
        blocks = recurrence::distanceBlocks(p, side);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    for (double mean : blocks.meanDistance)
        if (!std::isnan(mean) && !(mean >= 0 && mean <= blocks.largestMean) && !std::isinf(mean))
            fuzzing::fault("a distance block's mean outside 0 .. the largest mean");
    return 0;
}

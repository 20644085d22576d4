// Fuzz target for windows along the series (fuzzed_series.h; byte 2's upper
// bits give the width, byte 0's spare bit asks for a rate per window instead
// of one threshold; the step is the width's half or one).
//
// Property: every window equals, bit for bit, the run on its cut series at
// the threshold it reports, and under a rate that threshold is the rate
// search's on the cut series.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "fuzzed_series.h"
#include "scratch.h"
#include "tesk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024) return 0;
    fuzzing::FuzzedRun run;
    if (!fuzzedRun(data, size, 64, run)) return 0;
    const recurrence::Parameters& p = run.p;
    const int64_t Nemb = recurrence::embeddedVectors(p);
    if (Nemb < 1) return 0;
    recurrence::WindowSettings windowing;
    windowing.width = 1 + run.targetBits * (Nemb - 1) / 15;
    windowing.step = (data[1] & 0x40) ? 1 : std::max<int64_t>(1, windowing.width / 2);
    windowing.e = run.e;
    if (run.targetBit) windowing.rate = (data[1] & 0x80) ? 0.1 : 0.5;
    std::vector<recurrence::WindowResult> windows;
    try {
        windows = recurrence::windows(p, windowing);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (static_cast<int64_t>(windows.size()) != recurrence::windowCount(Nemb, windowing.width, windowing.step))
        fuzzing::fault("another number of windows than windowCount");
    for (size_t k = 0; k < windows.size() && k < 6; ++k) {
        const recurrence::WindowResult& w = windows[k];
        recurrence::Parameters cut = p;
        const auto first = static_cast<std::ptrdiff_t>(w.first_point * p.ncols);
        const auto end = static_cast<std::ptrdiff_t>((w.last_point + 1) * p.ncols);
        cut.x.assign(p.x.begin() + first, p.x.begin() + end);
        if (p.kind != tesk::RP) cut.y.assign(p.y.begin() + first, p.y.begin() + end);
        if (windowing.rate > 0 && recurrence::thresholdForRate(cut, windowing.rate).e != w.result.e)
            fuzzing::fault("a window at another threshold than its rate's on its cut series");
        if (!fuzzing::sameResult(w.result, recurrence::run(cut, w.result.e)))
            fuzzing::fault("a window that differs from the run on its cut series");
    }
    return 0;
}

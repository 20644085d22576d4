// Slopes of the cumulative diagonal line distribution over a series of
// thresholds around the object's own: one auxiliary recurrence plot per
// threshold, its scaling region, and the slope of ln C(l) over it.
#include <algorithm>
#include <cmath>

#include "fpstate.h"
#include "scaling_region.h"
#include "tesk.h"
#include "textformat.h"

namespace {
// Thresholds run from 0.1 e to 2 e in steps of 0.19 e: ten or eleven of them,
// depending on how the last one rounds.
constexpr int maxThresholdSteps = 11;
}  // namespace

std::vector<float> scaling::slopes(int64_t Nemb, float e, const AuxiliaryPlot& plot, const Emit& emit) {
    std::vector<float> found;
    const float e0 = static_cast<float>(e * 0.1);
    const float e1 = e * 2.0f;
    const float de = (e1 - e0) / 10.0f;
    // A zero step (e of 0 or a tiny denormal) or an infinite one (e above half
    // the largest float) would never carry the threshold past e1. A negative
    // threshold runs no step; for -inf, e0 and e1 would both be -inf.
    const bool advances = de != 0.0f && !std::isinf(de);

    // The region found at one threshold is where the search at the next starts.
    Region region;
    region.endpoint = Nemb;
    if (e >= 0.0f && e0 <= e1 && advances) {
        int steps = 0;
        for (float ec = e0; ec <= e1 && steps < maxThresholdSteps; ec += de, ++steps) {
            emit("Estimate step e=" + textformat::fixed(ec, 3, 5) + "\n");
            const tesk auxiliary = plot(ec);
            locate(auxiliary.cumhistL, auxiliary.Nemb, region, emit);
            const float s = slope(region);
            found.push_back(s);
            emit("slope=" + textformat::fixed(s, 9, 12) + "\n");
            emit("\n");
        }
    }
    return found;
}

float* tesk::slopes_l() {
    DefaultFloatingPointState defaultFloatingPoint;
    const auto plot = [this](float threshold) {
        return scaling::auxiliaryPlot(x, ncols, m, t, w, threshold, silent, keepPoints);
    };
    const std::vector<float> found = scaling::slopes(Nemb, e, plot, scaling::print);
    // Room for every slope and the terminator, however few vectors the object has.
    slopes.assign(static_cast<size_t>(std::max<int64_t>(Nemb, maxThresholdSteps + 1)), 0.0f);
    std::copy(found.begin(), found.end(), slopes.begin());
    slopes[found.size()] = -1.0f;
    return slopes.data();
}

void tesk::show_slopesL() {
    // The listing ends at the terminator, at any slope of -1 or below (NaN
    // included), and after twenty lines.
    for (size_t k = 0; k < slopes.size() && k < 20; ++k) {
        if (!(slopes[k] > -1.0f)) break;
        scaling::print(textformat::integer(static_cast<long long>(k)) + "\t" + textformat::fixed(slopes[k], 8, 12) + "\n");
    }
}

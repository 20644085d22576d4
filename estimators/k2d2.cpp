// K2 and D2 estimates from the cumulative diagonal line distribution.
#include <cmath>
#include <limits>

#include "fpstate.h"
#include "scaling_region.h"
#include "tesk.h"

// K2: slope of ln C(l) over the scaling region, per unit of delay.
float scaling::k2(const std::vector<int64_t>& cumhistL, int64_t Nemb, int t, const Emit& emit) {
    Region region;
    region.endpoint = Nemb;
    locate(cumhistL, Nemb, region, emit);
    if (region.endpoint - region.startpoint <= 0) return 0.0f;
    return slope(region) / static_cast<float>(t);
}

// D2: ln(C_e(q) / C_0.6e(q)) / ln(1/0.6) at the length q just below the start
// of the scaling region.
float scaling::d2(const std::vector<int64_t>& cumhistL, int64_t Nemb, float e, const AuxiliaryPlot& plot,
                  const Emit& emit) {
    const Window win = window(Nemb);
    const float smallest = smallestStep(cumhistL, win);
    reportSmallestStep(smallest, emit);
    Region region;
    findStart(cumhistL, win, limit(smallest), region);

    // Without a start past length 0 there is no length below it to compare at.
    const int64_t q = region.startpoint - 1;
    if (q < 0) return std::numeric_limits<float>::quiet_NaN();

    const float C1 = static_cast<float>(cumhistL[q]);
    const float e2 = static_cast<float>(e - 0.4 * e);
    const tesk smaller = plot(e2);
    const float C2 = static_cast<float>(smaller.cumhistL[q]);
    const float r = std::log(C1 / C2);
    return static_cast<float>(static_cast<double>(r) / std::log(1.0 / 0.6));
}

float tesk::k2() {
    DefaultFloatingPointState defaultFloatingPoint;
    return scaling::k2(cumhistL, Nemb, t, scaling::print);
}

float tesk::d2() {
    DefaultFloatingPointState defaultFloatingPoint;
    const auto plot = [this](float threshold) {
        return scaling::auxiliaryPlot(x, ncols, m, t, w, threshold, silent, keepPoints);
    };
    return scaling::d2(cumhistL, Nemb, e, plot, scaling::print);
}

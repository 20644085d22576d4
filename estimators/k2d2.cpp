// K2 and D2 estimates from the cumulative diagonal line distribution.
#include <cmath>
#include <limits>

#include "fpstate.h"
#include "scaling_region.h"
#include "tesk.h"

// K2: slope of ln C(l) over the scaling region, per unit of delay.
float tesk::k2() {
    DefaultFloatingPointState defaultFloatingPoint;
    scaling::Region region;
    region.endpoint = Nemb;
    scaling::locate(cumhistL, Nemb, region);
    if (region.endpoint - region.startpoint <= 0) return 0.0f;
    return scaling::slope(region) / static_cast<float>(t);
}

// D2: ln(C_e(q) / C_0.6e(q)) / ln(1/0.6) at the length q just below the start
// of the scaling region.
float tesk::d2() {
    DefaultFloatingPointState defaultFloatingPoint;
    const scaling::Window win = scaling::window(Nemb);
    const float smallest = scaling::smallestStep(cumhistL, win);
    scaling::reportSmallestStep(smallest);
    scaling::Region region;
    scaling::findStart(cumhistL, win, scaling::limit(smallest), region);

    // Without a start past length 0 there is no length below it to compare at.
    const int64_t q = region.startpoint - 1;
    if (q < 0) return std::numeric_limits<float>::quiet_NaN();

    const float C1 = static_cast<float>(cumhistL[q]);
    const float e2 = static_cast<float>(e - 0.4 * e);
    const tesk plot = scaling::auxiliaryPlot(*this, e2);
    const float C2 = static_cast<float>(plot.cumhistL[q]);
    const float r = std::log(C1 / C2);
    return static_cast<float>(static_cast<double>(r) / std::log(1.0 / 0.6));
}

// The scaling region of a cumulative diagonal line distribution C(l): the
// stretch of line lengths over which ln C(l) falls along a straight line. The
// slope estimators and K2 fit ln C(l) over it; D2 reads C just below its start.
//
// Internal to the estimators; the messages are part of their console output,
// or of the lines their library forms return.
#ifndef TESK_SCALING_REGION_H
#define TESK_SCALING_REGION_H

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tesk.h"
#include "textformat.h"

namespace scaling {

// Where the region was found. A search that finds nothing leaves the values
// as the caller set them, so the slope estimator carries them from one
// threshold to the next.
struct Region {
    int64_t startpoint = 0;
    float startvalue = 0.0f;
    int64_t endpoint = 0;
    float endvalue = 0.0f;
};

// Lengths lo <= i < hi, leaving out the first and the last tenth.
struct Window {
    int64_t lo;
    int64_t hi;
};

inline Window window(int64_t Nemb) {
    return {static_cast<int64_t>(0.1 * static_cast<double>(Nemb)),
            static_cast<int64_t>(0.9 * static_cast<double>(Nemb))};
}

inline float logCount(int64_t count) { return std::log(static_cast<float>(count)); }

// dx(i) = ln C(i+1) - ln C(i): never positive, -inf where C drops to zero,
// NaN between two zero counts.
inline float step(const std::vector<int64_t>& c, int64_t i) { return logCount(c[i + 1]) - logCount(c[i]); }

// The steepest step in the window, 0 when there is none; a NaN step never wins.
inline float smallestStep(const std::vector<int64_t>& c, Window win) {
    float smallest = 0.0f;
    for (int64_t i = win.lo; i < win.hi; ++i) {
        const float dx = step(c, i);
        if (dx < smallest) smallest = dx;
    }
    return smallest;
}

// Steps steeper than a fifth of the steepest one bound the region.
inline float limit(float smallest) { return 0.2f * smallest; }

// The region starts at the first step in the window flatter than the limit.
inline void findStart(const std::vector<int64_t>& c, Window win, float lim, Region& region) {
    for (int64_t i = win.lo; i < win.hi; ++i) {
        if (step(c, i) > lim) {
            region.startpoint = i;
            region.startvalue = logCount(c[i]);
            return;
        }
    }
}

// The region ends just before the next step, from the start on, that is steeper
// than the limit. The search begins at the start as it stands, which may lie
// below the window; a steep step at length 0 leaves no region (endpoint -1)
// and there is no count before the distribution to take as its end value.
inline void findEnd(const std::vector<int64_t>& c, Window win, float lim, Region& region) {
    for (int64_t j = region.startpoint; j < win.hi; ++j) {
        if (step(c, j) < lim) {
            region.endpoint = j - 1;
            if (j > 0) region.endvalue = logCount(c[j - 1]);
            return;
        }
    }
}

// Slope of ln C over the region, 0 for an empty or reversed region.
inline float slope(const Region& region) {
    const int64_t length = region.endpoint - region.startpoint;
    if (length <= 0) return 0.0f;
    return (region.endvalue - region.startvalue) / static_cast<float>(length);
}

// Where the estimators' messages go: one whole line at a time, newline included.
using Emit = std::function<void(const std::string& line)>;

// The object's members write to standard output whatever its silent flag
// says; each line is flushed so that it keeps its place next to the progress
// meter of the auxiliary plots on standard error.
inline void print(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
}

inline void reportSmallestStep(float smallest, const Emit& emit) {
    emit("smallest dx=" + textformat::fixed(smallest, 3, 5) + "\n");
}

inline void reportStart(const Region& region, const Emit& emit) {
    emit("startpoint=" + textformat::integer(region.startpoint) + "\tstartvalue=" +
         textformat::fixed(region.startvalue, 3, 5) + "\n");
}

inline void reportEnd(const Region& region, const Emit& emit) {
    emit("endpoint=" + textformat::integer(region.endpoint) + "\tendvalue=" +
         textformat::fixed(region.endvalue, 3, 5) + "\n");
}

// The whole search with its three messages: smallest step, start, end.
inline void locate(const std::vector<int64_t>& c, int64_t Nemb, Region& region, const Emit& emit) {
    const Window win = window(Nemb);
    const float smallest = smallestStep(c, win);
    reportSmallestStep(smallest, emit);
    const float lim = limit(smallest);
    findStart(c, win, lim, region);
    reportStart(region, emit);
    findEnd(c, win, lim, region);
    reportEnd(region, emit);
}

// A recurrence plot of the object's first series at another threshold, built
// with the object's embedding, Theiler window and flags (the auxiliary form is
// always an RP under the Euclidean norm). Clamping the Theiler window to the
// constructor's int keeps its meaning: a window as wide as the plot leaves out
// every pair, a negative one none.
inline tesk auxiliaryPlot(const std::vector<float>& x, int ncols, int m, int t, int64_t w, float threshold,
                          int silent, int keepPoints) {
    const int64_t clamped = w < std::numeric_limits<int>::min()   ? std::numeric_limits<int>::min()
                            : w > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                  : w;
    return tesk(x, ncols, m, t, threshold, static_cast<int>(clamped), silent, keepPoints);
}

// The auxiliary plot at a threshold, as the caller builds it.
using AuxiliaryPlot = std::function<tesk(float threshold)>;

// The estimators proper, shared by the object's members and the library forms:
// the run's threshold e, delay t, vectors Nemb and cumulative line distribution.
float k2(const std::vector<int64_t>& cumhistL, int64_t Nemb, int t, const Emit& emit);
float d2(const std::vector<int64_t>& cumhistL, int64_t Nemb, float e, const AuxiliaryPlot& plot, const Emit& emit);
// The slopes at the thresholds from 0.1 e to 2 e, in order.
std::vector<float> slopes(int64_t Nemb, float e, const AuxiliaryPlot& plot, const Emit& emit);

}  // namespace scaling

#endif

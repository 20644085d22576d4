// One run without an object, and the counts every analysis shares.
#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

#include "second_series.h"
#include "sweep_more.h"
#include "tesk.h"
#include "textformat.h"
#include "thread_team.h"

namespace recurrence {

// Checks a parameter set, sends it to the engine that can handle it and returns plain results,
// with helpers for sizes and for splitting a pair of series. The vector count goes to zero or
// below when the series is too short: 10 points at m = 4, t = 5 give -5. The pair count and the
// copied result both turn such a value into 0.
int64_t embeddedVectors(const Parameters& p) {
    if (p.ncols < 1) return 0;
    const int64_t N = static_cast<int64_t>(p.x.size() / static_cast<size_t>(p.ncols));
    return N - (static_cast<int64_t>(p.m) - 1) * static_cast<int64_t>(p.t);
}

// Counts the ordered pairs with |i - j| >= w, both triangles together: Nemb = 5, w = 2 gives 2 *
// (3 + 2 + 1) = 3 * 4 = 12. With w <= 0 the main diagonal is included, so the result is 25.
int64_t countedPairs(int64_t Nemb, int64_t w) {
    if (Nemb <= 0) return 0;
    if (w <= 0) return Nemb * Nemb;
    if (w > Nemb) return 0;
    return (Nemb - w) * (Nemb - w + 1);
}

Result resultOf(const tesk& rp) {
    Result r;
    r.e = rp.e;
    r.Nemb = rp.Nemb > 0 ? rp.Nemb : 0;
    r.nPoints = rp.nPoints;
    r.RR = rp.RR;
    r.L_max = rp.L_max;
    r.V_max = rp.V_max;
    r.DIV = rp.DIV;
    r.T1 = rp.T1;
    r.T2 = rp.T2;
    r.histL = rp.histL;
    r.histV = rp.histV;
    r.histT1 = rp.histT1;
    r.histT2 = rp.histT2;
    r.cumhistL = rp.cumhistL;
    return r;
}

Result run(const Parameters& p, float e) {
    // NaN needs its own test, as NaN < 0 is false. With p.neighbours set, e is not checked here.
    if (p.neighbours == 0 && (std::isnan(e) || e < 0))
        throw std::invalid_argument("The threshold e = " + textformat::general(e) +
                                    " has no recurrence run; use a threshold of 0 or more.");
    const std::string problem = secondseries::problem(p);
    if (!problem.empty()) throw std::invalid_argument(secondseries::sentence(problem));
    // Tested before the shape and neighbour branches, so p.more takes precedence over both.
    if (p.more) return sweepmore::runCountingMore(p, e);
    if (secondseries::ownShape(p) || p.neighbours > 0) {
        // What the object refuses; a series too short for one vector gives an
        // empty result, as an object does.
        if (p.ncols < 1 || p.m < 1 || p.t < 1)
            throw std::invalid_argument(
                tesk::embeddingProblem(static_cast<long long>(p.x.size()), p.ncols, p.m, p.t, p.norm));
        return secondseries::runWithoutObject(p, e);
    }
    const int threads = threadteam::threadsFor(p.threads);
    // Clamped rather than cast, as a plain narrowing of 2^32 would wrap to 0 and drop the window.
    const int w = static_cast<int>(std::min<int64_t>(std::max<int64_t>(p.w, INT_MIN), INT_MAX));
    tesk rp(p.x, p.kind == tesk::RP ? p.x : p.y, p.ncols, p.m, p.t, e, w, p.kind, p.norm,
            /*silent=*/1, /*keepPoints=*/0, threads);
    return resultOf(rp);
}

Parameters seriesAlone(const Parameters& p, int which) {
    if (which != 0 && which != 1)
        throw std::invalid_argument("seriesAlone: series " + std::to_string(which) +
                                    " does not exist; use 0 for the first series or 1 for the second.");
    if (which == 1 && p.kind == tesk::RP)
        throw std::invalid_argument("seriesAlone: an RP has one series; use 0, or a CRP or JRP for two.");
    // Only the fields below are carried over; the others, such as kind and neighbours, keep the
    // defaults of Parameters.
    Parameters alone;
    alone.x = which == 0 ? p.x : p.y;
    alone.ncols = which == 0 ? p.ncols : secondseries::columns(p);
    alone.m = p.m;
    alone.t = p.t;
    alone.norm = p.norm;
    alone.w = p.w;
    alone.threads = p.threads;
    alone.progress = p.progress;
    return alone;
}

}  // namespace recurrence

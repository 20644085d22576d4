// The estimators' library forms: the object's estimators on what a run left,
// their text collected instead of printed.
#include "fpstate.h"
#include "scaling_region.h"
#include "tesk.h"

namespace recurrence {

namespace {

// Keeps each line without its newline; an empty line stays an empty entry.
scaling::Emit collectInto(std::vector<std::string>& lines) {
    return [&lines](const std::string& line) {
        lines.push_back(!line.empty() && line.back() == '\n' ? line.substr(0, line.size() - 1) : line);
    };
}

scaling::AuxiliaryPlot silentPlots(const EstimatorInput& in) {
    return [&in](float threshold) {
        return scaling::auxiliaryPlot(in.x, in.ncols, in.m, in.t, in.w, threshold, /*silent=*/1, /*keepPoints=*/0);
    };
}

}  // namespace

EstimatorInput estimatorInput(const tesk& rp) {
    EstimatorInput in;
    in.x = rp.x;
    in.ncols = rp.ncols;
    in.m = rp.m;
    in.t = rp.t;
    in.w = rp.w;
    in.e = rp.e;
    in.Nemb = rp.Nemb;
    in.cumhistL = rp.cumhistL;
    return in;
}

Estimate estimateK2(const EstimatorInput& in) {
    DefaultFloatingPointState defaultFloatingPoint;
    Estimate k;
    k.value = scaling::k2(in.cumhistL, in.Nemb, in.t, collectInto(k.lines));
    return k;
}

Estimate estimateD2(const EstimatorInput& in) {
    DefaultFloatingPointState defaultFloatingPoint;
    Estimate d;
    d.value = scaling::d2(in.cumhistL, in.Nemb, in.e, silentPlots(in), collectInto(d.lines));
    return d;
}

SlopesEstimate estimateSlopes(const EstimatorInput& in) {
    DefaultFloatingPointState defaultFloatingPoint;
    SlopesEstimate s;
    s.slopes = scaling::slopes(in.Nemb, in.e, silentPlots(in), collectInto(s.lines));
    return s;
}

}  // namespace recurrence

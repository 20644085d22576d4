// The sweep of one plot's columns (see plot_sweep.h).
#include "plot_sweep.h"

#include <stdexcept>
#include <string>

#include "second_series.h"
#include "textformat.h"
#include "thread_team.h"

namespace plotsweep {

namespace {

// The order-pattern codes the object would compare: made by an object's own
// transform, set to this series' vectors (its fields are plain data).
std::vector<float> orderPatternCodes(const recurrence::Parameters& p, const std::vector<float>& series, int64_t Nemb) {
    std::vector<float> smallest(static_cast<size_t>((static_cast<int64_t>(p.m) - 1) * p.t + 1) * p.ncols, 0.0f);
    tesk coder(smallest, smallest, p.ncols, p.m, p.t, 1.0f, 1, tesk::RP, tesk::OP, 1, 0, 1);
    coder.Nemb = Nemb;
    return coder.makeOP(series);
}

}  // namespace

void refuseWhatTheObjectRefuses(const recurrence::Parameters& p) {
    const long long values = static_cast<long long>(p.x.size());
    std::string problem = tesk::embeddingProblem(values, p.ncols, p.m, p.t, p.norm);
    if (problem.empty() && !(problem = secondseries::problem(p)).empty()) problem = secondseries::sentence(problem);
    if (problem.empty() && p.norm == tesk::OP && static_cast<long long>(p.m) * p.ncols <= 1)
        problem = "Order patterns need m * ncols of at least 2 values per vector; use m = 2 or more.";
    if (!problem.empty()) throw std::invalid_argument(problem);
}

PlotSweep prepare(const recurrence::Parameters& p, int64_t Nemb, float e, bool distances) {
    PlotSweep s;
    const std::vector<float>* x = &p.x;
    const std::vector<float>* y = p.kind == tesk::RP ? &p.x : &p.y;
    if (p.norm == tesk::OP) {
        s.x = orderPatternCodes(p, p.x, Nemb);
        s.y = p.kind == tesk::RP ? s.x : orderPatternCodes(p, p.y, Nemb);
        x = &s.x;
        y = &s.y;
        e = 0.001f;  // the object's fixed threshold for order patterns
    }
    sweepsetup::SweepInput in{*x, *y, p.ncols, p.m, p.t, p.kind, p.norm, Nemb, p.w, e, distances, false};
    in.secondColumns = secondseries::columns(p);
    in.secondE = p.e2;
    // A distance plot's distances do not depend on the thresholds.
    if (!distances) in.neighbours = p.neighbours;
    in.threads = threadteam::threadsFor(p.threads);
    s.setup = std::make_unique<sweepsetup::SweepSetup>(in);
    return s;
}

}  // namespace plotsweep

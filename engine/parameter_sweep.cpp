// The sweep plan of a parameter set (see parameter_sweep.h).
#include "parameter_sweep.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "order_patterns.h"
#include "second_series.h"
#include "textformat.h"
#include "thread_team.h"

namespace parametersweep {

// Turns a parameter set and a threshold into a sweep setup that other analyses can run their own
// pass on. check comes first and throws the first problem it finds; the constructor repeats none
// of its tests. Under order patterns the codes take the place of the series and a fixed threshold
// that of e.
void check(const recurrence::Parameters& p, float e, const char* what) {
    std::string problem = tesk::embeddingProblem(static_cast<long long>(p.x.size()), p.ncols, p.m, p.t, p.norm);
    if (problem.empty() && !(problem = secondseries::problem(p)).empty()) problem = secondseries::sentence(problem);
    if (problem.empty() && p.norm == tesk::OP && static_cast<long long>(p.m) * p.ncols == 1)
        problem = "Order patterns of m = 1 and 1 column have a single value per vector and no pattern; "
                  "use m of 2 or more, or another norm.";
    // e is tested only where it is used: order patterns replace it, and with neighbours each
    // column has its own.
    if (problem.empty() && p.norm != tesk::OP && p.neighbours == 0 && (std::isnan(e) || e < 0))
        problem = "The threshold e = " + textformat::general(e) + " has no " + what +
                  " (distance plots are not offered); use a threshold of 0 or more.";
    if (!problem.empty()) throw std::invalid_argument(problem);
}

ParameterSweep::ParameterSweep(const recurrence::Parameters& p, float e)
    : e_(p.norm == tesk::OP ? orderpatterns::threshold : e) {
    const int64_t Nemb = recurrence::embeddedVectors(p);
    const std::vector<float>* first = &p.x;
    const std::vector<float>* second = p.kind == tesk::RP ? &p.x : &p.y;
    if (p.norm == tesk::OP) {
        std::vector<float> window;
        // The codes are members, declared before setup_, so they outlive the setup built from
        // them.
        x_ = orderpatterns::codes(p.x, p.ncols, p.m, p.t, Nemb, window);
        if (p.kind != tesk::RP) y_ = orderpatterns::codes(p.y, p.ncols, p.m, p.t, Nemb, window);
        first = &x_;
        second = p.kind == tesk::RP ? &x_ : &y_;
    }
    sweepsetup::SweepInput input{*first, *second, p.ncols, p.m, p.t, p.kind, p.norm, Nemb, std::max<int64_t>(0, p.w),
                                 e_, /*distPlot=*/false, /*keepPoints=*/false};
    // A joint plot's second series may have columns and a threshold of its own.
    input.secondColumns = secondseries::columns(p);
    input.secondE = p.e2;
    input.neighbours = p.neighbours;
    input.threads = threadteam::threadsFor(p.threads);
    setup_ = std::make_unique<sweepsetup::SweepSetup>(input);
    // Only after the setup has taken its input: no single threshold holds for all columns then,
    // and e() says so with NaN.
    if (p.neighbours > 0) e_ = std::nanf("");
}

}  // namespace parametersweep

// tesk.rqa, one run through the object (with the points and estimators a
// single threshold keeps) or one sweep at a list of thresholds, and
// tesk.threshold_for_rate.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "fpstate.h"

namespace py = pybind11;
using namespace binding;

void addRqaBindings(py::module_& mod);

namespace {

// The point list as numpy arrays, vector indices counted from 0.
void takePoints(Result& r, const tesk& o) {
    const size_t n = static_cast<size_t>(std::max<int64_t>(o.nPoints, 0));
    const size_t kept = std::min(n, o.points.size() / 3);
    py::array_t<int64_t> pairs({kept, size_t{2}});
    auto p = pairs.mutable_unchecked<2>();
    for (size_t k = 0; k < kept; ++k) {
        p(k, 0) = static_cast<int64_t>(o.points[3 * k]) - 1;
        p(k, 1) = static_cast<int64_t>(o.points[3 * k + 1]) - 1;
    }
    r.points = pairs;
    if (o.distPlot) {
        py::array_t<float> d(kept);
        auto dv = d.mutable_unchecked<1>();
        for (size_t k = 0; k < kept; ++k) dv(k) = o.points[3 * k + 2];
        r.distances = d;
    }
}

// One run through the object, as the command line makes it: the only kind of
// result that keeps what the estimators need.
std::unique_ptr<Result> runObject(Input in, float e, long l, long v, bool points, bool progress) {
    recurrence::Parameters& p = in.parameters;
    auto r = resultFor(p, in.points, e, l, v);
    std::unique_ptr<tesk> o;
    {
        py::gil_scoped_release released;
        DefaultFloatingPointState defaultState;
        std::vector<float> second = p.kind == tesk::RP ? p.x : std::move(p.y);
        o = std::make_unique<tesk>(std::move(p.x), std::move(second), p.ncols, p.m, p.t, e,
                                   static_cast<int>(p.w), p.kind, p.norm, progress ? 0 : 1, points ? 1 : 0,
                                   p.threads);
        r->measures = recurrence::measures(*o, l, v);
        r->run = recurrence::resultOf(*o);
        r->distancePlot = o->distPlot;
        r->N = o->N;
        r->estimable = true;
        r->series = std::move(o->x);
    }
    std::fflush(stdout);
    if (points) takePoints(*r, *o);
    return r;
}

// The recurrence-time measures of a run: one more pass at its threshold.
recurrence::MoreMeasures moreOf(const recurrence::Parameters& p, const recurrence::Result& run, float e, long l) {
    py::gil_scoped_release released;
    return refusedAsValueError(
        [&] { return recurrence::moreMeasures(run, recurrence::moreCounts(p, e), l, p.w); });
}

// A threshold of 0 (or one that rounds to 0 as a float) counts no pair, as a
// pair recurs when its distance is below e.
void refuseZero(double asked, float e) {
    if (e == 0)
        throw py::value_error("e=" + number(asked) + (asked == 0 ? "" : " rounds to 0 as a float32 and") +
                              " counts no pair (a pair recurs when its distance is below e); give a threshold above "
                              "0, as e=0.1, or a negative one for the distance plot");
}

py::object rqa(py::object x, py::object y, int m, int t, py::object e, int64_t w, long l, long v,
               const std::string& normName, py::object kindName, bool points, bool progress, int threads,
               py::object rate, py::object spread, bool more) {
    DefaultFloatingPointState defaultState;  // for the conversion to float32 as well
    const int given = !e.is_none() + !rate.is_none() + !spread.is_none();
    if (given > 1) throw py::value_error("give one of e=..., rate=... and e_sd=..., not several");
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    // Order patterns have their own threshold (0.001 on their codes); every
    // other run needs one, as there is no threshold that suits every series.
    if (given == 0 && in.parameters.norm != tesk::OP)
        throw py::type_error("rqa() needs a threshold: give e=... in the units of x, rate=... (a recurrence rate, "
                             "as rate=0.05) or e_sd=... (standard deviations of x, as e_sd=0.1)");
    const bool eList = !e.is_none() && !isNumber(e), rateList = !rate.is_none() && !isNumber(rate);
    if (eList || rateList) {
        if (points) throw py::value_error("points=True needs one threshold; run rqa once per threshold for their points");
        std::vector<float> thresholds;
        if (eList) {
            const std::vector<double> asked = numberList(e, "e");
            for (double k : asked) {
                thresholds.push_back(threshold(k));
                if (thresholds.back() == 0)
                    throw py::value_error("e holds " + number(k) + ", which counts no pair (a pair recurs when its "
                                          "distance is below e); give thresholds above 0");
            }
        }
        const std::vector<double> rates = rateList ? numberList(rate, "rate") : std::vector<double>();
        std::vector<recurrence::Result> runs;
        {
            py::gil_scoped_release released;
            for (double wanted : rates) thresholds.push_back(recurrence::thresholdForRate(in.parameters, wanted).e);
            runs = recurrence::runAtThresholds(in.parameters, thresholds);
        }
        py::list results;
        for (size_t k = 0; k < runs.size(); ++k) {
            std::optional<recurrence::MoreMeasures> q;
            if (more) q = moreOf(in.parameters, runs[k], thresholds[k], l);
            auto r = resultOfRun(in.parameters, std::move(runs[k]), in.points, l, v);
            if (q) r->more = moreMeasuresOf(*q);
            results.append(py::cast(std::move(r)));
        }
        return std::move(results);
    }
    float chosen = 1.0f;
    if (!e.is_none()) {
        const double asked = py::cast<double>(e);
        // A negative threshold asks for the distance plot, but NaN asks for nothing.
        if (std::isnan(asked))
            throw py::value_error("threshold nan counts no pair; give a number (0.1, or a negative one for the "
                                  "distance plot)");
        chosen = static_cast<float>(asked);
        refuseZero(asked, chosen);
    } else if (!rate.is_none()) {
        const double wanted = oneNumber(rate, "rate", "0.05");
        py::gil_scoped_release released;
        chosen = recurrence::thresholdForRate(in.parameters, wanted).e;
    } else if (!spread.is_none()) {
        if (in.parameters.norm == tesk::OP)
            throw py::value_error("order patterns have a fixed threshold (0.001 on their codes), so e_sd chooses "
                                  "none; drop e_sd, or use the Euclidean, maximum or Manhattan norm");
        // Zero or fewer standard deviations would count nothing or silently
        // turn into the distance plot that a negative threshold asks for.
        const double k = oneNumber(spread, "e_sd", "0.1");
        if (!(k > 0) || !std::isfinite(k))
            throw py::value_error("e_sd " + number(k) + " is no number of standard deviations above 0; give one as "
                                  "e_sd=0.1 (a distance plot is e=-1)");
        chosen = recurrence::thresholdFromSpread(in.parameters.x, k);
        if (chosen == 0) {
            const bool constant = recurrence::thresholdFromSpread(in.parameters.x, 1) == 0;
            throw py::value_error("e_sd=" + number(k) + " gives the threshold 0, " +
                                  (constant ? "as x is constant (its standard deviation is 0)"
                                            : "as that many standard deviations round to 0 as a float32") +
                                  ", and a threshold of 0 counts no pair; give e=... or rate=... instead");
        }
    }
    if (!more) return py::cast(runObject(std::move(in), chosen, l, v, points, progress));
    if (chosen < 0)
        throw py::value_error("more=True measures recurrences; a distance plot (a negative e) has none, give e above 0");
    const recurrence::Parameters p = in.parameters;  // the object takes the series
    auto r = runObject(std::move(in), chosen, l, v, points, progress);
    r->more = moreMeasuresOf(moreOf(p, r->run, chosen, l));
    return py::cast(std::move(r));
}

double thresholdForRate(py::object x, double rate, py::object y, int m, int t, int64_t w,
                        const std::string& normName, py::object kindName, int threads) {
    DefaultFloatingPointState defaultState;
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    py::gil_scoped_release released;
    return recurrence::thresholdForRate(in.parameters, rate).e;
}

}  // namespace

void addRqaBindings(py::module_& mod) {
    define(mod,
           "rqa(x, y=None, *, m=1, t=1, e=None, w=1, l=2, v=2, norm='euclidean', kind=None, points=False, "
           "progress=False, threads=0, rate=None, e_sd=None, more=False)",
           R"(Recurrence plot and its quantification, as the command line computes them.

x, y      numpy arrays of shape (N,) or (N, columns), converted to float32;
          y (same shape) gives a cross plot, or a joint plot with kind='jrp'
m, t      embedding dimension and delay
e         threshold above 0, in the units of x; a negative value makes a
          distance plot. A list of thresholds runs them all in one sweep and
          returns a list of results in the order given (no points, no
          estimators). One of e, rate and e_sd is needed (not under 'op')
rate      instead of e: the smallest threshold whose run reaches this
          recurrence rate in (0, 1] (see threshold_for_rate); a list of
          rates gives a list of results, as a list of thresholds does
e_sd      instead of e: this many (> 0) population standard deviations of all
          values of x (float32 of k * sd, sd in double)
w         Theiler window; l, v: minimal diagonal and vertical line lengths
norm      'euclidean', 'max', 'manhattan' (or 'min', 'l1') or 'op' (order
          patterns), in any case; rate, e_sd and lists are not for 'op'
kind      'rp', 'crp' or 'jrp' (default: 'rp' for one series, 'crp' for two)
points    keep the recurrence points (and the distances of a distance plot)
progress  draw the progress meter on standard error (one threshold)
threads   worker threads; 0 (the default) takes every core, as everywhere
          in the module; results never depend on it
more      also the recurrence-time family, from one more pass: white
          vertical lines W, W_max, W_div, W_entr (lines of 1 row or more,
          border lines counted), T1_entr and T2_entr (recurrence time
          entropies over ln of the largest time), RPDE with MRT and NMPRT
          (Little et al.'s first-return times), NRLINE (lines of at least l,
          with mirror images) and TREND (percent RR per 1,000 diagonals), as
          attributes and Result.more; None without it. The definitions are
          those of tesk-scan --more-measures (tesk-scan(1))

The computation runs without the interpreter lock, in the default
floating-point state. Bad input raises ValueError or TypeError.)",
           [](const Arguments& a) {
               return rqa(a["x"], a["y"], a.integer("m"), a.integer("t"), a["e"], a.count("w"), a.length("l"),
                          a.length("v"), a.text("norm"), a["kind"], a.flag("points"), a.flag("progress"),
                          a.integer("threads"), a["rate"], a["e_sd"], a.flag("more"));
           });

    define(mod, "threshold_for_rate(x, rate, y=None, *, m=1, t=1, w=1, norm='euclidean', kind=None, threads=0)",
           R"(The threshold for a recurrence rate, exact.

The smallest float32 e for which rqa with these settings counts at least
K = ceil(rate * Nemb**2) recurrence points (the product rounded once in
double): all pairs at one distance come in together, so the rate reached
may exceed the one asked for. rate in (0, 1]; a rate that the counted pairs
cannot reach raises ValueError naming the largest reachable one. Not for
'op'. threads: worker threads, 0 (the default) takes every core.)",
           [](const Arguments& a) {
               return thresholdForRate(a["x"], a.real("rate"), a["y"], a.integer("m"), a.integer("t"), a.count("w"),
                                       a.text("norm"), a["kind"], a.integer("threads"));
           });
}

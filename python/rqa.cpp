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
#include "textformat.h"

namespace py = pybind11;
using namespace binding;

// Binds two Python functions to the recurrence library: one runs a quantification, the other finds
// the threshold for a given recurrence rate. Arguments become an Input, the threshold is settled
// from a number, a rate, a spread or a neighbour count, and the request then takes one of four
// routes: a run through the tesk object, a single library run, one sweep over a list, or one run
// per pair of thresholds. Python objects are read and built while the interpreter lock is held,
// and the long computations run with it released. Routes that also want the recurrence-time
// measures compute them before the run is moved into its result.
void addRqaBindings(py::module_& mod);

namespace {

// The point list as numpy arrays, vector indices counted from 0.
void takePoints(Result& r, const tesk& o) {
    // A negative count is raised to 0 before the cast, as it would otherwise turn into a huge
    // size_t.
    const size_t n = static_cast<size_t>(std::max<int64_t>(o.nPoints, 0));
    // Each point takes three values in o.points, so only whole triples count: with 7 stored values
    // and nPoints at 5, kept is 2 and the loops stay within the vector.
    const size_t kept = std::min(n, o.points.size() / 3);
    py::array_t<int64_t> pairs({kept, size_t{2}});
    auto p = pairs.mutable_unchecked<2>();
    for (size_t k = 0; k < kept; ++k) {
        // The stored indices start at 1, so an entry 1 becomes 0 here. The third value of the
        // triple is the distance, read further down.
        p(k, 0) = static_cast<int64_t>(o.points[3 * k]) - 1;
        p(k, 1) = static_cast<int64_t>(o.points[3 * k + 1]) - 1;
    }
    r.points = pairs;
    // Only a distance plot fills r.distances; for other runs the third values are left unread.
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
    // A reference into the by-value Input: the moves below empty this function's own copy, so a
    // caller that still needs the series has to copy them first.
    recurrence::Parameters& p = in.parameters;
    // Made before the block below, which moves the series out of p, and while the lock is still
    // held.
    auto r = resultFor(p, in.points, e, l, v);
    std::unique_ptr<tesk> o;
    {
        // The lock is declared before the floating-point state, so on leaving the block the state
        // is restored first and the lock taken back after it. No Python object may be created or
        // read in between.
        py::gil_scoped_release released;
        DefaultFloatingPointState defaultState;
        // For a single series the second one is a copy of x. It has to be taken in a statement of
        // its own, before the next one moves p.x away; inside the call the order of copy and move
        // would not be fixed.
        std::vector<float> second = p.kind == tesk::RP ? p.x : std::move(p.y);
        // The progress flag is passed inverted: progress=True gives 0, progress=False gives 1.
        o = std::make_unique<tesk>(std::move(p.x), std::move(second), p.ncols, p.m, p.t, e,
                                   static_cast<int>(p.w), p.kind, p.norm, progress ? 0 : 1, points ? 1 : 0,
                                   p.threads);
        r->measures = recurrence::measures(*o, l, v);
        r->run = recurrence::resultOf(*o);
        r->distancePlot = o->distPlot;
        r->N = o->N;
        r->estimable = true;
        // Moved out last, once the measures and the run's result have been taken from the object.
        // That saves a copy, and the object itself is gone when this function returns.
        r->series = std::move(o->x);
    }
    // C's stdout has a buffer apart from Python's. Flushing it here keeps text written during the
    // run from turning up after later Python output.
    std::fflush(stdout);
    // Builds numpy arrays, so it waits until the lock is held again; it reads nothing that was
    // moved out of the object.
    if (points) takePoints(*r, *o);
    return r;
}

// The settings of more=True from its keywords, checked; none without more=True,
// which the other keywords then may not leave their defaults without.
using More = std::optional<recurrence::MoreSettings>;
More moreSettingsOf(bool more, long w_min, bool border, double margin) {
    // These defaults repeat those in the signature text given to define() and must change together
    // with them. Only the values are compared, so w_min=1 spelled out without more=True passes,
    // while w_min=2 is refused.
    const bool changed = w_min != 1 || !border || margin != 0.1;
    if (!more) {
        if (changed)
            throw py::value_error("w_min, border_white_lines and trend_margin set the measures of more=True; give "
                                  "more=True as well");
        return std::nullopt;
    }
    if (w_min < 1) throw py::value_error("w_min " + number(static_cast<double>(w_min)) + " is no line length; give 1 or more");
    // Written as a negation so that NaN, for which both comparisons are false, is refused too. 0
    // is accepted and 1 is not.
    if (!(margin >= 0 && margin < 1))
        throw py::value_error("trend_margin " + number(margin) + " is no share of Nemb in [0, 1); give one as 0.1");
    recurrence::MoreSettings s;
    s.w_min = w_min;
    s.borderWhiteLines = border;
    s.trendMargin = margin;
    return s;
}

// The recurrence-time measures of a run: from the counts of its own sweep
// when it made them (Parameters::more), else from one more pass at its
// threshold (an object's run).
recurrence::MoreMeasures moreOf(const recurrence::Parameters& p, const recurrence::Result& run, float e, long l,
                                const recurrence::MoreSettings& settings) {
    // The caller must hold the lock on entry, so the functions below call this only after their
    // own release has ended.
    py::gil_scoped_release released;
    return refusedAsValueError([&] {
        // Only the chosen side of the conditional is evaluated, so counts already in the run cost
        // no second pass. The extra pass needs a p that still has its series.
        return recurrence::moreMeasures(run, run.more ? *run.more : recurrence::moreCounts(p, e, settings), l, p.w,
                                        settings);
    });
}

// A threshold of 0 (or one that rounds to 0 as a float) counts no pair, as a
// pair recurs when its distance is below e.
void refuseZero(double asked, float e) {
    // The test is on the rounded float, and the asked value only shapes the message: 1e-50 becomes
    // 0 as a float and is told so. Negative thresholds pass, and so does NaN, which the caller has
    // to catch itself.
    if (e == 0)
        throw py::value_error("e=" + number(asked) + (asked == 0 ? "" : " rounds to 0 as a float32 and") +
                              " counts no pair (a pair recurs when its distance is below e); give a threshold above "
                              "0, as e=0.1, or a negative one for the distance plot");
}

// A positive number of standard deviations, as e_sd takes it.
double spreadOf(const py::object& spread) {
    // Zero or fewer standard deviations would count nothing or silently
    // turn into the distance plot that a negative threshold asks for.
    const double k = oneNumber(spread, "e_sd", "0.1");
    // The negated comparison catches NaN along with 0 and negative numbers; infinity is above 0
    // and needs the second test.
    if (!(k > 0) || !std::isfinite(k))
        throw py::value_error("e_sd " + number(k) + " is no number of standard deviations above 0; give one as "
                              "e_sd=0.1 (a distance plot is e=-1)");
    return k;
}

// One number or a list, as e and rate take them, and their partners e2 and
// rate2: both, one pair to a row.
std::pair<std::vector<double>, std::vector<double>> pairedList(const py::object& first, const char* firstName,
                                                               const py::object& second, const char* secondName,
                                                               bool& list) {
    // One list among the two is enough to make the answer a list: e=[0.1] with e2=0.2 pairs up as
    // one row and gives a list of one result.
    list = !isNumber(first) || !isNumber(second);
    // A single number becomes a vector of one, so that numbers and lists share the code that
    // follows.
    auto values = [](const py::object& given, const char* name) {
        return isNumber(given) ? std::vector<double>{py::cast<double>(given)} : numberList(given, name);
    };
    const std::vector<double> a = values(first, firstName), b = values(second, secondName);
    // A single number is not stretched to fit a list: e=0.1 with three values of e2 is 1 against 3
    // and is refused.
    if (a.size() != b.size())
        throw py::value_error(std::string(firstName) + " has " + textformat::integer(static_cast<long long>(a.size())) +
                              " values but " + secondName + " has " +
                              textformat::integer(static_cast<long long>(b.size())) +
                              "; the lists pair up one by one");
    return {a, b};
}

// A joint plot with a threshold per series: e and e2, rate and rate2 (each
// series at its own rate, found on that series alone), or e_sd (each series'
// own spread). One run of the library per pair.
py::object perSeries(Input& in, py::object e, py::object e2, py::object rate, py::object rate2, py::object spread,
                     long l, long v, bool points, const More& more) {
    // A reference, so the e2 and more set on p below are what each run and each result are given.
    recurrence::Parameters& p = in.parameters;
    if (p.norm == tesk::OP)
        throw py::value_error("order patterns have one fixed threshold (0.001 on their codes), not one per series; "
                              "drop e2, rate2 and e_sd, or use another norm");
    if (points)
        throw py::value_error("points=True needs the object's joint plot, with one threshold for both series; "
                              "drop points, or give e alone");
    // Stays false on the e_sd route, which takes one number and so returns one result, not a list.
    bool list = false;
    // Parallel vectors: firsts[k] and seconds[k] are the thresholds of run k.
    std::vector<float> firsts, seconds;
    if (!e2.is_none()) {
        const auto [asked, asked2] = pairedList(e, "e", e2, "e2", list);
        // All pairs are converted and checked before any run starts, so a zero at the end of a
        // long list is refused before time is spent on the others.
        for (size_t k = 0; k < asked.size(); ++k) {
            firsts.push_back(threshold(asked[k]));
            seconds.push_back(threshold(asked2[k]));
            refuseZero(asked[k], firsts.back());
            refuseZero(asked2[k], seconds.back());
        }
    } else if (!rate2.is_none()) {
        // The lists are read from Python objects, which has to be finished before the next line
        // gives up the lock.
        const auto [wanted, wanted2] = pairedList(rate, "rate", rate2, "rate2", list);
        py::gil_scoped_release released;
        for (size_t k = 0; k < wanted.size(); ++k) {
            // Each search sees one series only, so the two thresholds do not depend on each other;
            // the pair meets first in the joint run.
            firsts.push_back(recurrence::thresholdForRate(recurrence::seriesAlone(p, 0), wanted[k]).e);
            seconds.push_back(recurrence::thresholdForRate(recurrence::seriesAlone(p, 1), wanted2[k]).e);
        }
    } else {
        // One k serves both series, each by its own spread: with k = 0.1 and standard deviations
        // of 2 and 5, the thresholds are 0.2 for x and 0.5 for y.
        const double k = spreadOf(spread);
        firsts.push_back(recurrence::thresholdFromSpread(p.x, k));
        seconds.push_back(recurrence::thresholdFromSpread(p.y, k));
        // Loops over the two only so that the message can name the series whose threshold came out
        // as 0.
        for (const auto& [chosen, name] : {std::pair<float, const char*>{firsts[0], "x"}, {seconds[0], "y"}})
            if (chosen == 0)
                throw py::value_error("e_sd=" + number(k) + " gives " + name +
                                      " the threshold 0, which counts no pair; give e=... and e2=..., or rate=... "
                                      "and rate2=..., instead");
    }
    std::vector<recurrence::Result> runs;
    // Set before the runs, so that each makes the extra counts in its own sweep and moreOf can use
    // them.
    p.more = more;
    {
        py::gil_scoped_release released;
        for (size_t k = 0; k < firsts.size(); ++k) {
            // The second threshold travels in p and the first as an argument, so p.e2 must be set
            // anew before each run.
            p.e2 = seconds[k];
            runs.push_back(recurrence::run(p, firsts[k]));
        }
    }
    py::list results;
    for (size_t k = 0; k < runs.size(); ++k) {
        // The loop above left p.e2 at the last pair's value. With e2 = 0.2 and 0.4, the first
        // result would otherwise be built with 0.4.
        p.e2 = seconds[k];
        std::optional<recurrence::MoreMeasures> q;
        // Comes before the move of runs[k] in the next statement, as it still reads that run.
        if (more) q = moreOf(p, runs[k], firsts[k], l, *more);
        auto r = resultOfRun(p, std::move(runs[k]), in.points, l, v);
        if (q) r->more = moreMeasuresOf(*q);
        // Without a list there is exactly one pair, so the first pass returns its result bare.
        if (!list) return py::cast(std::move(r));
        results.append(py::cast(std::move(r)));
    }
    return std::move(results);
}

// One run through the library, for plots that no object holds (a joint plot
// of two shapes, local thresholds): no points, no estimators.
py::object libraryRun(Input& in, float e, long l, long v, const More& more) {
    // Has to precede the run, which then collects the counts that moreOf reads.
    in.parameters.more = more;
    // The lock is released inside the lambda, so it is held again as soon as the lambda is left,
    // by an exception as well as by a return.
    recurrence::Result run = refusedAsValueError([&] {
        py::gil_scoped_release released;
        return recurrence::run(in.parameters, e);
    });
    std::optional<recurrence::MoreMeasures> q;
    // Taken while run is still whole; the next statement moves it into the result.
    if (more) q = moreOf(in.parameters, run, e, l, *more);
    auto r = resultOfRun(in.parameters, std::move(run), in.points, l, v);
    if (q) r->more = moreMeasuresOf(*q);
    return py::cast(std::move(r));
}

// The cases are sorted out in turn, and each special one returns: neighbours, a threshold per
// series, a list, then a single threshold. Later steps rely on this, so their order matters; the
// list code, for instance, never meets e2 or rate2.
py::object rqa(py::object x, py::object y, int m, int t, py::object e, int64_t w, long l, long v,
               const std::string& normName, py::object kindName, bool points, bool progress, int threads,
               py::object rate, py::object spread, const More& more, py::object e2, py::object rate2,
               py::object normalize, int64_t neighbours) {
    DefaultFloatingPointState defaultState;  // for the conversion to float32 as well
    // The truth values add up as 0 or 1: e with rate makes 2 and is refused. A neighbours value
    // other than 0 counts as given, also a negative one.
    const int given = !e.is_none() + !rate.is_none() + !spread.is_none() + (neighbours != 0);
    if (given > 1) throw py::value_error("give one of e=..., rate=..., e_sd=... and neighbours=..., not several");
    Input in = toInput(x, y, m, t, w, normName, kindName, threads, normalizationOf(normalize));
    // Handled before the checks for a missing or zero threshold, since this route passes 0 as e
    // and leaves the thresholds to the neighbour count.
    if (neighbours != 0) {
        if (points) throw py::value_error("points=True keeps the points of one threshold; drop it for neighbours=...");
        if (!e2.is_none() || !rate2.is_none())
            throw py::value_error("neighbours=... sets one threshold per column for both series; drop e2 and rate2");
        in.parameters.neighbours = neighbours;
        return libraryRun(in, 0.0f, l, v, more);
    }
    const bool joint = in.parameters.kind == tesk::JRP;
    if ((!e2.is_none() || !rate2.is_none()) && !joint)
        throw py::value_error("e2 and rate2 are a joint plot's second series' own threshold and rate; give y with "
                              "kind='jrp', or leave them out");
    if (!e2.is_none() && e.is_none())
        throw py::value_error("e2 pairs with e, the first series' threshold; give e=... as well (rate2 pairs with rate)");
    // With the check above and the limit of one threshold choice, e2 and rate2 can no longer both
    // be set here: together they would need both e and rate.
    if (!rate2.is_none() && rate.is_none())
        throw py::value_error("rate2 pairs with rate, the first series' own rate; give rate=... as well (e2 pairs "
                              "with e)");
    // A joint plot with e_sd goes this way even without e2 or rate2, as each series has its own
    // spread. With e or rate alone it stays below and uses one threshold for both.
    if (!e2.is_none() || !rate2.is_none() || (joint && !spread.is_none()))
        return perSeries(in, e, e2, rate, rate2, spread, l, v, points, more);
    // Order patterns have their own threshold (0.001 on their codes); every
    // other run needs one, as there is no threshold that suits every series.
    if (given == 0 && in.parameters.norm != tesk::OP)
        throw py::type_error("rqa() needs a threshold: give e=... in the units of x, rate=... (a recurrence rate, "
                             "as rate=0.05) or e_sd=... (standard deviations of x, as e_sd=0.1)");
    // At most one of the two is true, as e and rate given together were refused above.
    const bool eList = !e.is_none() && !isNumber(e), rateList = !rate.is_none() && !isNumber(rate);
    if (eList || rateList) {
        if (points) throw py::value_error("points=True needs one threshold; run rqa once per threshold for their points");
        std::vector<float> thresholds;
        if (eList) {
            const std::vector<double> asked = numberList(e, "e");
            for (double k : asked) {
                thresholds.push_back(threshold(k));
                // Tested after the conversion to float, so a value that only rounds to 0 is
                // refused as well.
                if (thresholds.back() == 0)
                    throw py::value_error("e holds " + number(k) + ", which counts no pair (a pair recurs when its "
                                          "distance is below e); give thresholds above 0");
            }
        }
        // Read while the lock is held. For a list of thresholds it stays empty, and the search
        // loop below then does nothing.
        const std::vector<double> rates = rateList ? numberList(rate, "rate") : std::vector<double>();
        std::vector<recurrence::Result> runs;
        std::vector<recurrence::RateThreshold> found;
        in.parameters.more = more;
        {
            py::gil_scoped_release released;
            for (double wanted : rates) {
                // The full search result is kept, not just its threshold, because the warning
                // after the sweep needs it and the lock.
                found.push_back(recurrence::thresholdForRate(in.parameters, wanted));
                thresholds.push_back(found.back().e);
            }
            // All thresholds share one sweep, and runs[k] belongs to thresholds[k]; the loop that
            // builds the results depends on that order.
            runs = recurrence::runAtThresholds(in.parameters, thresholds);
        }
        // found is empty when thresholds were given directly, so only rates can lead to a warning
        // here.
        for (size_t k = 0; k < found.size(); ++k) warnIfFarPastTheRate(found[k], rates[k]);
        py::list results;
        for (size_t k = 0; k < runs.size(); ++k) {
            std::optional<recurrence::MoreMeasures> q;
            if (more) q = moreOf(in.parameters, runs[k], thresholds[k], l, *more);
            auto r = resultOfRun(in.parameters, std::move(runs[k]), in.points, l, v);
            if (q) r->more = moreMeasuresOf(*q);
            results.append(py::cast(std::move(r)));
        }
        return std::move(results);
    }
    // This value survives only for order patterns run without e, rate or e_sd, as other norms were
    // refused above. Being positive, it also passes the distance-plot check further down.
    float chosen = 1.0f;
    if (!e.is_none()) {
        const double asked = py::cast<double>(e);
        // A negative threshold asks for the distance plot, but NaN asks for nothing.
        if (std::isnan(asked))
            throw py::value_error("threshold nan counts no pair; give a number (0.1, or a negative one for the "
                                  "distance plot)");
        chosen = static_cast<float>(asked);
        // Checked after the cast, since 1e-50 is above 0 as a double but 0 as a float. A negative
        // value passes and gives the distance plot.
        refuseZero(asked, chosen);
    } else if (!rate.is_none()) {
        const double wanted = oneNumber(rate, "rate", "0.05");
        recurrence::RateThreshold found;
        {
            py::gil_scoped_release released;
            found = recurrence::thresholdForRate(in.parameters, wanted);
        }
        // Outside the block above, as a Python warning needs the lock.
        warnIfFarPastTheRate(found, wanted);
        chosen = found.e;
    } else if (!spread.is_none()) {
        if (in.parameters.norm == tesk::OP)
            throw py::value_error("order patterns have a fixed threshold (0.001 on their codes), so e_sd chooses "
                                  "none; drop e_sd, or use the Euclidean, maximum or Manhattan norm");
        const double k = spreadOf(spread);
        // Only x sets the threshold, also for a cross plot with a second series; joint plots have
        // already gone to perSeries.
        chosen = recurrence::thresholdFromSpread(in.parameters.x, k);
        if (chosen == 0) {
            // Asking again with k = 1 tells the two causes apart: if one whole standard deviation
            // also gives 0, x does not vary; otherwise k was too small, as 1e-50 is for a
            // deviation of 1.
            const bool constant = recurrence::thresholdFromSpread(in.parameters.x, 1) == 0;
            throw py::value_error("e_sd=" + number(k) + " gives the threshold 0, " +
                                  (constant ? "as x is constant (its standard deviation is 0)"
                                            : "as that many standard deviations round to 0 as a float32") +
                                  ", and a threshold of 0 counts no pair; give e=... or rate=... instead");
        }
    }
    // Comes after the threshold is settled, so e and rate work alike for a joint plot of two
    // shapes; only the kind of run changes.
    if (ownSecondSeries(in.parameters)) {
        // Columns per series: the library's run, as no object holds two shapes.
        if (points)
            throw py::value_error("points=True needs the object's joint plot, whose series have the same columns; "
                                  "drop points, or give y as many columns as x");
        return libraryRun(in, chosen, l, v, more);
    }
    // Nothing needs the series after this run, so they are moved into it without a copy.
    if (!more) return py::cast(runObject(std::move(in), chosen, l, v, points, progress));
    // Only an e given by the caller can be negative here, and it is refused before the run rather
    // than after it.
    if (chosen < 0)
        throw py::value_error("more=True measures recurrences; a distance plot (a negative e) has none, give e above 0");
    // The copy must come before the move in the next line, because moreOf makes its own pass over
    // the series. Only more=True pays for this second copy.
    const recurrence::Parameters p = in.parameters;  // the object takes the series
    auto r = runObject(std::move(in), chosen, l, v, points, progress);
    r->more = moreMeasuresOf(moreOf(p, r->run, chosen, l, *more));
    return py::cast(std::move(r));
}

// Uses the same conversion, normalization and floating-point state as rqa, so equal settings
// search the same float32 data. The float found widens to a double exactly, so passing it back as
// e gives the same threshold.
double thresholdForRate(py::object x, double rate, py::object y, int m, int t, int64_t w,
                        const std::string& normName, py::object kindName, int threads, py::object normalize) {
    DefaultFloatingPointState defaultState;
    Input in = toInput(x, y, m, t, w, normName, kindName, threads, normalizationOf(normalize));
    // Released only once the Python arguments have been converted; the search in the return
    // statement still runs without the lock.
    py::gil_scoped_release released;
    return recurrence::thresholdForRate(in.parameters, rate).e;
}

}  // namespace

void addRqaBindings(py::module_& mod) {
    // The first string is the signature with its defaults, the second the help text. The lambda
    // fetches arguments by name, so a renamed or added keyword has to change in both the signature
    // and the lambda.
    define(mod,
           "rqa(x, y=None, *, m=1, t=1, e=None, w=1, l=2, v=2, norm='euclidean', kind=None, points=False, "
           "progress=False, threads=0, rate=None, e_sd=None, more=False, e2=None, rate2=None, normalize=None, "
           "neighbours=0, w_min=1, border_white_lines=True, trend_margin=0.1)",
           R"(Recurrence plot and its quantification, as the command line computes them.

x, y      numpy arrays of shape (N,) or (N, columns), converted to float32;
          y (same shape) gives a cross plot, or a joint plot with kind='jrp'
          (whose y may have columns of its own: each series is measured alone)
m, t      embedding dimension and delay
e         threshold above 0, in the units of x; a negative value makes a
          distance plot. A list of thresholds runs them all in one sweep and
          returns a list of results in the order given (no points, no
          estimators). One of e, rate and e_sd is needed (not under 'op')
rate      instead of e: the smallest threshold whose run reaches this
          recurrence rate in (0, 1] (see threshold_for_rate); a list of
          rates gives a list of results, as a list of thresholds does;
          a RuntimeWarning says when ties carry the run more than a tenth
          past the rate (its RR is then not the rate)
e_sd      instead of e: this many (> 0) population standard deviations of all
          values of x (float32 of k * sd, sd in double); under 'jrp' each
          series takes as many of its own
neighbours  instead of e: k >= 1 gives each column j its own threshold, the
          float above the distance of its k-th nearest counted neighbour
          (outside the Theiler band), so that it holds at least k points
          (exactly k without ties; k + 1 with its own pair for w <= 0 outside
          'crp'). The plot is asymmetric and RR fixed by construction; the
          result's e is NaN and its column_thresholds hold each column's;
          no points, no estimators (tesk.h, "Local thresholds", says what
          each measure then means)
e2, rate2 'jrp' only: the second series' own threshold, paired with e, or
          its own recurrence rate, paired with rate (each series then at the
          exact threshold of its own rate, found on it alone). A pair recurs
          when d_x < e and d_y < e2: two float32 comparisons, no rescaling.
          Lists pair up element by element. The results have e2 and no
          estimators nor points (as pyunicorn's threshold=(ex, ey))
normalize 'zscore' (each column less its mean, over its population standard
          deviation), 'unit' (into [0, 1]) or 'none' (default; True is
          'zscore'): each series and column on its own, over the whole
          series, before anything else; in double, rounded to float32 once;
          a constant column raises ValueError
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
          with mirror images) and TREND (percent RR per 1,000 diagonals);
          then DET, L, L_max and L_entr of the lines corrected for the
          plot's border: DET_dibo ... L_entr_dibo (border lines discarded),
          DET_censi ... (each counted as the longest line off the line of
          identity) and DET_kelo ... (only the longest kept, with its mirror
          image); as attributes and Result.more, None without it. The
          definitions are those of tesk-scan --more-measures (tesk-scan(1))
w_min     more=True: the shortest white vertical line counted (--wmin)
border_white_lines
          more=True: count the white lines that touch the first or last row
          of their column (True, the default); False leaves them out, as
          tesk-scan --inner-white-lines does (peers differ)
trend_margin
          more=True: the share of Nemb in [0, 1) that TREND leaves out at the
          far end of its diagonals, tau = max(1, w) .. Nemb - max(1,
          floor(trend_margin * Nemb)) (--trend-margin; 0.1 as first defined)

The computation runs without the interpreter lock, in the default
floating-point state. Bad input raises ValueError or TypeError.)",
           [](const Arguments& a) {
               // The more settings are built as an argument of this call, so a bad w_min or
               // trend_margin is refused before rqa converts any series.
               return rqa(a["x"], a["y"], a.integer("m"), a.integer("t"), a["e"], a.count("w"), a.length("l"),
                          a.length("v"), a.text("norm"), a["kind"], a.flag("points"), a.flag("progress"),
                          a.integer("threads"), a["rate"], a["e_sd"],
                          moreSettingsOf(a.flag("more"), a.length("w_min"), a.flag("border_white_lines"),
                                         a.real("trend_margin")),
                          a["e2"], a["rate2"], a["normalize"], a.count("neighbours"));
           });

    define(mod,
           "threshold_for_rate(x, rate, y=None, *, m=1, t=1, w=1, norm='euclidean', kind=None, threads=0, "
           "normalize=None)",
           R"(The threshold for a recurrence rate, exact.

The smallest float32 e for which rqa with these settings counts at least
K = ceil(rate * Nemb**2) recurrence points (the product rounded once in
double): all pairs at one distance come in together, so the rate reached
may exceed the one asked for. rate in (0, 1]; a rate that the counted pairs
cannot reach raises ValueError naming the largest reachable one. Not for
'op'. threads: worker threads, 0 (the default) takes every core.
A joint plot's threshold is that of the larger of each pair's two distances;
a series' own threshold is threshold_for_rate of that series alone.
normalize: as for rqa.)",
           [](const Arguments& a) {
               // The rate is read as one real number, so there is no list form here as there is in
               // rqa.
               return thresholdForRate(a["x"], a.real("rate"), a["y"], a.integer("m"), a.integer("t"), a.count("w"),
                                       a.text("norm"), a["kind"], a.integer("threads"), a["normalize"]);
           });
}

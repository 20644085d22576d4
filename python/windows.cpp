// tesk.windows: RQA in windows along the main diagonal.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "fpstate.h"
#include "surrogates.h"

namespace py = pybind11;
using namespace binding;

void addWindowBindings(py::module_& mod);

namespace {

// bands=True and what goes with it; the others given without it are refused.
struct BandRequest {
    bool wanted = false;
    // Used only when wanted is true. Fields whose argument was not given keep the library's
    // defaults.
    surrogates::BandSettings settings;
};

// Runs while the arguments of windowsOf are being evaluated, so a wrong band setting is refused
// before any series is converted or any window computed.
BandRequest bandRequestOf(const Arguments& a) {
    BandRequest request;
    request.wanted = a.flag("bands");
    if (!request.wanted) {
        // What counts is whether an argument was given, not its value: alpha=0.05 without
        // bands=True is refused although it equals the default.
        for (const char* name : {"bootstrap", "alpha", "band_sample", "seed"})
            if (!a.isNone(name)) throw py::value_error(std::string(name) + " belongs to the bands; give bands=True as well");
        return request;
    }
    if (a.flag("results")) throw py::value_error("bands=True adds columns to the table; leave out results=True");
    surrogates::BandSettings& s = request.settings;
    // The same minimal lengths as for the windows' own measures; with others, the band would
    // describe different measures from the ones it is compared with.
    s.lmin = a.length("l"), s.vmin = a.length("v");
    if (!a.isNone("bootstrap")) {
        s.resamples = a.count("bootstrap");
        if (s.resamples < 1) throw py::value_error("bootstrap must be at least 1 resample (500 by default)");
    }
    if (!a.isNone("alpha")) {
        s.alpha = a.real("alpha");
        // Written as a negated range test so that NaN, for which both comparisons are false, is
        // refused as well.
        if (!(s.alpha > 0 && s.alpha < 1)) throw py::value_error("alpha must lie in (0, 1), as 0.05 for a 95 % band");
    }
    if (!a.isNone("band_sample"))
        s.sample = refusedAsValueError([&] { return surrogates::bandSampleNamed(a.text("band_sample")); });
    if (!a.isNone("seed")) {
        // Read as a signed number so that a negative seed can be recognised; cast straight to
        // uint64_t, -1 would become 18446744073709551615.
        const int64_t seed = a.count("seed");
        if (seed < 0) throw py::value_error("seed must be 0 or more");
        s.seed = static_cast<uint64_t>(seed);
    }
    return request;
}

// The band columns of tesk-scan --bands: X_band_low, X_band_high (float32)
// and X_outside (bool: the window's own X, as the table holds it, outside the
// band as rounded to float32), for X = DET, L, LAM, TT.
void addBandColumns(py::dict& table, const std::vector<recurrence::WindowResult>& found,
                    const surrogates::BandSettings& settings) {
    // The lines of all windows go into one pool, and the bootstrap runs once over it. The bounds
    // are therefore the same for every window, and only the outside column differs from row to
    // row.
    surrogates::LinePools pools;
    for (const recurrence::WindowResult& k : found) surrogates::addWindow(pools, k.result);
    const surrogates::Bands bands = refusedAsValueError([&] { return surrogates::lineBootstrap(pools, settings); });
    const size_t n = found.size();
    for (size_t i = 0; i < surrogates::bandMeasureNames().size(); ++i) {
        const std::string& x = surrogates::bandMeasureNames()[i];
        // The bounds are brought to their written form before the comparison, so X_outside agrees
        // with the numbers that a reader of the table sees.
        const surrogates::Band written = surrogates::asWritten(surrogates::bandOf(bands, i));
        // Reads the measure's column back from the table, so addMeasureColumns must have run
        // before. The local array also keeps the memory behind value alive through the loop over
        // the windows.
        const py::array_t<float> values = table[x.c_str()].cast<py::array_t<float>>();
        const float* value = values.data();
        table[(x + "_band_low").c_str()] = column<float>(n, [&](size_t) { return static_cast<float>(written.low); });
        table[(x + "_band_high").c_str()] = column<float>(n, [&](size_t) { return static_cast<float>(written.high); });
        table[(x + "_outside").c_str()] = column<bool>(n, [&](size_t k) { return surrogates::outside(value[k], written); });
    }
}

// Settles which threshold rule applies, computes all windows without the interpreter lock, and
// then returns either a list of Results or a dict of columns. The settings for all windows go into
// in.parameters, those of the windowing into windowing; e2 belongs to the former although e
// belongs to the latter.
py::object windowsOf(py::object x, py::object y, int64_t width, int64_t step, int m, int t, py::object e,
                     py::object rate, int64_t w, long l, long v, const std::string& normName, py::object kindName,
                     int threads, bool results, py::object e2, py::object rate2, py::object normalize,
                     const BandRequest& bands, int64_t neighbours) {
    DefaultFloatingPointState defaultState;
    Input in = toInput(x, y, m, t, w, normName, kindName, threads, normalizationOf(normalize));
    in.parameters.neighbours = neighbours;
    const bool joint = in.parameters.kind == tesk::JRP;
    if ((!e2.is_none() || !rate2.is_none()) && !joint)
        throw py::value_error("e2 and rate2 are a joint plot's second series' own threshold and rate; give y with "
                              "kind='jrp', or leave them out");
    if (!e2.is_none() && e.is_none()) throw py::value_error("e2 pairs with e; give e=... as well");
    if (!rate2.is_none() && rate.is_none()) throw py::value_error("rate2 pairs with rate; give rate=... as well");
    // Order patterns have their own threshold, so neither is needed there.
    const bool fixed = (in.parameters.norm == tesk::OP || neighbours != 0) && e.is_none() && rate.is_none();
    // The two sides are equal when both e and rate are missing or both are given, and either case
    // is refused. With norm='op' and neither given, fixed is true and the test is skipped; with
    // norm='op' and only rate given, fixed is false but exactly one is present, so it passes.
    if (!fixed && e.is_none() == rate.is_none())
        throw py::value_error("give the windows one threshold e=..., one recurrence rate rate=... or neighbours=...");
    recurrence::WindowSettings windowing;
    windowing.width = width, windowing.step = step;
    if (!rate.is_none()) windowing.rate = oneNumber(rate, "rate", "0.05");
    if (!rate2.is_none()) windowing.rate2 = oneNumber(rate2, "rate2", "0.05");
    if (!e2.is_none()) {
        const double asked = oneNumber(e2, "e2", "0.1");
        in.parameters.e2 = threshold(asked);
        // Tests the converted threshold and not the number asked for, so a value that becomes 0 in
        // the conversion is refused too, while the message still quotes what was typed.
        if (*in.parameters.e2 == 0)
            throw py::value_error("e2=" + number(asked) + " counts no pair in any window; give a threshold above 0");
    }
    if (!e.is_none()) {
        const double asked = oneNumber(e, "e", "0.1");
        windowing.e = threshold(asked);
        if (windowing.e == 0)
            throw py::value_error("e=" + number(asked) +
                                  " counts no pair in any window (a pair recurs when its distance is below e); give "
                                  "a threshold above 0, as e=0.1");
    }
    // The lock is released inside the wrapped call, so an exception from the library takes it back
    // while unwinding, before refusedAsValueError deals with the error and Python is touched
    // again.
    std::vector<recurrence::WindowResult> found = refusedAsValueError([&] {
        py::gil_scoped_release released;
        return recurrence::windows(in.parameters, windowing);
    });
    if (results) {
        py::list list;
        // Moves each run out of found, which is then used up; this branch has to return without
        // building the table. Both point indices are inclusive, so a window from 0 to 99 has 99 -
        // 0 + 1 = 100 data points.
        for (recurrence::WindowResult& k : found)
            list.append(resultOfRun(in.parameters, std::move(k.result), k.last_point - k.first_point + 1, l, v));
        return std::move(list);
    }
    const size_t n = found.size();
    py::dict table;
    table["first_vector"] = column<int64_t>(n, [&](size_t k) { return found[k].first_vector; });
    table["last_vector"] = column<int64_t>(n, [&](size_t k) { return found[k].last_vector; });
    table["first_point"] = column<int64_t>(n, [&](size_t k) { return found[k].first_point; });
    table["last_point"] = column<int64_t>(n, [&](size_t k) { return found[k].last_point; });
    // Pointers into found, so that no run is copied. They hold only as long as found is neither
    // resized nor moved from.
    std::vector<const recurrence::Result*> runs(n);
    for (size_t k = 0; k < n; ++k) runs[k] = &found[k].result;
    addMeasureColumns(table, runs, l, v);
    // Must follow addMeasureColumns, whose DET, L, LAM and TT columns are compared with the bands.
    if (bands.wanted) addBandColumns(table, found, bands.settings);
    if (e2.is_none() && rate2.is_none()) return std::move(table);
    // The second series' own thresholds, after threshold.
    py::dict ordered;
    // A dict keeps its insertion order and new keys go to the end, so placing threshold2 right
    // after threshold means building a second dict. The arrays themselves are shared, not copied.
    for (auto item : table) {
        ordered[item.first] = item.second;
        // A run without a second threshold of its own shows its first one here, so the column has
        // a value in every row.
        if (py::cast<std::string>(item.first) == "threshold")
            ordered["threshold2"] = column<float>(n, [&](size_t k) { return found[k].result.e2.value_or(found[k].result.e); });
    }
    return std::move(ordered);
}

}  // namespace

void addWindowBindings(py::module_& mod) {
    define(mod,
           "windows(x, y=None, *, width, step, m=1, t=1, e=None, rate=None, w=1, l=2, v=2, norm='euclidean', "
           "kind=None, threads=0, results=False, e2=None, rate2=None, normalize=None, bands=False, bootstrap=None, "
           "alpha=None, band_sample=None, seed=None, neighbours=0)",
           R"(RQA in windows along the main diagonal, window by window.

Window k covers the embedded vectors k*step .. k*step + width - 1, for every
k whose window fits: (Nemb - width) // step + 1 windows, a last partial one
dropped. Each is, bit for bit, tesk.rqa on the data points it covers,
first_point .. last_point, with the same m, t, w, l, v, norm and kind.

x, y, m, t, w, l, v, norm, kind   as for tesk.rqa
e         one threshold (> 0) for every window, or
rate      one recurrence rate in (0, 1]: each window at its own exact threshold
neighbours  instead of e: local thresholds as in tesk.rqa, each window's
          from its own cut series (threshold then NaN)
threads   worker threads; 0 (the default) takes every core (results never depend on it)
results   return a list of tesk.Result (without estimators) instead of a table
e2, rate2 'jrp' only: the second series' own threshold (with e) or rate (with
          rate: each window finds each series' own threshold on its cut of
          that series alone); the table then gains threshold2
normalize 'zscore', 'unit' or 'none': as for tesk.rqa, on the whole series
          before the windows are cut
bands     add the line bootstrap's confidence band of DET, L, LAM and TT
          (Schinkel et al. 2009), as tesk-scan --bands: the diagonal and
          vertical lines of all windows pooled, bootstrap resamples (500 by
          default) drawn with replacement, the alpha/2 and 1 - alpha/2
          quantiles of their measures (alpha 0.05 by default) as the band;
          band_sample 'window' (the default) draws a window's mean number of
          lines per resample (the spread one window has), 'pooled' the whole
          pool's (narrow, around the pooled measure); seed (0 by default)
          fixes the resamples, the same seed the same band as tesk-scan's

Returns a table, a dict of numpy arrays named as the companion command's
columns: first_vector, last_vector, first_point, last_point (0-based,
inclusive; int64), threshold (the one used, float32), nPoints (int64), and
the measures RR ... T2 of the results file (float32; L_max, V_max int64);
with bands, X_band_low and X_band_high (float32, the same on every row) and
X_outside (bool: the window's X below or above its band) for X = DET, L,
LAM, TT.)",
           [](const Arguments& a) {
               // Arguments are looked up by name, so each name here must be spelled as in the
               // signature text above, which also holds the defaults. C++ does not fix the order
               // in which these calls are evaluated, so with several bad arguments it is open
               // which one is reported.
               return windowsOf(a["x"], a["y"], a.count("width"), a.count("step"), a.integer("m"), a.integer("t"),
                                a["e"], a["rate"], a.count("w"), a.length("l"), a.length("v"), a.text("norm"),
                                a["kind"], a.integer("threads"), a.flag("results"), a["e2"], a["rate2"],
                                a["normalize"], bandRequestOf(a), a.count("neighbours"));
           });
}

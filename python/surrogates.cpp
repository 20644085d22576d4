// tesk.surrogates and tesk.significance: seeded surrogate series and the rank
// test of every measure of a run against them.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstring>
#include <string>
#include <vector>

#include "binding.h"
#include "fpstate.h"
#include "surrogates.h"

namespace py = pybind11;
using namespace binding;

// Makes surrogate series and tests a run's measures against them, for Python. A call first passes
// settingsOf, which turns the kind and its options into library settings and refuses options of
// another kind; toInput then converts the series. The library computes with the interpreter lock
// released, so what it needs is taken from the Python objects beforehand and the tables are built
// afterwards. makeSurrogates copies the series into one array, significance turns the tests into a
// dict of columns, and rankTest applies the library's rank test to values the caller supplies.
void addSurrogateBindings(py::module_& mod);

namespace {

// Shared by makeSurrogates and significance, so both accept the same options. The options that
// depend on the kind arrive as Python objects because None has to stay distinct from a number: an
// option given to the wrong kind is refused, not ignored.
surrogates::SurrogateSettings settingsOf(const py::object& kind, uint64_t seed, const py::object& blockLength,
                                         int iterations, const py::object& twinDistance) {
    // Tested before the cast below, so that a number or a list gets this message with the valid
    // names and not pybind11's own cast error.
    if (!py::isinstance<py::str>(kind))
        throw py::type_error("kind must be a name: 'shuffle', 'circular', 'block', 'ft', 'aaft', 'iaaft' or 'twin'");
    surrogates::SurrogateSettings s;
    s.kind = refusedAsValueError([&] { return surrogates::kindNamed(py::cast<std::string>(kind)); });
    s.seed = seed;
    s.iterationLimit = iterations;
    const bool block = s.kind == surrogates::Kind::Block;
    // Block length has no default: it is required for this kind and refused for the others, so
    // past these two tests it is given exactly when block is true.
    if (block && blockLength.is_none())
        throw py::value_error("kind 'block' needs block_length, the data points per block (as block_length=10)");
    if (!block && !blockLength.is_none())
        throw py::value_error("block_length belongs to kind 'block'; leave it out for '" + surrogates::kindName(s.kind) +
                              "'");
    if (block) {
        const double length = oneNumber(blockLength, "block_length", "10");
        if (length != static_cast<double>(static_cast<int64_t>(length)) || length < 1)
            throw py::value_error("block_length must be a whole number of data points, at least 1");
        s.blockLength = static_cast<int64_t>(length);
    }
    // Tested whatever the kind, so iterations=0 is refused even for 'shuffle'.
    if (iterations < 1) throw py::value_error("iterations must be at least 1 (the default is 1000)");
    const bool twin = s.kind == surrogates::Kind::Twin;
    if (!twin && !twinDistance.is_none())
        throw py::value_error("twin_distance belongs to kind 'twin'; leave it out for '" + surrogates::kindName(s.kind) +
                              "'");
    // Without a twin_distance the settings keep the default they were constructed with.
    if (twin && !twinDistance.is_none()) {
        const double d = oneNumber(twinDistance, "twin_distance", "7");
        if (d != static_cast<double>(static_cast<int64_t>(d)) || d < 0)
            throw py::value_error("twin_distance must be a whole number of vectors, 0 or more (the default is 7)");
        s.twinDistance = static_cast<int64_t>(d);
    }
    return s;
}

// The threshold twin surrogates find their twins at: e, or the one of the rate.
float twinThreshold(const recurrence::Parameters& p, const py::object& e, const py::object& rate) {
    // Order patterns compare codes at one fixed threshold, so a given e or rate is refused here
    // before the general test, which would demand one of them.
    if (p.norm == tesk::OP) {
        if (!(e.is_none() && rate.is_none()))
            throw py::value_error("order patterns have their own threshold (0.001); give neither e nor rate");
        return 0.001f;
    }
    // The two flags are equal when both values are missing and also when both are given, so this
    // one comparison refuses either case and leaves exactly one to work with.
    if (e.is_none() == rate.is_none())
        throw py::value_error("kind 'twin' finds the twins of a plot: give one threshold e=... or one recurrence rate rate=...");
    if (!e.is_none()) return threshold(oneNumber(e, "e", "0.1"));
    const double r = oneNumber(rate, "rate", "0.05");
    // The rate is already a C++ double, so the search for the threshold needs no Python object and
    // can run without the lock. The caller must still hold the lock on entry, for the reads above.
    py::gil_scoped_release released;
    return refusedAsValueError([&] { return recurrence::thresholdForRate(p, r).e; });
}

// The plot of twin surrogates (m, t, norm, e or rate, threads), as given
// (None: not given).
struct TwinPlot {
    py::object m, t, norm, e, rate;
    // Already a plain number, unlike the other members: it has a default in the signature, so
    // whether it was given cannot be told and other kinds do not refuse it.
    int threads;
};

// The order is: check the options, convert the series, find the twins if the kind needs them,
// allocate the result, then fill it one surrogate at a time. The twins depend on the data and the
// threshold but not on the surrogate's number, so one search serves the whole loop.
py::array_t<float> makeSurrogates(py::object x, py::object kind, int64_t count, uint64_t seed, int64_t first,
                                  py::object blockLength, int iterations, py::object twinDistance, const TwinPlot& plot,
                                  const Arguments& a) {
    // Held until the function returns, so it covers the conversion to float32 in toInput as well
    // as the surrogates themselves.
    DefaultFloatingPointState defaultState;
    if (count < 1) throw py::value_error("count must be at least 1");
    if (first < 0) throw py::value_error("first must be 0 or more: the number of the first surrogate");
    const surrogates::SurrogateSettings settings = settingsOf(kind, seed, blockLength, iterations, twinDistance);
    const bool twin = settings.kind == surrogates::Kind::Twin;
    // Plot options mean nothing to the other kinds. The test is for None, not for the default
    // value, so m=1 with kind 'shuffle' is refused just as m=2 is.
    if (!twin)
        for (const auto& [name, value] : {std::pair<const char*, const py::object*>{"e", &plot.e}, {"rate", &plot.rate},
                                          {"m", &plot.m}, {"t", &plot.t}, {"norm", &plot.norm}})
            if (!value->is_none())
                throw py::value_error(std::string(name) + " belongs to kind 'twin' (the plot whose twins it walks "
                                      "over); leave it out for '" + surrogates::kindName(settings.kind) + "'");
    // Asked of the original x, since the converted input is flat. It keeps the result's shape like
    // the input's: x of shape (50, 1) gives (count, 50, 1), while shape (50,) gives (count, 50),
    // though both have one column.
    const bool columns = py::module_::import("numpy").attr("ndim")(x).cast<int>() == 2;
    // Twins come from the series' own plot, hence no second series and a Theiler window of 0,
    // which keeps the self-pairs. For the other kinds the call serves to convert and check x, with
    // an embedding of m = t = 1.
    Input in = twin ? toInput(x, py::none(), plot.m.is_none() ? 1 : a.integer("m"),
                              plot.t.is_none() ? 1 : a.integer("t"), 0,
                              plot.norm.is_none() ? std::string("euclidean") : a.text("norm"), py::none(), plot.threads)
                    : toInput(x, py::none(), 1, 1, 0, "euclidean", py::none(), 1);
    // A reference into in, which therefore has to stay alive and unmoved until the last surrogate
    // is made.
    const recurrence::Parameters& p = in.parameters;
    // Stays empty for the other kinds, whose branch in the loop does not read it.
    surrogates::Twins twins;
    if (twin) {
        // Must come before the release below: twinThreshold reads Python objects and releases the
        // lock itself.
        const float e = twinThreshold(p, plot.e, plot.rate);
        py::gil_scoped_release released;
        twins = refusedAsValueError([&] { return surrogates::findTwins(p, e, settings.twinDistance); });
    }
    std::vector<ssize_t> shape = {static_cast<ssize_t>(count), static_cast<ssize_t>(in.points)};
    if (columns) shape.push_back(p.ncols);
    py::array_t<float> out(shape);
    // The pointer is fetched while the lock is held; the loop then writes plain memory and touches
    // no Python object.
    float* data = out.mutable_data();
    {
        py::gil_scoped_release released;
        refusedAsValueError([&] {
            for (int64_t k = 0; k < count; ++k) {
                // Each surrogate is identified by its own number, not by its place in this call:
                // first=5 with count=3 makes numbers 5, 6 and 7, and number 6 is the same series
                // that first=6 would put in row 0.
                const uint64_t number = static_cast<uint64_t>(first + k);
                const std::vector<float> s = twin ? surrogates::twinSurrogate(p.x, p.ncols, twins, settings.seed, number)
                                                  : surrogates::surrogate(p.x, p.ncols, settings, number);
                // Row k starts at k times the surrogate's length, which requires each surrogate to
                // have as many values as x. With 100 points in 2 columns, row 3 starts at value
                // 600.
                std::memcpy(data + k * static_cast<int64_t>(s.size()), s.data(), s.size() * sizeof(float));
            }
            return 0;
        });
    }
    return out;
}

// One l, one v and one threshold or rate are wrapped as one-element lists for a library call that
// takes several of each, and the single case is unpacked again into a table.
py::dict significance(py::object x, py::object y, py::object kind, int64_t count, uint64_t seed,
                      py::object blockLength, int iterations, py::object twinDistance, int m, int t, py::object e,
                      py::object rate, int64_t w, long l, long v, const std::string& normName, py::object plot,
                      int threads, bool more, bool network, bool paths) {
    DefaultFloatingPointState defaultState;
    if (count < 1) throw py::value_error("count must be at least 1 (19 for a one-sided test at 5 %)");
    surrogates::SignificanceSettings settings;
    settings.surrogate = settingsOf(kind, seed, blockLength, iterations, twinDistance);
    settings.count = count;
    settings.lmin = {l};
    settings.vmin = {v};
    // Refused instead of switching network on silently, since the table would otherwise gain rows
    // that were not asked for.
    if (paths && !network) throw py::value_error("paths belongs to the network measures; give network=True as well");
    settings.more = more;
    settings.network = network;
    settings.paths = paths;
    // Here the run's own m, t, w, norm and plot kind apply, and a second series is accepted,
    // unlike in makeSurrogates.
    Input in = toInput(x, y, m, t, w, normName, plot, threads);
    const bool fixed = in.parameters.norm == tesk::OP;
    if (fixed && !(e.is_none() && rate.is_none()))
        throw py::value_error("order patterns have their own threshold (0.001); give neither e nor rate");
    if (!fixed && e.is_none() == rate.is_none())
        throw py::value_error("give the runs one threshold e=... or one recurrence rate rate=...");
    // At most one of the two lists is filled: the tests above leave exactly one value for ordinary
    // norms, and none for order patterns, where both lists stay empty.
    if (!e.is_none()) settings.thresholds = {threshold(oneNumber(e, "e", "0.1"))};
    if (!rate.is_none()) settings.rates = {oneNumber(rate, "rate", "0.05")};
    std::vector<surrogates::SignificanceCase> cases;
    {
        py::gil_scoped_release released;
        cases = refusedAsValueError([&] { return surrogates::significance(in.parameters, settings); });
    }
    // With a single setting of everything the first case is the one wanted; at() raises an
    // exception should the library return no case.
    const std::vector<surrogates::RankTest>& tests = cases.at(0).tests;
    const size_t n = tests.size();
    py::list names;
    // The names come from the same settings as the tests but through a separate call. Row k of the
    // name column belongs to tests[k] as long as both follow the same order, so a new measure has
    // to enter both at the same place.
    for (const surrogates::TestedMeasure& measure : surrogates::testedMeasures(settings)) names.append(measure.name);
    py::dict table;
    table["measure"] = py::module_::import("numpy").attr("array")(names);
    table["value"] = column<double>(n, [&](size_t k) { return tests[k].value; });
    table["p"] = column<double>(n, [&](size_t k) { return tests[k].p; });
    table["p_low"] = column<double>(n, [&](size_t k) { return tests[k].p_low; });
    table["p_two"] = column<double>(n, [&](size_t k) { return tests[k].p_two; });
    table["q025"] = column<double>(n, [&](size_t k) { return tests[k].q025; });
    table["q50"] = column<double>(n, [&](size_t k) { return tests[k].q50; });
    table["q975"] = column<double>(n, [&](size_t k) { return tests[k].q975; });
    table["compared"] = column<int64_t>(n, [&](size_t k) { return tests[k].compared; });
    return table;
}

// Gives one test as a dict of scalars under the keys that significance uses for its columns, so
// results from either can be handled alike. It makes no surrogates and needs no series.
py::dict rankTest(double value, const py::object& values) {
    const surrogates::RankTest t = surrogates::rankTest(value, numberList(values, "surrogate_values"));
    py::dict test;
    test["value"] = t.value;
    for (const auto& [name, v] : {std::pair<const char*, double>{"p", t.p}, {"p_low", t.p_low}, {"p_two", t.p_two},
                                  {"q025", t.q025}, {"q50", t.q50}, {"q975", t.q975}})
        test[name] = v;
    test["compared"] = t.compared;
    return test;
}

// Taken as a signed number so that a negative seed can be refused; converted directly, -1 would
// wrap round to 2^64 - 1 and quietly select some other stream.
uint64_t seedOf(int64_t seed) {
    if (seed < 0) throw py::value_error("seed must be 0 or more");
    return static_cast<uint64_t>(seed);
}

}  // namespace

void addSurrogateBindings(py::module_& mod) {
    define(mod,
           "surrogates(x, kind='shuffle', count=1, seed=0, *, first=0, block_length=None, iterations=1000, "
           "twin_distance=None, m=None, t=None, e=None, rate=None, norm=None, threads=0)",
           R"(Surrogate series, reproducible bit for bit from the seed on every machine.

x             numpy array of shape (N,) or (N, columns), converted to float32
kind          'shuffle' (the data points in a random order; whole rows),
              'circular' (a random circular shift), 'block' (blocks of
              block_length points in a random order, the last one short),
              'ft' (random phases; the mean and the amplitude spectrum kept,
              several columns with the same phases), 'aaft' and 'iaaft'
              (amplitude adjusted: a permutation of the data values; IAAFT
              iterates until the rank order repeats, at most iterations times),
              'twin' (Thiel et al.: a walk that goes on from a vector or from
              one of its twins, vectors more than twin_distance (7) apart
              whose columns of the recurrence plot at m, t, norm and the
              threshold e, or that of rate, are identical, self-pairs
              included; point n is the first point of the walk's vector n,
              a whole row of a 2-d x)
count, seed   surrogates 0 .. count-1 of the seed; surrogate k is the same
              whatever count is
first         surrogates first .. first+count-1 instead: each has a random
              stream of its own (fixed by the seed and its number), so any
              share of them can be made anywhere, in any order
m, t, e, rate, norm, threads   the plot of kind 'twin' (m and t 1 and norm
              'euclidean' by default; one of e and rate, neither under
              norm='op'); the other kinds take none of m, t, e, rate, norm

Returns a float32 array of shape (count, N), or (count, N, columns) for a 2-d x.)",
           [](const Arguments& a) {
               // The plot options go on as Python objects together with the arguments themselves:
               // makeSurrogates first has to know whether they were given, and converts m, t and
               // norm when the kind is 'twin'.
               return makeSurrogates(a["x"], a["kind"], a.count("count"), seedOf(a.count("seed")), a.count("first"),
                                     a["block_length"], a.integer("iterations"), a["twin_distance"],
                                     TwinPlot{a["m"], a["t"], a["norm"], a["e"], a["rate"], a.integer("threads")},
                                     a);
           });

    // The names in this signature text are the ones the lambda below asks for, so a renamed or
    // added keyword has to change in both places.
    define(mod,
           "significance(x, y=None, *, kind='shuffle', count=19, seed=0, block_length=None, iterations=1000, "
           "twin_distance=None, m=1, t=1, e=None, rate=None, w=1, l=2, v=2, norm='euclidean', plot=None, threads=0, "
           "more=False, network=False, paths=False)",
           R"(Tests every measure of a run against count surrogates (a rank test).

Each surrogate is analysed exactly as the data: the same m, t, w, l, v, norm,
and the same threshold e, or with rate each surrogate's own exact threshold
for that rate. For a cross or joint plot (y given; plot='crp' or 'jrp' as
kind= of tesk.rqa) the second series y is replaced by its surrogates.
kind, count, seed, block_length, iterations, twin_distance   as for
          tesk.surrogates; 'twin' walks over the twins of the replaced
          series' own plot at the run's threshold e (with rate, at the
          threshold that series needs for the rate; each surrogate is
          still analysed at its own threshold for the rate)
threads   worker threads; 0 (the default) takes every core (results never depend on it)
more      test the recurrence-time family of tesk.rqa(more=True) too (W ... TREND):
          each surrogate gets the same extra pass at its own threshold
network   test the network measures too (edges, density, transitivity,
          global_clustering, assortativity, degree_mean, degree_max; with
          paths also path_length_connected, path_length_all, diameter), the
          network of each surrogate at its threshold; not for plot='crp'

Returns a table, a dict of numpy arrays with one row per measure RR ... T2
(then those of more and network, in that order):
measure, value (the data's), p = (1 + #{surrogates >= value}) / (M + 1),
p_low (<=), p_two = min(1, 2 min(p, p_low)), q025, q50, q975 (the
surrogates' quantiles, linear as numpy's) and compared (M, the surrogates
whose measure is a number). 19 surrogates allow a one-sided test at 5 %
(p = 0.05 at best), 39 a two-sided one.)",
           [](const Arguments& a) {
               return significance(a["x"], a["y"], a["kind"], a.count("count"), seedOf(a.count("seed")),
                                   a["block_length"], a.integer("iterations"), a["twin_distance"], a.integer("m"),
                                   a.integer("t"), a["e"], a["rate"], a.count("w"), a.length("l"), a.length("v"),
                                   a.text("norm"), a["plot"], a.integer("threads"), a.flag("more"), a.flag("network"),
                                   a.flag("paths"));
           });

    define(mod, "rank_test(value, surrogate_values)",
           R"(The rank test of one measure of the data among those of its surrogates, as
tesk.significance and tesk-scan --surrogates compute it.

value             the data's measure
surrogate_values  the surrogates' measures (a list or 1-d array, not empty);
                  NaN values are left out

Returns a dict: value, p = (1 + #{surrogates >= value}) / (M + 1), p_low
(<=), p_two = min(1, 2 min(p, p_low)), q025, q50, q975 (the quantiles of the
surrogates' values, linear as numpy's) and compared (M, the values that are
numbers). For surrogates analysed elsewhere, such as on a cluster.)",
           [](const Arguments& a) { return rankTest(a.real("value"), a["surrogate_values"]); });
}

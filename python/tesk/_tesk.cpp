// Python binding of the library, the compiled part tesk._tesk of the package
// tesk. rqa() turns numpy arrays into a tesk object and returns a Result that
// keeps what the run left (settings, scalars, measures, histograms, the points
// on request) and, for the estimators, the first series as the object held it;
// the object itself is gone, so a Result pickles without running again.
// Everything is computed by the library; this file only converts and checks.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "fpstate.h"
#include "reader.h"
#include "result.h"
#include "report.h"
#include "tesk.h"
#include "textformat.h"

namespace py = pybind11;

namespace {

// A series as the object takes it: float32 values, data point p, column q at
// index p*columns + q.
struct Series {
    // After toSeries the length is points * columns, with both factors at least 1; toInput relies
    // on this when it hands over values and column count separately.
    std::vector<float> values;
    int64_t points = 0;
    int64_t columns = 0;
};

// Has numpy supply a contiguous row-major array of T, then narrows each value to float32. The flat
// copy runs over all dimensions, so a 2-d array ends up row by row, which is the layout Series
// needs.
template <typename T>
void convertInto(const py::array& a, std::vector<float>& out) {
    auto contiguous = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!contiguous) throw py::error_already_set();
    const T* p = contiguous.data();
    out.resize(static_cast<size_t>(contiguous.size()));
    // Rounds in the floating-point mode in force: with the default one, the integer 16777217 lies
    // halfway between two float32 values and becomes 16777216.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(p[i]);
}

// Writes a shape as Python prints a tuple, with the trailing comma of a single entry: (5,) for one
// dimension, (5, 2) for two and () for a scalar array.
std::string shapeText(const py::array& a) {
    std::string s = "(";
    for (py::ssize_t d = 0; d < a.ndim(); ++d) {
        if (d > 0) s += ", ";
        s += textformat::integer(a.shape(d));
    }
    return s + (a.ndim() == 1 ? ",)" : ")");
}

// Converts float32 as it is, other floats and integers by rounding to the
// nearest float32 (the caller holds the default rounding state), and refuses
// values that are not finite afterwards: the command line's reader never
// produces them, and the measures would be meaningless.
Series toSeries(py::handle obj, const char* name) {
    // Arrays that arrive through pickle (from a Dask worker, say) may be unaligned.
    py::array a = py::module_::import("numpy").attr("require")(obj, py::none(), "CA");
    const char kind = a.dtype().kind();
    const std::string dtype = py::str(a.dtype());
    // Tested before any conversion, because the forced cast in convertInto would accept more:
    // complex numbers, for one, would lose their imaginary part. Boolean arrays have the kind 'b'
    // and are refused too.
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error(std::string(name) + " has dtype " + dtype +
                             "; pass real numbers: a float32, float64 or integer array");
    if (a.ndim() != 1 && a.ndim() != 2)
        throw py::value_error(std::string(name) + " has shape " + shapeText(a) +
                              "; pass an array of shape (N,) or (N, columns)");
    Series s;
    s.points = a.shape(0);
    // A 1-d array counts as one column, so shapes (N,) and (N, 1) give the same Series.
    s.columns = a.ndim() == 2 ? a.shape(1) : 1;
    // A zero column count has to stop here because the message about bad values below divides by
    // it. It is tested before the points, so shape (0, 0) is reported as having no column.
    if (s.columns == 0)
        throw py::value_error(std::string(name) + " has shape " + shapeText(a) +
                              ", no column; pass at least one column per data point");
    if (s.points == 0)
        throw py::value_error(std::string("length of data is zero: ") + name +
                              " holds no data point; pass at least one value");

    // The intermediate type must hold the source values: float32 passes through unchanged, and
    // unsigned integers have a branch of their own because values from 2^63 upwards do not fit
    // int64.
    if (kind == 'f' && a.itemsize() == 4)
        convertInto<float>(a, s.values);
    else if (kind == 'f')
        convertInto<double>(a, s.values);
    else if (kind == 'u')
        convertInto<uint64_t>(a, s.values);
    else
        convertInto<int64_t>(a, s.values);

    // One pass counts the bad values and notes the flat index of the first. Dividing by the column
    // count makes it a data point: index 5 in a 2-column series is reported as data point 2,
    // counted from 0.
    size_t bad = 0, first = 0;
    for (size_t i = 0; i < s.values.size(); ++i)
        if (!std::isfinite(s.values[i]) && bad++ == 0) first = i;
    if (bad > 0)
        throw py::value_error(std::string(name) + " holds " + textformat::integer(static_cast<long long>(bad)) +
                              " value(s) that are NaN or infinite as float32, the first at data point " +
                              textformat::integer(static_cast<long long>(first / s.columns)) +
                              "; they are refused: remove or replace them by finite numbers");
    return s;
}

// Goes through unsigned char because std::tolower is undefined for negative values, which bytes
// above 127 have where char is signed.
std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Result.norm and to_dict() keep their names ('min' for the sum of absolute
// differences); the companion command's names and aliases are accepted too.
const char* const normNames[] = {"euclidean", "max", "min", "op"};
// The position in this list is the value of tesk::rptype, as normNames follows tesk::norm. The
// parsers turn an index into the enum and the properties, reprOf and to_dict index by the enum, so
// a change of order would mislabel results.
const char* const kindNames[] = {"rp", "crp", "jrp"};

tesk::norm parseNorm(const std::string& text) {
    const std::string name = lowered(text);
    for (int k = 0; k < 4; ++k)
        if (name == normNames[k]) return static_cast<tesk::norm>(k);
    // Aliases map to an existing value and leave no trace: a run asked for as 'manhattan' reports
    // its norm as 'min'.
    if (name == "manhattan" || name == "l1") return tesk::MIN;
    throw py::value_error("unknown norm '" + text +
                          "'; use 'euclidean', 'max', 'manhattan' (or 'min', 'l1') or 'op'");
}

// The kind follows the command line: a second series makes a cross plot
// unless a joint plot is asked for.
tesk::rptype parseKind(const py::object& kind, bool haveY) {
    // From here on, kind and series agree: the default follows the number of series, and an
    // explicit kind that contradicts it is refused below.
    if (kind.is_none()) return haveY ? tesk::CRP : tesk::RP;
    if (!py::isinstance<py::str>(kind))
        throw py::type_error("kind must be a name: 'rp', 'crp' or 'jrp' (or None for the default)");
    const std::string text = py::cast<std::string>(kind);
    const std::string name = lowered(text);
    // The search ends at 3 when no name matches. The bound is tested before the name, so the list
    // is not read past its end.
    int k = 0;
    while (k < 3 && name != kindNames[k]) ++k;
    if (k == 3) throw py::value_error("unknown kind '" + text + "'; use 'rp', 'crp' or 'jrp'");
    if (k == tesk::RP && haveY)
        throw py::value_error("kind 'rp' compares x with itself, but y was given; drop y, or use kind 'crp' or 'jrp'");
    if (k != tesk::RP && !haveY)
        throw py::value_error("kind '" + name + "' needs a second series y; pass y, or use kind 'rp'");
    return static_cast<tesk::rptype>(k);
}

// The measures of the results table under Python names, in its column order
// (the header texts come from the command line's own header); L_max and V_max
// are counts, the others float32 values.
struct Column {
    // Key of the measure in tables and dicts, and the name of its property on Result.
    const char* attribute;
    // True for whole numbers, which reach Python as int or int64; false for float32 measures.
    bool count;
    // Returns double for both sorts so that one table can serve them all. Doubles hold counts
    // exactly up to 2^53 and float32 values without change.
    double (*value)(const Measures&);
};
// Builds one table entry; the lambda captures nothing and so converts to the plain function
// pointer of Column.
#define TESK_COLUMN(attribute, field, count) {attribute, count, [](const Measures& q) { return double(q.field); }}
// The order is relied on in two places: module setup pairs these entries one by one with the texts
// of the results header, and reprOf prints the first 14. An entry added or moved here needs the
// header and that count to follow.
const Column resultsColumns[] = {
    TESK_COLUMN("RR", RR, false),       TESK_COLUMN("DET", DET, false),       TESK_COLUMN("DET_RR", DET_RR, false),
    TESK_COLUMN("LAM", LAM, false),     TESK_COLUMN("LAM_DET", LAM_DET, false), TESK_COLUMN("L_max", L_max, true),
    TESK_COLUMN("L", L, false),         TESK_COLUMN("L_entr", L_entr, false), TESK_COLUMN("DIV", DIV, false),
    TESK_COLUMN("V_max", V_max, true),  TESK_COLUMN("TT", TT, false),         TESK_COLUMN("V_entr", V_entr, false),
    TESK_COLUMN("T1", T1, false),       TESK_COLUMN("T2", T2, false)};
#undef TESK_COLUMN

// Gives a measure its Python type: counts go back from double to int, so L_max prints as 12 and
// not as 12.0.
py::object columnValue(const Column& c, const Measures& q) {
    const double v = c.value(q);
    if (c.count) return py::int_(static_cast<int64_t>(v));
    return py::float_(v);
}

// What Python holds after a computation. runObject fills all of it; resultOfRun fills settings,
// run and measures and leaves estimable false, with no series and no points. A new field has to be
// added to stateOf and resultFromState too, or it is lost in a pickle.
struct Result {
    // The settings as asked for (the run's own threshold, 0.001 under OP, is run.e).
    tesk::rptype kind = tesk::RP;
    tesk::norm norm = tesk::EUCLIDEAN;
    int m = 1, t = 1;
    int64_t w = 1;
    float e = 1;
    long l = 2, v = 2;
    int64_t N = 0;
    // Taken from the object in runObject. The other ways to compute a result leave it false.
    bool distancePlot = false;
    recurrence::Result run;  // scalars and histograms
    Measures measures{};     // computed as the command line computes its results line
    // The estimators build plots of the first series as the object held it (its
    // codes under OP); a result of an analysis without an object has none.
    bool estimable = false;
    // Needed to read series, which is flat: value q of data point p stands at p*ncols + q.
    int ncols = 1;
    std::vector<float> series;
    // None unless rqa was called with points=True; the distances need a distance plot besides.
    py::object points = py::none();
    py::object distances = py::none();
};

// The point list as numpy arrays, vector indices counted from 0.
void takePoints(Result& r, const tesk& o) {
    // A negative count is raised to 0 before the conversion to an unsigned size, where it would
    // turn into a huge number.
    const size_t n = static_cast<size_t>(std::max<int64_t>(o.nPoints, 0));
    // Three stored values make one point. The smaller of the count and the stored triples bounds
    // the loops, so they stay inside the list even when it is shorter than nPoints suggests.
    const size_t kept = std::min(n, o.points.size() / 3);
    py::array_t<int64_t> pairs({kept, size_t{2}});
    auto p = pairs.mutable_unchecked<2>();
    for (size_t k = 0; k < kept; ++k) {
        // Triple k is i, j and the distance at cells 3k to 3k + 2. The library counts vectors from
        // 1, so a stored 1 becomes index 0.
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

// The checked series of a call, as the library takes them.
struct Input {
    // Owns the converted series, so the library can work on them after the lock is released and
    // whatever Python does to the original arrays.
    recurrence::Parameters parameters;
    // Data points of x, that is x.size() / ncols; kept because runObject moves the series away.
    int64_t points = 0;
};

// The way in for each computation in this file. It reads Python objects, so callers run it with
// the lock held and release the lock afterwards, and it rounds to float32, so they set up the
// floating-point state first.
Input toInput(py::object x, py::object y, int m, int t, int64_t w, const std::string& normName,
              py::object kindName, int threads) {
    if (threads < 0) throw py::value_error("threads must be 0 (the default) or a positive count");
    const bool haveY = !y.is_none();
    Input in;
    recurrence::Parameters& p = in.parameters;
    // The names are parsed before the arrays are converted, so a misspelt norm or kind fails
    // without the cost of copying a long series.
    p.norm = parseNorm(normName);
    p.kind = parseKind(kindName, haveY);
    p.m = m, p.t = t, p.w = w, p.threads = threads;
    Series xs = toSeries(x, "x");
    if (haveY) {
        Series ys = toSeries(y, "y");
        // Columns are compared before points, each with its own message, because equal totals
        // prove nothing: 6 points in 1 column and 3 points in 2 columns both hold 6 values.
        if (ys.columns != xs.columns)
            throw py::value_error("number of columns in input data series does not match: x has " +
                                  textformat::integer(xs.columns) + ", y has " + textformat::integer(ys.columns) +
                                  "; pass two series with the same number of columns");
        if (ys.points != xs.points)
            throw py::value_error("length of input data series does not match: x has " +
                                  textformat::integer(xs.points) + " data points, y has " +
                                  textformat::integer(ys.points) + "; pass two series of the same length");
        p.y = std::move(ys.values);
    }
    // The column count is narrowed to int two lines down, so it has to be tested while it is still
    // 64 bits wide.
    if (xs.columns > std::numeric_limits<int>::max())
        throw py::value_error("x has too many columns; pass at most 2147483647");
    p.ncols = static_cast<int>(xs.columns);
    in.points = xs.points;
    p.x = std::move(xs.values);
    // The library judges whether m and t fit the length of the series; an empty text means that
    // they do. It reads p.x.size(), so the move above has to come first.
    const std::string problem =
        tesk::embeddingProblem(static_cast<long long>(p.x.size()), p.ncols, m, t, p.norm);
    if (!problem.empty()) throw py::value_error(problem);
    return in;
}

std::string number(double v) { return textformat::general(v, 6); }

// The settings of a result, taken from the call; N data points.
std::unique_ptr<Result> resultFor(const recurrence::Parameters& p, int64_t N, float e, long l, long v) {
    auto r = std::make_unique<Result>();
    r->kind = p.kind, r->norm = p.norm, r->m = p.m, r->t = p.t, r->w = p.w;
    // The threshold is the one the caller passes in: the requested value for a single run, the one
    // actually used for a sweep or a window.
    r->e = e, r->l = l, r->v = v;
    r->N = N;
    r->ncols = p.ncols;
    return r;
}

// One run through the object, as the command line makes it: the only kind of
// result that keeps what the estimators need.
std::unique_ptr<Result> runObject(Input in, float e, long l, long v, bool points, bool progress) {
    // The input is taken by value so that both series can be moved into the object without a copy.
    recurrence::Parameters& p = in.parameters;
    // Made while the lock is still held, because a new Result contains references to Python's
    // None. It also has to copy the settings before the moves below empty the parameters.
    auto r = resultFor(p, in.points, e, l, v);
    std::unique_ptr<tesk> o;
    {
        // Nothing in this block touches a Python object: the fields of r written here are plain
        // C++ data. Its points and distances stay alone until the lock is back.
        py::gil_scoped_release released;
        DefaultFloatingPointState defaultState;
        // A single-series plot compares x with itself, so the object gets a second copy. It must
        // be taken before p.x is moved in the next statement.
        std::vector<float> second = p.kind == tesk::RP ? p.x : std::move(p.y);
        // The constructor carries out the run; the lines below just read results. The argument
        // after the norm is 0 when the progress meter is wanted and 1 when it is not.
        o = std::make_unique<tesk>(std::move(p.x), std::move(second), p.ncols, p.m, p.t, e,
                                   static_cast<int>(p.w), p.kind, p.norm, progress ? 0 : 1, points ? 1 : 0,
                                   p.threads);
        r->measures = recurrence::measures(*o, l, v);
        r->run = recurrence::resultOf(*o);
        r->distancePlot = o->distPlot;
        r->N = o->N;
        r->estimable = true;
        // Moved out last, once measures and resultOf have read the object. takePoints may still
        // follow because it does not use x.
        r->series = std::move(o->x);
    }
    // C's stdout has a buffer separate from Python's sys.stdout; emptying it here keeps the output
    // in order with what Python prints later.
    std::fflush(stdout);
    // Creates numpy arrays, so it has to wait for the lock, and reads the object, which lives
    // until the end of the function.
    if (points) takePoints(*r, *o);
    return r;
}

// A table column of numpy values, cell by cell.
template <typename T, typename F>
py::array_t<T> column(size_t rows, F&& cell) {
    // Calls cell once per row in rising order and converts what it returns to T. It allocates a
    // numpy array, so the lock must be held.
    py::array_t<T> a(static_cast<py::ssize_t>(rows));
    T* out = a.mutable_data();
    for (size_t k = 0; k < rows; ++k) out[k] = cell(k);
    return a;
}

// A threshold as the object takes it: the double rounded to float32 once.
float threshold(double e) {
    // NaN needs its own test because it compares false with everything, so e < 0 alone would let
    // it through. Zero is allowed. A single e of rqa does not pass here, since there a negative
    // value has a meaning.
    if (std::isnan(e) || e < 0)
        throw py::value_error("threshold " + number(e) + " has no recurrence to count; give a threshold of 0 or more");
    return static_cast<float>(e);
}

// e=None, a number, or a list of numbers (any sequence or 1-d array).
bool isNumber(const py::handle& e) {
    // Beside Python's own numbers this accepts numpy scalars and 0-d arrays, recognised by ndim ==
    // 0. An array of one element has ndim 1 and counts as a list, so rqa answers it with a list of
    // one result.
    return py::isinstance<py::float_>(e) || py::isinstance<py::int_>(e) ||
           (py::hasattr(e, "ndim") && py::hasattr(e, "__float__") && py::cast<int>(e.attr("ndim")) == 0);
}

// A keyword that takes one number only; pybind11's own cast would raise a bare
// RuntimeError that names neither the keyword nor what it takes.
double oneNumber(const py::object& value, const char* name, const char* example) {
    if (!isNumber(value))
        throw py::type_error(std::string(name) + " must be one number, as " + name + "=" + example +
                             ", not a list or a string");
    return py::cast<double>(value);
}

std::vector<float> thresholdList(const py::object& e, const char* name) {
    // Refused before numpy sees it, because numpy would parse the text "0.1" as a float and hide
    // the mistake.
    if (py::isinstance<py::str>(e) || py::isinstance<py::bytes>(e))
        throw py::type_error(std::string(name) + " must be a number or a list of numbers, not a string");
    py::array list;
    // Numpy's own message would not say which keyword was wrong, so any error of the conversion is
    // replaced by one that names it.
    try {
        list = py::module_::import("numpy").attr("asarray")(e, "float64");
    } catch (py::error_already_set&) {
        throw py::type_error(std::string(name) + " must be a number or a list of numbers");
    }
    // Nested lists have more than one dimension and bare numbers have none; both are refused, as
    // is an empty list, so callers get at least one threshold.
    if (list.ndim() != 1 || list.size() == 0)
        throw py::value_error(std::string(name) + " must be a non-empty list of numbers (shape (K,))");
    std::vector<float> thresholds;
    const double* values = static_cast<const double*>(list.data());
    for (py::ssize_t k = 0; k < list.size(); ++k) thresholds.push_back(threshold(values[k]));
    return thresholds;
}

// ---- Tables: the companion command's columns as numpy arrays ----

// Adds threshold, nPoints and the measures of the results table: float32
// values and int64 counts, as the library computes them.
void addMeasureColumns(py::dict& table, const std::vector<const recurrence::Result*>& runs, long l, long v) {
    // The pointers in runs must outlive this call, though not the table: its columns are copies.
    const size_t n = runs.size();
    std::vector<Measures> q(n);
    // The measures of a run are computed once and kept, since the loop below goes through the runs
    // again for each column.
    for (size_t k = 0; k < n; ++k) q[k] = recurrence::measures(*runs[k], l, v);
    table["threshold"] = column<float>(n, [&](size_t k) { return runs[k]->e; });
    table["nPoints"] = column<int64_t>(n, [&](size_t k) { return runs[k]->nPoints; });
    for (const Column& c : resultsColumns) {
        // The type is chosen per column and not per cell, so L_max and V_max stay integers in the
        // whole table.
        if (c.count)
            table[c.attribute] = column<int64_t>(n, [&](size_t k) { return static_cast<int64_t>(c.value(q[k])); });
        else
            table[c.attribute] = column<float>(n, [&](size_t k) { return static_cast<float>(c.value(q[k])); });
    }
}

// A result of an analysis without an object: no estimators, no points.
std::unique_ptr<Result> resultOfRun(const recurrence::Parameters& p, recurrence::Result run, int64_t N, long l,
                                    long v) {
    // Takes the threshold from the run itself, so a window at a fixed rate shows its own threshold
    // and not a shared one. This has to happen before run is moved away.
    auto r = resultFor(p, N, run.e, l, v);
    r->run = std::move(run);
    // Reads r->run, not run, which the line above has emptied.
    r->measures = recurrence::measures(r->run, l, v);
    return r;
}

// Takes one of two paths. A list of thresholds goes to one sweep over all of them and gives a list
// of lighter results; anything else is first reduced to one threshold and then run through the
// object. The settings e, rate and spread are alternatives, and 1.0 applies when none is given.
py::object rqa(py::object x, py::object y, int m, int t, py::object e, int w, long l, long v,
               const std::string& normName, py::object kindName, bool points, bool progress, int threads,
               py::object rate, py::object spread) {
    DefaultFloatingPointState defaultState;  // for the conversion to float32 as well
    // Each test counts as 0 or 1, so the sum is the number of alternatives in use.
    const int given = !e.is_none() + !rate.is_none() + !spread.is_none();
    if (given > 1) throw py::value_error("give one of e=..., rate=... and e_sd=..., not several");
    // Whatever is not a single number goes this way, strings included; thresholdList refuses what
    // is no list.
    if (!e.is_none() && !isNumber(e)) {
        const std::vector<float> thresholds = thresholdList(e, "e");
        if (points) throw py::value_error("points=True needs one threshold; run rqa once per threshold for their points");
        // Converted after the thresholds and the points option are checked, so that cheap mistakes
        // show up before the series are copied.
        Input in = toInput(x, y, m, t, w, normName, kindName, threads);
        std::vector<recurrence::Result> runs;
        {
            py::gil_scoped_release released;
            runs = recurrence::runAtThresholds(in.parameters, thresholds);
        }
        py::list results;
        // The parameters are read once per result, so in is left intact here, while each run's
        // histograms are moved to avoid a copy.
        for (recurrence::Result& run : runs) results.append(resultOfRun(in.parameters, std::move(run), in.points, l, v));
        return std::move(results);
    }
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    float chosen = 1.0f;
    if (!e.is_none()) {
        const double asked = py::cast<double>(e);
        // A negative threshold asks for the distance plot, but NaN asks for nothing.
        if (std::isnan(asked))
            throw py::value_error("threshold nan counts no pair; give a number (0.1, or a negative one for the "
                                  "distance plot)");
        chosen = static_cast<float>(asked);
    } else if (!rate.is_none()) {
        // The number is read while the lock is held, and the release lasts to the end of this
        // branch, so the lock is back when the result is built.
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
        // Written as a negation so that NaN is refused as well: k <= 0 would be false for it.
        if (!(k > 0) || !std::isfinite(k))
            throw py::value_error("e_sd " + number(k) + " is no number of standard deviations above 0; give one as "
                                  "e_sd=0.1 (a distance plot is e=-1)");
        // The spread is that of x alone, even when y is given.
        chosen = recurrence::thresholdFromSpread(in.parameters.x, k);
    }
    // The cast hands the Result over to Python, which owns it from then on. in is moved and must
    // not be used after this.
    return py::cast(runObject(std::move(in), chosen, l, v, points, progress));
}

double thresholdForRate(py::object x, double rate, py::object y, int m, int t, int64_t w,
                        const std::string& normName, py::object kindName, int threads) {
    DefaultFloatingPointState defaultState;
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    // Held until the return: the value handed back is a plain double, so nothing more needs the
    // lock.
    py::gil_scoped_release released;
    return recurrence::thresholdForRate(in.parameters, rate).e;
}

py::dict correlationSum(py::object x, py::object y, int m, int t, int64_t w, py::object thresholds, int count,
                        const std::string& normName, py::object kindName, int threads) {
    DefaultFloatingPointState defaultState;
    // Read from Python before the lock is released; the vector stays empty when the library is to
    // choose the thresholds itself.
    const std::vector<float> asked = thresholds.is_none() ? std::vector<float>() : thresholdList(thresholds, "thresholds");
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    recurrence::CorrelationSum sum;
    {
        py::gil_scoped_release released;
        // count matters in the first case alone; with a list, the number of rows follows from the
        // list.
        sum = thresholds.is_none() ? recurrence::correlationSumRange(in.parameters, count)
                                   : recurrence::correlationSum(in.parameters, asked);
    }
    const std::vector<recurrence::CorrelationRow>& rows = sum.rows;
    py::dict table;
    // The columns are filled by copy, so the table does not depend on sum once the function
    // returns.
    table["threshold"] = column<float>(rows.size(), [&](size_t k) { return rows[k].threshold; });
    table["nPoints"] = column<int64_t>(rows.size(), [&](size_t k) { return rows[k].nPoints; });
    table["RR"] = column<float>(rows.size(), [&](size_t k) { return rows[k].RR; });
    table["C"] = column<double>(rows.size(), [&](size_t k) { return rows[k].C; });
    table["slope"] = column<double>(rows.size(), [&](size_t k) { return rows[k].slope; });
    return table;
}

py::object windowsOf(py::object x, py::object y, int64_t width, int64_t step, int m, int t, py::object e,
                     py::object rate, int64_t w, long l, long v, const std::string& normName, py::object kindName,
                     int threads, bool results) {
    DefaultFloatingPointState defaultState;
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    // Order patterns have their own threshold, so neither is needed there.
    const bool fixed = in.parameters.norm == tesk::OP && e.is_none() && rate.is_none();
    // Equal flags mean that both values are missing or both are given. Neither is accepted for
    // order patterns, which is the case fixed stands for.
    if (!fixed && e.is_none() == rate.is_none())
        throw py::value_error("give the windows one threshold e=... or one recurrence rate rate=...");
    recurrence::WindowSettings windowing;
    windowing.width = width, windowing.step = step;
    // Whichever was not given keeps the value that WindowSettings starts with.
    if (!rate.is_none()) windowing.rate = oneNumber(rate, "rate", "0.05");
    if (!e.is_none()) windowing.e = threshold(oneNumber(e, "e", "0.1"));
    std::vector<recurrence::WindowResult> found;
    {
        py::gil_scoped_release released;
        found = recurrence::windows(in.parameters, windowing);
    }
    if (results) {
        py::list list;
        // The first and last point are both inside the window, hence the + 1: points 200 to 299
        // make N = 100. The results are moved out of found, which is why this branch returns and
        // does not go on to the table.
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
    std::vector<const recurrence::Result*> runs(n);
    // The pointers lead into found, which must not grow or shrink until addMeasureColumns is done.
    for (size_t k = 0; k < n; ++k) runs[k] = &found[k].result;
    addMeasureColumns(table, runs, l, v);
    return std::move(table);
}

py::array_t<float> readSeries(py::object path, const std::string& delimiter) {
    const std::string name = py::str(path);
    // The file is read in one go, so text holds all of it before the parsing begins and the column
    // count and the values come from the same content.
    const std::string text = py::bytes(py::module_::import("builtins").attr("open")(path, "rb").attr("read")());
    // As the command line's -D: its first character, NUL for an empty one.
    const char d = delimiter.empty() ? '\0' : delimiter[0];
    const long long columns = countColumns(text, d);
    if (columns < 1)
        throw py::value_error("the first line of " + name +
                              " has no field to count the columns by; start the file with a line of numbers");
    std::vector<float> values;
    // Set to the offset at which the parsing ended; a value below the length of the text means
    // that something unreadable follows.
    size_t stop;
    {
        DefaultFloatingPointState defaultState;
        stop = readValues(text, d, values);
    }
    if (values.empty())
        throw py::value_error("length of data is zero: " + name + " holds no number; give one number per column and line");
    const size_t points = values.size() / static_cast<size_t>(columns);
    if (points == 0)
        throw py::value_error(name + " holds " + textformat::integer(static_cast<long long>(values.size())) +
                              " value(s), fewer than one data point of " + textformat::integer(columns) +
                              " columns; give one number per column and line");
    // Comes after the two errors, so a file that yields nothing raises and does not warn first.
    if (stop < text.size()) {
        const std::string warning = "stopped reading " + name + " at byte " +
                                    textformat::integer(static_cast<long long>(stop)) +
                                    ", where the text is not a number (or out of range); " +
                                    textformat::integer(static_cast<long long>(values.size())) + " values read";
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0) throw py::error_already_set();
    }
    py::array_t<float> series = columns == 1
                                    ? py::array_t<float>(points)
                                    : py::array_t<float>({points, static_cast<size_t>(columns)});
    // Copies whole rows and leaves the rest: 5 values in 2 columns fill an array of shape (2, 2),
    // and the fifth is dropped.
    std::copy(values.begin(), values.begin() + points * columns, series.mutable_data());
    return series;
}

// A read-only view of one of the result's histograms, cells 0..Nemb (the end
// marker left out); empty for a distance plot, which has no lines.
auto histogram(std::vector<int64_t> recurrence::Result::*field) {
    // Builds the getter for one histogram; the member pointer is captured, so five properties
    // share this code. It takes the Python object and not the Result, because the view needs that
    // object as its owner.
    return [field](py::object self) {
        const Result& r = self.cast<Result&>();
        const std::vector<int64_t>& h = r.run.*field;
        // Cells 0 to Nemb are Nemb + 1 in number: with Nemb = 100 the view has 101. The smaller of
        // this and the stored size keeps the view inside the vector.
        const size_t n = r.distancePlot ? 0 : std::min(h.size(), static_cast<size_t>(r.run.Nemb) + 1);
        // With self as its base the array shares the vector's memory and keeps the Result alive,
        // so a histogram can outlast the last other reference to its result. Without the base,
        // numpy would get a copy.
        py::array_t<int64_t> view({n}, {sizeof(int64_t)}, h.data(), self);
        // The view reaches into the Result itself, so a write from Python would change what the
        // estimators and a later pickle read.
        view.attr("setflags")(py::arg("write") = false);
        return view;
    };
}

// The estimators' text goes through sys.stdout, where notebooks and
// contextlib.redirect_stdout see it, unless quiet.
void show(const std::vector<std::string>& lines, bool quiet) {
    if (quiet || lines.empty()) return;
    py::object out = py::module_::import("sys").attr("stdout");
    // Python sets sys.stdout to None where a process has no console, and there the text is
    // dropped.
    if (out.is_none()) return;
    std::string text;
    // Joined first so that the stream gets one write per estimate.
    for (const std::string& line : lines) text += line + "\n";
    out.attr("write")(text);
}

// Runs a library estimator without the interpreter lock.
template <typename Estimate>
auto estimate(const Result& r, Estimate&& f) {
    // Must come first: without a series the estimator would have nothing to build its plots from.
    // The lock is released after this test and is back when the function returns, so callers can
    // go on to show().
    if (!r.estimable)
        throw py::value_error("the estimators need a single run of tesk.rqa with one threshold; this result of a "
                              "threshold list, a window or a partial sweep has no series to build their plots from");
    py::gil_scoped_release released;
    recurrence::EstimatorInput in;
    // Copied and not moved, because the Result keeps its series for further estimates and for
    // pickling.
    in.x = r.series;
    in.ncols = r.ncols, in.m = r.m, in.t = r.t, in.w = r.w;
    // The threshold the run really used, which under order patterns is not the one the settings
    // hold.
    in.e = r.run.e;
    in.Nemb = r.run.Nemb;
    in.cumhistL = r.run.cumhistL;
    return f(in);
}

// Builds several lines: the settings and counts first, then the measures.
std::string reprOf(const Result& r) {
    std::string s = "<tesk.Result ";
    s += kindNames[r.kind];
    s += std::string(" ") + normNames[r.norm] + " m=" + textformat::integer(r.m) + " t=" + textformat::integer(r.t);
    s += " e=" + number(r.e) + " w=" + textformat::integer(r.w) + " l=" + textformat::integer(r.l) +
         " v=" + textformat::integer(r.v);
    s += ": N=" + textformat::integer(r.N) + " Nemb=" + textformat::integer(r.run.Nemb) +
         " nPoints=" + textformat::integer(r.run.nPoints);
    // The bound is the number of entries in resultsColumns. A line break comes before entries 0, 5
    // and 10, so the measures fill rows of 5, 5 and 4.
    for (size_t k = 0; k < 14; ++k) {
        s += k % 5 == 0 ? "\n  " : " ";
        s += std::string(resultsColumns[k].attribute) + "=" + number(resultsColumns[k].value(r.measures));
    }
    return s + ">";
}

// ---- Pickling: the state is plain Python values, bytes and arrays ----

constexpr int stateVersion = 1;

// Copies the memory of the vector as it stands, without a note of element type or byte order, so
// vectorOf must be called with the same T.
template <typename T>
py::bytes bytesOf(const std::vector<T>& v) {
    return py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

template <typename T>
std::vector<T> vectorOf(const py::handle& b) {
    const std::string text = py::cast<py::bytes>(b);
    // A length that is no multiple of the element size means that data is missing: 12 bytes cannot
    // be int64 values, as 12 % 8 leaves 4.
    if (text.size() % sizeof(T) != 0) throw py::value_error("a pickled tesk.Result holds a cut array");
    std::vector<T> v(text.size() / sizeof(T));
    // Skipped for an empty vector, whose data pointer may be null; memcpy must not be given that,
    // even for 0 bytes.
    if (!v.empty()) std::memcpy(v.data(), text.data(), text.size());
    return v;
}

// Lays a Result out as a tuple of 8 parts that resultFromState reads back by position. When a part
// or an entry is added, moved or retyped, both functions must change together and stateVersion
// must go up, so that old pickles are refused and not misread.
py::tuple stateOf(const Result& r) {
    const recurrence::Result& u = r.run;
    const Measures& q = r.measures;
    return py::make_tuple(
        stateVersion,
        py::make_tuple(static_cast<int>(r.kind), static_cast<int>(r.norm), r.m, r.t, r.w, r.e, r.l, r.v, r.N,
                       r.distancePlot),
        py::make_tuple(u.e, u.Nemb, u.nPoints, u.RR, u.L_max, u.V_max, u.DIV, u.T1, u.T2),
        py::make_tuple(bytesOf(u.histL), bytesOf(u.histV), bytesOf(u.histT1), bytesOf(u.histT2),
                       bytesOf(u.cumhistL)),
        py::make_tuple(q.RR, q.DET, q.DET_RR, q.LAM, q.LAM_DET, q.L_max, q.L, q.L_entr, q.DIV, q.V_max, q.TT,
                       q.V_entr, q.T1, q.T2),
        py::make_tuple(r.estimable, r.ncols, bytesOf(r.series)), r.points, r.distances);
}

std::unique_ptr<Result> resultFromState(const py::tuple& state) {
    // The length is tested first, so an empty tuple is refused before its element 0 is read.
    if (state.size() != 8 || py::cast<int>(state[0]) != stateVersion)
        throw py::value_error("not the state of a tesk.Result of this version; pickle it again with tesk " +
                              std::string(TESK_VERSION));
    auto r = std::make_unique<Result>();
    const py::tuple settings = state[1], scalars = state[2], histograms = state[3], measures = state[4],
                    estimators = state[5];
    // The enums travel as integers, so their numbering is part of the pickle format too.
    r->kind = static_cast<tesk::rptype>(py::cast<int>(settings[0]));
    r->norm = static_cast<tesk::norm>(py::cast<int>(settings[1]));
    r->m = py::cast<int>(settings[2]), r->t = py::cast<int>(settings[3]), r->w = py::cast<int64_t>(settings[4]);
    r->e = py::cast<float>(settings[5]), r->l = py::cast<long>(settings[6]), r->v = py::cast<long>(settings[7]);
    r->N = py::cast<int64_t>(settings[8]), r->distancePlot = py::cast<bool>(settings[9]);
    recurrence::Result& u = r->run;
    u.e = py::cast<float>(scalars[0]), u.Nemb = py::cast<int64_t>(scalars[1]);
    u.nPoints = py::cast<int64_t>(scalars[2]), u.RR = py::cast<float>(scalars[3]);
    u.L_max = py::cast<int64_t>(scalars[4]), u.V_max = py::cast<int64_t>(scalars[5]);
    u.DIV = py::cast<float>(scalars[6]), u.T1 = py::cast<float>(scalars[7]), u.T2 = py::cast<float>(scalars[8]);
    u.histL = vectorOf<int64_t>(histograms[0]), u.histV = vectorOf<int64_t>(histograms[1]);
    u.histT1 = vectorOf<int64_t>(histograms[2]), u.histT2 = vectorOf<int64_t>(histograms[3]);
    u.cumhistL = vectorOf<int64_t>(histograms[4]);
    Measures& q = r->measures;
    // Pairs each float field with its cell in the measures tuple. Cells 5 and 9 are skipped: they
    // hold L_max and V_max, which are integers and are read separately below. Both lists have 12
    // entries and must keep the same order.
    float* const floats[] = {&q.RR, &q.DET, &q.DET_RR, &q.LAM, &q.LAM_DET, &q.L, &q.L_entr, &q.DIV,
                             &q.TT, &q.V_entr, &q.T1, &q.T2};
    const int floatCells[] = {0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13};
    for (int k = 0; k < 12; ++k) *floats[k] = py::cast<float>(measures[floatCells[k]]);
    q.L_max = py::cast<int64_t>(measures[5]), q.V_max = py::cast<int64_t>(measures[9]);
    // Together with the two values below this makes the estimators work on an unpickled result
    // without a new run.
    r->estimable = py::cast<bool>(estimators[0]);
    r->ncols = py::cast<int>(estimators[1]);
    r->series = vectorOf<float>(estimators[2]);
    r->points = state[6], r->distances = state[7];
    return r;
}

}  // namespace

// Has external linkage, unlike toInput, so that other sources can share its checks. It sets no
// floating-point state itself, so the caller has to hold one for the rounding to float32. The
// point count is dropped here; resultOfAnalysis works it out again.
recurrence::Parameters parametersOfCall(py::object x, py::object y, int m, int t, int64_t w, const std::string& norm,
                                        py::object kind, int threads) {
    return toInput(std::move(x), std::move(y), m, t, w, norm, std::move(kind), threads).parameters;
}

py::object resultOfAnalysis(const recurrence::Parameters& p, recurrence::Result run, long l_min, long v_min) {
    // The series is flat, so 6 values in 2 columns are 3 data points. The maximum with 1 keeps a
    // zero column count from causing a division by zero.
    const int64_t N = static_cast<int64_t>(p.x.size() / static_cast<size_t>(std::max(p.ncols, 1)));
    return py::cast(resultOfRun(p, std::move(run), N, l_min, v_min));
}

void addPartialBindings(py::module_& m);
void addEmbeddingBindings(py::module_& m);

PYBIND11_MODULE(_tesk, mod) {
    mod.doc() =
        "The compiled part of the package tesk: the library's runs, results and readers.\n\n"
        "Import the package, tesk, rather than this module.";
    mod.attr("__version__") = TESK_VERSION;
    addPartialBindings(mod);
    addEmbeddingBindings(mod);

    py::list columns;
    // The header is cut at tabs and at the final newline, and piece number k is paired with entry
    // k of resultsColumns. Python code can thus translate between the texts of a results file and
    // the attribute names.
    const std::string header = resultsHeader("\t");
    size_t start = 0;
    for (const Column& c : resultsColumns) {
        const size_t end = header.find_first_of("\t\n", start);
        columns.append(py::make_tuple(header.substr(start, end - start), c.attribute));
        // Steps over the separator; the last piece ends at the newline, after which no entry is
        // left.
        start = end + 1;
    }
    mod.attr("RESULTS_COLUMNS") = columns;

    py::class_<Result> result(mod, "Result",
                              R"(One recurrence computation: settings, measures, histograms, points on request.

A result of tesk.rqa with one threshold also has the estimators k2(), d2()
and slopes(). Results pickle and copy with everything they hold (the first
series included, for the estimators); the sweep never runs again.)");
    // Pickle stores a class by module and name and imports it again from there. With this line it
    // looks for tesk.Result, so the package has to offer the class under that name.
    result.attr("__module__") = "tesk";
    for (const Column& c : resultsColumns) {
        // A pointer into the static table stays valid as long as the module does, which the
        // property needs, since it is called long after this loop has ended.
        const Column* column = &c;
        result.def_property_readonly(
            c.attribute, [column](const Result& r) { return columnValue(*column, r.measures); },
            column->count ? "length of the longest line (int), as the results file" : "float32 measure, as the results file");
    }
    // The getters return stored values and compute nothing; the methods at the end of the chain
    // are the ones that do work.
    result
        .def_property_readonly("nPoints", [](const Result& r) { return r.run.nPoints; },
                               "number of recurrence points (int; all pairs outside the Theiler window for a "
                               "distance plot)")
        .def_property_readonly("N", [](const Result& r) { return r.N; }, "data points of x")
        .def_property_readonly("Nemb", [](const Result& r) { return r.run.Nemb; }, "embedded vectors")
        .def_property_readonly("kind", [](const Result& r) { return kindNames[r.kind]; }, "'rp', 'crp' or 'jrp'")
        .def_property_readonly("norm", [](const Result& r) { return normNames[r.norm]; },
                               "'euclidean', 'max', 'min' (the sum of absolute differences) or 'op'")
        .def_property_readonly("m", [](const Result& r) { return r.m; }, "embedding dimension")
        .def_property_readonly("t", [](const Result& r) { return r.t; }, "embedding delay")
        .def_property_readonly("e", [](const Result& r) { return static_cast<double>(r.e); },
                               "the threshold, as float32 (as asked for; chosen by rate or e_sd when given so)")
        .def_property_readonly("w", [](const Result& r) { return r.w; }, "Theiler window")
        .def_property_readonly("l", [](const Result& r) { return r.l; }, "minimal diagonal line length")
        .def_property_readonly("v", [](const Result& r) { return r.v; }, "minimal vertical line length")
        .def_property_readonly("distance_plot", [](const Result& r) { return r.distancePlot; },
                               "True for a run with a negative threshold: distances instead of recurrences")
        .def_property_readonly("histL", histogram(&recurrence::Result::histL),
                               "diagonal line lengths, int64 cells 0..Nemb (read-only)")
        .def_property_readonly("histV", histogram(&recurrence::Result::histV),
                               "vertical line lengths, int64 cells 0..Nemb (read-only)")
        .def_property_readonly("cumhistL", histogram(&recurrence::Result::cumhistL),
                               "cumulative diagonal line distribution, int64 cells 0..Nemb (read-only)")
        .def_property_readonly("histT1", histogram(&recurrence::Result::histT1),
                               "recurrence times of the first type, int64 cells 0..Nemb (read-only)")
        .def_property_readonly("histT2", histogram(&recurrence::Result::histT2),
                               "recurrence times of the second type, int64 cells 0..Nemb (read-only)")
        .def_property_readonly("points", [](const Result& r) { return r.points; },
                               "(nPoints, 2) int64 vector indices (i, j) from 0, or None unless "
                               "rqa(..., points=True)")
        .def_property_readonly("distances", [](const Result& r) { return r.distances; },
                               "float32 distance of each point of a distance plot, or None")
        .def_property_readonly("has_estimators", [](const Result& r) { return r.estimable; },
                               "True when k2(), d2() and slopes() can run: a result of rqa with one threshold")
        .def(
            "k2",
            [](const Result& r, bool quiet) {
                // Runs without the lock and has it back on return, so the Python write in show()
                // comes after it. k2, d2 and slopes share this order.
                const recurrence::Estimate k = estimate(r, recurrence::estimateK2);
                show(k.lines, quiet);
                return k.value;
            },
            py::kw_only(), py::arg("quiet") = false,
            R"(K2 estimate from the scaling region of the cumulative line distribution.

Its steps are written to sys.stdout as the command line prints them, or
nowhere with quiet=True. Returns a float (float32 value).)")
        .def(
            "d2",
            [](const Result& r, bool quiet) {
                const recurrence::Estimate d = estimate(r, recurrence::estimateD2);
                show(d.lines, quiet);
                return d.value;
            },
            py::kw_only(), py::arg("quiet") = false,
            R"(D2 estimate from the thresholds e and 0.6 e (one more run at 0.6 e).

Its step is written to sys.stdout, or nowhere with quiet=True. Returns a
float (float32 value; NaN when no scaling region starts past length 0).)")
        .def(
            "slopes",
            [](const Result& r, bool quiet) {
                const recurrence::SlopesEstimate s = estimate(r, recurrence::estimateSlopes);
                show(s.lines, quiet);
                // No owner is passed, so numpy copies the values and the array remains valid when
                // s goes out of scope.
                return py::array_t<float>(static_cast<py::ssize_t>(s.slopes.size()), s.slopes.data());
            },
            py::kw_only(), py::arg("quiet") = false,
            R"(Slopes of the cumulative line distribution at 10 or 11 thresholds from 0.1 e to 2 e.

One run per threshold; the steps are written to sys.stdout, or nowhere with
quiet=True. Returns a float32 array.)")
        .def(
            "to_dict",
            [](const Result& r) {
                // Uses the names of the properties as keys, and columnValue as they do, so an
                // entry has the same type and value as the attribute. The histograms, points and
                // distances are left out.
                py::dict d;
                d["kind"] = kindNames[r.kind];
                d["norm"] = normNames[r.norm];
                d["m"] = r.m, d["t"] = r.t, d["e"] = static_cast<double>(r.e), d["w"] = r.w;
                d["l"] = r.l, d["v"] = r.v;
                d["N"] = r.N, d["Nemb"] = r.run.Nemb, d["nPoints"] = r.run.nPoints;
                for (const Column& c : resultsColumns) d[c.attribute] = columnValue(c, r.measures);
                return d;
            },
            "settings, counts and measures as a dict (no arrays)")
        .def(
            "results_line",
            [](const Result& r, const std::string& delimiter) { return resultsLine(r.measures, delimiter); },
            py::arg("delimiter") = "\t", "the line that tesk -o appends to its results file for this run, newline included")
        .def("__repr__", &reprOf)
        .def(py::pickle([](const Result& r) { return stateOf(r); },
                        [](const py::tuple& state) { return resultFromState(state); }));

    mod.def("results_header", &resultsHeader, py::arg("delimiter") = "\t",
            "The header line of the command line's results file, newline included.");
    // The default delimiter is the tab, as for results_header and results_line.
    mod.def("read_series", &readSeries, py::arg("path"), py::arg("delimiter") = "\t",
            R"(A series file read as the command line reads it (tesk -i path -D delimiter).

The first line gives the number of columns (fields separated by the
delimiter's first character; an empty delimiter is the NUL character, as
-D ''); then every number of the file is read, in order, as float32, until a
text that is not a number, which ends the reading with a warning. Returns
shape (N,) for one column, else (N, columns); values after the last complete
data point are left out, as the analysis ignores them.)");

    // pybind11 matches these arguments to the parameters of windowsOf by position, so both must
    // keep the same order. width and step have no default and follow kw_only, so a call has to
    // name them.
    mod.def("windows", &windowsOf, py::arg("x"), py::arg("y") = py::none(), py::kw_only(), py::arg("width"),
            py::arg("step"), py::arg("m") = 1, py::arg("t") = 1, py::arg("e") = py::none(),
            py::arg("rate") = py::none(), py::arg("w") = 1, py::arg("l") = 2, py::arg("v") = 2,
            py::arg("norm") = "euclidean", py::arg("kind") = py::none(), py::arg("threads") = 0,
            py::arg("results") = false,
            R"(RQA in windows along the main diagonal, window by window.

Window k covers the embedded vectors k*step .. k*step + width - 1, for every
k whose window fits: (Nemb - width) // step + 1 windows, a last partial one
dropped. Each is, bit for bit, tesk.rqa on the data points it covers,
first_point .. last_point, with the same m, t, w, l, v, norm and kind.

x, y, m, t, w, l, v, norm, kind   as for tesk.rqa
e         one threshold (>= 0) for every window, or
rate      one recurrence rate in (0, 1]: each window at its own exact threshold
threads   worker threads; 0 takes every core (results never depend on it)
results   return a list of tesk.Result (without estimators) instead of a table

Returns a table, a dict of numpy arrays named as the companion command's
columns: first_vector, last_vector, first_point, last_point (0-based,
inclusive; int64), threshold (the one used, float32), nPoints (int64), and
the measures RR ... T2 of the results file (float32; L_max, V_max int64).)");

    // The last keyword is called e_sd in Python and spread in the C++ function; the position, not
    // the name, connects them. e defaults to None and not to 1.0, so that rqa can tell whether a
    // threshold was given beside a rate.
    mod.def("rqa", &rqa, py::arg("x"), py::arg("y") = py::none(), py::kw_only(), py::arg("m") = 1,
            py::arg("t") = 1, py::arg("e") = py::none(), py::arg("w") = 1, py::arg("l") = 2, py::arg("v") = 2,
            py::arg("norm") = "euclidean", py::arg("kind") = py::none(), py::arg("points") = false,
            py::arg("progress") = false, py::arg("threads") = 0, py::arg("rate") = py::none(),
            py::arg("e_sd") = py::none(),
            R"(Recurrence plot and its quantification, as the command line computes them.

x, y      numpy arrays of shape (N,) or (N, columns), converted to float32;
          y (same shape) gives a cross plot, or a joint plot with kind='jrp'
m, t      embedding dimension and delay
e         threshold (default 1.0); a negative value makes a distance plot.
          A list of thresholds runs them all in one sweep and returns a list
          of results in the order given (no points, no estimators)
rate      instead of e: the smallest threshold whose run reaches this
          recurrence rate in (0, 1] (see threshold_for_rate)
e_sd      instead of e: this many (> 0) population standard deviations of all
          values of x (float32 of k * sd, sd in double)
w         Theiler window; l, v: minimal diagonal and vertical line lengths
norm      'euclidean', 'max', 'manhattan' (or 'min', 'l1') or 'op' (order
          patterns), in any case; rate, e_sd and lists are not for 'op'
kind      'rp', 'crp' or 'jrp' (default: 'rp' for one series, 'crp' for two)
points    keep the recurrence points (and the distances of a distance plot)
progress  draw the progress meter on standard error (one threshold)
threads   worker threads; 0 means TESK_THREADS, else one, for one threshold,
          and every core for a list or a rate; results never depend on it

The computation runs without the interpreter lock, in the default
floating-point state. Bad input raises ValueError or TypeError.)");

    // Here rate comes before y and has no default, so it can be passed by position as the second
    // argument, unlike in rqa, where it has to be named.
    mod.def("threshold_for_rate", &thresholdForRate, py::arg("x"), py::arg("rate"), py::arg("y") = py::none(),
            py::kw_only(), py::arg("m") = 1, py::arg("t") = 1, py::arg("w") = 1, py::arg("norm") = "euclidean",
            py::arg("kind") = py::none(), py::arg("threads") = 0,
            R"(The threshold for a recurrence rate, exact.

The smallest float32 e for which rqa with these settings counts at least
K = ceil(rate * Nemb**2) recurrence points (the product rounded once in
double): all pairs at one distance come in together, so the rate reached
may exceed the one asked for. rate in (0, 1]; a rate that the counted pairs
cannot reach raises ValueError naming the largest reachable one. Not for
'op'. threads: 0 takes every core.)");

    // count has an effect when thresholds is None; a call that gives a list can leave it alone.
    mod.def("correlation_sum", &correlationSum, py::arg("x"), py::arg("y") = py::none(), py::kw_only(),
            py::arg("m") = 1, py::arg("t") = 1, py::arg("w") = 1, py::arg("thresholds") = py::none(),
            py::arg("count") = 64, py::arg("norm") = "euclidean", py::arg("kind") = py::none(),
            py::arg("threads") = 0,
            R"(Exact correlation sums: the recurrence rate as a function of the threshold, from one pass.

thresholds   a list (>= 0, any order, rows in that order), or None for count
             (>= 2) thresholds spaced evenly in log from the smallest
             positive distance to just above the largest finite one
Returns a table, a dict of numpy arrays: threshold (float32), nPoints
(int64, equal to rqa's at that threshold), RR (float32), C (float64,
nPoints over the counted pairs) and slope (float64, the local slope of
ln C over ln threshold; NaN in the first row and after C = 0). Not for 'op'.
threads: 0 takes every core.)");
}

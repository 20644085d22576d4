// Python binding of the recurrence plot object. One call, rqa(), turns numpy
// arrays into a tesk object and returns a Result that owns it: the measures of
// the results table as floats, the histograms as read-only numpy views of the
// object's own arrays, the points on request, and the estimators as methods.
// Everything is computed by the library; this file only converts and checks.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "fpstate.h"
#include "reader.h"
#include "report.h"
#include "tesk.h"
#include "textformat.h"

namespace py = pybind11;

namespace {

// A series as the object takes it: float32 values, data point p, column q at
// index p*columns + q.
struct Series {
    std::vector<float> values;
    // Both counts are at least 1 once toSeries has returned. In rqa's ys they stay 0 when no y is
    // given, although its values are then filled from x, so only xs is asked for counts.
    int64_t points = 0;
    int64_t columns = 0;
};

// Lets numpy cast the array to C-ordered T, then narrows each element to float. T is the stop on
// the way: an int32 array passes through int64_t without loss and is rounded once, in the loop.
// Whatever out held before is overwritten.
template <typename T>
void convertInto(const py::array& a, std::vector<float>& out) {
    auto contiguous = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!contiguous) throw py::error_already_set();
    const T* p = contiguous.data();
    out.resize(static_cast<size_t>(contiguous.size()));
    // A double beyond the float32 range, such as 1e300, becomes infinite here. toSeries therefore
    // tests for finite values after the conversion and not before it.
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(p[i]);
}

// Writes the shape as Python prints a tuple: (5, 2) for two dimensions, (5,) with its trailing
// comma for one, and () for a scalar.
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
    // The array was required without a dtype, so this is still the caller's own type. Only numpy's
    // codes f, i and u pass: booleans, complex numbers, strings and objects are refused here
    // instead of being cast, which for complex input would drop the imaginary part.
    const char kind = a.dtype().kind();
    const std::string dtype = py::str(a.dtype());
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error(std::string(name) + " has dtype " + dtype +
                             "; pass real numbers: a float32, float64 or integer array");
    // A bare number arrives as a 0-dimensional array and is refused here too, so the shape(0) read
    // below always exists.
    if (a.ndim() != 1 && a.ndim() != 2)
        throw py::value_error(std::string(name) + " has shape " + shapeText(a) +
                              "; pass an array of shape (N,) or (N, columns)");
    Series s;
    s.points = a.shape(0);
    s.columns = a.ndim() == 2 ? a.shape(1) : 1;
    // Tested before the points, so shape (0, 0) is reported as having no column. The search for
    // bad values below divides by columns and relies on this check.
    if (s.columns == 0)
        throw py::value_error(std::string(name) + " has shape " + shapeText(a) +
                              ", no column; pass at least one column per data point");
    if (s.points == 0)
        throw py::value_error(std::string("length of data is zero: ") + name +
                              " holds no data point; pass at least one value");

    // float32 is copied unchanged and other floats go through double. Integers keep their
    // signedness in the 64-bit step, because a uint64 value above 9223372036854775807 would not
    // fit int64_t.
    if (kind == 'f' && a.itemsize() == 4)
        convertInto<float>(a, s.values);
    else if (kind == 'f')
        convertInto<double>(a, s.values);
    else if (kind == 'u')
        convertInto<uint64_t>(a, s.values);
    else
        convertInto<int64_t>(a, s.values);

    // bad counts every non-finite value, while first is set only when bad was still 0. The message
    // turns the index into a data point counted from 0: with 2 columns, a first bad value at index
    // 5 is reported at data point 5 / 2 = 2.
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

// Works on a copy, so callers can still quote the text as it was typed. The cast to unsigned char
// is needed because std::tolower is undefined for negative values, which the bytes of non-ASCII
// text can be where char is signed.
std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The position of a name is its enum value: parseNorm casts the index to tesk::norm, and reprOf,
// to_dict and the norm property index the array with the enum. Reordering one without the other
// would run or report the wrong norm.
const char* const normNames[] = {"euclidean", "max", "min", "op"};
// Indexed by tesk::rptype in the same way, so this order is tied to that enum as well.
const char* const kindNames[] = {"rp", "crp", "jrp"};

tesk::norm parseNorm(const std::string& text) {
    const std::string name = lowered(text);
    for (int k = 0; k < 4; ++k)
        if (name == normNames[k]) return static_cast<tesk::norm>(k);
    throw py::value_error("unknown norm '" + text + "'; use 'euclidean', 'max', 'min' or 'op'");
}

// The kind follows the command line: a second series makes a cross plot
// unless a joint plot is asked for.
tesk::rptype parseKind(const py::object& kind, bool haveY) {
    if (kind.is_none()) return haveY ? tesk::CRP : tesk::RP;
    if (!py::isinstance<py::str>(kind))
        throw py::type_error("kind must be a name: 'rp', 'crp' or 'jrp' (or None for the default)");
    const std::string text = py::cast<std::string>(kind);
    const std::string name = lowered(text);
    // Ends as the index of the matching name, or as 3 when none matches. The index is then
    // compared with tesk::RP directly and finally cast to the enum.
    int k = 0;
    while (k < 3 && name != kindNames[k]) ++k;
    if (k == 3) throw py::value_error("unknown kind '" + text + "'; use 'rp', 'crp' or 'jrp'");
    // Contradictions are refused in both directions instead of dropping or inventing a series.
    // After these two checks the kind is RP exactly when y is absent, and rqa fills the second
    // series from x in just that case.
    if (k == tesk::RP && haveY)
        throw py::value_error("kind 'rp' compares x with itself, but y was given; drop y, or use kind 'crp' or 'jrp'");
    if (k != tesk::RP && !haveY)
        throw py::value_error("kind '" + name + "' needs a second series y; pass y, or use kind 'rp'");
    return static_cast<tesk::rptype>(k);
}

// The measures of the results table under Python names, in its column order
// (the header texts come from the command line's own header).
struct Column {
    const char* attribute;
    // A plain function pointer, which the macro's lambdas can become because they capture nothing.
    // Each one widens its field to double, so integer and floating-point measures share one
    // signature.
    double (*value)(const Measures&);
};
#define TESK_COLUMN(attribute, field) {attribute, [](const Measures& q) { return double(q.field); }}
// The order matters: the module's initialisation pairs entry k with field k of resultsHeader. The
// loops in reprOf and to_dict run to a literal 14, the number of entries here, so a measure added
// to this table must be added to those limits and to the header as well.
const Column resultsColumns[] = {
    TESK_COLUMN("RR", RR),         TESK_COLUMN("DET", DET),       TESK_COLUMN("DET_RR", DET_RR),
    TESK_COLUMN("LAM", LAM),       TESK_COLUMN("LAM_DET", LAM_DET), TESK_COLUMN("L_max", L_max),
    TESK_COLUMN("L", L),      TESK_COLUMN("L_entr", L_entr), TESK_COLUMN("DIV", DIV),
    TESK_COLUMN("V_max", V_max),   TESK_COLUMN("TT", TT),         TESK_COLUMN("V_entr", V_entr),
    TESK_COLUMN("T1", T1),         TESK_COLUMN("T2", T2)};
#undef TESK_COLUMN

// The mutex makes this type neither copyable nor movable, so rqa builds it on the heap and hands
// it to Python through a unique_ptr.
struct Result {
    // Must live as long as the Result, since the histogram views point into its vectors and the
    // estimators run on it.
    std::unique_ptr<tesk> object;
    // The settings as asked for (the object holds 0.001 as e under OP).
    tesk::rptype kind = tesk::RP;
    tesk::norm norm = tesk::EUCLIDEAN;
    int m = 1, t = 1, w = 1;
    float e = 1;
    long l = 2, v = 2;
    Measures measures{};  // computed as the command line computes its results line
    // Stays None unless the points were asked for; distances is filled only if the run is a
    // distance plot as well.
    py::object points = py::none();
    py::object distances = py::none();
    std::mutex estimating;  // slopes_l refills the object's slopes array
};

// The point list as numpy arrays, vector indices counted from 0; the object's
// own list is released afterwards, as nothing else reads it.
void takePoints(Result& r) {
    // Creates numpy arrays, so it must run with the interpreter lock held; rqa calls it after the
    // computation has taken the lock back.
    tesk& o = *r.object;
    // A negative count is raised to 0 first, because the cast to size_t would turn it into a huge
    // number.
    const size_t n = static_cast<size_t>(std::max<int64_t>(o.nPoints, 0));
    // The list holds three floats per point: i, j and a distance. Taking the smaller of the two
    // counts keeps every read inside the list: 7 stored floats give at most 7 / 3 = 2 pairs,
    // whatever nPoints says.
    const size_t kept = std::min(n, o.points.size() / 3);
    py::array_t<int64_t> pairs({kept, size_t{2}});
    auto p = pairs.mutable_unchecked<2>();
    for (size_t k = 0; k < kept; ++k) {
        // The object counts vectors from 1 and stores the indices as floats, so the pair (1, 4)
        // becomes (0, 3) here.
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
    // Swapping with an empty temporary gives the memory back, whereas clear() may keep the
    // capacity for as long as the Result lives.
    std::vector<float>().swap(o.points);
}

// Goes from cheap checks to costly work: names, kind and thread count, then each series, then the
// match between the two, then the embedding. The tesk object is built only when all of these pass,
// so refused input never starts a sweep.
std::unique_ptr<Result> rqa(py::object x, py::object y, int m, int t, double e, int w, long l, long v,
                            const std::string& normName, py::object kindName, bool points, bool progress,
                            int threads) {
    // Has to stand before the toSeries calls, because they round doubles and integers to float32
    // in the state set here.
    DefaultFloatingPointState defaultState;
    const bool haveY = !y.is_none();
    auto r = std::make_unique<Result>();
    r->norm = parseNorm(normName);
    r->kind = parseKind(kindName, haveY);
    // The threshold is narrowed once, and both the library and the Python attribute use this
    // float. An e of 0.1 therefore reads back as about 0.10000000149.
    r->m = m, r->t = t, r->e = static_cast<float>(e), r->w = w, r->l = l, r->v = v;
    if (threads < 0) throw py::value_error("threads must be 0 (TESK_THREADS, else one) or a positive count");

    Series xs = toSeries(x, "x");
    Series ys;
    if (haveY) {
        ys = toSeries(y, "y");
        if (ys.columns != xs.columns)
            throw py::value_error("number of columns in input data series does not match: x has " +
                                  textformat::integer(xs.columns) + ", y has " + textformat::integer(ys.columns) +
                                  "; pass two series with the same number of columns");
        if (ys.points != xs.points)
            throw py::value_error("length of input data series does not match: x has " +
                                  textformat::integer(xs.points) + " data points, y has " +
                                  textformat::integer(ys.points) + "; pass two series of the same length");
    } else {
        ys.values = xs.values;  // a plain RP compares the first series with itself
    }
    // The library takes the columns as an int, so the range is checked before the cast: 2147483648
    // does not fit and would no longer be the same count.
    if (xs.columns > std::numeric_limits<int>::max())
        throw py::value_error("x has too many columns; pass at most 2147483647");
    const int columns = static_cast<int>(xs.columns);
    // Takes the number of values, which is points times columns, and not the number of points. An
    // empty text means that the settings fit the series. It also has to come before the move
    // below, which takes the values out of xs.
    const std::string problem =
        tesk::embeddingProblem(static_cast<long long>(xs.values.size()), columns, m, t, r->norm);
    if (!problem.empty()) throw py::value_error(problem);

    {
        // Other Python threads can run during the sweep. Nothing in this block may touch a Python
        // object: the input is already in C++ vectors, and r is not yet visible to Python, so it
        // needs no guard.
        py::gil_scoped_release released;
        // Both series are moved in, so xs.values and ys.values must not be read afterwards. The
        // progress flag is passed inverted, 0 for a run that draws the meter.
        r->object = std::make_unique<tesk>(std::move(xs.values), std::move(ys.values), columns, m, t, r->e, w,
                                           r->kind, r->norm, progress ? 0 : 1, points ? 1 : 0, threads);
        // Computed once for this l and v and then stored; the attributes, to_dict and results_line
        // all read these numbers, so they agree with each other.
        r->measures = measuresOf(*r->object, l, v);
    }
    // C's stdout has a buffer of its own, apart from Python's sys.stdout. Flushing it puts
    // anything printed during the run before what Python prints later.
    std::fflush(stdout);
    if (points) takePoints(*r);
    return r;
}

py::array_t<float> readSeries(py::object path, const std::string& delimiter) {
    const std::string name = py::str(path);
    // Opening through Python accepts path objects as well as strings and raises the usual OSError.
    // Binary mode hands over the bytes as they are, without decoding or newline translation, so
    // the stop offset in the warning is a true byte position.
    const std::string text = py::bytes(py::module_::import("builtins").attr("open")(path, "rb").attr("read")());
    // Only the first character of the delimiter counts, and an empty one means a tab.
    const char d = delimiter.empty() ? '\t' : delimiter[0];
    const long long columns = countColumns(text, d);
    if (columns < 1)
        throw py::value_error("the first line of " + name +
                              " has no field to count the columns by; start the file with a line of numbers");
    std::vector<float> values;
    size_t stop;
    {
        DefaultFloatingPointState defaultState;
        stop = readValues(text, d, values);
    }
    if (values.empty())
        throw py::value_error("length of data is zero: " + name + " holds no number; give one number per column and line");
    // Integer division leaves out an incomplete last data point: 7 values in 2 columns make 3
    // points, and the copy at the end takes 6 values. With fewer values than columns the result is
    // 0, which is refused next.
    const size_t points = values.size() / static_cast<size_t>(columns);
    if (points == 0)
        throw py::value_error(name + " holds " + textformat::integer(static_cast<long long>(values.size())) +
                              " value(s), fewer than one data point of " + textformat::integer(columns) +
                              " columns; give one number per column and line");
    // Stopping early is no error: the values read so far are still returned, with a warning that
    // says where the reading ended.
    if (stop < text.size()) {
        const std::string warning = "stopped reading " + name + " at byte " +
                                    textformat::integer(static_cast<long long>(stop)) +
                                    ", where the text is not a number (or out of range); " +
                                    textformat::integer(static_cast<long long>(values.size())) + " values read";
        // The call returns a negative number when the user's warning filters turn warnings into
        // exceptions. The Python error is then already set and only has to be passed on.
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0) throw py::error_already_set();
    }
    py::array_t<float> series = columns == 1
                                    ? py::array_t<float>(points)
                                    : py::array_t<float>({points, static_cast<size_t>(columns)});
    std::copy(values.begin(), values.begin() + points * columns, series.mutable_data());
    return series;
}

// A read-only view of one of the object's histograms, cells 0..Nemb (the end
// marker left out); empty for a distance plot, which has no lines.
auto histogram(std::vector<int64_t> tesk::*field) {
    // The getter takes self as a Python object and not as a Result&, because the array needs that
    // object as its base.
    return [field](py::object self) {
        const tesk& o = *self.cast<Result&>().object;
        // Tested before Nemb is cast to size_t below, where a negative value would become huge.
        if (o.distPlot || o.Nemb < 0) return py::array_t<int64_t>(0);
        const std::vector<int64_t>& h = o.*field;
        // Nemb = 100 gives 101 cells, for lengths 0 to 100. The vector's own size is the upper
        // limit, so the view cannot reach past its end.
        const size_t n = std::min(h.size(), static_cast<size_t>(o.Nemb) + 1);
        // With self as the base, numpy borrows h's memory instead of copying it and keeps the
        // Result alive while a view exists. The vector must therefore not be resized once a view
        // has been handed out.
        py::array_t<int64_t> view({n}, {sizeof(int64_t)}, h.data(), self);
        // A writable view would let Python code change the object's own counts.
        view.attr("setflags")(py::arg("write") = false);
        return view;
    };
}

// Runs an estimator without the interpreter lock, in the default floating-point
// state, and flushes what it printed so that it stands before later output.
template <typename F>
auto estimate(Result& r, F&& f) {
    // The interpreter lock is released before the mutex is taken, and destruction runs the other
    // way round. In the opposite order, one thread could wait for the mutex while holding the
    // interpreter lock, and the mutex's owner for the interpreter lock, so neither would go on.
    py::gil_scoped_release released;
    std::lock_guard<std::mutex> lock(r.estimating);
    DefaultFloatingPointState defaultState;
    // f returns its value while the mutex is still held, so a result copied out of the object
    // cannot be changed by another estimator call on the same Result.
    auto value = f(*r.object);
    std::fflush(stdout);
    return value;
}

std::string number(double v) { return textformat::general(v, 6); }

// Meant for reading: real numbers are formatted with precision 6, while the attributes and to_dict
// give the unformatted doubles.
std::string reprOf(const Result& r) {
    const tesk& o = *r.object;
    std::string s = "<tesk.Result ";
    s += kindNames[r.kind];
    s += std::string(" ") + normNames[r.norm] + " m=" + textformat::integer(r.m) + " t=" + textformat::integer(r.t);
    s += " e=" + number(r.e) + " w=" + textformat::integer(r.w) + " l=" + textformat::integer(r.l) +
         " v=" + textformat::integer(r.v);
    s += ": N=" + textformat::integer(o.N) + " Nemb=" + textformat::integer(o.Nemb) +
         " nPoints=" + textformat::integer(o.nPoints);
    for (size_t k = 0; k < 14; ++k) {
        // Breaks the line before entries 0, 5 and 10, so the 14 measures stand in rows of 5, 5 and
        // 4.
        s += k % 5 == 0 ? "\n  " : " ";
        s += std::string(resultsColumns[k].attribute) + "=" + number(resultsColumns[k].value(r.measures));
    }
    return s + ">";
}

}  // namespace

void addPartialBindings(py::module_& m);

PYBIND11_MODULE(tesk, mod) {
    mod.doc() =
        "Recurrence plots and recurrence quantification analysis of time series.\n\n"
        "tesk.rqa(x, ...) computes one run and returns a tesk.Result with the measures\n"
        "of the command line's results file, the histograms and the estimators.";
    mod.attr("__version__") = TESK_VERSION;
    // Runs before Result is registered below, so these bindings may return a Result when they are
    // called later, but must not convert one while they are being added.
    addPartialBindings(mod);

    py::list columns;
    const std::string header = resultsHeader("\t");
    size_t start = 0;
    for (const Column& c : resultsColumns) {
        // Each field ends at a tab, the last one at the newline. In a header that starts with RR,
        // a tab and DET, the first end is 2, the field is characters 0 and 1, and the next search
        // starts at 3.
        const size_t end = header.find_first_of("\t\n", start);
        columns.append(py::make_tuple(header.substr(start, end - start), c.attribute));
        start = end + 1;
    }
    mod.attr("RESULTS_COLUMNS") = columns;

    // No constructor is bound, so Python code gets a Result only from functions that return one.
    // The class uses pybind11's default holder, a unique_ptr, which takes over the pointer that
    // rqa returns.
    py::class_<Result> result(mod, "Result",
                              "One recurrence computation: measures, histograms, points on request, "
                              "estimators.");
    for (const Column& c : resultsColumns) {
        // The function pointer is copied into the getter, which is called long after this loop has
        // ended.
        const auto value = c.value;
        result.def_property_readonly(c.attribute, [value](const Result& r) { return value(r.measures); });
    }
    result
        .def_property_readonly("nPoints", [](const Result& r) { return r.object->nPoints; },
                               "number of recurrence points (all pairs outside the Theiler window "
                               "for a distance plot)")
        .def_property_readonly("N", [](const Result& r) { return r.object->N; }, "data points of x")
        .def_property_readonly("Nemb", [](const Result& r) { return r.object->Nemb; }, "embedded vectors")
        .def_property_readonly("kind", [](const Result& r) { return kindNames[r.kind]; })
        .def_property_readonly("norm", [](const Result& r) { return normNames[r.norm]; })
        .def_property_readonly("m", [](const Result& r) { return r.m; })
        .def_property_readonly("t", [](const Result& r) { return r.t; })
        .def_property_readonly("e", [](const Result& r) { return static_cast<double>(r.e); },
                               "the threshold as asked for, as float32")
        .def_property_readonly("w", [](const Result& r) { return r.w; })
        .def_property_readonly("l", [](const Result& r) { return r.l; })
        .def_property_readonly("v", [](const Result& r) { return r.v; })
        .def_property_readonly("distance_plot", [](const Result& r) { return r.object->distPlot; })
        .def_property_readonly("histL", histogram(&tesk::histL), "diagonal line lengths, cells 0..Nemb")
        .def_property_readonly("histV", histogram(&tesk::histV), "vertical line lengths, cells 0..Nemb")
        .def_property_readonly("cumhistL", histogram(&tesk::cumhistL),
                               "cumulative diagonal line distribution, cells 0..Nemb")
        .def_property_readonly("histT1", histogram(&tesk::histT1), "recurrence times of the first type")
        .def_property_readonly("histT2", histogram(&tesk::histT2), "recurrence times of the second type")
        .def_property_readonly("points", [](const Result& r) { return r.points; },
                               "(nPoints, 2) int64 vector indices (i, j) from 0, or None unless "
                               "rqa(..., points=True)")
        .def_property_readonly("distances", [](const Result& r) { return r.distances; },
                               "float32 distance of each point of a distance plot, or None")
        .def("k2", [](Result& r) { return estimate(r, [](tesk& o) { return o.k2(); }); },
             "K2 estimate from the scaling region of the cumulative line distribution (prints its steps)")
        .def("d2", [](Result& r) { return estimate(r, [](tesk& o) { return o.d2(); }); },
             "D2 estimate from the thresholds e and 0.6 e (prints its step)")
        .def("slopes",
             [](Result& r) {
                 // The lambda returns a copy of the slopes, made under the mutex, so another
                 // thread's slopes() call can refill the array without affecting this one.
                 std::vector<float> s = estimate(r, [](tesk& o) {
                     o.slopes_l();
                     return o.slopes;
                 });
                 // The slopes stand before the terminator -1.
                 const auto end = std::find(s.begin(), s.end(), -1.0f);
                 // Given no base object, numpy copies the values, so the local vector may be
                 // destroyed on return. If there is no -1, end is the end of the vector and all of
                 // it is returned.
                 return py::array_t<float>(end - s.begin(), s.data());
             },
             "slopes of the cumulative line distribution at 10 or 11 thresholds from 0.1 e to 2 e "
             "(prints its steps)")
        .def("to_dict",
             [](const Result& r) {
                 py::dict d;
                 d["kind"] = kindNames[r.kind];
                 d["norm"] = normNames[r.norm];
                 d["m"] = r.m, d["t"] = r.t, d["e"] = static_cast<double>(r.e), d["w"] = r.w;
                 d["l"] = r.l, d["v"] = r.v;
                 d["N"] = r.object->N, d["Nemb"] = r.object->Nemb, d["nPoints"] = r.object->nPoints;
                 for (size_t k = 0; k < 14; ++k)
                     d[resultsColumns[k].attribute] = resultsColumns[k].value(r.measures);
                 return d;
             },
             "settings, counts and measures as a dict (no arrays)")
        .def("results_line",
             [](const Result& r, const std::string& delimiter) { return resultsLine(r.measures, delimiter); },
             py::arg("delimiter") = "\t",
             "the line that tesk -o appends to its results file for this run, newline included")
        .def("__repr__", &reprOf);

    mod.def("results_header", &resultsHeader, py::arg("delimiter") = "\t",
            "the header line of the command line's results file, newline included");
    mod.def("read_series", &readSeries, py::arg("path"), py::arg("delimiter") = "\t",
            R"(A series file read as the command line reads it (tesk -i path -D delimiter).

The first line gives the number of columns (fields separated by the
delimiter); then every number of the file is read, in order, as float32,
until a text that is not a number, which ends the reading with a warning.
Returns shape (N,) for one column, else (N, columns); values after the last
complete data point are left out, as the analysis ignores them.)");

    // pybind11 matches these names to rqa's parameters by position, so both lists must keep the
    // same order. Everything after y can be passed by keyword only.
    mod.def("rqa", &rqa, py::arg("x"), py::arg("y") = py::none(), py::kw_only(), py::arg("m") = 1,
            py::arg("t") = 1, py::arg("e") = 1.0, py::arg("w") = 1, py::arg("l") = 2, py::arg("v") = 2,
            py::arg("norm") = "euclidean", py::arg("kind") = py::none(), py::arg("points") = false,
            py::arg("progress") = false, py::arg("threads") = 0,
            R"(Recurrence plot and its quantification, as the command line computes them.

x, y      numpy arrays of shape (N,) or (N, columns), converted to float32;
          y (same shape) gives a cross plot, or a joint plot with kind='jrp'
m, t      embedding dimension and delay
e         threshold; a negative value makes a distance plot
w         Theiler window; l, v: minimal diagonal and vertical line lengths
norm      'euclidean', 'max', 'min' or 'op' (order patterns)
kind      'rp', 'crp' or 'jrp' (default: 'rp' for one series, 'crp' for two)
points    keep the recurrence points (and the distances of a distance plot)
progress  draw the progress meter on standard error
threads   worker threads of the sweep; 0: TESK_THREADS, else one

The computation runs without the interpreter lock, in the default
floating-point state. Bad input raises ValueError or TypeError.)");
}

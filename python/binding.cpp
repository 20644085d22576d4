// The shared room of the bindings: the series and settings of a call checked
// and converted as every analysis takes them, and the results and table
// columns every analysis gives back (see binding.h).
#include "binding.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <thread>
#include <utility>

#include "textformat.h"

namespace binding {

namespace {

// A series as the object takes it: float32 values, data point p, column q at
// index p*columns + q.
struct Series {
    std::vector<float> values;
    int64_t points = 0;
    int64_t columns = 0;
};

template <typename T>
void convertInto(const py::array& a, std::vector<float>& out) {
    auto contiguous = py::array_t<T, py::array::c_style | py::array::forcecast>::ensure(a);
    if (!contiguous) throw py::error_already_set();
    const T* p = contiguous.data();
    out.resize(static_cast<size_t>(contiguous.size()));
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<float>(p[i]);
}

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
    if (kind != 'f' && kind != 'i' && kind != 'u')
        throw py::type_error(std::string(name) + " has dtype " + dtype +
                             "; pass real numbers: a float32, float64 or integer array");
    if (a.ndim() != 1 && a.ndim() != 2)
        throw py::value_error(std::string(name) + " has shape " + shapeText(a) +
                              "; pass an array of shape (N,) or (N, columns)");
    Series s;
    s.points = a.shape(0);
    s.columns = a.ndim() == 2 ? a.shape(1) : 1;
    if (s.columns == 0)
        throw py::value_error(std::string(name) + " has shape " + shapeText(a) +
                              ", no column; pass at least one column per data point");
    if (s.points == 0)
        throw py::value_error(std::string("length of data is zero: ") + name +
                              " holds no data point; pass at least one value");
    // A series of columns (as a (3, 500) array holds three records of 500
    // values) would be taken for 3 data points of 500 columns.
    if (s.columns > s.points)
        throw py::value_error(std::string(name) + " has shape " + shapeText(a) +
                              ", more columns than data points; a series is one row per data point: pass " + name +
                              ".T if its rows are the records");

    if (kind == 'f' && a.itemsize() == 4)
        convertInto<float>(a, s.values);
    else if (kind == 'f')
        convertInto<double>(a, s.values);
    else if (kind == 'u')
        convertInto<uint64_t>(a, s.values);
    else
        convertInto<int64_t>(a, s.values);

    size_t bad = 0, first = 0;
    for (size_t i = 0; i < s.values.size(); ++i)
        if (!std::isfinite(s.values[i]) && bad++ == 0) first = i;
    if (bad > 0)
        throw py::value_error(std::string(name) + " holds " + textformat::integer(static_cast<long long>(bad)) +
                              " value(s) that are NaN or infinite as float32, the first at data point " +
                              textformat::integer(static_cast<long long>(first / s.columns)) +
                              "; they are refused: remove or replace them by finite numbers");
    const double step = recurrence::indexColumnStep(s.values, static_cast<int>(s.columns));
    if (step > 0) {
        const std::string message = std::string(name) + "[:, 0] rises by " + textformat::shortest(static_cast<float>(step)) +
                                    " from each data point to the next, as a time or index column does, and is "
                                    "taken into every vector; pass " + name + "[:, 1:] to analyse the values alone";
        if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) < 0) throw py::error_already_set();
    }
    return s;
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace


// Result.norm and to_dict() keep their names ('min' for the sum of absolute
// differences); the companion command's names and aliases are accepted too.
const char* const normNames[] = {"euclidean", "max", "min", "op"};
const char* const kindNames[] = {"rp", "crp", "jrp"};

namespace {

tesk::norm parseNorm(const std::string& text) {
    const std::string name = lowered(text);
    for (int k = 0; k < 4; ++k)
        if (name == normNames[k]) return static_cast<tesk::norm>(k);
    if (name == "manhattan" || name == "l1") return tesk::MIN;
    throw py::value_error("unknown norm '" + text +
                          "'; use 'euclidean', 'max', 'manhattan' (or 'min', 'l1') or 'op'");
}

// The kind follows the command line: a second series makes a cross plot
// unless a joint plot is asked for.
tesk::rptype parseKind(const py::object& kind, bool haveY) {
    if (kind.is_none()) return haveY ? tesk::CRP : tesk::RP;
    if (!py::isinstance<py::str>(kind))
        throw py::type_error("kind must be a name: 'rp', 'crp' or 'jrp' (or None for the default)");
    const std::string text = py::cast<std::string>(kind);
    const std::string name = lowered(text);
    int k = 0;
    while (k < 3 && name != kindNames[k]) ++k;
    if (k == 3) throw py::value_error("unknown kind '" + text + "'; use 'rp', 'crp' or 'jrp'");
    if (k == tesk::RP && haveY)
        throw py::value_error("kind 'rp' compares x with itself, but y was given; drop y, or use kind 'crp' or 'jrp'");
    if (k != tesk::RP && !haveY)
        throw py::value_error("kind '" + name + "' needs a second series y; pass y, or use kind 'rp'");
    return static_cast<tesk::rptype>(k);
}

}  // namespace

#define TESK_COLUMN(attribute, field, count) {attribute, count, [](const Measures& q) { return double(q.field); }}
const Column resultsColumns[] = {
    TESK_COLUMN("RR", RR, false),       TESK_COLUMN("DET", DET, false),       TESK_COLUMN("DET_RR", DET_RR, false),
    TESK_COLUMN("LAM", LAM, false),     TESK_COLUMN("LAM_DET", LAM_DET, false), TESK_COLUMN("L_max", L_max, true),
    TESK_COLUMN("L", L, false),         TESK_COLUMN("L_entr", L_entr, false), TESK_COLUMN("DIV", DIV, false),
    TESK_COLUMN("V_max", V_max, true),  TESK_COLUMN("TT", TT, false),         TESK_COLUMN("V_entr", V_entr, false),
    TESK_COLUMN("T1", T1, false),       TESK_COLUMN("T2", T2, false)};
#undef TESK_COLUMN

py::object columnValue(const Column& c, const Measures& q) {
    const double v = c.value(q);
    if (c.count) return py::int_(static_cast<int64_t>(v));
    return py::float_(v);
}

Input toInput(py::object x, py::object y, int m, int t, int64_t w, const std::string& normName,
              py::object kindName, int threads, recurrence::Normalization normalization) {
    if (threads < 0) throw py::value_error("threads must be 0 (the default) or a positive count");
    const bool haveY = !y.is_none();
    Input in;
    recurrence::Parameters& p = in.parameters;
    p.norm = parseNorm(normName);
    p.kind = parseKind(kindName, haveY);
    // 0 is every core for every analysis, the object's run included (whose
    // own 0 would mean TESK_THREADS, else one).
    p.m = m, p.t = t, p.w = w;
    p.threads = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    Series xs = toSeries(x, "x");
    if (haveY) {
        Series ys = toSeries(y, "y");
        // A joint plot measures each series on its own: only their lengths must agree.
        if (ys.columns != xs.columns && p.kind != tesk::JRP)
            throw py::value_error("number of columns in input data series does not match: x has " +
                                  textformat::integer(xs.columns) + ", y has " + textformat::integer(ys.columns) +
                                  "; pass two series with the same number of columns (a joint plot, kind='jrp', "
                                  "takes any)");
        if (ys.columns > std::numeric_limits<int>::max())
            throw py::value_error("y has too many columns; pass at most 2147483647");
        p.ncols2 = static_cast<int>(ys.columns);
        if (ys.points != xs.points)
            throw py::value_error("length of input data series does not match: x has " +
                                  textformat::integer(xs.points) + " data points, y has " +
                                  textformat::integer(ys.points) + "; pass two series of the same length");
        p.y = std::move(ys.values);
    }
    if (xs.columns > std::numeric_limits<int>::max())
        throw py::value_error("x has too many columns; pass at most 2147483647");
    p.ncols = static_cast<int>(xs.columns);
    in.points = xs.points;
    p.x = std::move(xs.values);
    if (normalization != recurrence::Normalization::None) {
        const std::string how = recurrence::normalizationName(normalization);
        try {
            p.x = recurrence::normalized(p.x, p.ncols, normalization);
        } catch (const std::invalid_argument& e) {
            throw py::value_error("normalize='" + how + "': x: " + e.what());
        }
        if (haveY) try {
                p.y = recurrence::normalized(p.y, p.ncols2, normalization);
            } catch (const std::invalid_argument& e) {
                throw py::value_error("normalize='" + how + "': y: " + e.what());
            }
    }
    const std::string problem =
        tesk::embeddingProblem(static_cast<long long>(p.x.size()), p.ncols, m, t, p.norm);
    if (!problem.empty()) throw py::value_error(problem);
    // Distances beyond the largest float would never recur, without a word.
    refusedAsValueError([&] { recurrence::checkDistanceRange(p); });
    return in;
}

recurrence::Normalization normalizationOf(const py::object& normalize) {
    if (normalize.is_none()) return recurrence::Normalization::None;
    if (py::isinstance<py::bool_>(normalize))
        return py::cast<bool>(normalize) ? recurrence::Normalization::ZScore : recurrence::Normalization::None;
    if (!py::isinstance<py::str>(normalize))
        throw py::type_error("normalize must be a name, 'zscore', 'unit' or 'none' (or True for 'zscore')");
    const std::string name = py::cast<std::string>(normalize);
    try {
        return recurrence::normalizationNamed(name);
    } catch (const std::invalid_argument&) {
        throw py::value_error("unknown normalize '" + name + "'; use 'zscore', 'unit' or 'none'");
    }
}

bool ownSecondSeries(const recurrence::Parameters& p) {
    return p.kind == tesk::JRP && (p.e2 || (p.ncols2 != 0 && p.ncols2 != p.ncols));
}

std::string refusal(const char* what) {
    const std::string text = what;
    size_t k = 0;
    while (k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || text[k] == '_')) ++k;
    const bool named = k > 0 && std::islower(static_cast<unsigned char>(text[0])) && text.compare(k, 2, ": ") == 0;
    return named ? text.substr(k + 2) : text;
}

void translateRefusals() {
    py::register_exception_translator([](std::exception_ptr thrown) {
        try {
            if (thrown) std::rethrow_exception(thrown);
        } catch (const std::invalid_argument& e) {
            PyErr_SetString(PyExc_ValueError, refusal(e.what()).c_str());
        }
    });
}

std::string number(double v) { return textformat::general(v, 6); }

void warnIfFarPastTheRate(const recurrence::RateThreshold& found, double rate) {
    if (!recurrence::farPastTheRate(found)) return;
    const double RR = static_cast<double>(found.nPoints) * rate / static_cast<double>(found.wanted);
    const std::string message =
        "rate=" + number(rate) + " asks for " + std::to_string(found.wanted) +
        " pairs, but many pairs lie at one distance: the smallest threshold that reaches them, " +
        textformat::shortest(found.e) + ", counts " + std::to_string(found.nPoints) + " (RR about " + number(RR) +
        "), and every threshold below it counts fewer than asked";
    if (PyErr_WarnEx(PyExc_RuntimeWarning, message.c_str(), 1) < 0) throw py::error_already_set();
}

// The settings of a result, taken from the call; N data points.
std::unique_ptr<Result> resultFor(const recurrence::Parameters& p, int64_t N, float e, long l, long v) {
    auto r = std::make_unique<Result>();
    r->kind = p.kind, r->norm = p.norm, r->m = p.m, r->t = p.t, r->w = p.w;
    r->e = e, r->l = l, r->v = v;
    r->N = N;
    r->ncols = p.ncols;
    return r;
}

// A threshold as the object takes it: the double rounded to float32 once.
float threshold(double e) {
    if (std::isnan(e) || e < 0)
        throw py::value_error("threshold " + number(e) + " has no recurrence to count; give a threshold of 0 or more");
    return static_cast<float>(e);
}

// e=None, a number, or a list of numbers (any sequence or 1-d array).
bool isNumber(const py::handle& e) {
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

std::vector<double> numberList(const py::object& e, const char* name) {
    if (py::isinstance<py::str>(e) || py::isinstance<py::bytes>(e))
        throw py::type_error(std::string(name) + " must be a number or a list of numbers, not a string");
    py::array list;
    try {
        list = py::module_::import("numpy").attr("asarray")(e, "float64");
    } catch (py::error_already_set&) {
        throw py::type_error(std::string(name) + " must be a number or a list of numbers");
    }
    if (list.ndim() != 1 || list.size() == 0)
        throw py::value_error(std::string(name) + " must be a non-empty list of numbers (shape (K,))");
    const double* values = static_cast<const double*>(list.data());
    return std::vector<double>(values, values + list.size());
}

std::vector<float> thresholdList(const py::object& e, const char* name) {
    std::vector<float> thresholds;
    for (double v : numberList(e, name)) thresholds.push_back(threshold(v));
    return thresholds;
}

// ---- Tables: the companion command's columns as numpy arrays ----

// Adds threshold, nPoints and the measures of the results table: float32
// values and int64 counts, as the library computes them.
void addMeasureColumns(py::dict& table, const std::vector<const recurrence::Result*>& runs, long l, long v) {
    const size_t n = runs.size();
    std::vector<Measures> q(n);
    for (size_t k = 0; k < n; ++k) q[k] = recurrence::measures(*runs[k], l, v);
    table["threshold"] = column<float>(n, [&](size_t k) { return runs[k]->e; });
    table["nPoints"] = column<int64_t>(n, [&](size_t k) { return runs[k]->nPoints; });
    for (const Column& c : resultsColumns) {
        if (c.count)
            table[c.attribute] = column<int64_t>(n, [&](size_t k) { return static_cast<int64_t>(c.value(q[k])); });
        else
            table[c.attribute] = column<float>(n, [&](size_t k) { return static_cast<float>(c.value(q[k])); });
    }
}

// A result of an analysis without an object: no estimators, no points.
std::unique_ptr<Result> resultOfRun(const recurrence::Parameters& p, recurrence::Result run, int64_t N, long l,
                                    long v) {
    auto r = resultFor(p, N, run.e, l, v);
    r->run = std::move(run);
    r->measures = recurrence::measures(r->run, l, v);
    return r;
}

recurrence::Parameters parametersOfCall(py::object x, py::object y, int m, int t, int64_t w, const std::string& norm,
                                        py::object kind, int threads) {
    return toInput(std::move(x), std::move(y), m, t, w, norm, std::move(kind), threads).parameters;
}

}  // namespace binding

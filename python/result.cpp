// tesk.Result: the settings, scalars, measures and histograms a run left, the
// estimators of a run through the object, its repr and its pickled state;
// and the results file's header and columns.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "binding.h"
#include "report.h"
#include "textformat.h"

namespace py = pybind11;
using namespace binding;

// Exposes one recurrence computation to Python: its settings and measures as properties, its
// histograms as read-only views into the object's own memory, and its estimators as methods. The
// table resultsColumns drives the properties, the repr, to_dict and the module's list of column
// names, so these agree with each other. Estimators work with the lock released and return their
// text, which is printed afterwards. Pickling turns the object into a tuple read back by position,
// so the writing and reading functions must change together.
void addResultBindings(py::module_& mod);

namespace {

// A read-only view of one of the result's histograms, cells 0..Nemb (the end
// marker left out); empty for a distance plot, which has no lines.
auto histogram(std::vector<int64_t> recurrence::Result::*field) {
    // The getter takes the Python object rather than the C++ reference, because the array needs
    // that object as its owner. The member pointer is captured by value, as the getter lives on
    // after registration.
    return [field](py::object self) {
        const Result& r = self.cast<Result&>();
        const std::vector<int64_t>& h = r.run.*field;
        // With Nemb=100 this gives 101 cells, for lengths 0 to 100. The minimum keeps the view
        // within the vector when it is shorter, so a histogram that was not filled gives an empty
        // array.
        const size_t n = r.distancePlot ? 0 : std::min(h.size(), static_cast<size_t>(r.run.Nemb) + 1);
        // Nothing is copied: the array points into the vector and holds self as its base, which
        // keeps the Result alive as long as any view of it exists.
        py::array_t<int64_t> view({n}, {sizeof(int64_t)}, h.data(), self);
        // The memory is the result's own, so a write through the view would change what later
        // reads and pickles see.
        view.attr("setflags")(py::arg("write") = false);
        return view;
    };
}

// The estimators' text goes through sys.stdout, where notebooks and
// contextlib.redirect_stdout see it, unless quiet.
void show(const std::vector<std::string>& lines, bool quiet) {
    // With nothing to print, sys.stdout is not even looked up.
    if (quiet || lines.empty()) return;
    py::object out = py::module_::import("sys").attr("stdout");
    // Python sets sys.stdout to None when it runs without a console, for example under pythonw;
    // the text is then dropped.
    if (out.is_none()) return;
    // Joined first so that all lines go out in one write, each closed by a newline.
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    out.attr("write")(text);
}

// Runs a library estimator without the interpreter lock.
template <typename Estimate>
auto estimate(const Result& r, Estimate&& f) {
    // Refused before the lock is released and before any input is gathered.
    if (!r.estimable)
        throw py::value_error("the estimators need a single run of tesk.rqa with one threshold; this result of a "
                              "threshold list, a window or a partial sweep has no series to build their plots from");
    // Lasts until the estimate is returned, so f must not touch Python. This is why the estimators
    // hand back their lines and the callers print them through show afterwards.
    py::gil_scoped_release released;
    recurrence::EstimatorInput in;
    in.x = r.series;
    in.ncols = r.ncols, in.m = r.m, in.t = r.t, in.w = r.w;
    // Threshold, vector count and cumulative histogram come from the finished run, so the
    // estimator starts from its results; the series is there for the plots it still has to build.
    in.e = r.run.e;
    in.Nemb = r.run.Nemb;
    in.cumhistL = r.run.cumhistL;
    return f(in);
}

std::string reprOf(const Result& r) {
    std::string s = "<tesk.Result ";
    // The enum value is the index into the name table, so the tables must keep the order of the
    // enums.
    s += kindNames[r.kind];
    s += std::string(" ") + normNames[r.norm] + " m=" + textformat::integer(r.m) + " t=" + textformat::integer(r.t);
    s += " e=" + number(r.e) + " w=" + textformat::integer(r.w) + " l=" + textformat::integer(r.l) +
         " v=" + textformat::integer(r.v);
    s += ": N=" + textformat::integer(r.N) + " Nemb=" + textformat::integer(r.run.Nemb) +
         " nPoints=" + textformat::integer(r.run.nPoints);
    for (size_t k = 0; k < 14; ++k) {
        // Breaks the line before entries 0, 5 and 10, which gives rows of five, five and four
        // measures.
        s += k % 5 == 0 ? "\n  " : " ";
        // The entropies of an empty plot are -0 in the results line, but 0 to a reader.
        const double v = resultsColumns[k].value(r.measures);
        // The comparison holds for -0 as well as 0, so both print as 0; NaN compares unequal and
        // goes through as it is.
        s += std::string(resultsColumns[k].attribute) + "=" + number(v == 0 ? 0.0 : v);
    }
    return s + ">";
}

// ---- Pickling: the state is plain Python values, bytes and arrays ----

constexpr int stateVersion = 2;  // 2: the more measures

// Writes the elements as they lie in memory, in the machine's own byte order and width, which ties
// the type used here to the one vectorOf is called with.
template <typename T>
py::bytes bytesOf(const std::vector<T>& v) {
    return py::bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
}

// The inverse of bytesOf; the caller names the element type, since the bytes do not record it.
template <typename T>
std::vector<T> vectorOf(const py::handle& b) {
    const std::string text = py::cast<py::bytes>(b);
    // A length that is no multiple of the element size means missing bytes: 20 bytes as int64
    // leave 4 over and are refused.
    if (text.size() % sizeof(T) != 0) throw py::value_error("a pickled tesk.Result holds a cut array");
    std::vector<T> v(text.size() / sizeof(T));
    // Copied instead of read through a cast pointer, because a string's buffer need not be aligned
    // for T.
    if (!v.empty()) std::memcpy(v.data(), text.data(), text.size());
    return v;
}

// Nine entries, with the version in front. resultFromState finds each by its position, so a moved,
// removed or retyped entry needs a new stateVersion; the optional tenth scalar is told apart by
// the tuple's length.
py::tuple stateOf(const Result& r) {
    const recurrence::Result& u = r.run;
    const Measures& q = r.measures;
    return py::make_tuple(
        stateVersion,
        py::make_tuple(static_cast<int>(r.kind), static_cast<int>(r.norm), r.m, r.t, r.w, r.e, r.l, r.v, r.N,
                       r.distancePlot),
        // A joint plot's own second threshold last, so that states without it still load.
        u.e2 ? py::make_tuple(u.e, u.Nemb, u.nPoints, u.RR, u.L_max, u.V_max, u.DIV, u.T1, u.T2, *u.e2)
             : py::make_tuple(u.e, u.Nemb, u.nPoints, u.RR, u.L_max, u.V_max, u.DIV, u.T1, u.T2),
        py::make_tuple(bytesOf(u.histL), bytesOf(u.histV), bytesOf(u.histT1), bytesOf(u.histT2),
                       bytesOf(u.cumhistL)),
        py::make_tuple(q.RR, q.DET, q.DET_RR, q.LAM, q.LAM_DET, q.L_max, q.L, q.L_entr, q.DIV, q.V_max, q.TT,
                       q.V_entr, q.T1, q.T2),
        py::make_tuple(r.estimable, r.ncols, bytesOf(r.series)), r.points, r.distances, r.more);
}

std::unique_ptr<Result> resultFromState(const py::tuple& state) {
    // The length is tested first, so the version is read only from a tuple that has one. A state
    // of another version is refused as a whole rather than read in part.
    if (state.size() != 9 || py::cast<int>(state[0]) != stateVersion)
        throw py::value_error("not the state of a tesk.Result of this version; pickle it again with tesk " +
                              std::string(TESK_VERSION));
    // Owned from the start, so a cast that throws on a malformed entry further down frees the
    // half-filled object.
    auto r = std::make_unique<Result>();
    const py::tuple settings = state[1], scalars = state[2], histograms = state[3], measures = state[4],
                    estimators = state[5];
    // The enums are stored as plain integers, which makes their numeric values part of the pickled
    // form: renumbering them would change the meaning of stored results.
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
    // Nine scalars mean that one threshold served the whole run, and e2 stays empty; a tenth is
    // the second series' threshold.
    if (scalars.size() > 9) u.e2 = py::cast<float>(scalars[9]);
    u.histL = vectorOf<int64_t>(histograms[0]), u.histV = vectorOf<int64_t>(histograms[1]);
    u.histT1 = vectorOf<int64_t>(histograms[2]), u.histT2 = vectorOf<int64_t>(histograms[3]);
    u.cumhistL = vectorOf<int64_t>(histograms[4]);
    Measures& q = r->measures;
    // The float measures in the order of the cells listed below; entry k of one array belongs to
    // entry k of the other.
    float* const floats[] = {&q.RR, &q.DET, &q.DET_RR, &q.LAM, &q.LAM_DET, &q.L, &q.L_entr, &q.DIV,
                             &q.TT, &q.V_entr, &q.T1, &q.T2};
    // Cells 5 and 9 are left out because they hold the two longest line lengths, which are
    // integers and are read separately. The shift shows at k=5, where L comes from cell 6.
    const int floatCells[] = {0, 1, 2, 3, 4, 6, 7, 8, 10, 11, 12, 13};
    for (int k = 0; k < 12; ++k) *floats[k] = py::cast<float>(measures[floatCells[k]]);
    q.L_max = py::cast<int64_t>(measures[5]), q.V_max = py::cast<int64_t>(measures[9]);
    r->estimable = py::cast<bool>(estimators[0]);
    r->ncols = py::cast<int>(estimators[1]);
    r->series = vectorOf<float>(estimators[2]);
    // These stay Python objects, so a None for data that was not asked for comes back as None.
    r->points = state[6], r->distances = state[7], r->more = state[8];
    return r;
}

}  // namespace

py::dict binding::moreMeasuresOf(const recurrence::MoreMeasures& q) {
    py::dict d;
    // The library's table sets the names and their order, so a measure added there appears in this
    // dict, and as an attribute of Result, without a change here.
    for (const recurrence::MoreMeasureColumn& c : recurrence::moreMeasureColumns()) {
        const double value = c.value(q);
        // The table hands every value over as a double; those marked as counts are turned back
        // into Python ints, the others stay floats.
        d[c.name] = c.count ? py::object(py::int_(static_cast<int64_t>(value))) : py::object(py::float_(value));
    }
    return d;
}

void addResultBindings(py::module_& mod) {
    // Pairs each column title of the results file with the attribute that holds its value. The
    // titles are cut out of the real header line, so they cannot drift from what is written to the
    // file.
    py::list columns;
    const std::string header = resultsHeader("\t");
    size_t start = 0;
    for (const Column& c : resultsColumns) {
        // A tab ends every title but the last, which the newline ends. For a header of a, tab, b,
        // newline the cuts fall at 1 and 3 and the next starts are 2 and 4. This relies on one
        // title per column, in table order.
        const size_t end = header.find_first_of("\t\n", start);
        columns.append(py::make_tuple(header.substr(start, end - start), c.attribute));
        start = end + 1;
    }
    mod.attr("RESULTS_COLUMNS") = columns;

    py::class_<Result> result(mod, "Result",
                              R"(One recurrence computation: settings, measures, histograms, points on request.

A result of tesk.rqa with one threshold also has the estimators k2(), d2()
and slopes(). Results pickle and copy with everything they hold (the first
series included, for the estimators); the sweep never runs again.)");
    // Pickle stores a class by module and name, so the package tesk must offer Result under that
    // name for stored results to load.
    result.attr("__module__") = "tesk";
    for (const Column& c : resultsColumns) {
        // The getter keeps the address of the table entry, not a copy, so the table has to outlive
        // the module's use.
        const Column* column = &c;
        result.def_property_readonly(
            c.attribute, [column](const Result& r) { return columnValue(*column, r.measures); },
            column->count ? "length of the longest line (int), as the results file" : "float32 measure, as the results file");
    }
    for (const recurrence::MoreMeasureColumn& c : recurrence::moreMeasureColumns()) {
        const char* name = c.name;
        // An own copy of the name for the getter, which runs long after this loop has ended.
        const std::string key = name;
        // Reads the dict behind more on every access, so attribute and dict entry are the same
        // object. Without more=True that dict is None, and looking a key up in it would fail,
        // hence the test.
        result.def_property_readonly(
            name, [key](const Result& r) { return r.more.is_none() ? py::object(py::none()) : r.more[key.c_str()]; },
            "rqa(more=True): a measure of the recurrence-time family (see tesk.rqa), else None");
    }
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
        .def_property_readonly(
            "e2",
            [](const Result& r) -> py::object {
                if (!r.run.e2) return py::none();
                return py::float_(static_cast<double>(*r.run.e2));
            },
            "a joint plot's second series' own threshold, as float32 (e2=, rate2=, or e_sd under 'jrp'); None "
            "when one threshold e served both series")
        .def_property_readonly("neighbours", [](const Result& r) { return r.run.neighbours; },
                               "k of a run with local thresholds (neighbours=k; e is then NaN), else 0")
        .def_property_readonly(
            "column_thresholds",
            [](py::object self) -> py::object {
                // As with the histograms, the Python object is passed on as the owner of the view
                // and the floats are not copied.
                const Result& r = self.cast<Result&>();
                const std::vector<float>& e = r.run.columnThresholds;
                // The neighbour count decides, not the size of the vector: a run with one
                // threshold gives None rather than an empty array.
                if (r.run.neighbours == 0) return py::none();
                py::array_t<float> view({e.size()}, {sizeof(float)}, e.data(), self);
                view.attr("setflags")(py::arg("write") = false);
                // The view is moved into the more general return type, so its reference is handed
                // on.
                return std::move(view);
            },
            "local thresholds: float32 e_j of each column j (read-only), or None for one threshold e")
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
        .def_property_readonly("more", [](const Result& r) { return r.more; },
                               "rqa(more=True): W ... TREND by name (see the W ... TREND attributes), else None")
        .def_property_readonly("has_estimators", [](const Result& r) { return r.estimable; },
                               "True when k2(), d2() and slopes() can run: a result of rqa with one threshold")
        .def("__repr__", &reprOf)
        .def(py::pickle([](const Result& r) { return stateOf(r); },
                        [](const py::tuple& state) { return resultFromState(state); }));
    // The arrays are left out; the values pass through the same conversion as the properties, so
    // both show the same numbers.
    define(result, "to_dict(self)", "settings, counts and measures as a dict (no arrays)", [](const Arguments& a) {
        const Result& r = a.instance<Result>("self", "tesk.Result");
        py::dict d;
        d["kind"] = kindNames[r.kind];
        d["norm"] = normNames[r.norm];
        d["m"] = r.m, d["t"] = r.t, d["e"] = static_cast<double>(r.e), d["w"] = r.w;
        // The key is present only when the second series had its own threshold, so a reader of the
        // dict must expect it to be missing. The property e2 gives None in that case.
        if (r.run.e2) d["e2"] = static_cast<double>(*r.run.e2);
        d["l"] = r.l, d["v"] = r.v;
        d["N"] = r.N, d["Nemb"] = r.run.Nemb, d["nPoints"] = r.run.nPoints;
        for (const Column& c : resultsColumns) d[c.attribute] = columnValue(c, r.measures);
        return d;
    });
    define(result, "k2(self, *, quiet=False)",
           R"(K2 estimate from the scaling region of the cumulative line distribution.

Its steps are written to sys.stdout as the command line prints them, or
nowhere with quiet=True. Returns a float (float32 value).)",
           [](const Arguments& a) {
               const Result& r = a.instance<Result>("self", "tesk.Result");
               const bool quiet = a.flag("quiet");
               // When this returns the lock is held again, which show needs in order to write to
               // sys.stdout.
               const recurrence::Estimate k = estimate(r, recurrence::estimateK2);
               show(k.lines, quiet);
               return k.value;
           });
    define(result, "d2(self, *, quiet=False)",
           R"(D2 estimate from the thresholds e and 0.6 e (one more run at 0.6 e).

Its step is written to sys.stdout, or nowhere with quiet=True. Returns a
float (float32 value; NaN when no scaling region starts past length 0).)",
           [](const Arguments& a) {
               const Result& r = a.instance<Result>("self", "tesk.Result");
               const bool quiet = a.flag("quiet");
               // Takes the same path as k2, so a result without a kept series is refused before
               // the additional run starts.
               const recurrence::Estimate d = estimate(r, recurrence::estimateD2);
               show(d.lines, quiet);
               return d.value;
           });
    define(result, "slopes(self, *, quiet=False)",
           R"(Slopes of the cumulative line distribution at 10 or 11 thresholds from 0.1 e to 2 e.

One run per threshold; the steps are written to sys.stdout, or nowhere with
quiet=True. Returns a float32 array.)",
           [](const Arguments& a) {
               const Result& r = a.instance<Result>("self", "tesk.Result");
               const bool quiet = a.flag("quiet");
               const recurrence::SlopesEstimate s = estimate(r, recurrence::estimateSlopes);
               show(s.lines, quiet);
               // Built without an owner, the array copies the slopes, so the local estimate may go
               // when the function ends.
               return py::array_t<float>(static_cast<py::ssize_t>(s.slopes.size()), s.slopes.data());
           });
    define(result, "results_line(self, delimiter='\\t')",
           "the line that tesk -o appends to its results file for this run, newline included",
           [](const Arguments& a) {
               // The line is made from the measures alone; no setting of the run enters it. The
               // delimiter should be the one given to results_header, or the two lines will not
               // match up.
               return resultsLine(a.instance<Result>("self", "tesk.Result").measures, a.text("delimiter"));
           });

    // Uses the same function that RESULTS_COLUMNS is cut from, there with a tab, so titles and
    // order are the same for any delimiter.
    define(mod, "results_header(delimiter='\\t')",
           "The header line of the command line's results file, newline included.",
           [](const Arguments& a) { return resultsHeader(a.text("delimiter")); });
}

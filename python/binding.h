// The shared room of the module's bindings: what every binding file of
// python/ takes its arguments and gives its results through.
//
// Layout. The compiled part tesk._tesk is made of one file per analysis,
// python/<analysis>.cpp, each with one entry
//     void add<Analysis>Bindings(pybind11::module_& m);
// that python/module.cpp declares and calls. A binding file includes this
// header and nothing of another binding file: what two analyses share (the
// series and settings of a call, tesk.Result, the columns of a table) lives
// here (binding.cpp, arguments.cpp, result.cpp), never in a binding file.
// Every function and method binds with define() below, from its signature as
// Python writes it, so that its keywords and their types are checked as
// Python checks them (python/tests/test_arguments.py calls every public
// function of the package with a wrong keyword: add yours to its NEEDS).
// Python-level helpers go into python/tesk/__init__.py. A binding file only
// converts, checks and calls the library; the library computes.
//
// Conventions: a refusal is a ValueError (a value that cannot work) or a
// TypeError (a value of the wrong type) whose message names the argument and
// says what would work, never with the data in it; library refusals
// (std::invalid_argument) become ValueError through refusedAsValueError.
#ifndef TESK_PYTHON_BINDING_H
#define TESK_PYTHON_BINDING_H

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "report.h"
#include "tesk.h"

namespace binding {

namespace py = pybind11;

// ---- Arguments of a call: Python's own signature checks, and types ----
//
// A function binds with define(), from the signature as Python writes it:
//
//     binding::define(mod, "rqa(x, y=None, *, m=1, e=None, norm='euclidean')", doc,
//                     [](const binding::Arguments& a) {
//                         const int m = a.integer("m");
//                         ...
//                     });
//
// A call is checked as Python checks its own functions, with its words: an
// unknown keyword ("rqa() got an unexpected keyword argument 'threshold'.
// Did you mean 'e'?", from the usual synonyms, else by spelling), a missing
// one, too many positional arguments, a value given twice. The typed getters
// refuse a value of the wrong type ("m must be an int, not float"). No
// message shows a value. help() and inspect.signature() show the signature.

class Signature;

// The arguments of one call, each given or its default.
class Arguments {
public:
    Arguments(const Signature& signature, const py::args& args, const py::kwargs& kwargs);
    const char* function() const;
    py::object operator[](const char* name) const;                   // as given (None by default)
    bool isNone(const char* name) const { return (*this)[name].is_none(); }
    int integer(const char* name) const;                              // an int (numpy's too), not a bool
    int64_t count(const char* name) const;                            // the same, 64 bits
    long length(const char* name) const;                              // the same, long
    double real(const char* name) const;                              // an int or float, not a bool
    bool flag(const char* name) const;                                // a bool or an int (numpy's too)
    std::string text(const char* name) const;                         // a str
    py::bytes bytes(const char* name) const;                          // a bytes
    // An instance of a bound class, as a tesk.Partial (type, for the message).
    template <class T>
    T& instance(const char* name, const char* type) const {
        py::object value = (*this)[name];
        if (!py::isinstance<T>(value)) refuseType(name, type, value);
        return value.cast<T&>();
    }

private:
    [[noreturn]] static void refuseType(const char* name, const char* type, const py::handle& value);
    const Signature& signature_;
    std::vector<py::object> values_;
};

// A function's parameters, from its signature text (Python's own parser
// reads it). Made while the interpreter runs, so in add<Analysis>Bindings.
class Signature {
public:
    explicit Signature(const std::string& text);
    const std::string& name() const { return name_; }
    const std::string& text() const { return text_; }  // as help() shows it
    size_t index(const char* parameter) const;          // std::logic_error for a name not in it
    // The docstring of doc: first the line "name(...)\n--\n\n" that help() and
    // inspect.signature read; for a function with threads, what 0 means
    // (the same everywhere) unless doc says it.
    std::string docstring(const char* doc) const;

private:
    friend class Arguments;
    struct Parameter {
        std::string name;
        py::object fallback;  // the default; null for a required parameter
        bool keywordOnly;
    };
    std::string name_, text_;
    std::vector<Parameter> parameters_;
};

// Binds body(const Arguments&) as the function of the signature text, its
// docstring doc; on a module, or on a class for a method (self is the first
// parameter).
template <class Scope, class Body>
void define(Scope& module, const std::string& signature, const char* doc, Body&& body) {
    auto s = std::make_shared<const Signature>(signature);
    py::options options;
    options.disable_function_signatures();
    const std::string docstring = s->docstring(doc);
    module.def(
        s->name().c_str(),
        [s, body](const py::args& args, const py::kwargs& kwargs) { return body(Arguments(*s, args, kwargs)); },
        docstring.c_str());
}

// The same as a static method of a class.
template <class Class, class Body>
void defineStatic(Class& cls, const std::string& signature, const char* doc, Body&& body) {
    auto s = std::make_shared<const Signature>(signature);
    py::options options;
    options.disable_function_signatures();
    const std::string docstring = s->docstring(doc);
    cls.def_static(
        s->name().c_str(),
        [s, body](const py::args& args, const py::kwargs& kwargs) { return body(Arguments(*s, args, kwargs)); },
        docstring.c_str());
}

// ---- Series and settings of a call ----

// The checked series of a call, as the library takes them.
struct Input {
    recurrence::Parameters parameters;
    int64_t points = 0;  // data points of x
};

// The series x (and y, or None) and the settings of a call, checked and
// converted as every analysis takes them: float32 values (other dtypes
// rounded to the nearest float32; the caller holds the default rounding
// state), finite, of equal shapes, embeddable at m and t. Raises ValueError
// and TypeError for what it refuses. Call with the interpreter lock held.
// A joint plot's y may have columns of its own (ncols2). normalization: each
// series and column on its own, before anything else (recurrence::normalized).
Input toInput(py::object x, py::object y, int m, int t, int64_t w, const std::string& norm, py::object kind,
              int threads, recurrence::Normalization normalization = recurrence::Normalization::None);

// The normalize= keyword: 'zscore', 'unit' or 'none' in any case, True for
// 'zscore' (as pyunicorn's normalize=True), False or None for 'none'.
recurrence::Normalization normalizationOf(const py::object& normalize);

// A joint plot whose second series has its own columns or threshold: only
// the library's run() takes it (no object, so no points nor estimators).
bool ownSecondSeries(const recurrence::Parameters& p);

// The same, the library's parameters alone.
recurrence::Parameters parametersOfCall(py::object x, py::object y, int m, int t, int64_t w, const std::string& norm,
                                        py::object kind, int threads);

// Norm and kind names as Result.norm and Result.kind give them.
extern const char* const normNames[4];
extern const char* const kindNames[3];

// A number the way the module's messages write one.
std::string number(double v);

// True for a Python or numpy scalar number (not a list, not a string).
bool isNumber(const py::handle& value);

// A keyword that takes one number only (TypeError naming it otherwise).
double oneNumber(const py::object& value, const char* name, const char* example);

// A threshold as the object takes it: the double rounded to float32 once;
// NaN and negative values are refused.
float threshold(double e);

// A RuntimeWarning when ties carried the run at a rate's threshold far past
// the rate (recurrence::farPastTheRate); the interpreter lock must be held.
void warnIfFarPastTheRate(const recurrence::RateThreshold& found, double rate);

// A number or list of numbers (any sequence or 1-d array), not empty.
std::vector<double> numberList(const py::object& values, const char* name);

// A number or list of thresholds (any sequence or 1-d array), each >= 0.
std::vector<float> thresholdList(const py::object& e, const char* name);

// A library refusal's message as the user reads it: without the name of the
// library function that some messages begin with ("thresholdForRate: ").
std::string refusal(const char* what);

// Library refusals become ValueError, with the library's message; the module
// translates those that reach it alike (translateRefusals).
template <class F>
auto refusedAsValueError(F&& f) {
    try {
        return f();
    } catch (const std::invalid_argument& e) {
        throw py::value_error(refusal(e.what()));
    }
}
void translateRefusals();

// ---- Results: tesk.Result (bound in result.cpp) ----

struct Result {
    // The settings as asked for (the run's own threshold, 0.001 under OP, is run.e).
    tesk::rptype kind = tesk::RP;
    tesk::norm norm = tesk::EUCLIDEAN;
    int m = 1, t = 1;
    int64_t w = 1;
    float e = 1;
    long l = 2, v = 2;
    int64_t N = 0;
    bool distancePlot = false;
    recurrence::Result run;  // scalars and histograms
    Measures measures{};     // computed as the command line computes its results line
    // The estimators build plots of the first series as the object held it (its
    // codes under OP); a result of an analysis without an object has none.
    bool estimable = false;
    int ncols = 1;
    std::vector<float> series;
    py::object points = py::none();
    py::object distances = py::none();
    py::object more = py::none();  // rqa(more=True): the measures of moreMeasures by name, else None
};

// The measures of moreMeasures as a dict by their names (W ... TREND), for
// Result.more: counts as int, the others as float.
py::dict moreMeasuresOf(const recurrence::MoreMeasures& q);

// A result with the settings of p and threshold e; N data points; no run yet.
std::unique_ptr<Result> resultFor(const recurrence::Parameters& p, int64_t N, float e, long l, long v);

// A result of an analysis without an object: no estimators, no points.
std::unique_ptr<Result> resultOfRun(const recurrence::Parameters& p, recurrence::Result run, int64_t N, long l,
                                    long v);

// ---- Tables: the companion command's columns as numpy arrays ----

// The measures of the results table under Python names, in its column order
// (the header texts come from the command line's own header); L_max and V_max
// are counts, the others float32 values.
struct Column {
    const char* attribute;
    bool count;
    double (*value)(const Measures&);
};
extern const Column resultsColumns[14];

// A measure as Python takes it: int for a count, else float.
py::object columnValue(const Column& c, const Measures& q);

// A table column of numpy values, cell by cell.
template <typename T, typename F>
py::array_t<T> column(size_t rows, F&& cell) {
    py::array_t<T> a(static_cast<py::ssize_t>(rows));
    T* out = a.mutable_data();
    for (size_t k = 0; k < rows; ++k) out[k] = cell(k);
    return a;
}

// Adds threshold, nPoints and the measures of the results table: float32
// values and int64 counts, as the library computes them.
void addMeasureColumns(py::dict& table, const std::vector<const recurrence::Result*>& runs, long l, long v);

}  // namespace binding

#endif

// Python binding of the embedding estimates: the delay and dimension curves
// and the suggested pair, computed by the library; curves come back as numpy
// arrays in dictionaries.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "embedding.h"
#include "fpstate.h"

namespace py = pybind11;
using namespace binding;

// Exposes five embedding analyses to Python: mutual information, autocorrelation, false nearest
// neighbours, Cao's measures, and a combined suggestion. Their bindings share one path: toColumns
// converts the series, settingsOf fills the settings, computed runs the library without the
// interpreter lock, and a dict builder turns the result into numpy arrays. Settings an analysis
// does not offer to the caller are filled with fixed values. Whether x came with two dimensions is
// remembered from the start, because it decides the shape of the per-column results.
void addEmbeddingBindings(py::module_& mod);

namespace {

// twoDimensional is kept beside ncols because ncols alone cannot tell shape (n,) from (n, 1): both
// have one column, yet the second gets two-dimensional curves back.
struct Columns {
    std::vector<float> values;
    int ncols = 1;
    bool twoDimensional = false;
};

// The series as every analysis takes it (float32, finite), and whether it came with columns.
Columns toColumns(py::object x, int threads) {
    Columns c;
    // The original object is asked, since the converted input keeps only a column count.
    c.twoDimensional = py::module_::import("numpy").attr("ndim")(x).cast<int>() == 2;
    // m, t, w and the norm are fixed here because only the converted values and the column count
    // are used; the caller's choices reach the library through settingsOf.
    Input in = toInput(x, py::none(), 1, 1, 1, "euclidean", py::none(), threads);
    // in is local and about to go, so its buffer is moved rather than copied.
    c.values = std::move(in.parameters.x);
    c.ncols = in.parameters.ncols;
    return c;
}

// The library call without the interpreter lock, in the default rounding state.
template <class F>
auto computed(F&& f) {
    // Destruction runs in reverse order: the interpreter lock is taken back first, then the
    // floating-point state ends. The callable therefore runs with both in force and must not touch
    // Python objects.
    DefaultFloatingPointState defaultState;
    py::gil_scoped_release released;
    // The auto return type yields a value, so the result does not refer to anything inside this
    // function.
    return refusedAsValueError(std::forward<F>(f));
}

// toColumns passes a fixed norm to the conversion, so this is where the caller's name is checked.
// A name other than these two raises ValueError before the library is called.
tesk::norm normOf(const std::string& name) {
    if (name == "euclidean") return tesk::EUCLIDEAN;
    if (name == "max") return tesk::MAX;
    throw py::value_error("norm '" + name + "' is not offered here; pass 'euclidean' or 'max'");
}

// No base object is given, so pybind11 copies the values and the array does not depend on v
// staying alive.
py::array_t<double> arrayOf(const std::vector<double>& v) { return py::array_t<double>(v.size(), v.data()); }

// A curve per column: one array for a 1-D series, an array of shape (delays, columns) else.
py::object curves(const std::vector<std::vector<double>>& columns, bool twoDimensional) {
    // at(0) throws on an empty outer vector instead of reading past it; the two-dimensional path
    // below accepts one and gives an array of shape (0, 0).
    if (!twoDimensional) return arrayOf(columns.at(0));
    // The first column sets the length for the whole array, so the other columns must be at least
    // that long.
    const size_t delays = columns.empty() ? 0 : columns[0].size();
    py::array_t<double> a({delays, columns.size()});
    // This view skips bounds checks, and the loops stay within the shape set above. They also
    // transpose: columns[q][k] becomes a[k, q], so 3 columns of 101 delays give shape (101, 3).
    auto v = a.mutable_unchecked<2>();
    for (size_t q = 0; q < columns.size(); ++q)
        for (size_t k = 0; k < delays; ++k) v(k, q) = columns[q][k];
    return a;
}

// A one-dimensional series gets a plain int, a two-dimensional one a list with an entry per
// column, even if there is only one.
py::object perColumn(const std::vector<int>& values, bool twoDimensional) {
    if (!twoDimensional) return py::int_(values.at(0));
    return py::cast(values);
}

// The delay axis starts at zero, so position and delay agree: count 4 gives 0, 1, 2, 3.
py::array_t<int64_t> delays(size_t count) {
    py::array_t<int64_t> a(count);
    for (size_t k = 0; k < count; ++k) a.mutable_at(k) = static_cast<int64_t>(k);
    return a;
}

py::dict amiDict(const embedding::MutualInformation& r, bool two) {
    py::dict d;
    d["tau"] = delays(r.columns.at(0).size());
    d["I"] = curves(r.columns, two);
    d["first_minimum"] = perColumn(r.firstMinimum, two);
    d["boxes"] = r.boxes;
    return d;
}

// Laid out like amiDict, with two markers per column. A marker of 0 means that no such delay was
// found, not that the condition held at delay 0.
py::dict acfDict(const embedding::Autocorrelation& r, bool two) {
    py::dict d;
    d["tau"] = delays(r.columns.at(0).size());
    d["r"] = curves(r.columns, two);
    d["first_zero"] = perColumn(r.firstZero, two);
    d["first_below_1_e"] = perColumn(r.firstBelowInverseE, two);
    return d;
}

// Turns a list of rows into one array per field. No column flag is needed, because there is one
// row per dimension however many columns x has.
py::dict fnnDict(const embedding::FalseNearest& r) {
    std::vector<int64_t> m, counted, ratio, size, any;
    std::vector<double> share;
    for (const auto& row : r.rows) {
        // One push per vector for each row keeps the arrays equally long, so index k means the
        // same m in all of them.
        m.push_back(row.m), counted.push_back(row.counted), ratio.push_back(row.falseByRatio);
        size.push_back(row.falseBySize), any.push_back(row.falseNeighbours), share.push_back(row.share);
    }
    py::dict d;
    d["m"] = py::array_t<int64_t>(m.size(), m.data());
    d["counted"] = py::array_t<int64_t>(counted.size(), counted.data());
    d["false_by_ratio"] = py::array_t<int64_t>(ratio.size(), ratio.data());
    d["false_by_size"] = py::array_t<int64_t>(size.size(), size.data());
    d["false"] = py::array_t<int64_t>(any.size(), any.data());
    d["share"] = arrayOf(share);
    d["suggestion"] = r.suggestion;
    d["t"] = r.t;
    d["w"] = r.w;
    // Two names are enough here, since normOf lets only these two norms through.
    d["norm"] = r.norm == tesk::MAX ? "max" : "euclidean";
    return d;
}

// The same turn from rows to arrays as in fnnDict. There is no norm entry because the caller
// cannot choose one for this analysis.
py::dict caoDict(const embedding::Cao& r) {
    std::vector<int64_t> m;
    std::vector<double> E, Es, E1, E2;
    for (const auto& row : r.rows) {
        m.push_back(row.m), E.push_back(row.E), Es.push_back(row.Estar), E1.push_back(row.E1), E2.push_back(row.E2);
    }
    py::dict d;
    d["m"] = py::array_t<int64_t>(m.size(), m.data());
    d["E"] = arrayOf(E);
    d["E_star"] = arrayOf(Es);
    d["E1"] = arrayOf(E1);
    d["E2"] = arrayOf(E2);
    d["suggestion"] = r.suggestion;
    d["noise_like"] = r.noiseLike;
    d["t"] = r.t;
    d["w"] = r.w;
    return d;
}

// The arguments are positional and several neighbours share a type, so a swapped pair would
// compile unnoticed. The four doubles run in the order ratio tolerance, size tolerance,
// false-neighbour level, Cao tolerance.
embedding::EmbeddingSettings settingsOf(int maxDelay, int boxes, int maxDimension, int delay, const std::string& norm,
                                        double rTol, double aTol, double level, double caoTolerance, int64_t w,
                                        int threads) {
    embedding::EmbeddingSettings s;
    s.maxDelay = maxDelay, s.boxes = boxes, s.maxDimension = maxDimension, s.delay = delay;
    // The norm is parsed on every call, so analyses without a norm argument must still pass a
    // valid name.
    s.fnnNorm = normOf(norm);
    s.ratioTolerance = rTol, s.sizeTolerance = aTol, s.fnnLevel = level, s.caoTolerance = caoTolerance;
    s.w = w, s.threads = threads;
    return s;
}

}  // namespace

void addEmbeddingBindings(py::module_& mod) {
    define(mod, "mutual_information(x, *, max_delay=100, boxes=16, threads=0)",
           R"(Auto mutual information I(tau) in nats, tau = 0 .. max_delay, per column.

Each column's range [min, max] is split into `boxes` equal boxes (the largest
value falls in the top box); for tau the pairs (x_i, x_{i+tau}) give a box
histogram whose own marginals enter I. first_minimum: the smallest tau with
I(tau) < I(tau-1) and I(tau) <= I(tau+1), 0 when none. Returns a dict: tau,
I (one curve, or shape (delays, columns) for a 2-d x), first_minimum, boxes.)",
           [](const Arguments& a) {
               const Columns c = toColumns(a["x"], a.integer("threads"));
               // Only max_delay, boxes and threads come from the caller. The rest are fillers
               // matching the defaults of the other functions; delay 0 is the default t of
               // suggest_embedding.
               auto s = settingsOf(a.integer("max_delay"), a.integer("boxes"), 10, 0, "euclidean", 10, 2, 0.01, 0.05,
                                   1, a.integer("threads"));
               // The lambda captures c and s by reference, which holds because computed runs it
               // before returning.
               return amiDict(computed([&] { return embedding::mutualInformation(c.values, c.ncols, s); }),
                              c.twoDimensional);
           });
    define(mod, "autocorrelation(x, *, max_delay=100, threads=0)",
           R"(Autocorrelation r(tau) (the biased estimator about the mean), tau = 0 .. max_delay, per column.

Returns a dict: tau, r, first_zero (the first tau with r <= 0) and
first_below_1_e (the first tau with r < 1/e); 0 when there is none.)",
           [](const Arguments& a) {
               const Columns c = toColumns(a["x"], a.integer("threads"));
               // boxes is a filler here as well, leaving max_delay and threads as the caller's
               // only settings.
               auto s = settingsOf(a.integer("max_delay"), 16, 10, 0, "euclidean", 10, 2, 0.01, 0.05, 1,
                                   a.integer("threads"));
               return acfDict(computed([&] { return embedding::autocorrelation(c.values, c.ncols, s); }),
                              c.twoDimensional);
           });
    define(mod,
           "false_nearest(x, *, m_max=10, t=1, norm='euclidean', r_tol=10.0, a_tol=2.0, level=0.01, w=1, threads=0)",
           R"(False nearest neighbours (Kennel, Brown and Abarbanel 1992), m = 1 .. m_max at delay t.

At m the vectors with an (m+1)-th coordinate take part; the neighbour of i is
exact (float32 distances as tesk computes them, |i-j| >= w, distance > 0, a
tie to the smaller index). It is false when the added coordinate's distance
over R_m exceeds r_tol, or R_{m+1} over the standard deviation exceeds a_tol.
norm: 'euclidean' or 'max'. Returns a dict: m, counted, false_by_ratio,
false_by_size, false, share, suggestion (the first m with share < level, 0:
none), t, w, norm.)",
           [](const Arguments& a) {
               const Columns c = toColumns(a["x"], a.integer("threads"));
               // Read once because t goes to the library twice, inside the settings and as its own
               // argument, and the two must agree.
               const int t = a.integer("t");
               auto s = settingsOf(100, 16, a.integer("m_max"), t, a.text("norm"), a.real("r_tol"), a.real("a_tol"),
                                   a.real("level"), 0.05, a.count("w"), a.integer("threads"));
               return fnnDict(computed([&] { return embedding::falseNearest(c.values, c.ncols, t, s); }));
           });
    define(mod, "cao(x, *, m_max=10, t=1, tolerance=0.05, w=1, threads=0)",
           R"(Cao's E1(m) and E2(m) (Cao 1997) under the maximum norm, m = 1 .. m_max at delay t.

E(m) is the mean of R_{m+1}/R_m over the vectors with a neighbour (as in
false_nearest), E*(m) the mean distance of the added coordinate; E1(m) =
E(m+1)/E(m), E2(m) = E*(m+1)/E*(m). Returns a dict: m, E, E_star, E1, E2,
suggestion (the smallest m with |E1(m+1) - E1(m)| < tolerance, 0: none),
noise_like (every E2 within 0.1 of 1), t, w.)",
           [](const Arguments& a) {
               const Columns c = toColumns(a["x"], a.integer("threads"));
               const int t = a.integer("t");
               // The norm, ratio tolerance, size tolerance and level are fillers; only the last
               // tolerance is the caller's.
               auto s = settingsOf(100, 16, a.integer("m_max"), t, "euclidean", 10, 2, 0.01, a.real("tolerance"),
                                   a.count("w"), a.integer("threads"));
               return caoDict(computed([&] { return embedding::cao(c.values, c.ncols, t, s); }));
           });
    define(mod,
           "suggest_embedding(x, *, max_delay=100, boxes=16, m_max=10, t=0, norm='euclidean', r_tol=10.0, "
           "a_tol=2.0, level=0.01, tolerance=0.05, w=1, threads=0)",
           R"(The embedding dimension m and delay t suggested for x: (m, t, details).

t: the first minimum of the mutual information (for several columns the
largest of theirs; without one the autocorrelation's fall below 1/e, else 1),
or the t given. m: the false nearest neighbours' suggestion at that t, else
Cao's, else m_max. details: delay_rule, dimension_rule and the four curves
(mutual_information, autocorrelation, false_nearest, cao) as their functions
return them.)",
           [](const Arguments& a) {
               const Columns c = toColumns(a["x"], a.integer("threads"));
               // Here no setting is a filler. The default t=0 leaves the delay to be chosen by the
               // library, while another value is passed on as the delay to use.
               auto s = settingsOf(a.integer("max_delay"), a.integer("boxes"), a.integer("m_max"), a.integer("t"),
                                   a.text("norm"), a.real("r_tol"), a.real("a_tol"), a.real("level"),
                                   a.real("tolerance"), a.count("w"), a.integer("threads"));
               // One library call yields the pair and the four analyses behind it, so nothing is
               // computed again for details.
               const embedding::EmbeddingSuggestion r =
                   computed([&] { return embedding::suggestEmbedding(c.values, c.ncols, s); });
               py::dict details;
               details["delay_rule"] = r.delayRule;
               details["dimension_rule"] = r.dimensionRule;
               // The builders of the single functions are reused, which keeps the keys and shapes
               // in details equal to what those functions return.
               details["mutual_information"] = amiDict(r.ami, c.twoDimensional);
               details["autocorrelation"] = acfDict(r.acf, c.twoDimensional);
               details["false_nearest"] = fnnDict(r.fnn);
               details["cao"] = caoDict(r.cao);
               return py::make_tuple(r.m, r.t, details);
           });
}

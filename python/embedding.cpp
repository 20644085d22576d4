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

void addEmbeddingBindings(py::module_& m);

namespace {

struct Columns {
    std::vector<float> values;
    int ncols = 1;
    bool twoDimensional = false;
};

// The series as every analysis takes it (float32, finite), and whether it came with columns.
Columns toColumns(py::object x, int threads) {
    Columns c;
    c.twoDimensional = py::module_::import("numpy").attr("ndim")(x).cast<int>() == 2;
    Input in = toInput(x, py::none(), 1, 1, 1, "euclidean", py::none(), threads);
    c.values = std::move(in.parameters.x);
    c.ncols = in.parameters.ncols;
    return c;
}

// The library call without the interpreter lock, in the default rounding state.
template <class F>
auto computed(F&& f) {
    DefaultFloatingPointState defaultState;
    py::gil_scoped_release released;
    return refusedAsValueError(std::forward<F>(f));
}

tesk::norm normOf(const std::string& name) {
    if (name == "euclidean") return tesk::EUCLIDEAN;
    if (name == "max") return tesk::MAX;
    throw py::value_error("norm '" + name + "' is not offered here; pass 'euclidean' or 'max'");
}

py::array_t<double> arrayOf(const std::vector<double>& v) { return py::array_t<double>(v.size(), v.data()); }

// A curve per column: one array for a 1-D series, an array of shape (delays, columns) else.
py::object curves(const std::vector<std::vector<double>>& columns, bool twoDimensional) {
    if (!twoDimensional) return arrayOf(columns.at(0));
    const size_t delays = columns.empty() ? 0 : columns[0].size();
    py::array_t<double> a({delays, columns.size()});
    auto v = a.mutable_unchecked<2>();
    for (size_t q = 0; q < columns.size(); ++q)
        for (size_t k = 0; k < delays; ++k) v(k, q) = columns[q][k];
    return a;
}

py::object perColumn(const std::vector<int>& values, bool twoDimensional) {
    if (!twoDimensional) return py::int_(values.at(0));
    return py::cast(values);
}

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

py::dict acfDict(const embedding::Autocorrelation& r, bool two) {
    py::dict d;
    d["tau"] = delays(r.columns.at(0).size());
    d["r"] = curves(r.columns, two);
    d["first_zero"] = perColumn(r.firstZero, two);
    d["first_below_1_e"] = perColumn(r.firstBelowInverseE, two);
    return d;
}

py::dict fnnDict(const embedding::FalseNearest& r) {
    std::vector<int64_t> m, counted, ratio, size, any;
    std::vector<double> share;
    for (const auto& row : r.rows) {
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
    d["norm"] = r.norm == tesk::MAX ? "max" : "euclidean";
    return d;
}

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

embedding::EmbeddingSettings settingsOf(int maxDelay, int boxes, int maxDimension, int delay, const std::string& norm,
                                        double rTol, double aTol, double level, double caoTolerance, int64_t w,
                                        int threads) {
    embedding::EmbeddingSettings s;
    s.maxDelay = maxDelay, s.boxes = boxes, s.maxDimension = maxDimension, s.delay = delay;
    s.fnnNorm = normOf(norm);
    s.ratioTolerance = rTol, s.sizeTolerance = aTol, s.fnnLevel = level, s.caoTolerance = caoTolerance;
    s.w = w, s.threads = threads;
    return s;
}

}  // namespace

void addEmbeddingBindings(py::module_& m) {
    m.def(
        "mutual_information",
        [](py::object x, int max_delay, int boxes, int threads) {
            const Columns c = toColumns(x, threads);
            auto s = settingsOf(max_delay, boxes, 10, 0, "euclidean", 10, 2, 0.01, 0.05, 1, threads);
            return amiDict(computed([&] { return embedding::mutualInformation(c.values, c.ncols, s); }),
                           c.twoDimensional);
        },
        py::arg("x"), py::kw_only(), py::arg("max_delay") = 100, py::arg("boxes") = 16, py::arg("threads") = 0,
        "Auto mutual information I(tau) in nats from boxes x boxes equal-width boxes over each column's range "
        "(the largest value in the top box), tau = 0 .. max_delay; its first local minimum (0: none). "
        "A dict: tau, I, first_minimum, boxes; per column for a 2-D x.");
    m.def(
        "autocorrelation",
        [](py::object x, int max_delay, int threads) {
            const Columns c = toColumns(x, threads);
            auto s = settingsOf(max_delay, 16, 10, 0, "euclidean", 10, 2, 0.01, 0.05, 1, threads);
            return acfDict(computed([&] { return embedding::autocorrelation(c.values, c.ncols, s); }),
                           c.twoDimensional);
        },
        py::arg("x"), py::kw_only(), py::arg("max_delay") = 100, py::arg("threads") = 0,
        "Autocorrelation r(tau) (biased, about the mean), its first zero crossing and first fall below 1/e "
        "(0: none). A dict: tau, r, first_zero, first_below_1_e.");
    m.def(
        "false_nearest",
        [](py::object x, int m_max, int t, const std::string& norm, double r_tol, double a_tol, double level,
           int64_t w, int threads) {
            const Columns c = toColumns(x, threads);
            auto s = settingsOf(100, 16, m_max, t, norm, r_tol, a_tol, level, 0.05, w, threads);
            return fnnDict(computed([&] { return embedding::falseNearest(c.values, c.ncols, t, s); }));
        },
        py::arg("x"), py::kw_only(), py::arg("m_max") = 10, py::arg("t") = 1, py::arg("norm") = "euclidean",
        py::arg("r_tol") = 10.0, py::arg("a_tol") = 2.0, py::arg("level") = 0.01, py::arg("w") = 1,
        py::arg("threads") = 0,
        "False nearest neighbours (Kennel et al. 1992) for m = 1 .. m_max at delay t: exact neighbours (ties to "
        "the smaller index, |i-j| >= w, distance > 0) among the vectors with an (m+1)-th coordinate; false by "
        "D/R_m > r_tol or R_{m+1}/sd > a_tol. A dict: m, counted, false_by_ratio, false_by_size, false, share, "
        "suggestion (the first m with share < level, 0: none).");
    m.def(
        "cao",
        [](py::object x, int m_max, int t, double tolerance, int64_t w, int threads) {
            const Columns c = toColumns(x, threads);
            auto s = settingsOf(100, 16, m_max, t, "euclidean", 10, 2, 0.01, tolerance, w, threads);
            return caoDict(computed([&] { return embedding::cao(c.values, c.ncols, t, s); }));
        },
        py::arg("x"), py::kw_only(), py::arg("m_max") = 10, py::arg("t") = 1, py::arg("tolerance") = 0.05,
        py::arg("w") = 1, py::arg("threads") = 0,
        "Cao's E1(m) and E2(m) (Cao 1997) under the maximum norm for m = 1 .. m_max at delay t. A dict: m, E, "
        "E_star, E1, E2, suggestion (the smallest m with |E1(m+1) - E1(m)| < tolerance, 0: none), noise_like.");
    m.def(
        "_suggest_embedding",
        [](py::object x, int max_delay, int boxes, int m_max, int t, const std::string& norm, double r_tol,
           double a_tol, double level, double tolerance, int64_t w, int threads) {
            const Columns c = toColumns(x, threads);
            auto s = settingsOf(max_delay, boxes, m_max, t, norm, r_tol, a_tol, level, tolerance, w, threads);
            const embedding::EmbeddingSuggestion r =
                computed([&] { return embedding::suggestEmbedding(c.values, c.ncols, s); });
            py::dict details;
            details["delay_rule"] = r.delayRule;
            details["dimension_rule"] = r.dimensionRule;
            details["mutual_information"] = amiDict(r.ami, c.twoDimensional);
            details["autocorrelation"] = acfDict(r.acf, c.twoDimensional);
            details["false_nearest"] = fnnDict(r.fnn);
            details["cao"] = caoDict(r.cao);
            return py::make_tuple(r.m, r.t, details);
        },
        py::arg("x"), py::kw_only(), py::arg("max_delay") = 100, py::arg("boxes") = 16, py::arg("m_max") = 10,
        py::arg("t") = 0, py::arg("norm") = "euclidean", py::arg("r_tol") = 10.0, py::arg("a_tol") = 2.0,
        py::arg("level") = 0.01, py::arg("tolerance") = 0.05, py::arg("w") = 1, py::arg("threads") = 0);
}

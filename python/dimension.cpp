// tesk.dimension_estimate: the correlation dimension D2 and entropy K2 per m
// from exact correlation sums, with the scaling region of each m.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "binding.h"
#include "fpstate.h"

namespace py = pybind11;
using namespace binding;

// Estimates a correlation dimension and entropy for a range of embedding dimensions and returns
// them with the curves they come from. The series is converted first, the remaining arguments are
// copied into one settings object, and the library runs on that without the interpreter lock. The
// result then becomes a dict holding per-dimension columns, per-threshold columns, tables over
// both, and scalars.
void addDimensionBindings(py::module_& mod);

namespace {

// The match is exact and case-sensitive: 'tesk' is accepted, 'Tesk' raises ValueError.
recurrence::DimensionSettings::Convention conventionOf(const std::string& name) {
    if (name == "tesk") return recurrence::DimensionSettings::COUNTED_PAIRS;
    if (name == "nolds") return recurrence::DimensionSettings::NOLDS;
    throw py::value_error("convention '" + name + "' is not known; pass 'tesk' (counted pairs) or 'nolds'");
}

py::dict estimate(const Arguments& a) {
    // Declared first so that it stays in force until the function returns, covering the conversion
    // as well as the library call.
    DefaultFloatingPointState defaultState;
    // The ones for m, t and w only satisfy the conversion. The values, the column count and the
    // parsed norm are taken from in; the caller's dimension range, t and w go into s below.
    Input in = toInput(a["x"], py::none(), 1, 1, 1, a.text("norm"), py::none(), a.integer("threads"));
    recurrence::DimensionSettings s;
    s.convention = conventionOf(a.text("convention"));
    s.minDimension = a.integer("m_min");
    s.maxDimension = a.integer("m_max");
    s.t = a.integer("t");
    s.w = a.count("w");
    s.norm = in.parameters.norm;
    // With None the field keeps its default, and the grid is described by lowest, highest and
    // count instead.
    if (!a.isNone("thresholds")) s.thresholds = thresholdList(a["thresholds"], "thresholds");
    s.lowest = a.real("lowest");
    s.highest = a.real("highest");
    s.count = a.integer("count");
    s.band = a.real("band");
    s.minimumWidth = a.real("min_width");
    s.minimumPairs = a.count("min_pairs");
    s.threads = a.integer("threads");
    recurrence::DimensionEstimate e;
    {
        py::gil_scoped_release released;
        // An exception leaving this call unwinds through released, which takes the interpreter
        // lock back before pybind11 turns the exception into a Python one.
        e = refusedAsValueError([&] { return recurrence::dimensionEstimate(in.parameters.x, in.parameters.ncols, s); });
    }
    // Two lengths shape the result: rows counts dimensions, n counts thresholds. r shares its
    // index with thresholds, and region_first and region_last point into that same index.
    const size_t rows = e.rows.size(), n = e.thresholds.size();
    py::dict d;
    d["convention"] = a.text("convention");
    d["sd"] = e.sd;
    d["thresholds"] = column<float>(n, [&](size_t k) { return e.thresholds[k]; });
    d["r"] = column<double>(n, [&](size_t k) { return e.r[k]; });
    d["m"] = column<int64_t>(rows, [&](size_t k) { return e.rows[k].m; });
    d["D2"] = column<double>(rows, [&](size_t k) { return e.rows[k].D2; });
    d["K2"] = column<double>(rows, [&](size_t k) { return e.rows[k].K2; });
    d["region_first"] = column<int64_t>(rows, [&](size_t k) { return e.rows[k].regionFirst; });
    d["region_last"] = column<int64_t>(rows, [&](size_t k) { return e.rows[k].regionLast; });
    // Dimensions run down and thresholds across. With 10 rows and 61 thresholds the shape is (10,
    // 61), and C[2, 5] is e.rows[2].C[5], belonging to m[2] and thresholds[5].
    py::array_t<double> C({rows, n}), slope({rows, n});
    py::array_t<int64_t> points({rows, n});
    for (size_t j = 0; j < rows; ++j)
        for (size_t k = 0; k < n; ++k) {
            // The inner vectors are indexed unchecked, so each row must carry n entries in C,
            // slope and nPoints.
            C.mutable_at(j, k) = e.rows[j].C[k];
            slope.mutable_at(j, k) = e.rows[j].slope[k];
            points.mutable_at(j, k) = e.rows[j].nPoints[k];
        }
    d["C"] = C;
    d["slope"] = slope;
    d["nPoints"] = points;
    d["saturation"] = e.saturation;
    // The _estimate keys are single numbers for the whole run, unlike the per-dimension arrays D2
    // and K2.
    d["D2_estimate"] = e.D2;
    d["K2_estimate"] = e.K2;
    return d;
}

}  // namespace

void addDimensionBindings(py::module_& mod) {
    define(mod,
           "dimension_estimate(x, *, m_min=1, m_max=10, t=1, w=1, norm='euclidean', convention='tesk', "
           "thresholds=None, lowest=0.01, highest=10.0, count=61, band=0.1, min_width=1.0, min_pairs=50, threads=0)",
           R"(The correlation dimension D2 and entropy K2 per m from exact correlation sums.

convention 'tesk': C(e) = pairs |i-j| >= w closer than e over the counted
pairs, at count thresholds spaced evenly in log from lowest to highest times
the standard deviation (or the thresholds given); the scaling region of each
m is the widest run of local slopes within a relative band (all within band
of one centre), at least min_width wide in ln e, with at least min_pairs
pairs at its lower end; D2 the mean slope over it, K2 the mean of
ln(C_m/C_{m+1})/t over its thresholds. convention 'nolds': nolds' corr_dim
rule (thresholds 0.1 sd * 1.03^i up to 0.5 sd, d <= r, self-pairs counted,
a least-squares line). Returns a dict: m, D2, K2, region_first, region_last
(threshold rows), thresholds, C, slope, nPoints (rows per m), saturation (the
m from which D2 stays within band, 0: none), D2_estimate and K2_estimate
(their means from there, NaN without saturation).)",
           [](const Arguments& a) { return estimate(a); });
}

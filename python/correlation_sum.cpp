// tesk.correlation_sum: exact correlation sums from one pass.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "binding.h"
#include "fpstate.h"

namespace py = pybind11;
using namespace binding;

void addCorrelationSumBindings(py::module_& mod);

namespace {

py::dict correlationSum(py::object x, py::object y, int m, int t, int64_t w, py::object thresholds, int count,
                        const std::string& normName, py::object kindName, int threads) {
    DefaultFloatingPointState defaultState;
    const std::vector<float> asked = thresholds.is_none() ? std::vector<float>() : thresholdList(thresholds, "thresholds");
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    recurrence::CorrelationSum sum;
    {
        py::gil_scoped_release released;
        sum = thresholds.is_none() ? recurrence::correlationSumRange(in.parameters, count)
                                   : recurrence::correlationSum(in.parameters, asked);
    }
    const std::vector<recurrence::CorrelationRow>& rows = sum.rows;
    py::dict table;
    table["threshold"] = column<float>(rows.size(), [&](size_t k) { return rows[k].threshold; });
    table["nPoints"] = column<int64_t>(rows.size(), [&](size_t k) { return rows[k].nPoints; });
    table["RR"] = column<float>(rows.size(), [&](size_t k) { return rows[k].RR; });
    table["C"] = column<double>(rows.size(), [&](size_t k) { return rows[k].C; });
    table["slope"] = column<double>(rows.size(), [&](size_t k) { return rows[k].slope; });
    return table;
}

}  // namespace

void addCorrelationSumBindings(py::module_& mod) {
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

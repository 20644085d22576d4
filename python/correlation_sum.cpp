// tesk.correlation_sum: exact correlation sums from one pass.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <string>
#include <vector>

#include "binding.h"
#include "fpstate.h"

namespace py = pybind11;
using namespace binding;

// Turns Python arguments into one exact correlation-sum run and returns the rows as a dict of
// numpy columns. Arguments are converted while the interpreter lock is held, the library then
// works without it, and the lock is back before the result arrays are built. Whether thresholds is
// None decides which of two library calls runs.
void addCorrelationSumBindings(py::module_& mod);

namespace {

py::dict correlationSum(py::object x, py::object y, int m, int t, int64_t w, py::object thresholds, int count,
                        const std::string& normName, py::object kindName, int threads) {
    DefaultFloatingPointState defaultState;
    // The list is converted here because reading Python objects needs the interpreter lock, which
    // is given up for the computation. With None the vector stays empty and is not read.
    const std::vector<float> asked = thresholds.is_none() ? std::vector<float>() : thresholdList(thresholds, "thresholds");
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    recurrence::CorrelationSum sum;
    {
        py::gil_scoped_release released;
        // The None test only compares a pointer, so it needs no interpreter lock. count matters in
        // the range branch alone; when a list is given it is ignored.
        sum = thresholds.is_none() ? recurrence::correlationSumRange(in.parameters, count)
                                   : recurrence::correlationSum(in.parameters, asked);
    }
    const std::vector<recurrence::CorrelationRow>& rows = sum.rows;
    py::dict table;
    // The five columns index the same rows, so entry k of each describes one threshold.
    table["threshold"] = column<float>(rows.size(), [&](size_t k) { return rows[k].threshold; });
    table["nPoints"] = column<int64_t>(rows.size(), [&](size_t k) { return rows[k].nPoints; });
    table["RR"] = column<float>(rows.size(), [&](size_t k) { return rows[k].RR; });
    table["C"] = column<double>(rows.size(), [&](size_t k) { return rows[k].C; });
    table["slope"] = column<double>(rows.size(), [&](size_t k) { return rows[k].slope; });
    return table;
}

}  // namespace

void addCorrelationSumBindings(py::module_& mod) {
    define(mod,
           "correlation_sum(x, y=None, *, m=1, t=1, w=1, thresholds=None, count=64, norm='euclidean', kind=None, "
           "threads=0)",
           R"(Exact correlation sums: the recurrence rate as a function of the threshold, from one pass.

thresholds   a list (>= 0, any order, rows in that order), or None for count
             (>= 2) thresholds spaced evenly in log from the smallest
             positive distance to just above the largest finite one
Returns a table, a dict of numpy arrays: threshold (float32), nPoints
(int64, equal to rqa's at that threshold), RR (float32), C (float64,
nPoints over the counted pairs) and slope (float64, the local slope of
ln C over ln threshold; NaN in the first row and after C = 0). Not for 'op'.
threads: worker threads, 0 (the default) takes every core.)",
           [](const Arguments& a) {
               // w is read with count and kept as int64_t; the other whole numbers are read with
               // integer and passed as int.
               return correlationSum(a["x"], a["y"], a.integer("m"), a.integer("t"), a.count("w"), a["thresholds"],
                                     a.integer("count"), a.text("norm"), a["kind"], a.integer("threads"));
           });
}

// tesk.lag_profile: recurrence along each diagonal, for the whole series or per window.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "binding.h"
#include "fpstate.h"

namespace py = pybind11;
using namespace binding;

// Checks the arguments of one Python call, computes lag profiles with the interpreter lock
// released and flattens them into a dict of equally long numpy columns. A run over the whole
// series and a run over windows both end in the same vector of window profiles, so one block
// builds the table for either. The registration function ties the Python signature to that work
// through a small lambda that looks the arguments up by name. Python objects are read before the
// lock goes and the columns are built once it is back.
void addLagProfileBindings(py::module_& mod);

namespace {

py::dict lagProfile(py::object x, py::object y, int64_t maxLag, int m, int t, py::object e, py::object rate, int64_t w,
                    long l, const std::string& normName, py::object kindName, int threads,
                    std::optional<int64_t> windowWidth, std::optional<int64_t> windowStep, int64_t neighbours) {
    DefaultFloatingPointState defaultState;
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    in.parameters.neighbours = neighbours;
    // Order patterns and local thresholds can do without e and rate, so leaving both out is
    // accepted for them. Elsewhere the comparison below refuses two cases at once: both missing
    // and both given.
    const bool fixed = (in.parameters.norm == tesk::OP || neighbours != 0) && e.is_none() && rate.is_none();
    if (!fixed && e.is_none() == rate.is_none())
        throw py::value_error("give the lag profile one threshold e=..., one recurrence rate rate=... or neighbours=...");
    if (windowWidth.has_value() != windowStep.has_value())
        throw py::value_error("windows need both width=... and step=...; give both or neither");
    recurrence::WindowSettings windowing;
    if (!rate.is_none()) windowing.rate = oneNumber(rate, "rate", "0.05");
    if (!e.is_none()) windowing.e = threshold(oneNumber(e, "e", "0.1"));
    const bool windowed = windowWidth.has_value();
    if (windowed) {
        windowing.width = windowWidth.value();
        windowing.step = windowStep.value();
    }
    // Both results are declared outside the lambda because the warning and the table need them
    // after the lock has been taken back.
    std::vector<recurrence::WindowLagProfile> profiles;
    std::optional<recurrence::RateThreshold> found;
    refusedAsValueError([&] {
        // Released inside the lambda, so an exception leaving it takes the lock back before
        // refusedAsValueError handles it.
        py::gil_scoped_release released;
        const recurrence::LagProfileSettings settings{maxLag, windowing.e, l};
        if (windowed) {
            profiles = recurrence::windowLagProfiles(in.parameters, settings, windowing);
            return;
        }
        // The shared settings are const; the copy takes the threshold found for a rate. With
        // windows the rate goes to the library inside windowing instead, and found stays empty.
        recurrence::LagProfileSettings whole = settings;
        if (windowing.rate > 0) {
            found = recurrence::thresholdForRate(in.parameters, windowing.rate);
            whole.e = found->e;
        }
        const int64_t Nemb = recurrence::embeddedVectors(in.parameters);
        // The whole series is stored as a single window with inclusive ends: 100 points with m=3
        // and t=2 give 96 vectors, so last_vector is 95 and last_point 99. These bounds do not
        // reach the table, which shows them for windowed runs alone.
        profiles.push_back({0, Nemb - 1, 0, in.points - 1, recurrence::lagProfile(in.parameters, whole)});
    });
    // Waits until the lambda has returned, because a Python warning needs the interpreter lock.
    if (found) warnIfFarPastTheRate(*found, windowing.rate);
    // One row per window and lag, windows in order.
    struct At {
        const recurrence::WindowLagProfile* window;
        const recurrence::LagRow* row;
    };
    // The rows hold pointers into profiles, so that vector must not change or go away before the
    // last column is filled.
    std::vector<At> rows;
    for (const recurrence::WindowLagProfile& profile : profiles)
        for (const recurrence::LagRow& row : profile.profile.rows) rows.push_back({&profile, &row});
    // The common length of the columns: three windows of 11 lags each give 33 rows, with the
    // window's values repeated on its 11 rows.
    const size_t n = rows.size();
    py::dict table;
    if (windowed) {
        table["first_vector"] = column<int64_t>(n, [&](size_t k) { return rows[k].window->first_vector; });
        table["last_vector"] = column<int64_t>(n, [&](size_t k) { return rows[k].window->last_vector; });
        table["first_point"] = column<int64_t>(n, [&](size_t k) { return rows[k].window->first_point; });
        table["last_point"] = column<int64_t>(n, [&](size_t k) { return rows[k].window->last_point; });
        // Read from each window's own profile rather than from the settings, so it is the value
        // the library reports for that window.
        table["threshold"] = column<float>(n, [&](size_t k) { return rows[k].window->profile.e; });
    }
    table["lag"] = column<int64_t>(n, [&](size_t k) { return rows[k].row->lag; });
    table["counted_pairs"] = column<int64_t>(n, [&](size_t k) { return rows[k].row->countedPairs; });
    table["nPoints"] = column<int64_t>(n, [&](size_t k) { return rows[k].row->nPoints; });
    table["RR"] = column<double>(n, [&](size_t k) { return rows[k].row->RR; });
    table["DET"] = column<double>(n, [&](size_t k) { return rows[k].row->DET; });
    table["L"] = column<double>(n, [&](size_t k) { return rows[k].row->L; });
    return table;
}

// A count, or None.
std::optional<int64_t> optionalCount(const Arguments& a, const char* name) {
    // None is tested first and stays distinct from 0, which lets lagProfile see that one of width
    // and step was left out.
    if (a.isNone(name)) return std::nullopt;
    return a.count(name);
}

}  // namespace

void addLagProfileBindings(py::module_& mod) {
    define(mod,
           "lag_profile(x, y=None, *, max_lag, m=1, t=1, e=None, rate=None, w=1, l=2, norm='euclidean', kind=None, "
           "threads=0, width=None, step=None, neighbours=0)",
           R"(The lag profile: recurrence along each diagonal, without the plot.

Lag tau = j - i pairs vector i of x with vector j of y (x itself for an RP):
tau > 0 means y repeats x tau vectors later. A cross plot gives the lags
-max_lag .. max_lag, an RP or JRP (symmetric) 0 .. max_lag; lags beyond the
series are left out. Per lag: counted_pairs (Nemb - |tau|, 0 inside the
Theiler band |tau| < w), nPoints (its recurrent pairs), RR = nPoints /
counted_pairs (NaN inside the band), DET (the share of its points on lines of
at least l points along the diagonal; NaN without a point) and L (the mean
length of those lines; NaN without one). The leading lag is
table["lag"][np.nanargmax(table["RR"])] (crqa's maxlag).

x, y, m, t, w, norm, kind   as for tesk.rqa
e         one threshold (>= 0), or
rate      one recurrence rate in (0, 1] (its exact threshold)
neighbours  instead of e: local thresholds as in tesk.rqa; the plot is then
          asymmetric, so every kind gives the lags -max_lag .. max_lag
l         shortest line that DET and L count
width, step   windows as in tesk.windows: one profile per window, each of
          the data points it covers (first_vector ... threshold columns first)
threads   worker threads, 0 (the default) takes every core (results never depend on it)

Returns a table, a dict of numpy arrays: lag, counted_pairs, nPoints (int64),
RR, DET, L (float64).)",
           [](const Arguments& a) {
               return lagProfile(a["x"], a["y"], a.count("max_lag"), a.integer("m"), a.integer("t"), a["e"], a["rate"],
                                 a.count("w"), a.length("l"), a.text("norm"), a["kind"], a.integer("threads"),
                                 optionalCount(a, "width"), optionalCount(a, "step"), a.count("neighbours"));
           });
}

// Python binding of the partial sweeps: one long series swept range by range
// (in processes or on machines of a cluster), merged in any grouping and
// finished into the result of one run, bit for bit. A Partial pickles as its
// blob, so a Dask task can return one. Everything is computed by the library:
// the module converts and checks the series as for its other analyses, and a
// finished partial is a tesk.Result.
#include <pybind11/pybind11.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fpstate.h"
#include "network.h"
#include "tesk.h"
#include "binding.h"

namespace py = pybind11;

// Lets Python split a recurrence plot into column ranges, sweep each one on its own, merge
// neighbours and finish the whole into a Result. The usual path is split_columns, sweep_range per
// range, merge until one partial covers all columns, then finish. Between processes a partial
// travels as its encoded blob, which also serves pickling and equality. Library refusals during
// these steps are passed on as ValueError.
void addPartialBindings(py::module_& m);

namespace {

using binding::Arguments;
using binding::define;
using binding::defineStatic;
using binding::parametersOfCall;
using binding::refusedAsValueError;
using binding::resultOfRun;

// Shared by from_bytes and unpickling, so both put a blob through the same decoding and report a
// refusal in the same way.
recurrence::Partial partialOfBytes(const py::bytes& blob) {
    // A copy with its own length: zero bytes inside the blob do not cut it short, and decode reads
    // memory that lasts for the whole call.
    const std::string bytes = blob;
    return refusedAsValueError(
        [&] { return recurrence::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); });
}

// The inverse of partialOfBytes. The bytes object takes its own copy, so the local vector may end
// with the function.
py::bytes bytesOf(const recurrence::Partial& partial) {
    const std::vector<uint8_t> blob = recurrence::encode(partial);
    return py::bytes(reinterpret_cast<const char*>(blob.data()), blob.size());
}

}  // namespace

void addPartialBindings(py::module_& m) {
    py::class_<recurrence::Partial> partial(m, "Partial",
                                    "The sweep of a range of columns of one plot; merge adjacent ones, finish the "
                                    "one of all columns. Pickles as its blob (to_bytes).");
    partial.def_readonly("first_column", &recurrence::Partial::firstColumn, "first column of the range, from 0")
        .def_readonly("end_column", &recurrence::Partial::endColumn, "the column after the range")
        .def_readonly("nPoints", &recurrence::Partial::nPoints, "recurrence points counted in the range's columns")
        .def_property_readonly("Nemb", [](const recurrence::Partial& p) { return p.key.Nemb; }, "embedded vectors of the plot")
        .def_property_readonly("e", [](const recurrence::Partial& p) { return static_cast<double>(p.key.e); },
                               "threshold swept (0.001 under order patterns)")
        .def_property_readonly("network", [](const recurrence::Partial& p) { return p.network.has_value(); },
                               "whether it carries the network counts of its nodes (sweep_range(network=True))")
        // An operator: a comparison with anything else is False, not a TypeError.
        .def(
            "__eq__",
            [](const recurrence::Partial& a, const recurrence::Partial& b) {
                // Compares the encoded forms, so two partials are equal when they would be stored
                // as the same bytes. Both are encoded in full for each comparison, which costs
                // time and memory in proportion to their blobs.
                return recurrence::encode(a) == recurrence::encode(b);
            },
            py::is_operator())
        .def(py::pickle([](const recurrence::Partial& p) { return py::make_tuple(bytesOf(p)); },
                        [](const py::tuple& state) {
                            // Checked before the first entry is read. The state is a tuple with
                            // the blob alone, as the getter above writes it.
                            if (state.size() != 1) throw py::value_error("a pickled Partial holds one blob");
                            return partialOfBytes(state[0].cast<py::bytes>());
                        }))
        .def("__repr__", [](const recurrence::Partial& p) {
            // The second number is the column after the range, so 0..50 of 100 stands for columns
            // 0 to 49.
            return "<tesk.Partial columns " + std::to_string(p.firstColumn) + ".." + std::to_string(p.endColumn) +
                   " of " + std::to_string(p.key.Nemb) + ", nPoints=" + std::to_string(p.nPoints) + ">";
        });
    define(partial, "to_bytes(self)", "the partial as its blob: versioned, little-endian, with length and checksum",
           [](const Arguments& a) { return bytesOf(a.instance<recurrence::Partial>("self", "tesk.Partial")); });
    defineStatic(partial, "from_bytes(blob)",
                  "the partial of a blob; ValueError for a blob that is cut, changed or of another format",
                  [](const Arguments& a) { return partialOfBytes(a.bytes("blob")); });

    define(m, "split_columns(Nemb, count)",
           "count ranges (first, end) of about equal work covering columns 0 .. Nemb-1 (fewer when Nemb < count)",
           [](const Arguments& a) {
               const int64_t Nemb = a.count("Nemb"), count = a.count("count");
               py::list ranges;
               // The split runs once, before the first tuple is appended, so a refusal leaves no
               // partly filled list behind. The ranges are half-open: (0, 40) means columns 0 to
               // 39, and the range after it starts at 40, as merge needs.
               for (const auto& r : refusedAsValueError([&] { return recurrence::splitColumns(Nemb, count); }))
                   ranges.append(py::make_tuple(r.firstColumn, r.endColumn));
               return ranges;
           });

    define(m, "embedded_vectors(x, *, m=1, t=1)",
           "the embedded vectors N - (m-1)*t of a series: the columns a split divides", [](const Arguments& a) {
               // Goes through the same conversion as sweep_range, so the count fits the sweeps
               // made later. Window, norm and threads are fillers that do not enter the count:
               // 1000 points with m=3 and t=10 give 1000 - 2*10 = 980.
               return recurrence::embeddedVectors(
                   parametersOfCall(a["x"], py::none(), a.integer("m"), a.integer("t"), 1, "euclidean", py::none(), 1));
           });

    define(m, "sweep_range(x, y=None, *, first, end, e, m=1, t=1, w=1, norm='euclidean', kind=None, threads=0, "
              "network=False)",
           R"(The partial sweep of columns first .. end-1 of the plot tesk.rqa would compute.

x, y, m, t, e, w, norm, kind as for tesk.rqa (e >= 0 is needed: no distance plots);
threads: worker threads inside the range, 0 (the default) takes every core.
network=True adds the recurrence network's counts of the range's nodes, so
that tesk.finish_network of the merged whole gives tesk.network(x, e=e, ...)
bit for bit (no paths); every row of the plot is computed in each range.
Runs without the interpreter lock. ValueError for a range that is empty or outside 0 .. Nemb.)",
           [](const Arguments& a) {
               DefaultFloatingPointState defaultState;  // the conversion of e to float32 as well
               const int64_t first = a.count("first"), end = a.count("end");
               const double e = a.real("e");
               // Everything that touches Python objects, this conversion above all, has to happen
               // before the lock is released below.
               recurrence::Parameters p = parametersOfCall(a["x"], a["y"], a.integer("m"), a.integer("t"),
                                                           a.count("w"), a.text("norm"), a["kind"],
                                                           a.integer("threads"));
               const float threshold = static_cast<float>(e);
               const bool network = a.flag("network");
               // Used by networkRange alone; sweepRange takes its settings, the threads included,
               // from p.
               recurrence::NetworkSettings settings;
               settings.threads = p.threads;
               // Holds until the lambda returns, so other Python threads run during the sweep and
               // the lock is back before the partial becomes a Python object.
               py::gil_scoped_release released;
               return refusedAsValueError([&] {
                   // Both calls yield a Partial; the one from networkRange also carries the node
                   // counts that finish_network needs.
                   return network ? recurrence::networkRange(p, threshold, first, end, settings)
                                  : recurrence::sweepRange(p, threshold, first, end);
               });
           });

    define(m, "merge(a, b)",
           "the partial of two adjacent ranges (a ends where b begins) of one series and parameters; associative",
           [](const Arguments& arguments) {
               // Both arguments are fetched as references while the lock is held, since looking
               // them up goes through Python objects.
               const auto& a = arguments.instance<recurrence::Partial>("a", "tesk.Partial");
               const auto& b = arguments.instance<recurrence::Partial>("b", "tesk.Partial");
               py::gil_scoped_release released;
               // The order counts: a must be the left range. Columns 0..40 and 40..100 join to
               // 0..100, while the same two the other way round do not meet.
               return refusedAsValueError([&] { return recurrence::merge(a, b); });
           });

    define(m, "finish(whole, *, l=2, v=2)",
           "the tesk.Result of the partial of all columns, equal to one run bit for bit (no estimators, no points); "
           "l, v: minimal line lengths",
           [](const Arguments& a) {
               const auto& whole = a.instance<recurrence::Partial>("whole", "tesk.Partial");
               // The line lengths enter only when the result is put together, not in the sweep or
               // in finish, so one partial can be finished again with other values without a new
               // sweep.
               const long l = a.length("l"), v = a.length("v");
               recurrence::Result run = refusedAsValueError([&] { return recurrence::finish(whole); });
               // The settings of the run as a tesk.Result reports them; the series
               // itself is not part of a partial, only its number of data points.
               const recurrence::PartialKey& key = whole.key;
               // Filled with the settings from the partial's key and no series, which is why the
               // number of data points is handed over separately.
               recurrence::Parameters p;
               p.kind = key.kind, p.norm = key.norm, p.m = key.m, p.t = key.t, p.w = key.w, p.ncols = key.ncols;
               // The run is moved away here, while p, key and the number of points come from the
               // partial and are not affected by the move.
               return py::cast(resultOfRun(p, std::move(run), recurrence::seriesPoints(whole), l, v));
           });
}

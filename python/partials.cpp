// Python binding of the partial sweeps: one long series swept range by range
// (in processes or on machines of a cluster), merged in any grouping and
// finished into the result of one run, bit for bit. A Partial pickles as its
// blob, so a Dask task can return one. Everything is computed by the library:
// the module converts and checks the series as for its other analyses, and a
// finished partial is a tesk.Result.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "fpstate.h"
#include "tesk.h"
#include "binding.h"

namespace py = pybind11;

void addPartialBindings(py::module_& m);

namespace {

using binding::parametersOfCall;
using binding::refusedAsValueError;
using binding::resultOfRun;

recurrence::Partial partialOfBytes(const py::bytes& blob) {
    const std::string bytes = blob;
    return refusedAsValueError(
        [&] { return recurrence::decode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()); });
}

py::bytes bytesOf(const recurrence::Partial& partial) {
    const std::vector<uint8_t> blob = recurrence::encode(partial);
    return py::bytes(reinterpret_cast<const char*>(blob.data()), blob.size());
}

}  // namespace

void addPartialBindings(py::module_& m) {
    py::class_<recurrence::Partial>(m, "Partial",
                                    "The sweep of a range of columns of one plot; merge adjacent ones, finish the "
                                    "one of all columns. Pickles as its blob (to_bytes).")
        .def_readonly("first_column", &recurrence::Partial::firstColumn, "first column of the range, from 0")
        .def_readonly("end_column", &recurrence::Partial::endColumn, "the column after the range")
        .def_readonly("nPoints", &recurrence::Partial::nPoints, "recurrence points counted in the range's columns")
        .def_property_readonly("Nemb", [](const recurrence::Partial& p) { return p.key.Nemb; }, "embedded vectors of the plot")
        .def_property_readonly("e", [](const recurrence::Partial& p) { return static_cast<double>(p.key.e); },
                               "threshold swept (0.001 under order patterns)")
        .def("to_bytes", &bytesOf, "the partial as its blob: versioned, little-endian, with length and checksum")
        .def_static("from_bytes", &partialOfBytes, py::arg("blob"),
                    "the partial of a blob; ValueError for a blob that is cut, changed or of another format")
        .def("__eq__", [](const recurrence::Partial& a, const recurrence::Partial& b) {
            return recurrence::encode(a) == recurrence::encode(b);
        })
        .def(py::pickle([](const recurrence::Partial& p) { return py::make_tuple(bytesOf(p)); },
                        [](const py::tuple& state) {
                            if (state.size() != 1) throw py::value_error("a pickled Partial holds one blob");
                            return partialOfBytes(state[0].cast<py::bytes>());
                        }))
        .def("__repr__", [](const recurrence::Partial& p) {
            return "<tesk.Partial columns " + std::to_string(p.firstColumn) + ".." + std::to_string(p.endColumn) +
                   " of " + std::to_string(p.key.Nemb) + ", nPoints=" + std::to_string(p.nPoints) + ">";
        });

    m.def("split_columns",
          [](int64_t Nemb, int64_t count) {
              std::vector<std::pair<int64_t, int64_t>> ranges;
              for (const auto& r : refusedAsValueError([&] { return recurrence::splitColumns(Nemb, count); }))
                  ranges.emplace_back(r.firstColumn, r.endColumn);
              return ranges;
          },
          py::arg("Nemb"), py::arg("count"),
          "count ranges (first, end) of about equal work covering columns 0 .. Nemb-1 (fewer when Nemb < count)");

    m.def("embedded_vectors",
          [](const py::object& x, int m, int t) {
              return recurrence::embeddedVectors(parametersOfCall(x, py::none(), m, t, 1, "euclidean", py::none(), 1));
          },
          py::arg("x"), py::kw_only(), py::arg("m") = 1, py::arg("t") = 1,
          "the embedded vectors N - (m-1)*t of a series: the columns a split divides");

    m.def("sweep_range",
          [](const py::object& x, const py::object& y, int64_t first, int64_t end, int m, int t, double e, int64_t w,
             const std::string& norm, const py::object& kind, int threads) {
              DefaultFloatingPointState defaultState;  // the conversion of e to float32 as well
              recurrence::Parameters p = parametersOfCall(x, y, m, t, w, norm, kind, threads);
              const float threshold = static_cast<float>(e);
              py::gil_scoped_release released;
              return refusedAsValueError([&] { return recurrence::sweepRange(p, threshold, first, end); });
          },
          py::arg("x"), py::arg("y") = py::none(), py::kw_only(), py::arg("first"), py::arg("end"), py::arg("m") = 1,
          py::arg("t") = 1, py::arg("e") = 1.0, py::arg("w") = 1, py::arg("norm") = "euclidean",
          py::arg("kind") = py::none(), py::arg("threads") = 0,
          R"(The partial sweep of columns first .. end-1 of the plot tesk.rqa would compute.

x, y, m, t, e, w, norm, kind as for tesk.rqa (e >= 0: no distance plots);
threads: worker threads inside the range, 0 every core. Runs without the
interpreter lock. ValueError for a range that is empty or outside 0 .. Nemb.)");

    m.def("merge",
          [](const recurrence::Partial& a, const recurrence::Partial& b) {
              py::gil_scoped_release released;
              return refusedAsValueError([&] { return recurrence::merge(a, b); });
          },
          py::arg("a"), py::arg("b"),
          "the partial of two adjacent ranges (a ends where b begins) of one series and parameters; associative");

    m.def("finish",
          [](const recurrence::Partial& whole, long l, long v) {
              recurrence::Result run = refusedAsValueError([&] { return recurrence::finish(whole); });
              // The settings of the run as a tesk.Result reports them; the series
              // itself is not part of a partial, only its number of data points.
              const recurrence::PartialKey& key = whole.key;
              recurrence::Parameters p;
              p.kind = key.kind, p.norm = key.norm, p.m = key.m, p.t = key.t, p.w = key.w, p.ncols = key.ncols;
              return py::cast(resultOfRun(p, std::move(run), recurrence::seriesPoints(whole), l, v));
          },
          py::arg("whole"), py::kw_only(), py::arg("l") = 2, py::arg("v") = 2,
          "the tesk.Result of the partial of all columns, equal to one run bit for bit (no estimators, no points); "
          "l, v: minimal line lengths");
}

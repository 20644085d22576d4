// Python binding of the partial sweeps: one long series swept range by range
// (in processes or on machines of a cluster), merged in any grouping and
// finished into the result of one run, bit for bit. A Partial pickles as its
// blob, so a Dask task can return one. Everything is computed by the library;
// this file only converts and checks; a finished partial is a tesk.Result.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cctype>
#include <cmath>
#include <utility>
#include <string>
#include <vector>

#include "fpstate.h"
#include "tesk/result.h"
#include "tesk.h"
#include "textformat.h"

namespace py = pybind11;

void addPartialBindings(py::module_& m);

namespace {

// Values as float32 (rounded to nearest by numpy), data point p, column q at
// p*ncols + q; refused unless finite, as the module refuses them everywhere.
std::vector<float> seriesOf(const py::handle& obj, const char* name, int& ncols) {
    py::array a = py::module_::import("numpy").attr("require")(obj, "float32", "CA");
    if (a.ndim() != 1 && a.ndim() != 2)
        throw py::value_error(std::string(name) + " must have shape (N,) or (N, columns)");
    if (a.size() == 0) throw py::value_error(std::string(name) + " holds no data point; pass at least one value");
    ncols = a.ndim() == 2 ? static_cast<int>(a.shape(1)) : 1;
    const float* p = static_cast<const float*>(a.data());
    std::vector<float> values(p, p + a.size());
    for (float v : values)
        if (!std::isfinite(v))
            throw py::value_error(std::string(name) + " holds values that are NaN or infinite as float32; "
                                  "remove or replace them by finite numbers");
    return values;
}

std::string lowered(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

const char* const normNames[] = {"euclidean", "max", "min", "op"};
const char* const kindNames[] = {"rp", "crp", "jrp"};

template <class Enum, size_t count>
Enum named(const std::string& text, const char* const (&names)[count], const char* what) {
    for (size_t k = 0; k < count; ++k)
        if (lowered(text) == names[k]) return static_cast<Enum>(k);
    std::string known;
    for (size_t k = 0; k < count; ++k) known += std::string(k ? ", '" : "'") + names[k] + "'";
    throw py::value_error("unknown " + std::string(what) + " '" + text + "'; use " + known);
}

recurrence::Parameters parametersOf(const py::object& x, const py::object& y, int m, int t, int64_t w,
                                    const std::string& norm, const py::object& kind, int threads) {
    recurrence::Parameters p;
    p.x = seriesOf(x, "x", p.ncols);
    p.kind = kind.is_none() ? (y.is_none() ? tesk::RP : tesk::CRP) : named<tesk::rptype>(py::cast<std::string>(kind), kindNames, "kind");
    if (p.kind != tesk::RP) {
        if (y.is_none()) throw py::value_error("a cross or joint plot needs a second series y; pass y, or use kind 'rp'");
        int ncols = 0;
        p.y = seriesOf(y, "y", ncols);
        if (ncols != p.ncols || p.y.size() != p.x.size())
            throw py::value_error("x and y differ in shape; pass two series of the same shape");
    } else if (!y.is_none()) {
        throw py::value_error("kind 'rp' compares x with itself, but y was given; drop y, or use kind 'crp' or 'jrp'");
    }
    p.norm = named<tesk::norm>(norm, normNames, "norm");
    p.m = m, p.t = t, p.w = w;
    if (threads < 0) throw py::value_error("threads must be 0 (every core) or a positive count");
    p.threads = threads;
    return p;
}

// Library refusals become ValueError, with the library's message.
template <class F>
auto refusedAsValueError(F&& f) {
    try {
        return f();
    } catch (const std::invalid_argument& e) {
        throw py::value_error(e.what());
    }
}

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
              int ncols = 0;
              const std::vector<float> values = seriesOf(x, "x", ncols);
              return static_cast<int64_t>(values.size() / static_cast<size_t>(ncols)) - (static_cast<int64_t>(m) - 1) * t;
          },
          py::arg("x"), py::kw_only(), py::arg("m") = 1, py::arg("t") = 1,
          "the embedded vectors N - (m-1)*t of a series: the columns a split divides");

    m.def("sweep_range",
          [](const py::object& x, const py::object& y, int64_t first, int64_t end, int m, int t, double e, int64_t w,
             const std::string& norm, const py::object& kind, int threads) {
              DefaultFloatingPointState defaultState;  // the conversion of e to float32 as well
              recurrence::Parameters p = parametersOf(x, y, m, t, w, norm, kind, threads);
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
              // The settings of the run as a tesk.Result reports them; its data
              // points are counted from the first series, which only their number
              // of values stands for here.
              const recurrence::PartialKey& key = whole.key;
              recurrence::Parameters p;
              p.kind = key.kind, p.norm = key.norm, p.m = key.m, p.t = key.t, p.w = key.w, p.ncols = key.ncols;
              p.x.resize(static_cast<size_t>(key.Nemb + (static_cast<int64_t>(key.m) - 1) * key.t) * static_cast<size_t>(key.ncols));
              return resultOfAnalysis(p, std::move(run), l, v);
          },
          py::arg("whole"), py::kw_only(), py::arg("l") = 2, py::arg("v") = 2,
          "the tesk.Result of the partial of all columns, equal to one run bit for bit (no estimators, no points); "
          "l, v: minimal line lengths");
}

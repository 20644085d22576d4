// tesk.read_series: a series file read as the command line reads it.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <string>
#include <vector>

#include "binding.h"
#include "fpstate.h"
#include "reader.h"
#include "textformat.h"

namespace py = pybind11;

// Reads a whole file through Python, parses it in C++ and returns its numbers as a float32 numpy
// array. addSeriesBindings registers a lambda that hands the call's arguments to readSeries, which
// counts the columns on the first line, parses the values and copies the complete rows out. Input
// that cannot fill one data point raises ValueError, while text that ends the parsing early gives
// a warning and keeps the values before it.
void addSeriesBindings(py::module_& mod);

namespace {

py::array_t<float> readSeries(py::object path, const std::string& delimiter) {
    const std::string name = py::str(path);
    // Python's own open takes strings and path objects alike; binary mode leaves line ends as they
    // are, so the stop offset below counts bytes of the file.
    const std::string text = py::bytes(py::module_::import("builtins").attr("open")(path, "rb").attr("read")());
    // As the command line's -D: its first character, NUL for an empty one.
    const char d = delimiter.empty() ? '\0' : delimiter[0];
    const long long columns = countColumns(text, d);
    if (columns < 1)
        throw py::value_error("the first line of " + name +
                              " has no field to count the columns by; start the file with a line of numbers");
    std::vector<float> values;
    size_t stop;
    {
        // The floating-point state is held for the parsing alone and ends with this block, before
        // the Python calls that follow.
        DefaultFloatingPointState defaultState;
        stop = readValues(text, d, values);
    }
    if (values.empty())
        throw py::value_error("length of data is zero: " + name + " holds no number; give one number per column and line");
    // Integer division drops an unfinished row: 7 values in 3 columns give 2 points, and the copy
    // at the end takes 6 values.
    const size_t points = values.size() / static_cast<size_t>(columns);
    if (points == 0)
        throw py::value_error(name + " holds " + textformat::integer(static_cast<long long>(values.size())) +
                              " value(s), fewer than one data point of " + textformat::integer(columns) +
                              " columns; give one number per column and line");
    if (stop < text.size()) {
        const std::string warning = "stopped reading " + name + " at byte " +
                                    textformat::integer(static_cast<long long>(stop)) +
                                    ", where the text is not a number (or out of range); " +
                                    textformat::integer(static_cast<long long>(values.size())) + " values read";
        // A warning filter set to raise makes this call return a negative value with the exception
        // pending, which is then passed on.
        if (PyErr_WarnEx(PyExc_UserWarning, warning.c_str(), 1) < 0) throw py::error_already_set();
    }
    py::array_t<float> series = columns == 1
                                    ? py::array_t<float>(points)
                                    : py::array_t<float>({points, static_cast<size_t>(columns)});
    std::copy(values.begin(), values.begin() + points * columns, series.mutable_data());
    return series;
}

}  // namespace

void addSeriesBindings(py::module_& mod) {
    binding::define(mod, "read_series(path, delimiter='\\t')",
                    R"(A series file read as the command line reads it (tesk -i path -D delimiter).

The first line gives the number of columns (fields separated by the
delimiter's first character; an empty delimiter is the NUL character, as
-D ''); then every number of the file is read, in order, as float32, until a
text that is not a number, which ends the reading with a warning. Returns
shape (N,) for one column, else (N, columns); values after the last complete
data point are left out, as the analysis ignores them.)",
                    [](const binding::Arguments& a) { return readSeries(a["path"], a.text("delimiter")); });
}

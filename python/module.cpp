// The compiled part tesk._tesk of the package tesk: every binding file adds
// its functions here (see binding.h for the layout).
#include <pybind11/pybind11.h>

#include "binding.h"

namespace py = pybind11;

// Builds the extension module by calling one registration function per group of bindings, each
// declared here by hand and defined in its own source file. A new group needs both a declaration
// and a call in the module body.
void addResultBindings(py::module_& mod);
void addSeriesBindings(py::module_& mod);
void addRqaBindings(py::module_& mod);
void addWindowBindings(py::module_& mod);
void addCorrelationSumBindings(py::module_& mod);
void addPartialBindings(py::module_& mod);
void addEmbeddingBindings(py::module_& mod);
void addDimensionBindings(py::module_& mod);
void addNetworkBindings(py::module_& mod);
void addInterSystemBindings(py::module_& mod);
void addLagProfileBindings(py::module_& mod);
void addSurrogateBindings(py::module_& mod);

PYBIND11_MODULE(_tesk, mod) {
    mod.doc() =
        "The compiled part of the package tesk: the library's runs, results and readers.\n\n"
        "Import the package, tesk, rather than this module.";
    // The refusal of an unreadable pickled Result quotes the same macro, so the version it names
    // agrees with this attribute.
    mod.attr("__version__") = TESK_VERSION;
    binding::translateRefusals();
    addResultBindings(mod);
    addSeriesBindings(mod);
    addRqaBindings(mod);
    addWindowBindings(mod);
    addCorrelationSumBindings(mod);
    addPartialBindings(mod);
    addEmbeddingBindings(mod);
    addDimensionBindings(mod);
    addNetworkBindings(mod);
    addInterSystemBindings(mod);
    addLagProfileBindings(mod);
    addSurrogateBindings(mod);
}

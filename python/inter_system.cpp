// tesk.inter_system_network: the inter-system recurrence network of two
// series, its cross measures both ways and each series' own network.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "fpstate.h"
#include "network.h"

namespace py = pybind11;
using namespace binding;

// Builds a recurrence network across two series and presents it to Python as a read-only object.
// interSystem checks which arguments were given, converts both series, settles three thresholds,
// and computes the network without the interpreter lock. The thresholds are either given directly
// or derived from rates, and in both cases are stored beside the network in one result. The class
// binding then reads that result through properties, creating arrays and dicts when they are asked
// for.
void addInterSystemBindings(py::module_& mod);

namespace {

// The thresholds travel with the network because, when rates are given, they are known only after
// the computation, and the properties e, e2 and e_cross report them.
struct InterSystemResult {
    recurrence::InterSystemNetwork net;
    recurrence::InterSystemThresholds e;
};

template <typename T>
py::array_t<T> array(const std::vector<T>& v) {
    // Copies element by element into a new array whenever a per-node property is read. Code that
    // uses one in a loop should keep the array rather than read the property again.
    return column<T>(v.size(), [&](size_t k) { return v[k]; });
}

// One system's own network as a dict of its measures.
py::dict measuresOf(const recurrence::Network& n) {
    // The dict is built anew on each read of x or y, so changing it in Python leaves the stored
    // network as it was.
    py::dict d;
    d["nodes"] = n.nodes;
    d["edges"] = n.edges;
    d["density"] = n.density;
    d["transitivity"] = n.transitivity;
    d["global_clustering"] = n.global_clustering;
    d["assortativity"] = n.assortativity;
    d["degree_mean"] = n.degree_mean;
    d["degree_max"] = n.degree_max;
    d["triangles"] = n.triangles;
    d["triples"] = n.triples;
    d["transitivity_dimension"] = n.transitivity_dimension;
    return d;
}

// The argument checks come before the conversion, so a wrong combination is reported without
// processing the series. Contradictory arguments raise ValueError, missing ones TypeError.
std::unique_ptr<InterSystemResult> interSystem(const Arguments& a) {
    DefaultFloatingPointState defaultState;
    // One argument of a group is enough to select it. Passing only e2 selects thresholds, and the
    // later check then asks for e; passing e and rate together selects both groups and is refused.
    const bool thresholds = !a.isNone("e") || !a.isNone("e2") || !a.isNone("e_cross");
    const bool rates = !a.isNone("rate") || !a.isNone("rate2") || !a.isNone("rate_cross");
    if (thresholds && rates)
        throw py::value_error("give thresholds (e=, e2=, e_cross=) or rates (rate=, rate2=, rate_cross=), not both");
    if (!thresholds && !rates)
        throw py::type_error("inter_system_network() needs thresholds: e=... (and e2=... for y, else e) and e_cross=... "
                             "for the cross plot, or rate=..., rate2=... and rate_cross=...");
    // e2 is left out of this test because it falls back to e. If both e and e_cross are missing,
    // the message names e first.
    if (thresholds && (a.isNone("e") || a.isNone("e_cross")))
        throw py::type_error(std::string("inter_system_network() needs ") + (a.isNone("e") ? "e=..." : "e_cross=...") +
                             " as well: the first series' threshold and the cross plot's (e2= for y, else e)");
    // Rates have no such fallback: a missing rate2 is an error and does not take the value of
    // rate.
    if (rates && (a.isNone("rate") || a.isNone("rate2") || a.isNone("rate_cross")))
        throw py::type_error("inter_system_network() at rates needs all of rate=..., rate2=... and rate_cross=...: "
                             "each plot at its own rate");
    py::object y = a["y"];
    // Tested before the conversion, because other functions here pass None for y to mean that
    // there is no second series.
    if (y.is_none()) throw py::type_error("inter_system_network() needs y, the second series, as long as x");
    // Both series go through one conversion and so share m, t, w and the norm. The kind is fixed
    // because this function has no kind argument.
    Input in = toInput(a["x"], y, a.integer("m"), a.integer("t"), a.count("w"), a.text("norm"), py::str("jrp"),
                       a.integer("threads"));
    recurrence::Parameters& p = in.parameters;
    // Held by unique_ptr, which is also pybind11's default holder for the class, so Python takes
    // over the object without copying its per-node vectors.
    auto r = std::make_unique<InterSystemResult>();
    // These stay zero and unread when thresholds are given.
    double rate = 0, rate2 = 0, rateCross = 0;
    if (thresholds) {
        r->e.e = threshold(oneNumber(a["e"], "e", "0.1"));
        // The fallback copies the converted e, so both series then use exactly the same threshold.
        r->e.e2 = a.isNone("e2") ? r->e.e : threshold(oneNumber(a["e2"], "e2", "0.1"));
        r->e.eCross = threshold(oneNumber(a["e_cross"], "e_cross", "0.1"));
    } else {
        // Only the numbers are read here, while the interpreter lock is held. Turning them into
        // thresholds is library work and waits until the lock is released.
        rate = oneNumber(a["rate"], "rate", "0.05");
        rate2 = oneNumber(a["rate2"], "rate2", "0.05");
        rateCross = oneNumber(a["rate_cross"], "rate_cross", "0.05");
    }
    recurrence::NetworkSettings settings;
    settings.clustering = a.flag("clustering");
    // Not left to the caller, because the class offers per-node degree and clustering properties
    // that read these vectors.
    settings.perNode = true;
    settings.threads = p.threads;
    {
        py::gil_scoped_release released;
        // This must come before the network call, which reads r->e. With thresholds given, r->e
        // was already filled above and is left alone.
        if (rates) r->e = recurrence::interSystemThresholdsForRates(p, rate, rate2, rateCross);
        r->net = recurrence::interSystemNetwork(p, r->e, settings);
    }
    return r;
}

}  // namespace

void addInterSystemBindings(py::module_& mod) {
    // No constructor is bound, so Python code cannot create an instance by calling the class; it
    // receives one from inter_system_network.
    py::class_<InterSystemResult> cls(mod, "InterSystemNetwork", R"(An inter-system recurrence network of two series.

Nodes: the embedded vectors of x (X) and of y (Y); each series' own network
at its own threshold, and the cross plot at a third one linking vector i of
x to vector j of y (every pair, i = j too). Counts are ints, measures
floats, per-node values numpy arrays. x and y are the own networks' measures
as dicts (the keys of tesk.Network's fields of the same names).)");
    // Makes the type show as tesk.InterSystemNetwork whatever the name of the module it is
    // registered in, matching the text of __repr__.
    cls.attr("__module__") = "tesk";
    // field is captured by value because the getter outlives this function. cls can be captured by
    // reference, since the helper is used only while the bindings are being set up.
    auto count = [&](const char* name, int64_t recurrence::InterSystemNetwork::*field, const char* doc) {
        cls.def_property_readonly(name, [field](const InterSystemResult& r) { return r.net.*field; }, doc);
    };
    // A second helper is needed because the type of a member pointer includes the field's type,
    // here double instead of int64_t.
    auto real = [&](const char* name, double recurrence::InterSystemNetwork::*field, const char* doc) {
        cls.def_property_readonly(name, [field](const InterSystemResult& r) { return r.net.*field; }, doc);
    };
    using N = recurrence::InterSystemNetwork;
    count("nodes", &N::nodes, "Nemb, the vectors of each series");
    count("cross_edges", &N::cross_edges, "Exy, the linked pairs of a vector of x and one of y");
    // With 100 vectors in each series and 2500 linked pairs the density is 2500 / 10000 = 0.25.
    // The divisor is the full square, because pairs with i = j count in the cross plot.
    real("cross_density", &N::cross_density, "Exy / Nemb^2 (pyunicorn's cross_link_density)");
    // In the xy direction a vector of x is the centre and its neighbours in y are compared. A
    // centre with 4 such neighbours adds 4 * 3 / 2 = 6 triples, and as many triangles as there are
    // linked pairs among them.
    count("cross_triangles_xy", &N::cross_triangles_xy, "sum over x's vectors of the linked pairs among their y-neighbours");
    count("cross_triples_xy", &N::cross_triples_xy, "sum over x's vectors of k(k-1)/2, k the y-neighbours");
    count("cross_triangles_yx", &N::cross_triangles_yx, "the same with x and y swapped");
    count("cross_triples_yx", &N::cross_triples_yx, "the same with x and y swapped");
    real("cross_transitivity_xy", &N::cross_transitivity_xy,
         "cross_triangles_xy / cross_triples_xy, 0 without triples (pyunicorn's cross_transitivity(X, Y))");
    real("cross_transitivity_yx", &N::cross_transitivity_yx, "the same with x and y swapped");
    // This averages the share per vector, while the transitivity divides the two totals. Vectors
    // with many neighbours therefore weigh more in the transitivity than here.
    real("cross_global_clustering_xy", &N::cross_global_clustering_xy,
         "mean over x's vectors of the share of linked pairs among their y-neighbours, 0 for fewer than two");
    real("cross_global_clustering_yx", &N::cross_global_clustering_yx, "the same with x and y swapped");
    // The two directions have separate arrays, indexed by the vectors of x and of y respectively.
    cls.def_property_readonly("cross_degree_xy", [](const InterSystemResult& r) { return array(r.net.crossDegreeXY); },
                              "int64 array: the y-neighbours of each vector of x");
    cls.def_property_readonly("cross_degree_yx", [](const InterSystemResult& r) { return array(r.net.crossDegreeYX); },
                              "int64 array: the x-neighbours of each vector of y");
    cls.def_property_readonly("cross_clustering_xy",
                              [](const InterSystemResult& r) { return array(r.net.crossClusteringXY); },
                              "float64 array: local cross clustering of each vector of x (empty without clustering)");
    cls.def_property_readonly("cross_clustering_yx",
                              [](const InterSystemResult& r) { return array(r.net.crossClusteringYX); },
                              "float64 array: local cross clustering of each vector of y (empty without clustering)");
    cls.def_property_readonly("x", [](const InterSystemResult& r) { return measuresOf(r.net.x); },
                              "dict: x's own network (edges, density, transitivity, global_clustering, ...)");
    cls.def_property_readonly("y", [](const InterSystemResult& r) { return measuresOf(r.net.y); },
                              "dict: y's own network");
    // Widening to double keeps the float32 value, so 0.1 rounded to float32 reads back as about
    // 0.1000000015. After a call with rates, these three properties show the thresholds that were
    // found.
    cls.def_property_readonly("e", [](const InterSystemResult& r) { return static_cast<double>(r.e.e); },
                              "x's threshold (float32 value)");
    cls.def_property_readonly("e2", [](const InterSystemResult& r) { return static_cast<double>(r.e.e2); },
                              "y's threshold (float32 value)");
    cls.def_property_readonly("e_cross", [](const InterSystemResult& r) { return static_cast<double>(r.e.eCross); },
                              "the cross plot's threshold (float32 value)");
    // Shows the size, the cross density and both transitivities side by side, so a difference
    // between the directions is visible at once.
    cls.def("__repr__", [](const InterSystemResult& r) {
        return "tesk.InterSystemNetwork(nodes=" + std::to_string(r.net.nodes) +
               ", cross_density=" + number(r.net.cross_density) +
               ", cross_transitivity_xy=" + number(r.net.cross_transitivity_xy) +
               ", cross_transitivity_yx=" + number(r.net.cross_transitivity_yx) + ")";
    });

    // The signature gives the thresholds and rates None as default, which lets interSystem tell an
    // argument left out from one given as a number.
    define(mod,
           "inter_system_network(x, y, *, m=1, t=1, e=None, e2=None, e_cross=None, rate=None, rate2=None, "
           "rate_cross=None, w=1, norm='euclidean', clustering=True, threads=0)",
           R"(The inter-system recurrence network of x and y, exact, without an N x N matrix.

x and y: two series of as many rows and columns, embedded alike (m, t,
norm). Thresholds: e for x's own network, e2 for y's (default e), e_cross
for the cross plot; or rates, each plot at its own exact threshold: rate on x
alone, rate2 on y alone (their counted pairs, w as given), rate_cross on the
cross plot over all Nemb^2 pairs. w: the Theiler window of the own networks
(the cross plot keeps every pair). clustering=False leaves out the cross
transitivity and clustering and the own networks' triangles.
Returns a tesk.InterSystemNetwork. The asymmetry of the _xy and _yx measures
is what the direction of a coupling is read from. threads: worker threads, 0
(the default) takes every core; no number depends on it.)",
           [](const Arguments& a) { return interSystem(a); });
}

// tesk.network: the recurrence network of a run, its measures and per-node
// arrays, and its edges for a graph library.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "binding.h"
#include "fpstate.h"
#include "network.h"

namespace py = pybind11;
using namespace binding;

// Computes a recurrence network from a series or from a finished partial and exposes both as one
// Python class. The result object keeps the library's network together with the threshold and, for
// a series, the parameters that produced it. Scalars and per-node arrays are read from the stored
// network, while the edge list is not stored and is computed again from the kept series on
// request. A network from a partial carries a flag that turns such a request into an error.
void addNetworkBindings(py::module_& mod);

namespace {

struct NetworkResult {
    // The counts, measures and per-node vectors behind the properties; filled once when the object
    // is made, and read by them afterwards.
    recurrence::Network net;
    recurrence::Parameters parameters;  // the series and settings, for the edges
    // The float32 value the network was computed with. edges_array passes it on again, so it has
    // to stay the value behind net for the edges to match the counts.
    float e = 0;
    bool fromPartial = false;           // finished from partials: no series, so no edges
};

// Fills a new array cell by cell through column. The properties call it on every access, so
// writing to a returned array leaves the network as it was, and a loop does better to fetch the
// array once.
template <typename T>
py::array_t<T> array(const std::vector<T>& v) {
    return column<T>(v.size(), [&](size_t k) { return v[k]; });
}

// Settles the threshold, then runs the library. The kind is tested on the converted input, not on
// the argument, because kind=None is resolved by toInput.
std::unique_ptr<NetworkResult> network(py::object x, py::object y, int m, int t, py::object e, py::object rate, int64_t w,
                                       const std::string& normName, py::object kindName, bool clustering, bool paths, int threads) {
    DefaultFloatingPointState defaultState;
    if (!e.is_none() && !rate.is_none()) throw py::value_error("give one of e=... and rate=..., not both");
    Input in = toInput(x, y, m, t, w, normName, kindName, threads);
    // A reference into in, not a copy; the final move hands the series over to the result through
    // it.
    recurrence::Parameters& p = in.parameters;
    if (p.kind == tesk::CRP)
        throw py::value_error("a cross plot (two series) has no network of one system; give kind='jrp' for the joint "
                              "recurrence network, or one series");
    if (e.is_none() && rate.is_none() && p.norm != tesk::OP)
        throw py::type_error("network() needs a threshold: give e=... in the units of x or rate=... (a recurrence "
                             "rate, as rate=0.05)");
    auto r = std::make_unique<NetworkResult>();
    // This value survives under order patterns alone, since any other norm without e and rate has
    // been refused above. A given e or rate replaces it.
    r->e = 0.001f;
    if (!e.is_none()) {
        r->e = threshold(oneNumber(e, "e", "0.1"));
        // Tests the float32 value, so a positive number that rounds to 0 there, such as 1e-50,
        // cannot slip through as a threshold.
        if (r->e == 0) throw py::value_error("e=0 counts no pair (a pair recurs when its distance is below e); give e above 0");
    }
    // Read while the lock is held, because it takes a number out of a Python object. The 0 for a
    // missing rate is never used, as the search below runs only when a rate was given.
    const double wanted = rate.is_none() ? 0 : oneNumber(rate, "rate", "0.05");
    recurrence::NetworkSettings settings;
    settings.clustering = clustering;
    // Always on, because the properties degree, node_triangles and local_clustering read the
    // per-node vectors.
    settings.perNode = true;
    settings.paths = paths;
    settings.threads = p.threads;
    if (!rate.is_none()) {
        // Declared outside the unlocked block so that the warning can use it after the lock is
        // back.
        recurrence::RateThreshold found;
        {
            py::gil_scoped_release released;
            found = recurrence::thresholdForRate(p, wanted);
        }
        warnIfFarPastTheRate(found, wanted);
        // The library's float is taken over unchanged, so the network and a later edges_array use
        // exactly the threshold that was found.
        r->e = found.e;
    }
    {
        py::gil_scoped_release released;
        r->net = recurrence::network(p, r->e, settings);
    }
    // Must come after the network has been computed: both library calls read the series through p,
    // and the move takes it away.
    r->parameters = std::move(p);
    return r;
}

}  // namespace

void addNetworkBindings(py::module_& mod) {
    py::class_<NetworkResult> cls(mod, "Network", R"(A recurrence network: the recurrence plot read as an undirected graph.

Node i is embedded vector i; an edge joins i != j when the pair recurs and
|i - j| >= w (w <= 1: the usual network without self-loops). Counts are
ints, measures floats, per-node values numpy arrays (node i at index i).
graph() gives the network to networkx for everything tesk does not compute.)");
    // Makes the class present itself as tesk.Network instead of under the compiled module's name.
    cls.attr("__module__") = "tesk";
    // Registers one integer property from a pointer to a member. The getter captures that pointer
    // by value because it outlives this function; cls is captured by reference, which works since
    // the helper is called only here.
    auto count = [&](const char* name, int64_t recurrence::Network::*field, const char* doc) {
        cls.def_property_readonly(name, [field](const NetworkResult& r) { return r.net.*field; }, doc);
    };
    auto real = [&](const char* name, double recurrence::Network::*field, const char* doc) {
        cls.def_property_readonly(name, [field](const NetworkResult& r) { return r.net.*field; }, doc);
    };
    count("nodes", &recurrence::Network::nodes, "N, the embedded vectors");
    count("edges", &recurrence::Network::edges, "E, unordered pairs that recur");
    count("degree_max", &recurrence::Network::degree_max, "the largest degree");
    count("triangles", &recurrence::Network::triangles, "triangles of the network (0 without clustering)");
    count("triples", &recurrence::Network::triples, "connected triples, sum of k(k-1)/2");
    real("density", &recurrence::Network::density, "2E / (N(N-1)); NaN for N < 2");
    real("degree_mean", &recurrence::Network::degree_mean, "2E / N");
    real("assortativity", &recurrence::Network::assortativity,
         "Newman's degree assortativity over edges; NaN when every edge joins nodes of one degree");
    real("transitivity", &recurrence::Network::transitivity,
         "C1 = 3 triangles / connected triples (igraph's transitivity_undirected); NaN without triples");
    real("global_clustering", &recurrence::Network::global_clustering,
         "C2 = mean local clustering over all nodes, 0 for degrees below 2 (networkx's average_clustering)");
    real("transitivity_dimension", &recurrence::Network::transitivity_dimension,
         "ln C1 / ln(3/4): a dimension under the maximum norm");
    real("path_length_connected", &recurrence::Network::path_length_connected,
         "paths=True: mean distance over the connected ordered pairs (igraph's average_path_length); else NaN");
    real("path_length_all", &recurrence::Network::path_length_all,
         "paths=True: sum of the distances over N(N-1), unreachable pairs as 0; else NaN");
    count("diameter", &recurrence::Network::diameter, "paths=True: the largest finite distance; else 0");
    cls.def_property_readonly("closeness", [](const NetworkResult& r) { return array(r.net.closeness); },
                              "paths=True: float64 array, (r-1) / sum of the distances to the r-1 nodes reached "
                              "(NaN for an isolated node, as igraph); else empty");
    cls.def_property_readonly("betweenness", [](const NetworkResult& r) { return array(r.net.betweenness); },
                              "paths=True: float64 array, Brandes' betweenness, unnormalised, each pair once; else empty");
    // Widening to double is exact but shows the float32 rounding: e=0.1 reads back as
    // 0.10000000149011612.
    cls.def_property_readonly("e", [](const NetworkResult& r) { return static_cast<double>(r.e); },
                              "the threshold used (float32 value; 0.001 under 'op')");
    cls.def_property_readonly("degree_distribution", [](const NetworkResult& r) { return array(r.net.degreeDistribution); },
                              "int64 array: nodes of degree k at index k, k = 0 .. degree_max");
    cls.def_property_readonly("degree", [](const NetworkResult& r) { return array(r.net.degree); },
                              "int64 array: the degree of each node");
    cls.def_property_readonly("node_triangles", [](const NetworkResult& r) { return array(r.net.nodeTriangles); },
                              "int64 array: the triangles through each node (empty without clustering)");
    cls.def_property_readonly("local_clustering", [](const NetworkResult& r) { return array(r.net.localClustering); },
                              "float64 array: t_i / (k_i(k_i-1)/2), 0 for k_i < 2 (empty without clustering)");
    define(cls, "edges_array(self)",
           "The edges as an int64 array of shape (E, 2), rows (i, j) with i < j in increasing order; computed again "
           "from the series (16 E bytes).",
           [](const Arguments& a) {
               const NetworkResult& r = a.instance<NetworkResult>("self", "tesk.Network");
               // Tested before the parameters are used, because finish_network leaves them as
               // default-constructed.
               if (r.fromPartial)
                   throw py::value_error("a network finished from partials holds no series to find its edges in; "
                                         "run tesk.network on the series for them");
               // Pairs in sequence, i0 j0 i1 j1 and so on, kept outside the block because the
               // numpy array must be created with the lock held.
               std::vector<int64_t> flat;
               {
                   py::gil_scoped_release released;
                   // The same floating-point state that network() computes in, so the distances
                   // are compared with the threshold under equal conditions.
                   DefaultFloatingPointState defaultState;
                   flat = recurrence::networkEdges(r.parameters, r.e, r.parameters.threads);
               }
               // Two values make one row: six values give the shape (3, 2), and no edges give (0,
               // 2). A numpy array is row-major by default, so the flat sequence can be copied
               // straight in.
               py::array_t<int64_t> pairs({flat.size() / 2, size_t{2}});
               std::copy(flat.begin(), flat.end(), pairs.mutable_data());
               return pairs;
           });
    cls.def("__repr__", [](const NetworkResult& r) {
        return "tesk.Network(nodes=" + std::to_string(r.net.nodes) + ", edges=" + std::to_string(r.net.edges) +
               ", density=" + number(r.net.density) + ", transitivity=" + number(r.net.transitivity) +
               ", global_clustering=" + number(r.net.global_clustering) + ")";
    });

    define(mod, "finish_network(whole)",
           R"(The tesk.Network of the partial of all columns swept with network=True.

Equal to tesk.network(x, e=e, ...) of the whole series bit for bit, with its
per-node degree, node_triangles and local_clustering; no paths (NaN, diameter
0) and no edges (edges_array and graph need the series). ValueError for a
partial that does not cover every column or has no network counts.)",
           [](const Arguments& a) {
               const auto& whole = a.instance<recurrence::Partial>("whole", "tesk.Partial");
               auto r = std::make_unique<NetworkResult>();
               r->e = whole.key.e;
               // Set because no series is at hand here; without it edges_array would search an
               // empty parameter set instead of refusing.
               r->fromPartial = true;
               // A partial the library refuses, as one that does not cover every column, surfaces
               // as a ValueError; the half-filled result is then freed by its unique_ptr.
               r->net = refusedAsValueError([&] { return recurrence::networkOfPartial(whole, true); });
               return r;
           });

    define(mod,
           "network(x, y=None, *, m=1, t=1, e=None, rate=None, w=1, norm='euclidean', kind=None, clustering=True, "
           "paths=False, threads=0)",
           R"(The recurrence network of a run, exact, without an N x N matrix.

x, y, m, t, w, norm and kind as for rqa (y with kind='jrp' gives the joint
recurrence network; a cross plot has no network). e: the threshold, or rate:
the exact threshold for a recurrence rate (see threshold_for_rate).
clustering=False leaves out triangles, clustering and transitivity (about
E * N / 64 word operations) and keeps degrees, density and assortativity.
Returns a tesk.Network; its graph() gives a networkx.Graph.
threads: worker threads, 0 (the default) takes every core; no number
depends on it.
paths=True adds shortest paths: path_length_connected, path_length_all,
diameter and per node closeness and betweenness (one breadth-first search
per node, about N * 2E steps, and 8 E bytes of adjacency lists).)",
           [](const Arguments& a) {
               // Passed by position: m and t are both int, and clustering and paths are both bool,
               // so a swapped pair would compile without complaint.
               return network(a["x"], a["y"], a.integer("m"), a.integer("t"), a["e"], a["rate"], a.count("w"),
                              a.text("norm"), a["kind"], a.flag("clustering"), a.flag("paths"), a.integer("threads"));
           });
}

// The network measures by name (network.h).
#include "network.h"

namespace recurrence {

// Holds one table of network measures, each with its name, two flags and a function that reads the
// value from a Network as a double. The table is built on the first call and shared by reference
// from then on; the filtered overload copies entries out of it, so both give the columns in table
// order.
const std::vector<NetworkColumn>& networkColumns() {
    static const std::vector<NetworkColumn> columns = {
        {"edges", true, false, [](const Network& n) { return static_cast<double>(n.edges); }},
        {"density", false, false, [](const Network& n) { return n.density; }},
        {"transitivity", false, false, [](const Network& n) { return n.transitivity; }},
        {"global_clustering", false, false, [](const Network& n) { return n.global_clustering; }},
        {"assortativity", false, false, [](const Network& n) { return n.assortativity; }},
        {"degree_mean", false, false, [](const Network& n) { return n.degree_mean; }},
        {"degree_max", true, false, [](const Network& n) { return static_cast<double>(n.degree_max); }},
        {"path_length_connected", false, true, [](const Network& n) { return n.path_length_connected; }},
        {"path_length_all", false, true, [](const Network& n) { return n.path_length_all; }},
        {"diameter", true, true, [](const Network& n) { return static_cast<double>(n.diameter); }},
    };
    return columns;
}

std::vector<NetworkColumn> networkColumns(bool paths) {
    std::vector<NetworkColumn> chosen;
    // Without paths, the three entries whose second flag is set drop out and seven remain.
    for (const NetworkColumn& c : networkColumns())
        if (paths || !c.paths) chosen.push_back(c);
    return chosen;
}

}  // namespace recurrence

// What --network and --nodes add to tesk-scan: the network columns of a
// results row, and the table of one network's nodes.
#ifndef TESK_SCAN_NETWORK_TABLE_H
#define TESK_SCAN_NETWORK_TABLE_H

#include <cstdint>
#include <string>
#include <vector>

#include "network.h"
#include "table_writer.h"

namespace scan {

// edges, density, transitivity, global_clustering, assortativity, degree_mean,
// degree_max; with paths also path_length_connected, path_length_all, diameter.
std::vector<std::string> networkColumns(bool paths);
std::vector<Cell> networkCells(const recurrence::Network& net, bool paths);

// One row per node (node numbered from 0): node, degree, triangles,
// clustering; with paths also closeness and betweenness.
ResultsTable nodeTable(const recurrence::Network& net, bool paths);

// The parameters of data points firstPoint .. lastPoint alone (a window),
// of x and, for a second series, of y.
recurrence::Parameters dataPoints(const recurrence::Parameters& p, int64_t firstPoint, int64_t lastPoint);

}  // namespace scan

#endif

// What --inter-system adds to tesk-scan's network column group: the cross
// plot's threshold and rate, the cross measures, and each series' own
// network with its columns suffixed _x and _y.
#ifndef TESK_SCAN_INTER_SYSTEM_TABLE_H
#define TESK_SCAN_INTER_SYSTEM_TABLE_H

#include <string>
#include <vector>

#include "network.h"
#include "table_writer.h"

namespace scan {

// threshold_cross and rate_cross (what made the cross plot), then
// interSystemMeasureColumns().
std::vector<std::string> interSystemColumns();
// cross_edges, cross_density, cross_transitivity_xy, cross_transitivity_yx,
// cross_global_clustering_xy, cross_global_clustering_yx, then
// networkColumns(false) suffixed _x, then suffixed _y: the measures alone.
std::vector<std::string> interSystemMeasureColumns();

// The cells of interSystemColumns(); rateCross empty for a threshold.
std::vector<Cell> interSystemCells(const recurrence::InterSystemNetwork& net, float thresholdCross, const Cell& rateCross);

}  // namespace scan

#endif

// What --inter-system adds to tesk-scan's network column group: the cross
// plot's threshold and rate, then the inter-system measures
// (recurrence::interSystemColumns(): the cross measures and each series' own
// network with its columns suffixed _x and _y).
#ifndef TESK_SCAN_INTER_SYSTEM_TABLE_H
#define TESK_SCAN_INTER_SYSTEM_TABLE_H

#include <string>
#include <vector>

#include "network.h"
#include "table_writer.h"

namespace scan {

// threshold_cross, rate_cross, then the names of recurrence::interSystemColumns().
std::vector<std::string> interSystemColumns();

// The cells of interSystemColumns(); rateCross empty for a threshold.
std::vector<Cell> interSystemCells(const recurrence::InterSystemNetwork& net, float thresholdCross, const Cell& rateCross);

}  // namespace scan

#endif

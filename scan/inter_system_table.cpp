// The inter-system network columns (see inter_system_table.h).
#include "inter_system_table.h"

#include "network_table.h"

namespace scan {

std::vector<std::string> interSystemMeasureColumns() {
    std::vector<std::string> columns = {"cross_edges",           "cross_density",
                                        "cross_transitivity_xy", "cross_transitivity_yx",
                                        "cross_global_clustering_xy", "cross_global_clustering_yx"};
    for (const char* suffix : {"_x", "_y"})
        for (const std::string& c : networkColumns(false)) columns.push_back(c + suffix);
    return columns;
}

std::vector<std::string> interSystemColumns() {
    std::vector<std::string> columns = {"threshold_cross", "rate_cross"};
    for (const std::string& c : interSystemMeasureColumns()) columns.push_back(c);
    return columns;
}

std::vector<Cell> interSystemCells(const recurrence::InterSystemNetwork& net, float thresholdCross, const Cell& rateCross) {
    std::vector<Cell> cells = {Cell::of(thresholdCross),
                               rateCross,
                               Cell::of(net.cross_edges),
                               Cell::of(net.cross_density),
                               Cell::of(net.cross_transitivity_xy),
                               Cell::of(net.cross_transitivity_yx),
                               Cell::of(net.cross_global_clustering_xy),
                               Cell::of(net.cross_global_clustering_yx)};
    for (const recurrence::Network* own : {&net.x, &net.y})
        for (const Cell& c : networkCells(*own, false)) cells.push_back(c);
    return cells;
}

}  // namespace scan

// Network columns and the node table (see network_table.h).
#include "network_table.h"

namespace scan {

std::vector<std::string> networkColumns(bool paths) {
    std::vector<std::string> columns;
    for (const recurrence::NetworkColumn& c : recurrence::networkColumns(paths)) columns.push_back(c.name);
    return columns;
}

// paths must be the same here as in networkColumns, or the cells no longer line up with the names.
std::vector<Cell> networkCells(const recurrence::Network& net, bool paths) {
    std::vector<Cell> cells;
    for (const recurrence::NetworkColumn& c : recurrence::networkColumns(paths))
        cells.push_back(c.count ? Cell::of(static_cast<int64_t>(c.value(net))) : Cell::of(c.value(net)));
    return cells;
}

ResultsTable nodeTable(const recurrence::Network& net, bool paths) {
    ResultsTable table;
    table.columns = {"node", "degree", "triangles", "clustering"};
    // The two path columns go last, as their cells do in each row below; closeness and betweenness
    // are read only when paths is set.
    if (paths) table.columns.insert(table.columns.end(), {"closeness", "betweenness"});
    // The degree vector sets the number of rows; the other per-node vectors are read at the same
    // index and must be as long.
    for (size_t i = 0; i < net.degree.size(); ++i) {
        std::vector<Cell> row = {Cell::of(static_cast<int64_t>(i)), Cell::of(net.degree[i]), Cell::of(net.nodeTriangles[i]),
                                 Cell::of(net.localClustering[i])};
        if (paths) row.insert(row.end(), {Cell::of(net.closeness[i]), Cell::of(net.betweenness[i])});
        table.rows.push_back(std::move(row));
    }
    return table;
}

// Both ends are included and must lie within the series. With 2 columns, points 3 to 5 are the
// values 6 to 11. All other parameters are copied unchanged.
recurrence::Parameters dataPoints(const recurrence::Parameters& p, int64_t firstPoint, int64_t lastPoint) {
    recurrence::Parameters cut = p;
    auto slice = [&](const std::vector<float>& series, int ncols) {
        return std::vector<float>(series.begin() + firstPoint * ncols, series.begin() + (lastPoint + 1) * ncols);
    };
    cut.x = slice(p.x, p.ncols);
    // y may have its own column count; an ncols2 of 0 or less means it has that of x.
    if (!p.y.empty()) cut.y = slice(p.y, p.ncols2 > 0 ? p.ncols2 : p.ncols);
    return cut;
}

}  // namespace scan

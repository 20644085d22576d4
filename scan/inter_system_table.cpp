// The inter-system network columns (see inter_system_table.h).
#include "inter_system_table.h"

namespace scan {

// Takes the names in library order after the two leading ones; interSystemCells walks the same
// list, which keeps each cell under its name.
std::vector<std::string> interSystemColumns() {
    std::vector<std::string> columns = {"threshold_cross", "rate_cross"};
    for (const recurrence::InterSystemColumn& c : recurrence::interSystemColumns()) columns.push_back(c.name);
    return columns;
}

std::vector<Cell> interSystemCells(const recurrence::InterSystemNetwork& net, float thresholdCross, const Cell& rateCross) {
    std::vector<Cell> cells = {Cell::of(thresholdCross), rateCross};
    // Values marked as counts are converted to integers, so they are written as whole numbers; the
    // others keep their type.
    for (const recurrence::InterSystemColumn& c : recurrence::interSystemColumns())
        cells.push_back(c.count ? Cell::of(static_cast<int64_t>(c.value(net))) : Cell::of(c.value(net)));
    return cells;
}

}  // namespace scan

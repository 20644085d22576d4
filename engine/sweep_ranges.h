// A contiguous range of columns swept on worker threads: the object's whole
// sweep and a library partial sweep are both one such range.
#ifndef TESK_SWEEP_RANGES_H
#define TESK_SWEEP_RANGES_H

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "sweep_columns.h"

namespace sweepranges {

// What the columns firstColumn .. endColumn-1 leave: their counts, with the
// diagonal lines that lie wholly inside the range in histL, and the lines at
// its edges (see sweepcolumns::RangeResult).
struct SweptColumns {
    int64_t firstColumn = 0, endColumn = 0;
    std::vector<int64_t> histL, histV, histT1, histT2;  // Nemb + 2 cells, sized by the caller; counts are added
    int64_t nPoints = 0;
    sweepcolumns::LineList earlierLineEnds, openLines;
    std::vector<float> points;  // when the plan keeps them, in column order
    // With plan.countMore: the more measures' counts (sweepmore::emptyCounts, from the caller), added to.
    std::optional<recurrence::MoreCounts> more;
};

// The edges first = e_0 < e_1 < ... < e_count = end of count (1 .. end-first)
// adjacent ranges of about equal work for the sweep as built.
std::vector<int64_t> equalWorkEdges(int64_t Nemb, int64_t firstColumn, int64_t endColumn, int64_t count);

// Worker threads for a range of width columns: the count asked for (>= 1), at
// most one per column and no more than is useful on any machine.
int usefulThreads(int64_t requested, int64_t width);

// Sweeps the range on threads (>= 1) worker threads, this one among them.
// columnsDone(a), when given, is called on this thread with increasing a once
// every column before a is done, the last time with endColumn.
void sweepColumns(const sweepcolumns::SweepPlan& plan, SweptColumns& range, int threads,
                  const std::function<void(int64_t)>& columnsDone);

}  // namespace sweepranges

#endif

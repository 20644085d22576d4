// The counts of the more measures (recurrence::MoreCounts) made inside the
// sweep's column pass over the full square, from the decisions the column
// already holds, so that no distance is computed twice.
//
// Most white vertical lines need no work of their own: a line of k rows
// between two counted points of a column is a first recurrence time of k + 1,
// which histT1 already holds, except after a point at row 0 (which the
// recurrence times take as none). So each column adds only its border lines
// (before its first counted point, after its last, or the whole column) and
// the line after a point at row 0; finish() adds the rest from histT1. The
// first returns of RPDE look at the few words above the column's diagonal.
// TREND's points per diagonal are counted 64 diagonals to a word: a column's
// rows above its diagonal, shifted down to diagonal order, are added into
// counters held as bit planes (plane p holds bit p of each diagonal's count),
// emptied into the counts before they overflow. That costs a few word
// operations per 64 rows, where adding point by point cost a fifth of the
// plain sweep at a recurrence rate of 5 %.
#ifndef TESK_SWEEP_MORE_H
#define TESK_SWEEP_MORE_H

#include <cstdint>
#include <vector>

#include "count_cells.h"
#include "tesk.h"

namespace sweepmore {

class MoreTally {
public:
    // w: the Theiler window (0 for none), as the sweep's plan holds it.
    MoreTally(int64_t Nemb, int64_t w, bool borderWhiteLines);

    // Column a's decisions, rows 0 .. Nemb-1 in (Nemb + 63) / 64 words, the
    // bits past the last row clear; the line of identity and the Theiler
    // band as decided (the band's cells are no points).
    void column(int64_t a, const uint64_t* recurs);

    // Adds this tally into total (Nemb + 2 cells each, diagonalPoints Nemb).
    void addInto(recurrence::MoreCounts& total) const;

private:
    // Counts up to 2^planes - 1 fit the planes.
    static constexpr int planes = 8;
    void emptyPlanes();

    const int64_t Nemb_, w_, words_;
    const bool border_;
    CountCells histW_, histReturn_, diagonalPoints_;
    std::vector<uint64_t> planes_;  // plane p of diagonal word i at p * words_ + i
    std::vector<uint64_t> shifted_;  // the current column's rows in diagonal order
    int64_t columnsInPlanes_ = 0;
};

// Empty counts of an Nemb-vector plot, for tallies to be added into.
recurrence::MoreCounts emptyCounts(int64_t Nemb);

// Completes the white lines of the added tallies with the inner ones that
// histT1 (the same run's, every column's) holds.
void finish(recurrence::MoreCounts& counts, const std::vector<int64_t>& histT1);

// run(p, e) with p.more set: one sweep over the full square that counts the
// more measures as well (more_measures.cpp), its result equal to run()'s
// without them. Refuses what moreCounts refuses.
recurrence::Result runCountingMore(const recurrence::Parameters& p, float e);

}  // namespace sweepmore

#endif

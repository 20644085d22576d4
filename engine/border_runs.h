// The border runs of a sweep plan's diagonals (recurrence::borderRuns), for
// the analyses that walk them beside a pass of their own on the same plan.
#ifndef TESK_BORDER_RUNS_H
#define TESK_BORDER_RUNS_H

#include "sweep_columns.h"
#include "tesk.h"

namespace borderruns {

// The runs of every diagonal of plan (its Theiler window plan.w >= 0) under
// norm, on `threads` worker threads (0: every core).
recurrence::BorderRuns walk(const sweepcolumns::SweepPlan& plan, tesk::norm norm, int threads);

}  // namespace borderruns

#endif

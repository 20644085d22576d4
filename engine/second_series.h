// What every analysis checks of a parameter set's second series (and of its
// local thresholds), and the run of a plot that no object can hold.
#ifndef TESK_SECOND_SERIES_H
#define TESK_SECOND_SERIES_H

#include <string>

#include "tesk.h"

namespace secondseries {

// Columns per data point of p's second series: ncols2 of a JRP when given, else ncols.
int columns(const recurrence::Parameters& p);

// A JRP whose second series has its own columns or threshold: the object's
// constructor cannot take it.
bool ownShape(const recurrence::Parameters& p);

// "" when the second series fits the first (a CRP: the same shape; a JRP: as
// many data points), ncols2 and e2 are given only where they mean something
// and the local thresholds can be had (localthresholds::problem); else what
// is wrong and what would work, as a phrase (lower case, no full stop).
std::string problem(const recurrence::Parameters& p);

// The phrase as a sentence.
std::string sentence(std::string phrase);

// run(p, e) of a plot no object can hold, a JRP of its own shape (ownShape)
// or local thresholds (p.neighbours, e then unused): the sweep the object
// would run on these series. p is checked by the caller.
recurrence::Result runWithoutObject(const recurrence::Parameters& p, float e);

}  // namespace secondseries

#endif

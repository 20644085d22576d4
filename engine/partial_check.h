// What a partial sweep can be: the one rule that decode, merge and finish
// apply, so that every partial they accept or make encodes into a blob that
// decode reads back.
#ifndef TESK_PARTIAL_CHECK_H
#define TESK_PARTIAL_CHECK_H

#include <string>

#include "tesk.h"

namespace partialcheck {

// Empty for a partial that sweepRange and merge can make, else why not, as a
// clause that begins with "it" or with the part at fault (its key within the
// limits stated in tesk.h, its column range inside the plot, no more points
// than its pairs, histogram cells and edge lines ascending and inside the
// plot, line lengths that its pairs can hold, network counts one per node within the
// bounds of its degree). Time O(size of the partial),
// no memory.
std::string problem(const recurrence::Partial& partial);

}  // namespace partialcheck

#endif

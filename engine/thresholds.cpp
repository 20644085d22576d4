// Placeholder for the threshold analyses, which are built elsewhere at the
// same time: windows by rate link against this until the exact search replaces
// the whole file.
#include <stdexcept>

#include "tesk.h"

namespace recurrence {

RateThreshold thresholdForRate(const Parameters&, double) {
    throw std::logic_error("The threshold for a recurrence rate is not built yet; give a threshold e instead.");
}

}  // namespace recurrence

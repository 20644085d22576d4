// indexColumnStep (see tesk.h): a first column of times or indices.
#include <cmath>
#include <cstddef>

#include "tesk.h"

namespace recurrence {

double indexColumnStep(const std::vector<float>& x, int ncols) {
    if (ncols < 2) return 0;
    const size_t columns = static_cast<size_t>(ncols), rows = x.size() / columns;
    if (rows < 3) return 0;
    const double step = static_cast<double>(x[columns]) - x[0];
    if (!(step > 0)) return 0;
    for (size_t p = 1; p < rows; ++p) {
        const double rise = static_cast<double>(x[p * columns]) - x[(p - 1) * columns];
        // Float steps of a decimal time (0.1, 0.2, ...) differ in their last bits.
        if (!(std::abs(rise - step) <= 1e-3 * step)) return 0;
    }
    return step;
}

}  // namespace recurrence

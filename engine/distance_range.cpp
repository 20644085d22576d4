// The refusal of series whose distances could overflow a float (see tesk.h).
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "second_series.h"
#include "tesk.h"
#include "textformat.h"

namespace recurrence {

namespace {

struct ColumnSpan {
    double lowest = INFINITY, highest = -INFINITY;
    void take(float v) {
        if (!std::isfinite(v)) return;
        lowest = std::min(lowest, static_cast<double>(v));
        highest = std::max(highest, static_cast<double>(v));
    }
    double range() const { return highest >= lowest ? highest - lowest : 0.0; }
};

std::vector<ColumnSpan> columnSpans(const std::vector<float>& a, const std::vector<float>* b, int ncols) {
    std::vector<ColumnSpan> spans(static_cast<size_t>(ncols));
    for (size_t k = 0; k < a.size(); ++k) spans[k % spans.size()].take(a[k]);
    if (b)
        for (size_t k = 0; k < b->size(); ++k) spans[k % spans.size()].take((*b)[k]);
    return spans;
}

// The power of ten that brings bound down to FLT_MAX, for a bound that grows
// with the scale to the given power (2 for squares).
std::string divisorFor(double bound, int power) {
    const double scale = std::pow(bound / static_cast<double>(FLT_MAX), 1.0 / power);
    return "1e" + std::to_string(static_cast<int>(std::ceil(std::log10(scale) + 1e-9)));
}

void checkSeries(const Parameters& p, const std::vector<float>& x, const std::vector<float>* y, int ncols,
                 const char* which) {
    const std::vector<ColumnSpan> spans = columnSpans(x, y, ncols);
    double bound = 0, widest = 0;
    size_t widestColumn = 0;
    for (size_t q = 0; q < spans.size(); ++q) {
        const double r = spans[q].range();
        if (r > widest) {
            widest = r;
            widestColumn = q;
        }
        bound = p.norm == tesk::EUCLIDEAN ? bound + r * r : p.norm == tesk::MIN ? bound + r : std::max(bound, r);
    }
    if (p.norm != tesk::MAX) bound *= p.m;
    // A float sum of m * ncols terms may come out above the exact one by as
    // many roundings: that margin is refused too.
    const double terms = static_cast<double>(p.m) * static_cast<double>(ncols);
    if (!(bound * (1.0 + terms * 0x1p-23) > static_cast<double>(FLT_MAX))) return;
    const char* normName = p.norm == tesk::EUCLIDEAN ? "Euclidean" : p.norm == tesk::MIN ? "Manhattan" : "maximum-norm";
    throw std::invalid_argument(
        std::string(which) + "column " + std::to_string(widestColumn + 1) + " spans " + textformat::general(widest, 3) +
        ", so " + normName + " distances at m = " + std::to_string(p.m) +
        " could exceed the largest float (3.4e38) and such pairs would never recur; rescale the series (divide it by " +
        divisorFor(bound, p.norm == tesk::EUCLIDEAN ? 2 : 1) + " or more)");
}

}  // namespace

void checkDistanceRange(const Parameters& p) {
    if (p.norm == tesk::OP || p.ncols < 1 || p.m < 1) return;
    if (p.kind == tesk::CRP) return checkSeries(p, p.x, &p.y, p.ncols, "");
    checkSeries(p, p.x, nullptr, p.ncols, p.kind == tesk::JRP ? "in the first series, " : "");
    if (p.kind == tesk::JRP) checkSeries(p, p.y, nullptr, secondseries::columns(p), "in the second series, ");
}

}  // namespace recurrence

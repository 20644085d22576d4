// Recurrence quantification measures from the line-length histograms.
//
// The diagonal measures (det, l_mean, l_entr) read histL, the vertical ones
// (lam, tt, v_entr) the same formulas on histV. Cell l of a histogram counts
// the lines of length l, for l = 0 .. Nemb. Weighted sums l*H[l] and totals are
// 64-bit: they count recurrence points, which exceed 2^31 in large plots.
// Every ratio converts numerator and denominator to float separately and
// divides in single precision.
#include <algorithm>
#include <cmath>

#include "tesk.h"

namespace {

// Highest length whose cell may be read: Nemb, but never past the histogram.
int64_t lastLength(const std::vector<int64_t>& H, int64_t Nemb) {
    return std::min<int64_t>(Nemb, static_cast<int64_t>(H.size()) - 1);
}

// Share of the points on lines of length k or more among all points on lines.
float shareOnLongLines(const std::vector<int64_t>& H, int64_t Nemb, bool distPlot, long k) {
    if (Nemb < 0 || distPlot) return 0.0f;
    int64_t all = 0, onLong = 0;
    for (int64_t l = 0, last = lastLength(H, Nemb); l <= last; ++l) {
        all += l * H[l];
        if (l >= k) onLong += l * H[l];
    }
    if (all <= 0) return 0.0f;
    return static_cast<float>(onLong) / static_cast<float>(all);
}

// Mean length of the lines of length k or more; a negative k counts as 0.
float meanLength(const std::vector<int64_t>& H, int64_t Nemb, bool distPlot, long k) {
    if (Nemb < 0 || distPlot) return 0.0f;
    int64_t points = 0, lines = 0;
    for (int64_t l = std::max<int64_t>(k, 0), last = lastLength(H, Nemb); l <= last; ++l) {
        points += l * H[l];
        lines += H[l];
    }
    if (lines <= 0) return 0.0f;
    return static_cast<float>(points) / static_cast<float>(lines);
}

// Shannon entropy of the line lengths from k up, accumulated in single
// precision. The accumulator starts at +0 and is negated at the end, so an
// empty range or a single populated length gives -0. A negative k counts as 0.
float lengthEntropy(const std::vector<int64_t>& H, int64_t Nemb, bool distPlot, long k) {
    float sum = 0.0f;
    const int64_t first = std::max<int64_t>(k, 0);
    if (first > Nemb || distPlot) return -sum;
    const int64_t last = lastLength(H, Nemb);
    int64_t lines = 0;
    for (int64_t l = first; l <= last; ++l) lines += H[l];
    for (int64_t l = first; l <= last; ++l) {
        if (H[l] <= 0) continue;
        const float p = static_cast<float>(H[l]) / static_cast<float>(lines);
        sum += p * logf(p);
    }
    return -sum;
}

}  // namespace

float tesk::det(const long l_min) const { return shareOnLongLines(histL, Nemb, distPlot, l_min); }
float tesk::l_mean(const long l_min) const { return meanLength(histL, Nemb, distPlot, l_min); }
float tesk::l_entr(const long l_min) const { return lengthEntropy(histL, Nemb, distPlot, l_min); }
float tesk::lam(const long v_min) const { return shareOnLongLines(histV, Nemb, distPlot, v_min); }
float tesk::tt(const long v_min) const { return meanLength(histV, Nemb, distPlot, v_min); }
float tesk::v_entr(const long v_min) const { return lengthEntropy(histV, Nemb, distPlot, v_min); }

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
#include <limits>

#include "tesk.h"

namespace {

// Highest length whose cell may be read: the histogram's Nemb, size - 2.
int64_t lastLength(const std::vector<int64_t>& H) { return static_cast<int64_t>(H.size()) - 2; }

// Share of the points on lines of length k or more among all points on lines.
float shareOnLongLines(const std::vector<int64_t>& H, long k) {
    int64_t all = 0, onLong = 0;
    for (int64_t l = 0, last = lastLength(H); l <= last; ++l) {
        all += l * H[l];
        if (l >= k) onLong += l * H[l];
    }
    if (all <= 0) return 0.0f;
    return static_cast<float>(onLong) / static_cast<float>(all);
}

// Mean length of the lines of length k or more; a negative k counts as 0.
float meanLength(const std::vector<int64_t>& H, long k) {
    int64_t points = 0, lines = 0;
    for (int64_t l = std::max<int64_t>(k, 0), last = lastLength(H); l <= last; ++l) {
        points += l * H[l];
        lines += H[l];
    }
    if (lines <= 0) return 0.0f;
    return static_cast<float>(points) / static_cast<float>(lines);
}

// Shannon entropy of the line lengths from k up, accumulated in single
// precision. The accumulator starts at +0 and is negated at the end, so an
// empty range or a single populated length gives -0. A negative k counts as 0.
float lengthEntropy(const std::vector<int64_t>& H, long k) {
    float sum = 0.0f;
    const int64_t first = std::max<int64_t>(k, 0);
    const int64_t last = lastLength(H);
    int64_t lines = 0;
    for (int64_t l = first; l <= last; ++l) lines += H[l];
    for (int64_t l = first; l <= last; ++l) {
        if (H[l] <= 0) continue;
        const float p = static_cast<float>(H[l]) / static_cast<float>(lines);
        sum += p * logf(p);
    }
    return -sum;
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// Single-precision quotient; NaN when the divisor is not greater than 0
// (a NaN divisor included).
float ratio(float numerator, float divisor) { return divisor > 0 ? numerator / divisor : notANumber; }

}  // namespace

namespace recurrence {

float DET(const std::vector<int64_t>& histL, long l_min) { return shareOnLongLines(histL, l_min); }
float L(const std::vector<int64_t>& histL, long l_min) { return meanLength(histL, l_min); }
float L_entr(const std::vector<int64_t>& histL, long l_min) { return lengthEntropy(histL, l_min); }
float LAM(const std::vector<int64_t>& histV, long v_min) { return shareOnLongLines(histV, v_min); }
float TT(const std::vector<int64_t>& histV, long v_min) { return meanLength(histV, v_min); }
float V_entr(const std::vector<int64_t>& histV, long v_min) { return lengthEntropy(histV, v_min); }

namespace {

// A row of the results table from a run's scalars and its six line measures,
// whether they were read from a result or from an object.
template <class Run>
Measures rowOf(const Run& r, float det, float lam, float l, float lEntr, float tt, float vEntr) {
    Measures q;
    q.RR = r.RR;
    q.DET = det;
    q.DET_RR = ratio(q.DET, q.RR);
    q.LAM = lam;
    q.LAM_DET = ratio(q.LAM, q.DET);
    q.L_max = r.L_max;
    q.L = l;
    q.L_entr = lEntr;
    q.DIV = r.DIV > 0 ? r.DIV : notANumber;
    q.V_max = r.V_max;
    q.TT = tt;
    q.V_entr = vEntr;
    q.T1 = r.T1;
    q.T2 = r.T2;
    return q;
}

}  // namespace

Measures measures(const Result& r, long l_min, long v_min) {
    return rowOf(r, DET(r.histL, l_min), LAM(r.histV, v_min), L(r.histL, l_min), L_entr(r.histL, l_min),
                 TT(r.histV, v_min), V_entr(r.histV, v_min));
}

Measures measures(const tesk& rp, long l_min, long v_min) {
    return rowOf(rp, rp.det(l_min), rp.lam(v_min), rp.l_mean(l_min), rp.l_entr(l_min), rp.tt(v_min),
                 rp.v_entr(v_min));
}

}  // namespace recurrence

// An empty object (Nemb < 0) and a distance plot have no lines to measure.
float tesk::det(const long l_min) const { return Nemb < 0 || distPlot ? 0.0f : recurrence::DET(histL, l_min); }
float tesk::l_mean(const long l_min) const { return Nemb < 0 || distPlot ? 0.0f : recurrence::L(histL, l_min); }
float tesk::l_entr(const long l_min) const { return distPlot ? -0.0f : recurrence::L_entr(histL, l_min); }
float tesk::lam(const long v_min) const { return Nemb < 0 || distPlot ? 0.0f : recurrence::LAM(histV, v_min); }
float tesk::tt(const long v_min) const { return Nemb < 0 || distPlot ? 0.0f : recurrence::TT(histV, v_min); }
float tesk::v_entr(const long v_min) const { return distPlot ? -0.0f : recurrence::V_entr(histV, v_min); }

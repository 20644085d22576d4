// The first and last steps of every sweep: empty results before the pass;
// after it the end markers, the scalar measures and the cumulative histogram,
// all from the histograms the pass filled.
#include "sweep_measures.h"

#include <cstdio>
#include <utility>

namespace {

// The object and a result name their fields alike.
template <class Holder>
void deriveMeasures(Holder& rp, int64_t Nemb, bool distPlot) {
    rp.RR = rp.nPoints == 0 || distPlot ? 0.0f : static_cast<float>(rp.nPoints) / static_cast<float>(Nemb * Nemb);
    rp.histL[Nemb + 1] = rp.histV[Nemb + 1] = rp.histT1[Nemb + 1] = rp.histT2[Nemb + 1] = rp.cumhistL[Nemb + 1] = -1;
    rp.L_max = 0;
    rp.V_max = 0;
    if (!distPlot) {
        for (int64_t k = 0; k <= Nemb; ++k) {
            if (rp.histL[k] > 0) rp.L_max = k;
            if (rp.histV[k] > 0) rp.V_max = k;
        }
        // cumhistL[k] = sum over q >= k of (q-k+1)*histL[q]: from the top down,
        // each step adds the lines of length k or more once more.
        int64_t linesFromK = 0, segments = 0;
        for (int64_t k = Nemb; k >= 0; --k) {
            linesFromK += rp.histL[k];
            segments += linesFromK;
            rp.cumhistL[k] = segments;
        }
    }
    rp.DIV = rp.L_max > 0 ? 1.0f / static_cast<float>(rp.L_max) : -1.0f;
    auto meanTime = [&](const std::vector<int64_t>& hist) {
        int64_t weighted = 0, count = 0;
        for (int64_t k = 0; k <= Nemb; ++k) {
            weighted += k * hist[k];
            count += hist[k];
        }
        if (count == 0 || distPlot) return 0.0f;
        return static_cast<float>(static_cast<double>(weighted) / static_cast<double>(count));
    };
    rp.T1 = meanTime(rp.histT1);
    rp.T2 = meanTime(rp.histT2);
}

}  // namespace

void startSweep(tesk& rp, int64_t Nemb) {
    const size_t cells = static_cast<size_t>(Nemb) + 2;
    rp.histL.assign(cells, 0);
    rp.histV.assign(cells, 0);
    rp.cumhistL.assign(cells, 0);
    rp.histT1.assign(cells, 0);
    rp.histT2.assign(cells, 0);
    std::vector<float>().swap(rp.points);
    rp.nPoints = 0;
}

float* finishSweep(tesk& rp, int64_t Nemb) {
    if (!rp.silent) rp.progressmeter(Nemb, Nemb, sweepProgressLabel);
    if (rp.keepPoints) rp.points.insert(rp.points.end(), {-9999.0f, -9999.0f, -9999.0f});
    deriveMeasures(rp, Nemb, rp.distPlot);
    if (!rp.silent) std::fputc('\n', stdout);
    return rp.keepPoints ? rp.points.data() : nullptr;
}

void finishResult(recurrence::Result& r, int64_t Nemb) {
    r.Nemb = Nemb;
    r.cumhistL.assign(static_cast<size_t>(Nemb) + 2, 0);
    deriveMeasures(r, Nemb, false);
}

void finishResult(recurrence::Result& r, sweepranges::SweptColumns& whole, int64_t Nemb) {
    r.nPoints = whole.nPoints;
    r.histL = std::move(whole.histL);
    r.histV = std::move(whole.histV);
    r.histT1 = std::move(whole.histT1);
    r.histT2 = std::move(whole.histT2);
    finishResult(r, Nemb);
}

// The sweep written plainly: two passes per iteration, one distance per pair visit.
#include "reference_sweep.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "fpstate.h"
#include "sweep_measures.h"

namespace {

// What the sweep needs to know of one pair: whether it recurs (d < e), and the
// distance a distance plot stores.
struct PairDistance {
    bool recurs;
    float value;
};

class PairMeasure {
public:
    explicit PairMeasure(const tesk& rp)
        : rp_(rp), x_(rp.x.data()), y_(rp.type == tesk::RP ? rp.x.data() : rp.y.data()),
          cols_(static_cast<size_t>(rp.ncols)) {}

    // Vector a of the first series against vector b of the second (x again for an RP).
    PairDistance operator()(int64_t a, int64_t b) const {
        const float* xa = x_ + static_cast<size_t>(a) * cols_;
        const float* yb = y_ + static_cast<size_t>(b) * cols_;
        if (rp_.type != tesk::JRP) {
            float d = rp_.distance(xa, yb);
            return {d < rp_.e, d};
        }
        // A joint pair recurs only when it recurs in both series.
        float dx = rp_.distance(xa, x_ + static_cast<size_t>(b) * cols_);
        float dy = rp_.distance(y_ + static_cast<size_t>(a) * cols_, yb);
        return {dx < rp_.e && dy < rp_.e, sqrtf(dx * dx + dy * dy)};
    }

private:
    const tesk& rp_;
    const float* x_;
    const float* y_;
    size_t cols_;
};

}  // namespace

float* referenceSweep(tesk& rp) {
    DefaultFloatingPointState fpstate;
    // A series shorter than one embedded vector gives an empty plot.
    const int64_t Nemb = rp.Nemb > 0 ? rp.Nemb : 0;
    const int64_t w = rp.w;
    startSweep(rp, Nemb);

    const PairMeasure measure(rp);
    const int64_t progressStep = Nemb / 100;
    for (int64_t i = 0; i < Nemb; ++i) {
        if (!rp.silent && (progressStep == 0 || i % progressStep == 0)) rp.progressmeter(i, Nemb, sweepProgressLabel);

        // Diagonal i, pairs (i+j, j). Only this side of the main diagonal is
        // walked: each line is counted twice for itself and its mirror image,
        // except a line over the whole main diagonal, which has none. Diagonals
        // inside the Theiler window never build lines.
        int64_t run = 0;
        for (int64_t j = 0; j < Nemb - i; ++j) {
            if (measure(i + j, j).recurs) {
                if (i >= w) ++run;
            } else {
                if (run > 0 && run < Nemb) rp.histL[run] += 2;
                run = 0;
            }
        }
        if (run == Nemb)
            rp.histL[Nemb] += 1;
        else if (run > 0)
            rp.histL[run] += 2;

        // Column i, pairs (i, j). Index 0 stands for "none" in lastPoint and
        // lastStart, so a point at j = 0 is never the predecessor of a time;
        // lastGap also starts at 0, so a point at j = 1 always begins a line.
        run = 0;
        int64_t lastPoint = 0, lastStart = 0, lastGap = 0;
        for (int64_t j = 0; j < Nemb; ++j) {
            PairDistance pair = measure(i, j);
            if (!(rp.distPlot || pair.recurs)) {
                if (run > 0) rp.histV[run] += 1;
                run = 0;
                lastGap = j;
                continue;
            }
            // A point inside the Theiler band is left out: the vertical line
            // through it neither grows nor ends there.
            if (i - j < w && j - i < w) continue;
            if (rp.keepPoints) {
                rp.points.push_back(static_cast<float>(i + 1));
                rp.points.push_back(static_cast<float>(j + 1));
                rp.points.push_back(rp.distPlot ? pair.value : 1.0f);
            }
            ++rp.nPoints;
            ++run;
            if (lastPoint != 0) rp.histT1[j - lastPoint] += 1;
            lastPoint = j;
            if (j - 1 == lastGap) {  // the point begins a vertical line
                if (lastStart != 0) rp.histT2[j - lastStart] += 1;
                lastStart = j;
            }
        }
        if (run > 0) rp.histV[run] += 1;
    }

    return finishSweep(rp, Nemb);
}

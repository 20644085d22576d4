// Recurrence and distance plots shrunk to blocks (see tesk.h, Pictures): each
// column's decisions or distances come from the sweep's kernels, whole columns
// at a time, and are summed into the blocks of the column's block column at
// once, so nothing of size Nemb^2 is ever held.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>

#include "bit_count.h"
#include "plot_sweep.h"
#include "tesk.h"
#include "textformat.h"
#include "thread_team.h"

namespace recurrence {

namespace {

int64_t wordsFor(int64_t rows) { return (rows + 63) / 64; }

BlockPlot emptyPlot(int64_t Nemb, int64_t size) {
    if (size < 1)
        throw std::invalid_argument("A picture of " + textformat::integer(size) +
                                    " blocks per side has nothing to draw; use a size of 1 or more.");
    BlockPlot plot;
    plot.Nemb = Nemb;
    plot.blockSize = Nemb <= size ? 1 : (Nemb + size - 1) / size;
    plot.blocks = (Nemb + plot.blockSize - 1) / plot.blockSize;
    const size_t cells = static_cast<size_t>(plot.blocks * plot.blocks);
    plot.counted.assign(cells, 0);
    plot.recurrent.assign(cells, 0);
    plot.share.assign(cells, 0.0);
    return plot;
}

// Runs blockColumn(bi, kernelScratch) for every block column, spread over the
// threads; each block column is filled by one thread alone, in column order,
// so the sums do not depend on the thread count.
template <class BlockColumn>
void forEachBlockColumn(const Parameters& p, const BlockPlot& plot, BlockColumn blockColumn) {
    const int64_t total = plot.blocks;
    const int threads = static_cast<int>(std::min<int64_t>(threadteam::threadsFor(p.threads), total));
    std::atomic<int64_t> next{0}, done{0};
    int64_t reported = 0;
    threadteam::ThreadTeam team;
    team.run(threads, [&](int member) {
        for (int64_t bi; !team.failed() && (bi = next++) < total;) {
            blockColumn(bi);
            ++done;
            if (member == 0 && p.progress && done > reported) p.progress(reported = done, total);
        }
    });
    if (p.progress && reported < total) p.progress(total, total);
}

// Rows of column a inside the Theiler band, |a - j| < w: lo .. hi-1 (empty for w <= 0).
void band(int64_t a, int64_t w, int64_t Nemb, int64_t& lo, int64_t& hi) {
    lo = w > 0 ? std::max<int64_t>(0, a - w + 1) : 0;
    hi = w > 0 ? std::min<int64_t>(Nemb, a + w) : 0;
    if (hi < lo) hi = lo;
}

}  // namespace

BlockPlot recurrenceBlocks(const Parameters& p, float e, int64_t size) {
    if (p.norm != tesk::OP && (std::isnan(e) || e < 0))
        throw std::invalid_argument("The threshold e = " + textformat::general(e) +
                                    " gives no recurrence plot; use a threshold of 0 or more (distances: distanceBlocks).");
    plotsweep::refuseWhatTheObjectRefuses(p);
    const int64_t Nemb = embeddedVectors(p);
    BlockPlot plot = emptyPlot(Nemb, size);
    plotsweep::PlotSweep sweep = plotsweep::prepare(p, Nemb, e, false);
    const sweepcolumns::SweepPlan& plan = sweep.setup->plan();
    const int64_t B = plot.blockSize, words = wordsFor(Nemb);

    forEachBlockColumn(p, plot, [&](int64_t bi) {
        std::vector<uint64_t> recurs(static_cast<size_t>(words));
        std::vector<float> scratch(static_cast<size_t>(2 * plan.job.components));
        // The block column's counts, kept here and stored once: its cells lie
        // a row apart in the plot, next to other threads' cells.
        std::vector<int64_t> counted(static_cast<size_t>(plot.blocks), 0), recurrent(counted);
        for (int64_t a = bi * B; a < std::min(Nemb, (bi + 1) * B); ++a) {
            plan.kernel(plan.job, a, words, recurs.data(), nullptr, scratch.data());
            int64_t bandLo, bandHi;
            band(a, p.w, Nemb, bandLo, bandHi);
            for (int64_t bj = 0; bj < plot.blocks; ++bj) {
                const int64_t lo = bj * B, hi = std::min(Nemb, lo + B);
                const int64_t inBandLo = std::max(lo, bandLo), inBandHi = std::min(hi, bandHi);
                const int64_t banned = inBandHi > inBandLo ? inBandHi - inBandLo : 0;
                counted[bj] += hi - lo - banned;
                recurrent[bj] += bitcount::setBitsBetween(recurs.data(), lo, hi) - (banned ? bitcount::setBitsBetween(recurs.data(), inBandLo, inBandHi) : 0);
            }
        }
        for (int64_t bj = 0; bj < plot.blocks; ++bj) {
            const size_t cell = static_cast<size_t>(bj * plot.blocks + bi);
            plot.counted[cell] = counted[bj];
            plot.recurrent[cell] = recurrent[bj];
            if (counted[bj] > 0) plot.share[cell] = static_cast<double>(recurrent[bj]) / static_cast<double>(counted[bj]);
        }
    });
    return plot;
}

BlockPlot distanceBlocks(const Parameters& p, int64_t size) {
    if (p.norm == tesk::OP)
        throw std::invalid_argument("Order patterns have no distances to draw; use the Euclidean, maximum or minimum norm.");
    plotsweep::refuseWhatTheObjectRefuses(p);
    const int64_t Nemb = embeddedVectors(p);
    BlockPlot plot = emptyPlot(Nemb, size);
    plot.meanDistance.assign(plot.counted.size(), std::numeric_limits<double>::quiet_NaN());
    plotsweep::PlotSweep sweep = plotsweep::prepare(p, Nemb, -1.0f, true);
    const sweepcolumns::SweepPlan& plan = sweep.setup->plan();
    const int64_t B = plot.blockSize, words = wordsFor(Nemb);
    forEachBlockColumn(p, plot, [&](int64_t bi) {
        std::vector<uint64_t> recurs(static_cast<size_t>(words));
        std::vector<float> values(static_cast<size_t>(words * 64));
        std::vector<float> scratch(static_cast<size_t>(2 * plan.job.components));
        std::vector<int64_t> counted(static_cast<size_t>(plot.blocks), 0), withDistance(counted);
        std::vector<double> sums(static_cast<size_t>(plot.blocks), 0.0);
        for (int64_t a = bi * B; a < std::min(Nemb, (bi + 1) * B); ++a) {
            plan.kernel(plan.job, a, words, recurs.data(), values.data(), scratch.data());
            int64_t bandLo, bandHi;
            band(a, p.w, Nemb, bandLo, bandHi);
            for (int64_t bj = 0; bj < plot.blocks; ++bj) {
                const int64_t lo = bj * B, hi = std::min(Nemb, lo + B);
                // Rows in order, the band left out: the sums do not depend on the threads.
                double sum = sums[bj];
                int64_t count = 0, finite = 0;
                auto add = [&](int64_t from, int64_t to) {
                    for (int64_t j = from; j < to; ++j) {
                        ++count;
                        if (std::isnan(values[j])) continue;
                        sum += values[j];
                        ++finite;
                    }
                };
                add(lo, std::min(hi, std::max(lo, bandLo)));
                add(std::max(lo, std::min(hi, bandHi)), hi);
                sums[bj] = sum;
                counted[bj] += count;
                withDistance[bj] += finite;
            }
        }
        for (int64_t bj = 0; bj < plot.blocks; ++bj) {
            const size_t cell = static_cast<size_t>(bj * plot.blocks + bi);
            plot.counted[cell] = counted[bj];
            if (withDistance[bj] > 0) plot.meanDistance[cell] = sums[bj] / static_cast<double>(withDistance[bj]);
        }
    });
    for (double mean : plot.meanDistance)
        if (std::isfinite(mean)) plot.largestMean = std::max(plot.largestMean, mean);
    return plot;
}

}  // namespace recurrence

// Border-corrected diagonal lines (see tesk.h). Each diagonal has at most two
// border lines, its initial and its final run of points, so the corrected
// histograms are histL less (and for censi and kelo plus) a few lines per
// diagonal. The runs are found by walking each diagonal from its first cell
// and from its last until the first cell that does not recur, with the
// sweep's own kernels on the sweep's own rows: the decisions are the run's,
// bit for bit, at a cost of the border runs' length, not of a sweep.
//
// The lags are walked in blocks of 64: in column a, bit d of a block stands
// for the cell (a, a + tauLow + d) of lag tauLow + d, so that a block's 64
// cells of one column come from a single kernel call on 64 consecutive rows.
// A block's lags never leave it, so the blocks are independent and the runs
// never depend on how they are shared among the threads.
#include <algorithm>
#include <atomic>
#include <stdexcept>
#include <string>

#include "border_runs.h"
#include "fpstate.h"
#include "parameter_sweep.h"
#include "tesk.h"
#include "textformat.h"
#include "thread_team.h"
#include "window_cut.h"

namespace {

constexpr int blockLags = 64;

class RunWalker {
public:
    RunWalker(const sweepcolumns::SweepPlan& plan, tesk::norm norm) : plan_(plan), norm_(norm), job_(plan.job) {
        scratch_.resize(static_cast<size_t>(2 * plan.job.components));
        for (int s = 0; s < 2; ++s) {
            rowStarts_[s].resize(static_cast<size_t>(plan.job.components));
            job_.sides[s].rowStart = rowStarts_[s].data();
        }
    }

    // The runs of the diagonals i = -(tauLow + d) whose bit d of walked is
    // set (tauLow + d <= 0), from each one's first cell (i, 0) (forward) or
    // its last (Nemb-1, Nemb-1-i), into run[d]: the cells before the first
    // that does not recur, or the diagonal's length Nemb - i when none fails.
    // The block steps a column at a time while many of its diagonals run on;
    // the few left are followed each along its own diagonal.
    void walk(int64_t tauLow, uint64_t walked, bool forward, int64_t* run) {
        const int64_t Nemb = plan_.Nemb;
        auto bit = [](int64_t d) { return uint64_t{1} << d; };
        auto diagonal = [&](int d) { return -(tauLow + d); };
        if (forward) {
            // Diagonal i begins in column i: the block's diagonals join one a column.
            uint64_t alive = 0;
            int64_t a = std::max<int64_t>(0, -tauLow - (blockLags - 1));
            for (; a < Nemb && (alive || a <= -tauLow); ++a) {
                const int64_t joining = -tauLow - a;
                if (joining >= 0 && joining < blockLags) alive |= walked & bit(joining);
                if (!alive) continue;
                if (a > -tauLow && __builtin_popcountll(alive) <= fewCells) break;
                const uint64_t recurs = cells(a, tauLow, alive);
                for (uint64_t ended = alive & ~recurs; ended; ended &= ended - 1) {
                    const int d = __builtin_ctzll(ended);
                    run[d] = a - diagonal(d);
                }
                alive = recurs;
            }
            for (; alive; alive &= alive - 1) {
                const int d = __builtin_ctzll(alive);
                run[d] = a - diagonal(d) + runForward(a, a - diagonal(d));
            }
            return;
        }
        // Every diagonal ends in the last column.
        uint64_t alive = walked;
        int64_t a = Nemb - 1;
        for (; alive && __builtin_popcountll(alive) > fewCells; --a) {
            // Diagonals whose first cell lies behind: their runs fill them.
            const int64_t rowLow = a + tauLow;
            const uint64_t beyond = rowLow >= 0 ? 0 : rowLow <= -blockLags ? ~uint64_t{0} : bit(-rowLow) - 1;
            for (uint64_t filled = alive & beyond; filled; filled &= filled - 1)
                run[__builtin_ctzll(filled)] = Nemb - diagonal(__builtin_ctzll(filled));
            alive &= ~beyond;
            const uint64_t recurs = cells(a, tauLow, alive);
            for (uint64_t ended = alive & ~recurs; ended; ended &= ended - 1) run[__builtin_ctzll(ended)] = Nemb - 1 - a;
            alive = recurs;
        }
        for (; alive; alive &= alive - 1) {
            const int d = __builtin_ctzll(alive);
            run[d] = Nemb - 1 - a + runBackward(a, a - diagonal(d));
        }
    }

    // The recurrent cells (a, j), (a+1, j+1), ... before the first that does
    // not recur or the plot's end.
    int64_t runForward(int64_t a, int64_t j) const {
        int64_t length = 0;
        for (int64_t left = plan_.Nemb - a; left > 0;) {
            const int count = static_cast<int>(std::min<int64_t>(blockLags, left));
            const uint64_t bits = sweepkernels::diagonalRecurs(plan_.job, norm_, a + length, j + length, count);
            const int ones = ~bits ? __builtin_ctzll(~bits) : blockLags;
            length += std::min(ones, count);
            if (ones < count) break;
            left -= count;
        }
        return length;
    }

    // The recurrent cells (a, j), (a-1, j-1), ... down to the first that does
    // not recur or row 0.
    int64_t runBackward(int64_t a, int64_t j) const {
        int64_t length = 0;
        for (int64_t left = j + 1; left > 0;) {
            const int count = static_cast<int>(std::min<int64_t>(blockLags, left));
            const uint64_t bits = sweepkernels::diagonalRecurs(plan_.job, norm_, a - length - count + 1,
                                                               j - length - count + 1, count);
            // The cells from the top one down, as the highest bits.
            const uint64_t top = bits << (blockLags - count);
            const int ones = ~top ? __builtin_clzll(~top) : blockLags;
            length += std::min(ones, count);
            if (ones < count) break;
            left -= count;
        }
        return length;
    }

    // Whether cell (a, a + tau) recurs.
    bool recurs(int64_t a, int64_t tau) const {
        return sweepkernels::diagonalRecurs(plan_.job, norm_, a, a + tau, 1) & 1;
    }

private:
    // Bit d: whether cell (a, a + tauLow + d) recurs, for the bits of wanted
    // (each a cell of the plot). A few cells are decided one by one, more by
    // one kernel call on their 64 rows.
    uint64_t cells(int64_t a, int64_t tauLow, uint64_t wanted) {
        if (__builtin_popcountll(wanted) <= fewCells) {
            uint64_t bits = 0;
            for (uint64_t left = wanted; left; left &= left - 1) {
                const int d = __builtin_ctzll(left);
                if (recurs(a, tauLow + d)) bits |= uint64_t{1} << d;
            }
            return bits;
        }
        const int64_t rowLow = a + tauLow, first = std::max<int64_t>(0, rowLow);
        // A joint plot's second series may have fewer components of its own.
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < (s == 0 ? plan_.job.components : plan_.job.secondComponents); ++k)
                rowStarts_[s][static_cast<size_t>(k)] = plan_.job.sides[s].rowStart[k] + first;
        uint64_t word = 0;
        plan_.kernel(job_, a, 1, &word, nullptr, scratch_.data());
        return (rowLow < 0 ? word << (-rowLow) : word) & wanted;
    }

    // Below this many cells a column's kernel call of 64 rows costs more.
    static constexpr int fewCells = 8;

    const sweepcolumns::SweepPlan& plan_;
    const tesk::norm norm_;
    sweepkernels::ColumnJob job_;  // the plan's, reading rows from rowStarts_
    std::vector<const float*> rowStarts_[2];
    std::vector<float> scratch_;
};

void addLine(std::vector<int64_t>& hist, int64_t length, int64_t count) {
    if (length > 0) hist[static_cast<size_t>(length)] += count;
}

}  // namespace

namespace borderruns {

using recurrence::BorderRuns;

BorderRuns walk(const sweepcolumns::SweepPlan& plan, tesk::norm norm, int threadsWanted) {
    const int64_t Nemb = plan.Nemb;
    BorderRuns runs;
    runs.Nemb = Nemb;
    runs.w = plan.w;
    runs.initialRun.assign(static_cast<size_t>(Nemb), 0);
    runs.finalRun.assign(static_cast<size_t>(Nemb), 0);
    // Diagonal i holds the cells (i + j, j): lag tau = -i. Block b walks the
    // lags tauLow = 64 b - (Nemb - 1) onwards, so bit d is diagonal -(tauLow + d).
    const int64_t blocks = (Nemb + blockLags - 1) / blockLags;
    const int threads = static_cast<int>(std::min<int64_t>(threadteam::threadsFor(threadsWanted), blocks));
    // From the first cells, then from the last cells of the diagonals that no
    // single line fills.
    for (bool forward : {true, false}) {
        std::vector<int64_t>& into = forward ? runs.initialRun : runs.finalRun;
        std::atomic<int64_t> nextBlock{0};
        threadteam::ThreadTeam team;
        team.run(threads, [&](int) {
            RunWalker walker(plan, norm);
            for (int64_t b; !team.failed() && (b = nextBlock++) < blocks;) {
                const int64_t tauLow = blockLags * b - (Nemb - 1), tauEnd = std::min<int64_t>(1, tauLow + blockLags);
                uint64_t walked = 0;
                for (int64_t tau = tauLow; tau < tauEnd; ++tau) {
                    const int64_t i = -tau;
                    if (i >= runs.w && (forward || runs.initialRun[i] < Nemb - i)) walked |= uint64_t{1} << (tau - tauLow);
                }
                int64_t run[blockLags] = {};
                walker.walk(tauLow, walked, forward, run);
                for (int64_t tau = tauLow; tau < tauEnd; ++tau) into[-tau] = run[tau - tauLow];
            }
        });
    }

    // censi leaves the line of identity out of the plot's longest line, so
    // its lines are all needed, not only its border ones.
    if (runs.w == 0) {
        RunWalker walker(plan, norm);
        for (int64_t a = 0, start = 0; a <= Nemb; ++a) {
            const bool point = a < Nemb && walker.recurs(a, 0);
            if (point) continue;
            if (a > start) runs.identityLines.push_back(a - start);
            start = a + 1;
        }
    }
    return runs;
}

}  // namespace borderruns

namespace recurrence {

BorderRuns borderRuns(const Parameters& p, float e) {
    DefaultFloatingPointState fpstate;
    parametersweep::check(p, e, "border-line correction");
    const parametersweep::ParameterSweep sweep(p, e);
    return borderruns::walk(sweep.plan(), p.norm, p.threads);
}

std::vector<BorderRuns> windowBorderRuns(const Parameters& p, const WindowSettings& windowing) {
    checkWindows(p, windowing);
    const int64_t count = windowCount(embeddedVectors(p), windowing.width, windowing.step);
    std::vector<BorderRuns> all;
    for (int64_t k = 0; k < count; ++k) {
        const WindowCut window = cutWindow(p, windowing, k, p.threads);
        all.push_back(borderRuns(window.cut, window.e));
        if (p.progress) p.progress(k + 1, count);
    }
    return all;
}

std::string borderRuleName(BorderRule rule) {
    switch (rule) {
        case BorderRule::Dibo: return "dibo";
        case BorderRule::Censi: return "censi";
        case BorderRule::Kelo: return "kelo";
    }
    return "";
}

std::vector<int64_t> borderCorrected(const std::vector<int64_t>& histL, const BorderRuns& runs, BorderRule rule) {
    const int64_t Nemb = runs.Nemb;
    if (static_cast<int64_t>(histL.size()) != Nemb + 2 || static_cast<int64_t>(runs.initialRun.size()) != Nemb ||
        static_cast<int64_t>(runs.finalRun.size()) != Nemb)
        throw std::invalid_argument("borderCorrected: a histogram of " + textformat::integer(static_cast<long long>(histL.size())) +
                                    " cells does not belong to border runs of " + textformat::integer(Nemb) +
                                    " vectors; pass the histL of the same run (Nemb + 2 cells)");
    // As histL counts them: each line twice, for itself and its mirror
    // image, but one over the whole line of identity once.
    auto count = [&](int64_t length) { return length == Nemb ? 1 : 2; };
    std::vector<int64_t> corrected = histL;
    // The longest line off the line of identity: as long as censi takes a border line to be.
    std::vector<int64_t> offIdentity(histL.begin(), histL.end() - 1);
    for (int64_t length : runs.identityLines) offIdentity[static_cast<size_t>(length)] -= count(length);
    int64_t longest = 0;
    for (int64_t k = 0; k <= Nemb; ++k)
        if (offIdentity[static_cast<size_t>(k)] > 0) longest = k;

    int64_t longestBorderLine = 0;  // of the triangle, the line of identity left out
    for (int64_t i = runs.w; i < Nemb; ++i)
        for (int64_t length : {runs.initialRun[i], runs.finalRun[i]}) {
            if (length == 0) continue;
            addLine(corrected, length, -count(length));
            if (rule == BorderRule::Censi) addLine(corrected, longest, count(length));
            if (i > 0) longestBorderLine = std::max(longestBorderLine, length);
        }
    if (rule == BorderRule::Kelo) addLine(corrected, longestBorderLine, 2);
    return corrected;
}

BorderLineMeasures borderLineMeasures(const Result& r, const BorderRuns& runs, long l_min) {
    BorderLineMeasures q;
    for (auto [rule, into] : {std::pair{BorderRule::Dibo, &q.dibo}, std::pair{BorderRule::Censi, &q.censi},
                              std::pair{BorderRule::Kelo, &q.kelo}}) {
        const std::vector<int64_t> hist = borderCorrected(r.histL, runs, rule);
        into->DET = DET(hist, l_min);
        into->L = L(hist, l_min);
        into->L_entr = L_entr(hist, l_min);
        into->L_max = 0;
        for (int64_t k = 0; k <= runs.Nemb; ++k)
            if (hist[static_cast<size_t>(k)] > 0) into->L_max = k;
    }
    return q;
}

}  // namespace recurrence

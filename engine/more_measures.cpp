// More measures of a run (see tesk.h): the run that counts them in its own
// sweep (sweep_more.h); moreCounts, one extra pass over the full square that
// reads, from each column's decisions, its white vertical lines, the
// first-return times of RPDE and the points above the line of identity per
// diagonal, straight from their definitions (the reference of the sweep's
// counts); then measures from those counts and the run's histograms. Columns
// are independent, so the counts are sums over columns and never depend on
// how the columns are shared among the threads.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "border_runs.h"
#include "fpstate.h"
#include "parameter_sweep.h"
#include "sweep_measures.h"
#include "sweep_more.h"
#include "sweep_ranges.h"
#include "tesk.h"
#include "thread_team.h"
#include "window_cut.h"

namespace recurrence {

namespace {

// Turns the recurrence decisions of a plot into counts, and the counts into named measures. Two
// routes give a MoreCounts: runCountingMore fills one during the sweep that also yields the
// Result, while moreCounts gives each thread its own ColumnCounter and adds them up afterwards.
// moreMeasures then needs both a Result and a MoreCounts, and moreMeasureColumns lists its values
// by name. In the length histograms, cell k counts the lines or times of length k, and the last
// cell is kept out of every sum over lengths. A mean, ratio or entropy with nothing to count is
// NaN, while maxima and totals stay 0.
constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// The first row >= from (and < end) whose bit equals want, or end.
int64_t nextRow(const uint64_t* bits, int64_t from, int64_t end, bool want) {
    // Works a word at a time, so long uniform runs cost one test per 64 rows. A start at or beyond
    // end simply gives end, which callers use as their stop.
    for (int64_t k = from / 64; 64 * k < end; ++k) {
        // Inverting turns the search for a clear bit into one for a set bit. It also sets the
        // unused bits past end, which is why the result is capped with min.
        uint64_t word = want ? bits[k] : ~bits[k];
        // Drops the rows below from in the first word only; for from = 70 that is bits 0 to 5 of
        // word 1.
        if (k == from / 64) word &= ~uint64_t{0} << (from % 64);
        if (word) return std::min(end, 64 * k + __builtin_ctzll(word));
    }
    return end;
}

// One thread's counter: the buffers are overwritten by each column while counts accumulates, so an
// instance must not be shared between threads. The plan is held by reference and must outlive it.
class ColumnCounter {
public:
    ColumnCounter(const sweepcolumns::SweepPlan& plan, const MoreSettings& settings)
        : plan_(plan), border_(settings.borderWhiteLines), words_((plan.Nemb + 63) / 64) {
        raw_.resize(static_cast<size_t>(words_));
        counted_.resize(static_cast<size_t>(words_));
        scratch_.resize(static_cast<size_t>(2 * plan.job.components));
        // A column without any point is one white line of length Nemb, so cell Nemb must exist.
        // The extra cell Nemb + 1 stays 0 and takes the place of the marker that lengths() leaves
        // out.
        const size_t cells = static_cast<size_t>(plan.Nemb) + 2;
        counts.Nemb = plan.Nemb;
        counts.histW.assign(cells, 0);
        counts.histReturn.assign(cells, 0);
        counts.diagonalPoints.assign(static_cast<size_t>(plan.Nemb), 0);
    }

    void column(int64_t a) {
        const int64_t Nemb = plan_.Nemb, w = plan_.w;
        plan_.kernel(plan_.job, a, words_, raw_.data(), nullptr, scratch_.data());
        // The kernel is asked for whole words, so bits past row Nemb - 1 are cleared here;
        // otherwise they could be taken for points by the diagonal count.
        if (Nemb % 64) raw_[words_ - 1] &= (uint64_t{1} << (Nemb % 64)) - 1;
        // Two versions are needed: raw_ keeps the decisions inside the Theiler band for the return
        // times, while counted_ loses them for white lines and diagonals.
        std::copy(raw_.begin(), raw_.end(), counted_.begin());
        // The Theiler band's rows a-w+1 .. a+w-1 are no points.
        if (w > 0)
            for (int64_t j = std::max<int64_t>(0, a - w + 1); j < std::min(Nemb, a + w); ++j)
                counted_[j / 64] &= ~(uint64_t{1} << (j % 64));
        const uint64_t* bits = counted_.data();

        // Each white run is [start, end). With rows 0 to 5 reading 0 1 0 0 1 0, the runs are
        // [0,1), [2,4) and [5,6). Without border_, only the middle one counts, since the other two
        // touch an edge and their true length is unknown. Band rows cleared above count as white
        // here.
        for (int64_t start = nextRow(bits, 0, Nemb, false); start < Nemb;) {
            const int64_t end = nextRow(bits, start, Nemb, true);
            if (border_ || (start > 0 && end < Nemb)) counts.histW[end - start] += 1;
            start = nextRow(bits, end, Nemb, false);
        }
        // Only rows below a's own position in the column order, a + 1 and up, are read, so the
        // index row - a runs from 1 to Nemb - 1 and cell 0 stays empty. For the last column the
        // loop finds nothing.
        for (int64_t k = (a + 1) / 64; k < words_; ++k) {
            uint64_t word = bits[k];
            if (k == (a + 1) / 64) word &= ~uint64_t{0} << ((a + 1) % 64);
            for (; word; word &= word - 1) counts.diagonalPoints[64 * k + __builtin_ctzll(word) - a] += 1;
        }
        // RPDE: out of the ball after i, then the first row back inside.
        const int64_t left = nextRow(raw_.data(), a + 1, Nemb, false);
        // For a = 10 with rows 11 and 12 inside, 13 to 19 outside and 20 inside, left is 13, back
        // is 20 and the time is 10. A column that never leaves or never comes back adds nothing.
        // The shortest possible time is 2, as at least one row outside lies between.
        const int64_t back = left < Nemb ? nextRow(raw_.data(), left, Nemb, true) : Nemb;
        if (back < Nemb) counts.histReturn[back - a] += 1;
    }

    MoreCounts counts;

private:
    const sweepcolumns::SweepPlan& plan_;
    const bool border_;
    const int64_t words_;
    std::vector<uint64_t> raw_, counted_;
    std::vector<float> scratch_;
};

// The length of total rules, so part must be at least as long; counters built from one plan have
// equal sizes.
void addInto(std::vector<int64_t>& total, const std::vector<int64_t>& part) {
    for (size_t k = 0; k < total.size(); ++k) total[k] += part[k];
}

// -sum P ln P over the cells from first on, divided by norm (1: none).
double entropy(const std::vector<int64_t>& hist, size_t first, size_t end) {
    // Cells first to end - 1 are used, and an empty range or one of zeros gives NaN. The sum is
    // returned in natural-log units without scaling; two equally filled cells give ln 2, about
    // 0.693.
    double total = 0, sum = 0;
    for (size_t k = first; k < end; ++k) total += static_cast<double>(hist[k]);
    if (total <= 0) return notANumber;
    for (size_t k = first; k < end; ++k)
        if (hist[k] > 0) {
            const double P = static_cast<double>(hist[k]) / total;
            sum -= P * std::log(P);
        }
    return sum;
}

// The cells of a histogram that hold lengths (its last cell is the -1 marker
// of a run's histograms, 0 in a pass's own).
size_t lengths(const std::vector<int64_t>& hist) { return hist.empty() ? 0 : hist.size() - 1; }

// Entropy normalised by the log of the largest value that occurs.
double normalisedEntropy(const std::vector<int64_t>& hist) {
    // Cell 0 is ignored. With equal counts in cells 1 and 4 only, the result is ln 2 / ln 4 = 0.5.
    size_t largest = 0;
    for (size_t k = 1; k < lengths(hist); ++k)
        if (hist[k] > 0) largest = k;
    // With 1 as the largest value the divisor would be ln 1 = 0, and with 0 there is nothing to
    // measure.
    if (largest <= 1) return notANumber;
    return entropy(hist, 1, largest + 1) / std::log(static_cast<double>(largest));
}

}  // namespace

}  // namespace recurrence

namespace sweepmore {

// Requires p.more to be set, as it is read without a test. The counting switches are put on a copy
// of the sweep's plan, and the border walk later uses the plan without them.
recurrence::Result runCountingMore(const recurrence::Parameters& p, float e) {
    DefaultFloatingPointState fpstate;
    parametersweep::check(p, e, "recurrence-time measures");
    const int64_t Nemb = recurrence::embeddedVectors(p);
    const parametersweep::ParameterSweep sweep(p, e);
    sweepcolumns::SweepPlan plan = sweep.plan();
    plan.countMore = true;
    plan.borderWhiteLines = p.more->borderWhiteLines;

    sweepranges::SweptColumns whole;
    whole.endColumn = Nemb;
    for (auto* hist : {&whole.histL, &whole.histV, &whole.histT1, &whole.histT2})
        hist->assign(static_cast<size_t>(Nemb) + 2, 0);
    // The counts must exist before the sweep starts, since the plan now asks for them to be
    // filled.
    whole.more = emptyCounts(Nemb);
    // As the object takes its threads.
    const int threads = sweepranges::usefulThreads(threadteam::threadsFor(p.threads), Nemb);
    std::function<void(int64_t)> columnsDone;
    if (p.progress) columnsDone = [&](int64_t a) { p.progress(a, Nemb); };
    sweepranges::sweepColumns(plan, whole, threads, columnsDone);
    // Lines still running at the last column have met no end inside the plot; they enter histL
    // here, before finishResult reads the histograms.
    sweepcolumns::closeLastLines(whole.openLines, Nemb, whole.histL);

    recurrence::Result r;
    r.e = sweep.e();
    r.e2 = p.e2;
    r.neighbours = p.neighbours;
    r.columnThresholds = sweep.columnThresholds();
    finishResult(r, whole, Nemb);
    // Must follow finishResult, because it reads r.histT1, which is empty in a new Result. The
    // border runs are then added before the counts are moved into r.
    finish(*whole.more, r.histT1);
    // The border runs: a walk along the ends of the diagonals, not a pass.
    whole.more->border = borderruns::walk(sweep.plan(), p.norm, p.threads);
    r.more = std::move(whole.more);
    return r;
}

}  // namespace sweepmore

namespace recurrence {

MoreCounts moreCounts(const Parameters& p, float e, const MoreSettings& settings) {
    DefaultFloatingPointState fpstate;
    parametersweep::check(p, e, "recurrence-time measures");
    const int64_t Nemb = embeddedVectors(p);
    const parametersweep::ParameterSweep sweep(p, e);
    // No more threads than columns, so that pieceWidth and the merge below work on members that
    // can have something to do.
    const int threads = static_cast<int>(std::min<int64_t>(threadteam::threadsFor(p.threads), Nemb));
    // Pieces of columns taken in turn, so that busy threads even out.
    const int64_t pieceWidth = std::max<int64_t>(1, Nemb / (16 * static_cast<int64_t>(threads)));
    // Rounded up so that the rest gets a piece of its own: Nemb = 1000 on 4 threads gives pieces
    // of 15 columns, 67 in all, the last with 10.
    const int64_t pieces = (Nemb + pieceWidth - 1) / pieceWidth;
    std::atomic<int64_t> nextPiece{0}, piecesDone{0};
    std::vector<std::unique_ptr<ColumnCounter>> counters(static_cast<size_t>(threads));
    threadteam::ThreadTeam team;
    team.run(threads, [&](int member) {
        counters[member] = std::make_unique<ColumnCounter>(sweep.plan(), settings);
        // The atomic increment hands each piece to exactly one member. A failure elsewhere is
        // checked before a piece is taken, so the others stop early.
        for (int64_t k; !team.failed() && (k = nextPiece++) < pieces;) {
            for (int64_t a = k * pieceWidth; a < std::min(Nemb, (k + 1) * pieceWidth); ++a) counters[member]->column(a);
            const int64_t done = ++piecesDone;
            // Only member 0 reports, which keeps the callback on one thread. The cap is needed
            // because the last piece may be short: 67 pieces of 15 would report 1005 of 1000.
            if (member == 0 && p.progress) p.progress(std::min(Nemb, done * pieceWidth), Nemb);
        }
    });
    // The first member's counts become the total, so the merge starts at 1; starting at 0 would
    // read vectors already moved away.
    MoreCounts total = std::move(counters[0]->counts);
    for (size_t k = 1; k < counters.size(); ++k) {
        addInto(total.histW, counters[k]->counts.histW);
        addInto(total.histReturn, counters[k]->counts.histReturn);
        addInto(total.diagonalPoints, counters[k]->counts.diagonalPoints);
    }
    total.border = borderruns::walk(sweep.plan(), p.norm, p.threads);
    return total;
}

// Windows are taken one after another and the threads work inside each, so the results are in
// window order. Each window is counted with the threshold its cut carries, not with one common
// value.
std::vector<MoreCounts> windowMoreCounts(const Parameters& p, const WindowSettings& windowing,
                                         const MoreSettings& settings) {
    checkWindows(p, windowing);
    const int64_t count = windowCount(embeddedVectors(p), windowing.width, windowing.step);
    std::vector<MoreCounts> all;
    for (int64_t k = 0; k < count; ++k) {
        const WindowCut window = cutWindow(p, windowing, k, p.threads);
        all.push_back(moreCounts(window.cut, window.e, settings));
        if (p.progress) p.progress(k + 1, count);
    }
    return all;
}

// Lengths of diagonal lines and recurrence times come from r, white lines, returns and diagonals
// from counts, so both must describe the same plot. Pass the w used for counting: a smaller one
// lets the emptied band diagonals into TREND.
MoreMeasures moreMeasures(const Result& r, const MoreCounts& counts, long l_min, int64_t w,
                          const MoreSettings& settings) {
    MoreMeasures q;
    const size_t w_min = static_cast<size_t>(std::max(settings.w_min, 1L));
    double lines = 0, length = 0;
    q.W_max = 0;
    // Lengths rise through the loop, so the last one found is the longest. With three lines of
    // length 2 and one of 5, W = 11 / 4 = 2.75, W_max = 5 and W_div = 0.2.
    for (size_t k = w_min; k < lengths(counts.histW); ++k)
        if (counts.histW[k] > 0) {
            lines += static_cast<double>(counts.histW[k]);
            length += static_cast<double>(counts.histW[k]) * static_cast<double>(k);
            q.W_max = static_cast<int64_t>(k);
        }
    q.W = lines > 0 ? length / lines : notANumber;
    q.W_div = q.W_max > 0 ? 1.0 / static_cast<double>(q.W_max) : notANumber;
    q.W_entr = entropy(counts.histW, w_min, lengths(counts.histW));

    q.T1_entr = normalisedEntropy(r.histT1);
    q.T2_entr = normalisedEntropy(r.histT2);
    q.RPDE = normalisedEntropy(counts.histReturn);
    double returns = 0, time = 0;
    q.NMPRT = 0;
    for (size_t k = 1; k < lengths(counts.histReturn); ++k) {
        returns += static_cast<double>(counts.histReturn[k]);
        time += static_cast<double>(counts.histReturn[k]) * static_cast<double>(k);
        // The count of the most frequent return time, not that time itself.
        q.NMPRT = std::max(q.NMPRT, counts.histReturn[k]);
    }
    q.MRT = returns > 0 ? time / returns : notANumber;

    q.NRLINE = 0;
    // A negative l_min is raised to 0 before the cast, which would otherwise turn it into a huge
    // index and skip every line.
    for (size_t k = static_cast<size_t>(std::max(l_min, 0L)); k < lengths(r.histL); ++k) q.NRLINE += r.histL[k];

    // TREND over diagonals max(1, w) .. Nemb - margin.
    const int64_t Nemb = counts.Nemb;
    // At least 1, so that last stays below Nemb: this keeps tau inside diagonalPoints and Nemb -
    // tau above zero. With Nemb = 1000, trendMargin = 0.25 and w = 10, diagonals 10 to 750 are
    // used.
    const int64_t margin = std::max<int64_t>(1, static_cast<int64_t>(std::floor(settings.trendMargin * static_cast<double>(Nemb))));
    const int64_t first = std::max<int64_t>(1, w), last = Nemb - margin;
    q.TREND = notANumber;
    // A slope needs two different lags; with one, sxx would be 0.
    if (last - first + 1 >= 2) {
        double meanTau = 0, meanRR = 0;
        const double n = static_cast<double>(last - first + 1);
        auto rr = [&](int64_t tau) {
            // Diagonal tau holds Nemb - tau pairs, so dividing by that makes short and long
            // diagonals comparable.
            return static_cast<double>(counts.diagonalPoints[tau]) / static_cast<double>(Nemb - tau);
        };
        for (int64_t tau = first; tau <= last; ++tau) meanTau += static_cast<double>(tau), meanRR += rr(tau);
        meanTau /= n;
        meanRR /= n;
        double sxy = 0, sxx = 0;
        for (int64_t tau = first; tau <= last; ++tau) {
            const double dx = static_cast<double>(tau) - meanTau;
            sxy += dx * (rr(tau) - meanRR);
            sxx += dx * dx;
        }
        // The least-squares slope of recurrence rate against lag, scaled. Rates 0.3, 0.2 and 0.1
        // at lags 1, 2 and 3 give sxy = -0.2 and sxx = 2, so a slope of -0.1 and TREND = -10000.
        q.TREND = 1e5 * sxy / sxx;
    }
    // Counts made by hand may carry no border runs.
    if (counts.border.Nemb > 0) {
        q.border = borderLineMeasures(r, counts.border, l_min);
    } else {
        const float none = std::numeric_limits<float>::quiet_NaN();
        for (BorderMeasures* rule : {&q.border.dibo, &q.border.censi, &q.border.kelo}) *rule = {none, none, none, 0};
    }
    return q;
}

// The table is built once, on the first call, and the reference stays valid afterwards. The second
// field is true for the entries that are counts or longest lengths; the trailing true is set on
// the border values widened with double{}, which would not compile for a narrowing conversion.
const std::vector<MoreMeasureColumn>& moreMeasureColumns() {
    static const std::vector<MoreMeasureColumn> columns = {
        {"W", false, [](const MoreMeasures& q) { return q.W; }},
        {"W_max", true, [](const MoreMeasures& q) { return static_cast<double>(q.W_max); }},
        {"W_div", false, [](const MoreMeasures& q) { return q.W_div; }},
        {"W_entr", false, [](const MoreMeasures& q) { return q.W_entr; }},
        {"T1_entr", false, [](const MoreMeasures& q) { return q.T1_entr; }},
        {"T2_entr", false, [](const MoreMeasures& q) { return q.T2_entr; }},
        {"RPDE", false, [](const MoreMeasures& q) { return q.RPDE; }},
        {"MRT", false, [](const MoreMeasures& q) { return q.MRT; }},
        {"NMPRT", true, [](const MoreMeasures& q) { return static_cast<double>(q.NMPRT); }},
        {"NRLINE", true, [](const MoreMeasures& q) { return static_cast<double>(q.NRLINE); }},
        {"TREND", false, [](const MoreMeasures& q) { return q.TREND; }},
        {"DET_dibo", false, [](const MoreMeasures& q) { return double{q.border.dibo.DET}; }, true},
        {"L_dibo", false, [](const MoreMeasures& q) { return double{q.border.dibo.L}; }, true},
        {"L_max_dibo", true, [](const MoreMeasures& q) { return static_cast<double>(q.border.dibo.L_max); }},
        {"L_entr_dibo", false, [](const MoreMeasures& q) { return double{q.border.dibo.L_entr}; }, true},
        {"DET_censi", false, [](const MoreMeasures& q) { return double{q.border.censi.DET}; }, true},
        {"L_censi", false, [](const MoreMeasures& q) { return double{q.border.censi.L}; }, true},
        {"L_max_censi", true, [](const MoreMeasures& q) { return static_cast<double>(q.border.censi.L_max); }},
        {"L_entr_censi", false, [](const MoreMeasures& q) { return double{q.border.censi.L_entr}; }, true},
        {"DET_kelo", false, [](const MoreMeasures& q) { return double{q.border.kelo.DET}; }, true},
        {"L_kelo", false, [](const MoreMeasures& q) { return double{q.border.kelo.L}; }, true},
        {"L_max_kelo", true, [](const MoreMeasures& q) { return static_cast<double>(q.border.kelo.L_max); }},
        {"L_entr_kelo", false, [](const MoreMeasures& q) { return double{q.border.kelo.L_entr}; }, true},
    };
    return columns;
}

}  // namespace recurrence

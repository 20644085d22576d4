// The sweep over all pairs of embedded vectors: one pass over the columns, each
// pair's distance computed once, several rows at a time (sweep_kernels.h); the
// diagonal lines, vertical lines and recurrence times are read from the bit
// masks of the decisions (sweep_columns.h). The results are those of the plain
// two-pass form, bit for bit, for any number of worker threads.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "fpstate.h"
#include "sweep_measures.h"
#include "sweep_columns.h"
#include "sweep_kernels.h"
#include "sweep_ranges.h"
#include "sweep_setup.h"
#include "tesk.h"
#include "thread_team.h"

using sweepcolumns::ColumnSweeper;
using sweepcolumns::RangeResult;
using sweepcolumns::SweepPlan;
using sweepranges::SweptColumns;

namespace {

// Worker threads of an object: the constructor's count, else TESK_THREADS (a
// positive integer; anything else is ignored), else one.
int threadCount(int requested, int64_t Nemb) {
    long long count = requested;
    if (count <= 0) {
        count = 1;
        if (const char* text = std::getenv("TESK_THREADS")) {
            long long value = 0;
            const char* end = text + std::strlen(text);
            auto parsed = std::from_chars(text, end, value);
            if (parsed.ec == std::errc() && parsed.ptr == end && end != text && value >= 1) count = value;
        }
    }
    return sweepranges::usefulThreads(count, Nemb);
}

// The meter for column i is drawn once every column before i is done, so its
// text is the same however the columns are shared out.
class ProgressLine {
public:
    ProgressLine(const tesk& rp, int64_t Nemb) : rp_(rp), Nemb_(Nemb), step_(Nemb / 100) {}
    void columnsDone(int64_t done) {
        for (; next_ < Nemb_ && next_ <= done; ++next_)
            if (step_ == 0 || next_ % step_ == 0) rp_.progressmeter(next_, Nemb_, sweepProgressLabel);
    }

private:
    const tesk& rp_;
    int64_t Nemb_, step_, next_ = 0;
};

// The range cut into pieces in column order; with several threads each takes
// the next piece that is free, so that uneven columns even out.
std::vector<RangeResult> columnPieces(const SweepPlan& plan, const SweptColumns& range, int threads) {
    const int64_t width = range.endColumn - range.firstColumn;
    const int64_t count = threads == 1 ? 1 : std::min<int64_t>(width, 16 * static_cast<int64_t>(threads));
    const std::vector<int64_t> edges = sweepranges::equalWorkEdges(plan.Nemb, range.firstColumn, range.endColumn, count);
    std::vector<RangeResult> pieces(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        pieces[k].firstColumn = edges[k];
        pieces[k].endColumn = edges[k + 1];
    }
    return pieces;
}

// Takes in the pieces in column order: the lines that cross a piece's edges
// are completed where they end, through the join partial sweeps use; counts
// add up and point lists follow each other.
class PieceJoin {
public:
    explicit PieceJoin(SweptColumns& range) : range_(range) {}
    // The piece's edge lists are used up: a piece of late columns crosses
    // some RR * Nemb lines at each edge, and the 16 pieces of every thread
    // kept whole were most of a long range's memory.
    void add(RangeResult& piece) {
        std::lock_guard<std::mutex> lock(counts_);
        if (first_) {
            range_.earlierLineEnds.swap(piece.earlierLineEnds);
            range_.openLines.swap(piece.openLines);
            first_ = false;
        } else {
            // Into the spare lists, whose room is kept from one piece to the next.
            completed_.clear();
            sweepcolumns::joinLineEdges({range_.earlierLineEnds, range_.openLines},
                                        {piece.earlierLineEnds, piece.openLines}, spareEnds_, spareOpen_, completed_);
            range_.earlierLineEnds.swap(spareEnds_);
            range_.openLines.swap(spareOpen_);
            for (int64_t length : completed_) range_.histL[length] += 2;
        }
        sweepcolumns::LineList().swap(piece.earlierLineEnds);
        sweepcolumns::LineList().swap(piece.openLines);
    }
    // The point lists one after the other, each freed once copied.
    void collectPoints(std::vector<RangeResult>& pieces) {
        if (pieces.size() == 1) {
            range_.points.swap(pieces[0].points);
            return;
        }
        size_t total = 3;  // and the end triple
        for (const RangeResult& piece : pieces) total += piece.points.size();
        range_.points.reserve(total);
        for (RangeResult& piece : pieces) {
            range_.points.insert(range_.points.end(), piece.points.begin(), piece.points.end());
            std::vector<float>().swap(piece.points);
        }
    }
    // One thread's counts, over all pieces it swept; threads may add theirs
    // while others are still sweeping.
    void addCounts(const ColumnSweeper& sweeper) {
        std::lock_guard<std::mutex> lock(counts_);
        sweeper.histL.addInto(range_.histL);
        sweeper.histV.addInto(range_.histV);
        sweeper.histT1.addInto(range_.histT1);
        sweeper.histT2.addInto(range_.histT2);
        range_.nPoints += sweeper.nPoints;
        if (sweeper.more()) sweeper.more()->addInto(*range_.more);
    }

private:
    SweptColumns& range_;
    bool first_ = true;
    sweepcolumns::LineList spareEnds_, spareOpen_;
    std::vector<int64_t> completed_;
    std::mutex counts_;
};

// One thread: progress is reported column by column.
void sweepHere(const SweepPlan& plan, SweptColumns& range, const std::function<void(int64_t)>& columnsDone) {
    std::vector<RangeResult> pieces = columnPieces(plan, range, 1);
    ColumnSweeper sweeper(plan);
    sweeper.sweep(pieces[0], columnsDone);
    PieceJoin join(range);
    join.add(pieces[0]);
    join.addCounts(sweeper);
    join.collectPoints(pieces);
    if (columnsDone) columnsDone(range.endColumn);
}

// Worker threads, this one among them, take the pieces in column order. The
// thread that finishes the piece the join waits for takes in every piece done
// from there on; this thread reports how far the join has come after each
// piece it swept.
void sweepOnThreads(const SweepPlan& plan, SweptColumns& range, int threads,
                    const std::function<void(int64_t)>& columnsDone) {
    std::vector<RangeResult> pieces = columnPieces(plan, range, threads);
    std::unique_ptr<bool[]> done(new bool[pieces.size()]());
    std::atomic<size_t> nextPiece{0};
    std::mutex mutex;  // guards done, joined and the join
    size_t joined = 0;
    int64_t reported = range.firstColumn - 1;  // by this thread alone
    PieceJoin join(range);
    // Freeing memory while other threads sweep would interrupt them all (the
    // address space changes), so each thread's state lives until the end.
    std::vector<std::unique_ptr<ColumnSweeper>> sweepers(static_cast<size_t>(threads));

    threadteam::ThreadTeam team;
    team.run(threads, [&](int k) {
        sweepers[k] = std::make_unique<ColumnSweeper>(plan);
        ColumnSweeper& sweeper = *sweepers[k];
        for (size_t r; !team.failed() && (r = nextPiece++) < pieces.size();) {
            sweeper.sweep(pieces[r], nullptr);
            int64_t joinedUpTo;
            {
                std::lock_guard<std::mutex> lock(mutex);
                done[r] = true;
                for (; joined < pieces.size() && done[joined]; ++joined) join.add(pieces[joined]);
                joinedUpTo = joined == 0 ? range.firstColumn : pieces[joined - 1].endColumn;
            }
            if (k == 0 && columnsDone && joinedUpTo > reported) columnsDone(reported = joinedUpTo);
        }
        join.addCounts(sweeper);
    });
    join.collectPoints(pieces);
    if (columnsDone && range.endColumn > reported) columnsDone(range.endColumn);
}

}  // namespace

namespace sweepranges {

namespace {

// The cost model of the split: the work of the columns before a, in units of
// one pair's decision. Every column decides Nemb pairs, and its diagonal pass
// walks the rows below it (a rows for column a), whose line starts and ends
// are scattered reads and writes over the whole plot; timed at 10^7 vectors
// a row of that pass costs about one decision, so that with Nemb per column
// alone the last range of a split took twice the first.
int64_t pairsBefore(int64_t a, int64_t Nemb) { return a * Nemb + a * a / 2; }

}  // namespace

std::vector<int64_t> equalWorkEdges(int64_t Nemb, int64_t firstColumn, int64_t endColumn, int64_t count) {
    std::vector<int64_t> edges(static_cast<size_t>(count) + 1, firstColumn);
    edges[count] = endColumn;
    const int64_t before = pairsBefore(firstColumn, Nemb);
    const int64_t total = pairsBefore(endColumn, Nemb) - before;
    for (int64_t k = 1; k < count; ++k) {
        // k/count of the work, rounded down, without overflowing k*total.
        const int64_t target = before + (total / count) * k + (total % count) * k / count;
        // The first column at which that much is done, leaving every range at least one column.
        int64_t low = edges[k - 1] + 1, high = endColumn - (count - k);
        while (low < high) {
            const int64_t mid = low + (high - low) / 2;
            if (pairsBefore(mid, Nemb) >= target)
                high = mid;
            else
                low = mid + 1;
        }
        edges[k] = low;
    }
    return edges;
}

int usefulThreads(int64_t requested, int64_t width) {
    const int64_t machineLimit = std::max<int64_t>(64, std::thread::hardware_concurrency());
    return static_cast<int>(std::min({std::max<int64_t>(requested, 1), machineLimit, std::max<int64_t>(width, 1)}));
}

void sweepColumns(const SweepPlan& plan, SweptColumns& range, int threads, const std::function<void(int64_t)>& columnsDone) {
    if (threads == 1)
        sweepHere(plan, range, columnsDone);
    else
        sweepOnThreads(plan, range, threads, columnsDone);
}

}  // namespace sweepranges

float* tesk::rpvector() {
    DefaultFloatingPointState fpstate;
    // A series shorter than one embedded vector gives an empty plot.
    const int64_t vectors = Nemb > 0 ? Nemb : 0;
    startSweep(*this, vectors);
    ProgressLine progress(*this, vectors);

    if (vectors > 0) {
        const int workers = threadCount(threads, vectors);
        const sweepsetup::SweepSetup setup(
            {x, y, ncols, m, t, type, normType, vectors, w, e, distPlot, keepPoints != 0, /*oneRange=*/workers == 1});
        const SweepPlan& plan = setup.plan();

        // The whole plot is one range: the object's histograms take the counts.
        SweptColumns whole;
        whole.endColumn = vectors;
        whole.histL.swap(histL);
        whole.histV.swap(histV);
        whole.histT1.swap(histT1);
        whole.histT2.swap(histT2);
        std::function<void(int64_t)> columnsDone;
        if (!silent) columnsDone = [&](int64_t a) { progress.columnsDone(a); };
        sweepranges::sweepColumns(plan, whole, workers, columnsDone);
        sweepcolumns::closeLastLines(whole.openLines, vectors, whole.histL);
        histL.swap(whole.histL);
        histV.swap(whole.histV);
        histT1.swap(whole.histT1);
        histT2.swap(whole.histT2);
        nPoints = whole.nPoints;
        points.swap(whole.points);
    }

    return finishSweep(*this, vectors);
}

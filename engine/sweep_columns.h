// The fast sweep over a contiguous range of columns.
//
// Column a's decisions for all rows j come from one kernel call, packed into
// 64-bit words. Everything else is read from the runs of set bits:
// - the column pass: points, vertical lines and both recurrence times of the
//   column come from its maximal runs of points and from the Theiler band;
// - the diagonal pass: the pairs (i+j, j) of diagonal i are the rows b <= a of
//   the columns a = i+j, with the same distance arguments in the same order,
//   so a line of diagonal i = a-b starts where row b of column a recurs and
//   row b-1 of column a-1 does not, and ends where the reverse holds. Each
//   diagonal keeps only the column where its current line began.
// A range that does not start at column 0 cannot know where the lines that
// reach into it began; it reports their ends and the lines still open at its
// last column, and joinLineEdges completes them when adjacent ranges are joined.
//
// A symmetric plot (RP, JRP) swept as one range may take one triangle only:
// column a's rows 0 .. a. Pair (a, b) decides as (b, a) does, so the rows of
// column c above its diagonal arrive as row c of the later columns. Each
// column keeps a tail (the run of points still open, its last counted point
// and line start), and every 64 columns a transpose of their rows hands each
// tail the runs it continues with.
#ifndef TESK_SWEEP_COLUMNS_H
#define TESK_SWEEP_COLUMNS_H

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "count_cells.h"
#include "sweep_kernels.h"
#include "sweep_more.h"

namespace sweepcolumns {

// The start of a line that began before the range.
constexpr int64_t beganBefore = -1;

// What every range shares, read only.
struct SweepPlan {
    int64_t Nemb = 0;
    int64_t w = 0;                  // Theiler window
    int64_t firstLineDiagonal = 0;  // diagonals below max(w, 0) build no lines
    bool distPlot = false;
    bool keepPoints = false;
    bool halfSquare = false;        // rows 0 .. a of column a only; all columns in one range
    // The more measures' counts made in the column pass (sweep_more.h): over
    // the full square only, never a distance plot.
    bool countMore = false;
    bool borderWhiteLines = true;
    sweepkernels::ColumnJob job{};
    sweepkernels::ColumnKernel kernel = nullptr;
};

// Lines that cross the edges of a range, (diagonal, column) pairs in
// increasing diagonal order: a diagonal holds at most one line at an edge.
using LineList = std::vector<std::pair<int64_t, int64_t>>;

// A tail without an open run.
constexpr int64_t noRun = -2;

// What a range of columns leaves for the join, besides the counts. Neighbouring
// ranges are filled by different threads at the same time: each on its own
// cache lines.
struct alignas(128) RangeResult {
    int64_t firstColumn = 0, endColumn = 0;
    std::vector<float> points;
    // Lines that began before the range and ended in it: (diagonal, column after their last point).
    LineList earlierLineEnds;
    // Lines still running in its last column: (diagonal, first column, or beganBefore).
    LineList openLines;
};

// The working state of one thread; its counts add up over all ranges it sweeps.
class ColumnSweeper {
public:
    explicit ColumnSweeper(const SweepPlan& plan);

    // Sweeps columns result.firstColumn .. result.endColumn-1; beforeColumn(a),
    // when given, runs before column a.
    void sweep(RangeResult& result, const std::function<void(int64_t)>& beforeColumn);

    // The same sweep a column at a time, for callers that step several
    // sweepers together: begin, then column(a) for each a of the range in
    // order, then end.
    void begin(RangeResult& result);
    void column(int64_t a, RangeResult& result);
    void end(RangeResult& result);

    // Decisions made elsewhere instead of by the plan's kernel (one distance
    // pass compared with several thresholds): decide(a, words, recurs) fills
    // recurs[0 .. words-1] for rows 0 .. 64*words-1 of column a. Not with a
    // distance plot's point list, which needs the kernel's distances.
    using Decide = std::function<void(int64_t a, int64_t words, uint64_t* recurs)>;
    void decideWith(Decide decide) { decide_ = std::move(decide); }

    CountCells histL, histV, histT1, histT2;
    int64_t nPoints = 0;
    // The more measures' counts of the columns swept, with plan.countMore; else null.
    const sweepmore::MoreTally* more() const { return more_.get(); }

private:
    // Where a tail stands between blocks: the last counted point and line
    // start of its column (0: none).
    struct TailLast {
        int32_t point, lineStart;
    };
    class RunCounter;

    void computeColumn(int64_t a, int64_t words, float* values);
    int64_t lineRowWords(int64_t a, int64_t& top) const;
    void startAfterColumn(int64_t a, RangeResult& result);
    void diagonalTransitions(int64_t a, RangeResult& result);
    void columnRuns(int64_t a, int64_t words, RangeResult& result);
    int64_t deferRunThrough(int64_t a);
    void keepRows(int64_t a, RangeResult& result);
    void blockTails(RangeResult& result);
    void finishTails(RangeResult& result);
    void appendPoints(int64_t a, int64_t start, int64_t end, RangeResult& result);

    const SweepPlan plan_;  // a copy: read in the inner loops, on this thread's own cache lines
    int64_t words_;
    std::vector<uint64_t> recurs_;           // decisions of the current column
    std::vector<uint64_t> lineRows_;         // its rows on line-building diagonals
    std::vector<uint64_t> previousLineRows_;
    std::vector<float> values_;              // distances of the current column (distance plot with a point list)
    std::vector<float> scratch_;
    std::vector<int32_t> lineStart_;         // per diagonal: the column where its current line began, or beganBefore
    // Over one triangle the tails are met 64 columns at a time: rows 0 .. a-1
    // of each column a of the block, which a transpose turns into rows.
    bool tails_ = false;
    std::vector<uint64_t> blockRows_;        // column blockStart_+s at s*words_
    int64_t blockStart_ = 0, blockColumns_ = 0;
    std::vector<int32_t> openRun_;           // per column: the first row of its run of points open after the last block, or noRun
    std::vector<TailLast> last_;
    Decide decide_;
    std::unique_ptr<sweepmore::MoreTally> more_;
    // A chunk of a column's changes (sweep_columns.cpp), as words, then as
    // rows: the column pass's run edges or the diagonal pass's line starts,
    // and the diagonal pass's line ends.
    sweepkernels::SetBitRows setBitRows_ = nullptr;
    std::vector<uint64_t> changeWords_, endWords_;
    std::vector<int32_t> changeRows_, endRows_;
    uint64_t lastWordRows_ = 0;              // the rows of the last word that are vectors
};

// The edge lines of one range, or of several adjacent ranges joined.
struct LineEdges {
    const LineList& earlierLineEnds;
    const LineList& openLines;
};

// The one join of adjacent ranges, for the worker threads and for partial
// sweeps alike: before ends where after begins. Lines of after that began
// before it take their first column from before's open lines; those that began
// before both stay open at the joined range's first edge. Writes the joined
// edges (in increasing diagonal order) and appends the length of every line
// the join completes (each stands for itself and its mirror image). Throws
// std::invalid_argument when the edges do not fit together.
void joinLineEdges(LineEdges before, LineEdges after, LineList& joinedEarlierLineEnds, LineList& joinedOpenLines,
                   std::vector<int64_t>& completedLengths);

// Counts into histL the lines still running in the last column, once the
// range that reaches it starts at column 0 (every start known). Only a line
// over the whole main diagonal has no mirror image and is counted once.
void closeLastLines(const LineList& openLines, int64_t Nemb, std::vector<int64_t>& histL);

}  // namespace sweepcolumns

#endif

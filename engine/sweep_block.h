// One contiguous block of columns of the fast sweep.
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
// A block that does not start at column 0 cannot know where the lines that
// reach into it began; it records their ends and the caller joins the blocks.
#ifndef TESK_SWEEP_BLOCK_H
#define TESK_SWEEP_BLOCK_H

#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "sweep_kernels.h"

namespace sweepblock {

// lineStart of a line that began before the block.
constexpr int64_t beganInEarlierBlock = -1;

// What every block shares, read only.
struct SweepPlan {
    int64_t Nemb = 0;
    int64_t w = 0;             // Theiler window
    int64_t firstLineDiagonal = 0;  // diagonals below max(w, 0) build no lines
    bool distPlot = false;
    bool keepPoints = false;
    sweepkernels::ColumnJob job{};
    sweepkernels::ColumnKernel kernel = nullptr;
};

class BlockSweep {
public:
    BlockSweep(const SweepPlan& plan, int64_t firstColumn, int64_t endColumn);

    // Sweeps the columns; beforeColumn(a) runs before column a, afterColumn(a) after it.
    void run(const std::function<void(int64_t)>& beforeColumn, const std::function<void(int64_t)>& afterColumn);

    int64_t firstColumn, endColumn;
    std::vector<int64_t> histL, histV, histT1, histT2;
    int64_t nPoints = 0;
    std::vector<float> points;
    // Per diagonal: the column where its current line began, or beganInEarlierBlock.
    std::vector<int64_t> lineStart;
    // Lines that began before the block and ended in it: (diagonal, column after their last point).
    std::vector<std::pair<int64_t, int64_t>> earlierLineEnds;
    // Rows of the last column that lie on a line-building diagonal and recur.
    std::vector<uint64_t> lastDiagonalRows;

private:
    void computeColumn(int64_t a, int64_t words, float* values);
    int64_t lineRowWords(int64_t a, int64_t& top) const;
    void startAfterColumn(int64_t a);
    void diagonalTransitions(int64_t a);
    void verticalRun(int64_t a, int64_t start, int64_t end);
    void countedPiece(int64_t a, int64_t start, int64_t end);
    void lineStartRow(int64_t j);

    const SweepPlan& plan_;
    int64_t words_;
    std::vector<uint64_t> recurs_;       // decisions of the current column
    std::vector<uint64_t> lineRows_;     // its rows on line-building diagonals
    std::vector<uint64_t> previousLineRows_;
    std::vector<float> values_;          // distances of the current column (distance plot with a point list)
    std::vector<float> scratch_;
    // Column state of the recurrence times; index 0 also stands for "none".
    int64_t lastPoint_ = 0, lastStart_ = 0;
    int64_t bandBegin_ = 0, bandEnd_ = 0;  // Theiler band of the current column, [begin, end)
};

}  // namespace sweepblock

#endif

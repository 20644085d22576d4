// The fast sweep over a contiguous range of columns (see sweep_columns.h).
#include "sweep_columns.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace sweepcolumns {

namespace {

int64_t wordsFor(int64_t rows) { return rows > 0 ? (rows + 63) / 64 : 0; }

// Bits 0 .. count-1 of a word (count 1..64).
uint64_t lowBits(int64_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

int64_t setBits(const uint64_t* bits, int64_t words) {
    int64_t count = 0;
    for (int64_t k = 0; k < words; ++k) count += __builtin_popcountll(bits[k]);
    return count;
}

// A tail that leaves nothing to finish for a range whose first column is first.
bool leavesNothing(const recurrence::ColumnTail& t, int64_t first) {
    if (t.column >= first) return t.lastPoint == 0 && t.lastLineStart == 0 && t.openRun == noRun;
    return t.lastPoint == beganBefore && t.lastLineStart == beganBefore && t.enteringRunEnd == beganBefore &&
           (t.openRun == noRun || t.openRun == beganBefore);
}

template <class F>
void forEachBit(uint64_t word, int64_t base, F f) {
    while (word) {
        f(base + __builtin_ctzll(word));
        word &= word - 1;
    }
}

}  // namespace

ColumnSweeper::ColumnSweeper(const SweepPlan& plan) : plan_(plan), words_(wordsFor(plan.Nemb)) {
    // The line starts are held in 32 bits, half the cache they would need
    // in 64; a sweep of 2^31 vectors (2^62 pairs) would not end anyway.
    if (plan.Nemb > INT32_MAX)
        throw std::length_error("the sweep takes at most " + std::to_string(INT32_MAX) + " embedded vectors");
    const size_t cells = static_cast<size_t>(plan.Nemb) + 2;
    histL.assign(cells, 0);
    histV.assign(cells, 0);
    histT1.assign(cells, 0);
    histT2.assign(cells, 0);
    lineStart_.assign(static_cast<size_t>(plan.Nemb), beganBefore);
    recurs_.assign(static_cast<size_t>(words_), 0);
    lineRows_.assign(static_cast<size_t>(words_), 0);
    previousLineRows_.assign(static_cast<size_t>(words_), 0);
    if (plan.halfSquare && !plan.distPlot) {
        previousRows_.assign(static_cast<size_t>(words_), 0);
        tails_.resize(static_cast<size_t>(plan.Nemb));
        heads_.resize(static_cast<size_t>(plan.Nemb));
    }
    if (plan.distPlot && plan.keepPoints) values_.assign(static_cast<size_t>(words_) * 64, 0.0f);
    scratch_.assign(static_cast<size_t>(2 * plan.job.components), 0.0f);
}

void ColumnSweeper::computeColumn(int64_t a, int64_t words, float* values) {
    if (decide_)
        decide_(a, words, recurs_.data());
    else
        plan_.kernel(plan_.job, a, words, recurs_.data(), values, scratch_.data());
}

// Words of column a that hold rows on line-building diagonals (rows 0 .. top).
int64_t ColumnSweeper::lineRowWords(int64_t a, int64_t& top) const {
    top = a - plan_.firstLineDiagonal;
    return top >= 0 ? top / 64 + 1 : 0;
}

// The lines running through column a: the state a range starting at a+1 begins with.
void ColumnSweeper::startAfterColumn(int64_t a, RangeResult& result) {
    int64_t top;
    const int64_t words = lineRowWords(a, top);
    const bool tails = !previousRows_.empty();
    if (tails) {
        // Rows 0 .. a of column a: which of the earlier columns' runs reach into the range.
        const int64_t rowWords = a / 64 + 1;
        computeColumn(a, rowWords, nullptr);
        for (int64_t k = 0; k < rowWords; ++k) previousRows_[k] = recurs_[k];
        previousRows_[rowWords - 1] &= lowBits(a - 64 * (rowWords - 1) + 1);
        for (int64_t c = 0; c <= a; ++c) {
            const bool open = (previousRows_[c / 64] >> (c % 64)) & 1;
            tails_[c] = {static_cast<int32_t>(open ? beganBefore : noRun), beganBefore, beganBefore};
            heads_[c] = {beganBefore, beganBefore, beganBefore};
        }
    }
    if (words == 0) return;
    if (!tails) computeColumn(a, words, nullptr);
    for (int64_t k = 0; k < words; ++k) previousLineRows_[k] = recurs_[k];
    previousLineRows_[words - 1] &= lowBits(top - 64 * (words - 1) + 1);
    // Room for every end of these lines up front: growing a list would free
    // memory while other threads sweep.
    result.earlierLineEnds.reserve(static_cast<size_t>(setBits(previousLineRows_.data(), words)));
    for (int64_t k = 0; k < words; ++k)
        forEachBit(previousLineRows_[k], 64 * k, [&](int64_t b) { lineStart_[a - b] = beganBefore; });
}

void ColumnSweeper::diagonalTransitions(int64_t a, RangeResult& result) {
    int64_t top;
    const int64_t words = lineRowWords(a, top);
    uint64_t carried = 0;
    for (int64_t k = 0; k < words; ++k) {
        uint64_t now = recurs_[k];
        if (k == words - 1) now &= lowBits(top - 64 * k + 1);
        lineRows_[k] = now;
        // Row b-1 of column a-1 moved to row b: the same diagonal, one step back.
        const uint64_t previous = previousLineRows_[k];
        const uint64_t before = (previous << 1) | carried;
        carried = previous >> 63;
        if (now == before) continue;
        forEachBit(now & ~before, 64 * k, [&](int64_t b) { lineStart_[a - b] = static_cast<int32_t>(a); });
        // A line that ended in column a-1: doubled for its mirror image (it is
        // shorter than Nemb, so it is not the whole main diagonal).
        forEachBit(before & ~now, 64 * k, [&](int64_t b) {
            const int64_t i = a - b;
            if (lineStart_[i] == beganBefore)
                result.earlierLineEnds.emplace_back(i, a);
            else
                histL[a - lineStart_[i]] += 2;
        });
    }
    lineRows_.swap(previousLineRows_);
}

void ColumnSweeper::appendPoints(int64_t a, int64_t start, int64_t end, RangeResult& result) {
    std::vector<float>& points = result.points;
    const size_t used = points.size();
    points.resize(used + 3 * static_cast<size_t>(end - start));
    float* out = points.data() + used;
    const float column = static_cast<float>(a + 1);
    for (int64_t j = start; j < end; ++j) {
        *out++ = column;
        *out++ = static_cast<float>(j + 1);
        *out++ = plan_.distPlot ? values_[j] : 1.0f;
    }
}

// The column pass of one column, run by run in row order; a counter can move
// from column to column (the tails) and adds its totals into the sweeper at
// flush. Index 0 also stands for "none" in lastPoint and lastLineStart, and
// beganBefore for none yet in a range that does not start at column 0.
class ColumnSweeper::RunCounter {
public:
    RunCounter(ColumnSweeper& sweeper, RangeResult& result)
        : sweeper_(sweeper), result_(result), V_(sweeper.histV.data()), T1_(sweeper.histT1.data()),
          T2_(sweeper.histT2.data()), keepPoints_(sweeper.plan_.keepPoints) {}

    // Counting moves to column c.
    void at(int64_t c, int64_t lastPoint, int64_t lastLineStart, TailHead* head) {
        c_ = c;
        lastPoint_ = lastPoint;
        lastLineStart_ = lastLineStart;
        head_ = head;
        const int64_t Nemb = sweeper_.plan_.Nemb, w = sweeper_.plan_.w;
        // The Theiler band: rows j with c-w < j < c+w, [bandBegin, bandEnd).
        bandBegin_ = bandEnd_ = 0;
        if (w > 0) {
            bandBegin_ = w - 1 >= c ? 0 : c - w + 1;
            bandEnd_ = w - 1 >= Nemb - c ? Nemb : c + w;
        }
    }
    int64_t lastPoint() const { return lastPoint_; }
    int64_t lastLineStart() const { return lastLineStart_; }
    bool clearOfBand(int64_t start, int64_t end) const { return end <= bandBegin_ || start >= bandEnd_; }
    bool wordClearOfBand(int64_t k) const { return 64 * (k + 1) <= bandBegin_ || 64 * k >= bandEnd_; }

    // A point standing alone at row j, outside the band: a vertical line of
    // one point, and both recurrence times from the point before (a point at
    // row 0 is none, and row 1 begins a line whenever it is counted).
    void alonePoint(int64_t j) {
        linkTime(T1_, lastPoint_, j, &TailHead::firstPoint);
        linkTime(T2_, lastLineStart_, j, &TailHead::firstLineStart);
        lastPoint_ = lastLineStart_ = j;
    }
    void alonePoints(int64_t count) {
        V_[1] += count;
        counted_ += count;
    }

    // A whole run of points start .. end-1: one vertical line of its counted
    // points. Points inside the Theiler band neither count nor break it.
    void run(int64_t start, int64_t end) {
        if (start >= 2 && clearOfBand(start, end)) {
            // The common case, all counted and past the start of the column.
            const int64_t length = end - start;
            V_[length] += 1;
            counted_ += length;
            lineStart(start);
            countedPiece(start, end);
            return;
        }
        const int64_t length = piece(start, end, true);
        if (length > 0) V_[length] += 1;
    }

    // Points start .. end-1 of a run that began at start (begins) or runs on
    // from rows before start; returns how many count. The line is left to
    // whoever knows where the run began and ends.
    int64_t piece(int64_t start, int64_t end, bool begins) {
        if (start >= end) return 0;  // a run from before the range that ends at its first column
        const int64_t inBand = std::max<int64_t>(0, std::min(end, bandEnd_) - std::max(start, bandBegin_));
        const int64_t length = end - start - inBand;
        counted_ += length;
        auto isCounted = [&](int64_t j) { return j < bandBegin_ || j >= bandEnd_; };
        // Row 1 begins a line whenever it is counted: no gap before it is needed.
        if (start >= 1 && isCounted(start) && (begins || start == 1)) lineStart(start);
        if (start == 0 && end >= 2 && isCounted(1)) lineStart(1);
        const int64_t belowEnd = std::min(end, bandBegin_);
        if (start < belowEnd) countedPiece(start, belowEnd);
        const int64_t aboveStart = std::max(start, bandEnd_);
        if (aboveStart < end) countedPiece(aboveStart, end);
        return length;
    }

    void flush() {
        T1_[1] += unitTimes_;
        sweeper_.nPoints += counted_;
        unitTimes_ = counted_ = 0;
    }

private:
    // A time from the previous event to j; the first event of a column
    // before the range is kept for the join instead.
    void linkTime(int64_t* hist, int64_t previous, int64_t j, int32_t TailHead::*first) {
        if (previous > 0)
            hist[j - previous] += 1;
        else if (previous < 0 && head_->*first < 0)
            head_->*first = static_cast<int32_t>(j);
    }
    // Row j begins a vertical line: the second recurrence time runs from the previous start.
    void lineStart(int64_t j) {
        linkTime(T2_, lastLineStart_, j, &TailHead::firstLineStart);
        lastLineStart_ = j;
    }
    // Counted points start .. end-1, all consecutive. First recurrence times:
    // from the previous counted point, unless it lies at index 0, then 1
    // between neighbours.
    void countedPiece(int64_t start, int64_t end) {
        linkTime(T1_, lastPoint_, start, &TailHead::firstPoint);
        unitTimes_ += end - start - 1 - (start == 0 && end - start >= 2 ? 1 : 0);
        lastPoint_ = end - 1;
        if (keepPoints_) sweeper_.appendPoints(c_, start, end, result_);
    }

    ColumnSweeper& sweeper_;
    RangeResult& result_;
    int64_t* const V_;
    int64_t* const T1_;
    int64_t* const T2_;
    const bool keepPoints_;
    int64_t c_ = 0, bandBegin_ = 0, bandEnd_ = 0;
    int64_t lastPoint_ = 0, lastLineStart_ = 0;
    TailHead* head_ = nullptr;
    int64_t unitTimes_ = 0, counted_ = 0;
};

// Over one triangle the run of points through row a, column a's last row,
// may go on above it: it is taken out of the column's words and left to the
// tail. Returns its first row, or noRun.
int64_t ColumnSweeper::deferRunThrough(int64_t a) {
    int64_t k = a / 64;
    uint64_t below = lowBits(a % 64 + 1);
    if (!((recurs_[k] >> (a % 64)) & 1)) return noRun;
    for (;; --k, below = ~uint64_t{0}) {
        const uint64_t gaps = ~recurs_[k] & below;
        if (gaps != 0) {
            const int highestGap = 63 - __builtin_clzll(gaps);
            recurs_[k] &= ~(below & ~lowBits(highestGap + 1));
            return 64 * k + highestGap + 1;
        }
        recurs_[k] &= ~below;
        if (k == 0) return 0;
    }
}

// The column pass over rows 0 .. 64*words-1 of column a (all of it over the
// full square), from its runs of points.
void ColumnSweeper::columnRuns(int64_t a, int64_t words, RangeResult& result) {
    RunCounter counter(*this, result);
    counter.at(a, 0, 0, nullptr);
    const bool tails = !previousRows_.empty();
    // In a distance plot every pair is a point; the decisions still give the
    // diagonal lines.
    if (plan_.distPlot) {
        counter.run(0, plan_.Nemb);
        counter.flush();
        return;
    }
    const int64_t deferred = tails ? deferRunThrough(a) : noRun;
    const bool keepPoints = plan_.keepPoints;
    // The maximal runs of set bits, continuing across words. A run begins at
    // a set bit whose lower neighbour is clear and ends at one whose upper
    // neighbour is clear, so the k-th begin and the k-th end belong together.
    const uint64_t* bits = recurs_.data();
    int64_t openStart = -1;
    uint64_t below = 0;
    for (int64_t k = 0; k < words; ++k) {
        const uint64_t word = bits[k];
        if (word == 0) {
            below = 0;
            continue;
        }
        const uint64_t above = k + 1 < words ? bits[k + 1] << 63 : 0;
        uint64_t begins = word & ~((word << 1) | below);
        uint64_t ends = word & ~((word >> 1) | above);
        below = word >> 63;
        const int64_t base = 64 * k;
        // Points that stand alone, the common case of a sparse plot.
        if (begins == ends && counter.wordClearOfBand(k) && !keepPoints) {
            int64_t alone = 0;
            for (; begins; begins &= begins - 1, ++alone) counter.alonePoint(base + __builtin_ctzll(begins));
            counter.alonePoints(alone);
            continue;
        }
        while (ends) {
            const int64_t end = base + __builtin_ctzll(ends) + 1;
            ends &= ends - 1;
            int64_t start = openStart;
            if (start < 0) {
                start = base + __builtin_ctzll(begins);
                begins &= begins - 1;
            }
            openStart = -1;
            counter.run(start, end);
        }
        if (begins) openStart = base + __builtin_ctzll(begins);
    }
    counter.flush();
    if (tails) tails_[a] = {static_cast<int32_t>(deferred), static_cast<int32_t>(counter.lastPoint()),
                            static_cast<int32_t>(counter.lastLineStart())};
}

// Over one triangle: rows r < a that changed between columns a-1 and a are
// where runs of points of column r begin (at row a) or end (before row a).
void ColumnSweeper::rowTransitions(int64_t a, RangeResult& result) {
    RunCounter counter(*this, result);
    const int64_t words = a / 64 + 1;
    for (int64_t k = 0; k < words; ++k) {
        const uint64_t now = recurs_[k], before = previousRows_[k];
        previousRows_[k] = now;
        uint64_t change = now ^ before;
        if (k == words - 1) change &= lowBits(a % 64 + 1) >> 1;  // row a is column a's own
        if (change == 0) continue;
        forEachBit(change & now, 64 * k, [&](int64_t r) { tails_[r].openRun = static_cast<int32_t>(a); });
        forEachBit(change & before, 64 * k, [&](int64_t r) { tailRunEnds(counter, r, a); });
    }
    counter.flush();
}

// The run of points of column c's tail ends before row end.
void ColumnSweeper::tailRunEnds(RunCounter& counter, int64_t c, int64_t end) {
    Tail& tail = tails_[c];
    counter.at(c, tail.lastPoint, tail.lastLineStart, &heads_[c]);
    if (tail.openRun == beganBefore) {
        counter.piece(firstColumn_, end, false);
        heads_[c].enteringRunEnd = static_cast<int32_t>(end);
    } else {
        counter.run(tail.openRun, end);
    }
    tail = {static_cast<int32_t>(noRun), static_cast<int32_t>(counter.lastPoint()), static_cast<int32_t>(counter.lastLineStart())};
}

// The tails at the range's last column: the points of the runs still open
// are counted, and every tail with something left to finish is handed on.
void ColumnSweeper::finishTails(RangeResult& result) {
    const int64_t first = firstColumn_, end = result.endColumn;
    RunCounter counter(*this, result);
    for (int64_t k = 0; k <= (end - 1) / 64; ++k)
        forEachBit(previousRows_[k], 64 * k, [&](int64_t c) {
            Tail& tail = tails_[c];
            counter.at(c, tail.lastPoint, tail.lastLineStart, &heads_[c]);
            if (tail.openRun == beganBefore)
                counter.piece(first, end, false);
            else
                counter.piece(tail.openRun, end, true);
            tail.lastPoint = static_cast<int32_t>(counter.lastPoint());
            tail.lastLineStart = static_cast<int32_t>(counter.lastLineStart());
        });
    counter.flush();
    TailList& out = result.columnTails;
    out.clear();
    for (int64_t c = 0; c < end; ++c) {
        const Tail& tail = tails_[c];
        recurrence::ColumnTail t;
        t.column = c;
        if (c < first) {
            t.firstPoint = heads_[c].firstPoint;
            t.firstLineStart = heads_[c].firstLineStart;
            t.enteringRunEnd = heads_[c].enteringRunEnd;
        }
        t.lastPoint = tail.lastPoint;
        t.lastLineStart = tail.lastLineStart;
        t.openRun = tail.openRun;
        if (!leavesNothing(t, first)) out.push_back(t);
    }
}

void ColumnSweeper::begin(RangeResult& result) {
    firstColumn_ = result.firstColumn;
    std::fill(lineRows_.begin(), lineRows_.end(), 0);
    std::fill(previousLineRows_.begin(), previousLineRows_.end(), 0);
    std::fill(previousRows_.begin(), previousRows_.end(), 0);
    if (result.firstColumn > 0) startAfterColumn(result.firstColumn - 1, result);
    lastWordRows_ = lowBits(plan_.Nemb - 64 * (words_ - 1));
}

void ColumnSweeper::column(int64_t a, RangeResult& result) {
    if (plan_.halfSquare) {
        const int64_t words = a / 64 + 1;
        computeColumn(a, words, nullptr);
        recurs_[words - 1] &= lowBits(a % 64 + 1);
        diagonalTransitions(a, result);
        if (!previousRows_.empty()) rowTransitions(a, result);
        columnRuns(a, words, result);
        return;
    }
    computeColumn(a, words_, values_.empty() ? nullptr : values_.data());
    recurs_[words_ - 1] &= lastWordRows_;
    diagonalTransitions(a, result);
    columnRuns(a, words_, result);
}

void ColumnSweeper::end(RangeResult& result) {
    if (!previousRows_.empty()) finishTails(result);
    const int64_t last = result.endColumn - 1;
    result.openLines.reserve(static_cast<size_t>(setBits(previousLineRows_.data(), words_)));
    for (int64_t k = 0; k < words_; ++k)
        forEachBit(previousLineRows_[k], 64 * k, [&](int64_t b) { result.openLines.emplace_back(last - b, lineStart_[last - b]); });
    // Rows upwards are diagonals downwards; the ends come in column order.
    std::reverse(result.openLines.begin(), result.openLines.end());
    std::sort(result.earlierLineEnds.begin(), result.earlierLineEnds.end());
}

void ColumnSweeper::sweep(RangeResult& result, const std::function<void(int64_t)>& beforeColumn) {
    begin(result);
    for (int64_t a = result.firstColumn; a < result.endColumn; ++a) {
        if (beforeColumn) beforeColumn(a);
        column(a, result);
    }
    end(result);
}

void joinLineEdges(LineEdges before, LineEdges after, LineList& joinedEarlierLineEnds, LineList& joinedOpenLines,
                   std::vector<int64_t>& completedLengths) {
    joinedEarlierLineEnds.clear();
    joinedOpenLines.clear();
    // Every line open at before's last column continues into after's first
    // column: after reports it as an earlier line's end or as a line open
    // since before it. All lists ascend by diagonal, so one walk pairs them.
    const LineList& open = before.openLines;
    size_t next = 0, found = 0;
    auto startOf = [&](int64_t diagonal) {
        while (next < open.size() && open[next].first < diagonal) ++next;
        if (next == open.size() || open[next].first != diagonal)
            throw std::invalid_argument("The partial sweeps do not fit together: a line on diagonal " +
                                        std::to_string(diagonal) +
                                        " reaches into the later one but is not open at the end of the earlier one; "
                                        "merge partials of adjacent ranges of one series made with the same parameters.");
        ++found;
        return open[next].second;
    };
    const LineList& earlier = before.earlierLineEnds;
    size_t kept = 0;
    // The two lists of ends hold different diagonals: a line open through all
    // of before cannot also have ended in it.
    auto keepEarlierUpTo = [&](int64_t diagonal) {
        for (; kept < earlier.size() && earlier[kept].first < diagonal; ++kept) joinedEarlierLineEnds.push_back(earlier[kept]);
    };
    for (const auto& [diagonal, endColumn] : after.earlierLineEnds) {
        const int64_t start = startOf(diagonal);
        if (start == beganBefore) {
            keepEarlierUpTo(diagonal);
            joinedEarlierLineEnds.emplace_back(diagonal, endColumn);
        } else {
            completedLengths.push_back(endColumn - start);
        }
    }
    keepEarlierUpTo(INT64_MAX);
    next = 0;
    for (const auto& [diagonal, start] : after.openLines)
        joinedOpenLines.emplace_back(diagonal, start == beganBefore ? startOf(diagonal) : start);
    if (found != open.size())
        throw std::invalid_argument("The partial sweeps do not fit together: lines open at the end of the earlier one "
                                    "do not reach into the later one; merge partials of adjacent ranges of one series "
                                    "made with the same parameters.");
}

void closeLastLines(const LineList& openLines, int64_t Nemb, std::vector<int64_t>& histL) {
    for (const auto& line : openLines) {
        const int64_t length = Nemb - line.second;
        histL[length] += length == Nemb ? 1 : 2;
    }
}

int64_t countedRows(int64_t c, int64_t start, int64_t end, int64_t w, int64_t Nemb) {
    if (w <= 0) return end - start;
    const int64_t bandBegin = w - 1 >= c ? 0 : c - w + 1;
    const int64_t bandEnd = w - 1 >= Nemb - c ? Nemb : c + w;
    return end - start - std::max<int64_t>(0, std::min(end, bandEnd) - std::max(start, bandBegin));
}

namespace {

[[noreturn]] void tailsMisfit(int64_t c, const char* why) {
    throw std::invalid_argument("The partial sweeps do not fit together: the rows above the diagonal of column " +
                                std::to_string(c) + " " + why +
                                "; merge partials of adjacent ranges of one series made with the same parameters.");
}

// Column c's tail in before (a) continued by its tail in after (b).
recurrence::ColumnTail continued(const recurrence::ColumnTail& a, const recurrence::ColumnTail& b, int64_t w,
                                 int64_t Nemb, TailCounts& completed) {
    const int64_t c = a.column;
    const bool runReachesAfter = a.openRun != noRun;
    if (runReachesAfter != (b.enteringRunEnd != beganBefore || b.openRun == beganBefore))
        tailsMisfit(c, "end with a run of points in one partial but do not go on with it in the next");
    recurrence::ColumnTail t = a;
    // The first point and line start in after take their times from the last
    // ones in before; when before had none in a column before it, they stay
    // the first of the joined range.
    auto link = [&](int64_t last, int64_t next, std::vector<int64_t>& times, int64_t& first) {
        if (next == beganBefore) return;
        if (last > 0) {
            if (next <= last) tailsMisfit(c, "go back in the later partial");
            times.push_back(next - last);
        } else if (last == beganBefore) {
            first = next;
        }
    };
    link(a.lastPoint, b.firstPoint, completed.T1, t.firstPoint);
    link(a.lastLineStart, b.firstLineStart, completed.T2, t.firstLineStart);
    if (b.lastPoint != beganBefore) t.lastPoint = b.lastPoint;
    if (b.lastLineStart != beganBefore) t.lastLineStart = b.lastLineStart;
    if (!runReachesAfter || b.enteringRunEnd != beganBefore) {
        if (runReachesAfter) {
            if (a.openRun == beganBefore) {
                t.enteringRunEnd = b.enteringRunEnd;
            } else {
                if (b.enteringRunEnd <= a.openRun) tailsMisfit(c, "end a run before it began");
                const int64_t length = countedRows(c, a.openRun, b.enteringRunEnd, w, Nemb);
                if (length > 0) completed.V.push_back(length);
            }
        }
        t.openRun = b.openRun;
    }
    return t;
}

}  // namespace

void joinColumnTails(TailEdges before, TailEdges after, int64_t w, int64_t Nemb, TailList& joined, TailCounts& completed) {
    joined.clear();
    const TailList& A = before.tails;
    const TailList& B = after.tails;
    const int64_t first = before.firstColumn;
    size_t i = 0;
    for (const recurrence::ColumnTail& b : B) {
        for (; i < A.size() && A[i].column < b.column; ++i) joined.push_back(A[i]);
        recurrence::ColumnTail a;
        if (i < A.size() && A[i].column == b.column) {
            a = A[i++];
        } else if (b.column < first) {
            joined.push_back(b);  // before did not change it
            continue;
        } else {
            // A column of before, or of after, whose tail before left with nothing to finish.
            a.column = b.column;
            a.lastPoint = a.lastLineStart = 0;
        }
        const recurrence::ColumnTail t = continued(a, b, w, Nemb, completed);
        if (!leavesNothing(t, first)) joined.push_back(t);
    }
    for (; i < A.size(); ++i) joined.push_back(A[i]);
}

void closeColumnTails(const TailList& tails, int64_t w, int64_t Nemb, std::vector<int64_t>& histV) {
    for (const recurrence::ColumnTail& t : tails) {
        if (t.openRun < 0) continue;
        const int64_t length = countedRows(t.column, t.openRun, Nemb, w, Nemb);
        if (length > 0) histV[length] += 1;
    }
}

void EdgeJoin::add(const RangeResult& range, std::vector<int64_t>& histL, std::vector<int64_t>& histV,
                   std::vector<int64_t>& histT1, std::vector<int64_t>& histT2) {
    if (empty_) {
        firstColumn = range.firstColumn;
        earlierLineEnds = range.earlierLineEnds;
        openLines = range.openLines;
        columnTails = range.columnTails;
        empty_ = false;
        return;
    }
    completedLines_.clear();
    joinLineEdges({earlierLineEnds, openLines}, {range.earlierLineEnds, range.openLines}, spareEnds_, spareOpen_,
                  completedLines_);
    earlierLineEnds.swap(spareEnds_);
    openLines.swap(spareOpen_);
    for (int64_t length : completedLines_) histL[length] += 2;
    for (auto* list : {&completedTails_.V, &completedTails_.T1, &completedTails_.T2}) list->clear();
    joinColumnTails({firstColumn, columnTails}, {range.firstColumn, range.columnTails}, w_, Nemb_, spareTails_,
                    completedTails_);
    columnTails.swap(spareTails_);
    for (int64_t length : completedTails_.V) histV[length] += 1;
    for (int64_t time : completedTails_.T1) histT1[time] += 1;
    for (int64_t time : completedTails_.T2) histT2[time] += 1;
}

void EdgeJoin::close(std::vector<int64_t>& histL, std::vector<int64_t>& histV) const {
    closeLastLines(openLines, Nemb_, histL);
    closeColumnTails(columnTails, w_, Nemb_, histV);
}

}  // namespace sweepcolumns

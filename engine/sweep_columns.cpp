// The fast sweep over a contiguous range of columns (see sweep_columns.h).
#include "sweep_columns.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "bit_count.h"

namespace sweepcolumns {

namespace {

int64_t wordsFor(int64_t rows) { return rows > 0 ? (rows + 63) / 64 : 0; }

// Bits 0 .. count-1 of a word (count 1..64).
uint64_t lowBits(int64_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// Bit i of a[s] moves to bit s of a[i].
void transpose64(uint64_t (&a)[64]) {
    uint64_t m = 0x00000000FFFFFFFFull;
    for (int j = 32; j != 0; j >>= 1, m ^= m << j)
        for (int k = 0; k < 64; k = ((k | j) + 1) & ~j) {
            const uint64_t t = ((a[k] >> j) ^ a[k | j]) & m;
            a[k] ^= t << j;
            a[k | j] ^= t;
        }
}

// The column pass takes the rows of a column's changes a chunk of words at a
// time, into buffers that stay in the first-level cache.
constexpr int64_t runChunkWords = 256;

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
    histL.reset(cells);
    histV.reset(cells);
    histT1.reset(cells);
    histT2.reset(cells);
    lineStart_.assign(static_cast<size_t>(plan.Nemb), beganBefore);
    recurs_.assign(static_cast<size_t>(words_), 0);
    tails_ = plan.halfSquare && !plan.distPlot;
    if (tails_) {
        blockRows_.assign(static_cast<size_t>(64 * words_), 0);
        openRun_.assign(static_cast<size_t>(plan.Nemb), static_cast<int32_t>(noRun));
        last_.resize(static_cast<size_t>(plan.Nemb));
    }
    lineRows_.assign(static_cast<size_t>(words_), 0);
    previousLineRows_.assign(static_cast<size_t>(words_), 0);
    if (plan.distPlot && plan.keepPoints) values_.assign(static_cast<size_t>(words_) * 64, 0.0f);
    if (plan.countMore) {
        // Its counts read each column whole.
        if (plan.halfSquare || plan.distPlot)
            throw std::logic_error("the more measures are counted over the full square of decisions");
        more_ = std::make_unique<sweepmore::MoreTally>(plan.Nemb, plan.w, plan.borderWhiteLines);
    }
    scratch_.assign(static_cast<size_t>(2 * plan.job.components), 0.0f);
    setBitRows_ = sweepkernels::selectSetBitRows();
    // At most 64 rows a word, and room for one word written whole.
    changeWords_.assign(runChunkWords, 0);
    endWords_.assign(runChunkWords, 0);
    changeRows_.assign(64 * runChunkWords + 64, 0);
    endRows_.assign(64 * runChunkWords + 64, 0);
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
    if (words == 0) return;
    computeColumn(a, words, nullptr);
    for (int64_t k = 0; k < words; ++k) previousLineRows_[k] = recurs_[k];
    previousLineRows_[words - 1] &= lowBits(top - 64 * (words - 1) + 1);
    // Room for every end of these lines up front: growing a list would free
    // memory while other threads sweep.
    result.earlierLineEnds.reserve(static_cast<size_t>(bitcount::setBits(previousLineRows_.data(), words)));
    for (int64_t k = 0; k < words; ++k)
        forEachBit(previousLineRows_[k], 64 * k, [&](int64_t b) { lineStart_[a - b] = beganBefore; });
}

void ColumnSweeper::diagonalTransitions(int64_t a, RangeResult& result) {
    int64_t top;
    const int64_t words = lineRowWords(a, top);
    int32_t* const lineStart = lineStart_.data();
    int64_t* const L = histL.data();
    const int32_t column = static_cast<int32_t>(a);
    uint64_t carried = 0;
    for (int64_t chunk = 0; chunk < words; chunk += runChunkWords) {
        const int64_t count = std::min(runChunkWords, words - chunk);
        for (int64_t k = 0; k < count; ++k) {
            const int64_t word = chunk + k;
            uint64_t now = recurs_[word];
            if (word == words - 1) now &= lowBits(top - 64 * word + 1);
            lineRows_[word] = now;
            // Row b-1 of column a-1 moved to row b: the same diagonal, one step back.
            const uint64_t previous = previousLineRows_[word];
            const uint64_t before = (previous << 1) | carried;
            carried = previous >> 63;
            changeWords_[k] = now & ~before;
            endWords_[k] = before & ~now;
        }
        // No row both starts and ends a line, and each row is its own
        // diagonal, so starts and ends may be taken one kind after the other.
        const int64_t starts = setBitRows_(changeWords_.data(), count, 64 * chunk, changeRows_.data());
        for (int64_t k = 0; k < starts; ++k) lineStart[a - changeRows_[k]] = column;
        // A line that ended in column a-1: doubled for its mirror image (it is
        // shorter than Nemb, so it is not the whole main diagonal).
        const int64_t ends = setBitRows_(endWords_.data(), count, 64 * chunk, endRows_.data());
        for (int64_t k = 0; k < ends; ++k) {
            const int64_t i = a - endRows_[k];
            const int32_t began = lineStart[i];
            if (began == beganBefore)
                result.earlierLineEnds.emplace_back(i, a);
            else
                L[a - began] += 2;
        }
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
// flush. Index 0 also stands for "none" in lastPoint and lastLineStart. Its
// counting is inlined into the loops over runs, so that its state stays in
// registers (as calls, it was 3 to 8 % slower at RR 20 to 50 %).
class ColumnSweeper::RunCounter {
public:
    RunCounter(ColumnSweeper& sweeper, RangeResult& result)
        : sweeper_(sweeper), result_(result), V_(sweeper.histV.data()), T1_(sweeper.histT1.data()),
          T2_(sweeper.histT2.data()), keepPoints_(sweeper.plan_.keepPoints) {}

    // Counting moves to column c.
    void at(int64_t c, int64_t lastPoint, int64_t lastLineStart) {
        c_ = c;
        lastPoint_ = lastPoint;
        lastLineStart_ = lastLineStart;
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

    // A whole run of points start .. end-1: one vertical line of its counted
    // points. Points inside the Theiler band neither count nor break it.
    __attribute__((always_inline)) void run(int64_t start, int64_t end) {
        if (start >= 2 && clearOfBand(start, end)) {
            // The common case, all counted and past the start of the column.
            const int64_t length = end - start;
            V_[length] += 1;
            counted_ += length;
            lineStart(start);
            countedPiece(start, end);
            return;
        }
        const int64_t inBand = std::max<int64_t>(0, std::min(end, bandEnd_) - std::max(start, bandBegin_));
        const int64_t length = end - start - inBand;
        if (length > 0) V_[length] += 1;
        counted_ += length;
        auto isCounted = [&](int64_t j) { return j < bandBegin_ || j >= bandEnd_; };
        if (start >= 1 && isCounted(start)) lineStart(start);
        // Row 1 begins a line whenever it is counted: no gap before it is needed.
        if (start == 0 && end >= 2 && isCounted(1)) lineStart(1);
        const int64_t belowEnd = std::min(end, bandBegin_);
        if (start < belowEnd) countedPiece(start, belowEnd);
        const int64_t aboveStart = std::max(start, bandEnd_);
        if (aboveStart < end) countedPiece(aboveStart, end);
    }

    void flush() {
        T1_[1] += unitTimes_;
        sweeper_.nPoints += counted_;
        unitTimes_ = counted_ = 0;
    }

private:
    // Row j begins a vertical line: the second recurrence time runs from the previous start.
    void lineStart(int64_t j) {
        if (lastLineStart_ != 0) T2_[j - lastLineStart_] += 1;
        lastLineStart_ = j;
    }
    // Counted points start .. end-1, all consecutive. First recurrence times:
    // from the previous counted point, unless it lies at index 0, then 1
    // between neighbours.
    void countedPiece(int64_t start, int64_t end) {
        if (lastPoint_ != 0) T1_[start - lastPoint_] += 1;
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
    counter.at(a, 0, 0);
    // In a distance plot every pair is a point; the decisions still give the
    // diagonal lines.
    if (plan_.distPlot) {
        counter.run(0, plan_.Nemb);
        counter.flush();
        return;
    }
    const int64_t deferred = tails_ ? deferRunThrough(a) : noRun;
    // The maximal runs of set bits, continuing across words, from the rows
    // where a bit differs from the one below it: in row order, the first row
    // of a run, the row after its last, the first of the next, and so on.
    // Taken as rows a chunk at a time, they pair up without a branch on
    // each word's bits (a loop over a word's bits missed its exit at nearly
    // every word of a sparse plot).
    const uint64_t* bits = recurs_.data();
    int64_t openStart = -1;
    uint64_t below = 0;
    for (int64_t chunk = 0; chunk < words; chunk += runChunkWords) {
        const int64_t count = std::min(runChunkWords, words - chunk);
        for (int64_t k = 0; k < count; ++k) {
            const uint64_t word = bits[chunk + k];
            changeWords_[k] = word ^ ((word << 1) | below);
            below = word >> 63;
        }
        int64_t changes = setBitRows_(changeWords_.data(), count, 64 * chunk, changeRows_.data());
        // A run through the column's last row ends at the row after it.
        if (chunk + count == words && below) changeRows_[changes++] = static_cast<int32_t>(64 * words);
        const int32_t* row = changeRows_.data();
        const int32_t* const rowsEnd = row + changes;
        if (openStart >= 0 && row < rowsEnd) {
            counter.run(openStart, *row++);
            openStart = -1;
        }
        for (; row + 1 < rowsEnd; row += 2) counter.run(row[0], row[1]);
        if (row < rowsEnd) openStart = *row;
    }
    counter.flush();
    if (tails_) {
        openRun_[a] = static_cast<int32_t>(deferred);
        last_[a] = {static_cast<int32_t>(counter.lastPoint()), static_cast<int32_t>(counter.lastLineStart())};
    }
}

// Over one triangle: rows 0 .. a-1 of column a join the block; a full block
// is taken in.
void ColumnSweeper::keepRows(int64_t a, RangeResult& result) {
    if (a > 0) {
        uint64_t* slot = blockRows_.data() + blockColumns_ * words_;
        const int64_t words = (a - 1) / 64 + 1;
        std::copy_n(recurs_.data(), words, slot);
        slot[words - 1] &= lowBits(a - 64 * (words - 1));  // row a is the column's own
    }
    if (++blockColumns_ == 64) blockTails(result);
}

// The tails through the columns of the block: row r of column a is row a of
// column r's tail, so each row of the block, read across its columns, holds
// the runs of points that column r's tail continues with. They are counted
// as the column pass counts a column's runs, with the tail's state loaded
// once per block.
void ColumnSweeper::blockTails(RangeResult& result) {
    const int64_t first = blockStart_, count = blockColumns_;
    blockStart_ += count;
    blockColumns_ = 0;
    const int64_t last = first + count - 1;
    if (count == 0 || last == 0) return;
    RunCounter counter(*this, result);
    // Rows r with start - r >= clear are counted rows of column r: outside the band.
    const int64_t clear = std::max<int64_t>(plan_.w, 1);
    int64_t* const V = histV.data();
    int64_t* const T1 = histT1.data();
    int64_t* const T2 = histT2.data();
    int64_t points = 0, unitTimes = 0;
    uint64_t across[64];
    for (int64_t g = 0; g <= (last - 1) / 64; ++g) {
        bool any = false;
        for (int64_t s = 0; s < 64; ++s) {
            // Column first+s holds rows 0 .. first+s-1.
            const bool held = s < count && first + s > 64 * g;
            across[s] = held ? blockRows_[s * words_ + g] : 0;
            any |= across[s] != 0;
        }
        if (any) transpose64(across);
        const int64_t rows = std::min<int64_t>(64, last - 64 * g);
        for (int64_t i = 0; i < rows; ++i) {
            const int64_t r = 64 * g + i;
            const uint64_t row = any ? across[i] : 0;
            int64_t open = openRun_[r];
            if (row == 0 && open == noRun) continue;
            // The block's columns beyond r; column r's own last row stands for the one before them.
            const int64_t from = std::max<int64_t>(0, r - first + 1);
            const uint64_t ahead = lowBits(count) & ~lowBits(from);
            const uint64_t before = (row << 1) | (open != noRun ? uint64_t{1} << from : 0);
            uint64_t begins = row & ~before;
            uint64_t ends = before & ~row & ahead;
            // The tail's state in registers (as whole words: stored halves
            // read back as one word would stall the load).
            TailLast& tail = last_[r];
            int64_t lastPoint = tail.point, lastLineStart = tail.lineStart;
            while (ends) {
                const int64_t end = first + __builtin_ctzll(ends);
                ends &= ends - 1;
                int64_t start = open;
                if (start == noRun) {
                    start = first + __builtin_ctzll(begins);
                    begins &= begins - 1;
                }
                open = noRun;
                if (start - r >= clear && lastLineStart > 0) {
                    // The common case: all counted, both times from the ones before.
                    const int64_t length = end - start;
                    V[length] += 1;
                    points += length;
                    unitTimes += length - 1;
                    T1[start - lastPoint] += 1;
                    T2[start - lastLineStart] += 1;
                    lastPoint = end - 1;
                    lastLineStart = start;
                } else {
                    counter.at(r, lastPoint, lastLineStart);
                    counter.run(start, end);
                    lastPoint = counter.lastPoint();
                    lastLineStart = counter.lastLineStart();
                }
            }
            if (begins) open = first + __builtin_ctzll(begins);
            openRun_[r] = static_cast<int32_t>(open);
            tail.point = static_cast<int32_t>(lastPoint);
            tail.lineStart = static_cast<int32_t>(lastLineStart);
        }
    }
    T1[1] += unitTimes;
    nPoints += points;
    counter.flush();
}

// The tails at the last column: the runs still open end with the column.
void ColumnSweeper::finishTails(RangeResult& result) {
    blockTails(result);
    RunCounter counter(*this, result);
    for (int64_t c = 0; c < plan_.Nemb; ++c) {
        if (openRun_[c] == noRun) continue;
        counter.at(c, last_[c].point, last_[c].lineStart);
        counter.run(openRun_[c], plan_.Nemb);
    }
    counter.flush();
}

void ColumnSweeper::begin(RangeResult& result) {
    // The tails of a column are complete only after the last column, and
    // the first columns' rows arrive in the first ranges: one triangle is
    // swept as one range.
    if (plan_.halfSquare && (result.firstColumn != 0 || result.endColumn != plan_.Nemb))
        throw std::logic_error("a sweep over one triangle takes all columns in one range");
    blockStart_ = 0;
    blockColumns_ = 0;
    std::fill(lineRows_.begin(), lineRows_.end(), 0);
    std::fill(previousLineRows_.begin(), previousLineRows_.end(), 0);
    if (result.firstColumn > 0) startAfterColumn(result.firstColumn - 1, result);
    lastWordRows_ = lowBits(plan_.Nemb - 64 * (words_ - 1));
}

void ColumnSweeper::column(int64_t a, RangeResult& result) {
    if (plan_.halfSquare) {
        const int64_t words = a / 64 + 1;
        computeColumn(a, words, nullptr);
        recurs_[words - 1] &= lowBits(a % 64 + 1);
        diagonalTransitions(a, result);
        // The tails take the column's rows before columnRuns takes the run
        // through its last row out of them.
        if (tails_) keepRows(a, result);
        columnRuns(a, words, result);
        return;
    }
    computeColumn(a, words_, values_.empty() ? nullptr : values_.data());
    recurs_[words_ - 1] &= lastWordRows_;
    diagonalTransitions(a, result);
    columnRuns(a, words_, result);
    if (more_) more_->column(a, recurs_.data());
}

void ColumnSweeper::end(RangeResult& result) {
    if (tails_) finishTails(result);
    const int64_t last = result.endColumn - 1;
    result.openLines.reserve(static_cast<size_t>(bitcount::setBits(previousLineRows_.data(), words_)));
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

}  // namespace sweepcolumns

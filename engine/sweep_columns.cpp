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
    if (words == 0) return;
    computeColumn(a, words, nullptr);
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

// The column pass over column a, from its runs of points.
void ColumnSweeper::columnRuns(int64_t a, RangeResult& result) {
    const int64_t Nemb = plan_.Nemb, w = plan_.w;
    // The Theiler band: rows j with a-w < j < a+w, [bandBegin, bandEnd).
    int64_t bandBegin = 0, bandEnd = 0;
    if (w > 0) {
        bandBegin = w - 1 >= a ? 0 : a - w + 1;
        bandEnd = w - 1 >= Nemb - a ? Nemb : a + w;
    }
    int64_t* const V = histV.data();
    int64_t* const T1 = histT1.data();
    int64_t* const T2 = histT2.data();
    // Index 0 also stands for "none" in lastPoint and lastStart.
    int64_t lastPoint = 0, lastStart = 0, unitTimes = 0, counted = 0;
    const bool keepPoints = plan_.keepPoints;

    // Row j begins a vertical line (it is counted and the pair before it is
    // not a point, or j is 1): the second recurrence time runs from the
    // previous start.
    auto lineStartRow = [&](int64_t j) {
        if (lastStart != 0) T2[j - lastStart] += 1;
        lastStart = j;
    };
    // Counted points start .. end-1, all consecutive. First recurrence times:
    // from the previous counted point, unless it lies at index 0, then 1
    // between neighbours.
    auto countedPiece = [&](int64_t start, int64_t end) {
        if (lastPoint != 0) T1[start - lastPoint] += 1;
        unitTimes += end - start - 1 - (start == 0 && end - start >= 2 ? 1 : 0);
        lastPoint = end - 1;
        if (keepPoints) appendPoints(a, start, end, result);
    };
    // A maximal run of points start .. end-1: one vertical line of its counted
    // points. Points inside the Theiler band neither count nor break it.
    auto verticalRun = [&](int64_t start, int64_t end) {
        if (start >= 2 && (end <= bandBegin || start >= bandEnd)) {
            // The common case, all counted and past the start of the column.
            const int64_t length = end - start;
            V[length] += 1;
            counted += length;
            lineStartRow(start);
            countedPiece(start, end);
            return;
        }
        const int64_t inBand = std::max<int64_t>(0, std::min(end, bandEnd) - std::max(start, bandBegin));
        const int64_t length = end - start - inBand;
        if (length > 0) V[length] += 1;
        counted += length;
        auto isCounted = [&](int64_t j) { return j < bandBegin || j >= bandEnd; };
        if (start >= 1 && isCounted(start)) lineStartRow(start);
        // Row 1 begins a line whenever it is counted: no gap before it is needed.
        if (start == 0 && end >= 2 && isCounted(1)) lineStartRow(1);
        const int64_t belowEnd = std::min(end, bandBegin);
        if (start < belowEnd) countedPiece(start, belowEnd);
        const int64_t aboveStart = std::max(start, bandEnd);
        if (aboveStart < end) countedPiece(aboveStart, end);
    };

    // In a distance plot every pair is a point; the decisions still give the
    // diagonal lines.
    if (plan_.distPlot) {
        verticalRun(0, Nemb);
    } else {
        // The maximal runs of set bits, continuing across words. A run begins
        // at a set bit whose lower neighbour is clear and ends at one whose
        // upper neighbour is clear, so the k-th begin and the k-th end belong
        // together.
        const uint64_t* bits = recurs_.data();
        int64_t openStart = -1;
        uint64_t below = 0;
        // Words k with bandWords[0] <= k < bandWords[1] meet the Theiler band.
        const int64_t bandWords[2] = {bandBegin / 64, bandEnd > bandBegin ? (bandEnd + 63) / 64 : 0};
        for (int64_t k = 0; k < words_; ++k) {
            const uint64_t word = bits[k];
            if (word == 0) {
                below = 0;
                continue;
            }
            const uint64_t above = k + 1 < words_ ? bits[k + 1] << 63 : 0;
            uint64_t begins = word & ~((word << 1) | below);
            uint64_t ends = word & ~((word >> 1) | above);
            below = word >> 63;
            const int64_t base = 64 * k;
            // Points that stand alone, the common case of a sparse plot: each
            // is a vertical line of one point, and both recurrence times run
            // from the point before.
            if (begins == ends && (k < bandWords[0] || k >= bandWords[1]) && !keepPoints) {
                int64_t alone = 0;
                for (; begins; begins &= begins - 1, ++alone) {
                    const int64_t j = base + __builtin_ctzll(begins);
                    if (lastPoint != 0) T1[j - lastPoint] += 1;
                    if (lastStart != 0) T2[j - lastStart] += 1;
                    lastPoint = lastStart = j;
                }
                V[1] += alone;
                counted += alone;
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
                verticalRun(start, end);
            }
            if (begins) openStart = base + __builtin_ctzll(begins);
        }
    }
    T1[1] += unitTimes;
    nPoints += counted;
}

void ColumnSweeper::begin(RangeResult& result) {
    std::fill(lineRows_.begin(), lineRows_.end(), 0);
    std::fill(previousLineRows_.begin(), previousLineRows_.end(), 0);
    if (result.firstColumn > 0) startAfterColumn(result.firstColumn - 1, result);
    lastWordRows_ = lowBits(plan_.Nemb - 64 * (words_ - 1));
}

void ColumnSweeper::column(int64_t a, RangeResult& result) {
    computeColumn(a, words_, values_.empty() ? nullptr : values_.data());
    recurs_[words_ - 1] &= lastWordRows_;
    diagonalTransitions(a, result);
    columnRuns(a, result);
}

void ColumnSweeper::end(RangeResult& result) {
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

}  // namespace sweepcolumns

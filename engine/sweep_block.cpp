// One contiguous block of columns of the fast sweep (see sweep_block.h).
#include "sweep_block.h"

#include <algorithm>

namespace sweepblock {

namespace {

int64_t wordsFor(int64_t rows) { return rows > 0 ? (rows + 63) / 64 : 0; }

// Bits 0 .. count-1 of a word (count 1..64).
uint64_t lowBits(int64_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

template <class F>
void forEachBit(uint64_t word, int64_t base, F f) {
    while (word) {
        f(base + __builtin_ctzll(word));
        word &= word - 1;
    }
}

// Calls f(start, end) for every maximal run of set bits, [start, end), in order;
// runs continue across words.
template <class F>
void forEachRun(const uint64_t* bits, int64_t words, F f) {
    int64_t openStart = -1;  // a run that reached the top bit of the previous word
    for (int64_t k = 0; k < words; ++k) {
        uint64_t word = bits[k];
        const int64_t base = 64 * k;
        if (openStart >= 0) {
            if (word == ~uint64_t{0}) continue;
            const int length = __builtin_ctzll(~word);
            f(openStart, base + length);
            openStart = -1;
            word &= ~lowBits(length);
        }
        while (word) {
            const int start = __builtin_ctzll(word);
            const uint64_t above = ~(word >> start);
            const int length = above ? __builtin_ctzll(above) : 64;
            if (start + length == 64) {
                openStart = base + start;
                break;
            }
            f(base + start, base + start + length);
            word &= ~(lowBits(length) << start);
        }
    }
    if (openStart >= 0) f(openStart, 64 * words);
}

}  // namespace

BlockSweep::BlockSweep(const SweepPlan& plan, int64_t first, int64_t end)
    : firstColumn(first), endColumn(end), plan_(plan), words_(wordsFor(plan.Nemb)) {
    const size_t cells = static_cast<size_t>(plan.Nemb) + 2;
    histL.assign(cells, 0);
    histV.assign(cells, 0);
    histT1.assign(cells, 0);
    histT2.assign(cells, 0);
    lineStart.assign(static_cast<size_t>(plan.Nemb), beganInEarlierBlock);
    recurs_.assign(static_cast<size_t>(words_), 0);
    lineRows_.assign(static_cast<size_t>(words_), 0);
    previousLineRows_.assign(static_cast<size_t>(words_), 0);
    if (plan.distPlot && plan.keepPoints) values_.assign(static_cast<size_t>(words_) * 64, 0.0f);
    scratch_.assign(static_cast<size_t>(2 * plan.job.components), 0.0f);
}

void BlockSweep::computeColumn(int64_t a, int64_t words, float* values) {
    plan_.kernel(plan_.job, a, words, recurs_.data(), values, scratch_.data());
}

// Words of column a that hold rows on line-building diagonals (rows 0 .. top).
int64_t BlockSweep::lineRowWords(int64_t a, int64_t& top) const {
    top = a - plan_.firstLineDiagonal;
    return top >= 0 ? top / 64 + 1 : 0;
}

// The lines running through column a, as they stand before column a+1: the
// state a block starting at a+1 begins with.
void BlockSweep::startAfterColumn(int64_t a) {
    int64_t top;
    const int64_t words = lineRowWords(a, top);
    if (words == 0) return;
    computeColumn(a, words, nullptr);
    for (int64_t k = 0; k < words; ++k) previousLineRows_[k] = recurs_[k];
    previousLineRows_[words - 1] &= lowBits(top - 64 * (words - 1) + 1);
    for (int64_t k = 0; k < words; ++k)
        forEachBit(previousLineRows_[k], 64 * k, [&](int64_t b) { lineStart[a - b] = beganInEarlierBlock; });
}

void BlockSweep::diagonalTransitions(int64_t a) {
    int64_t top;
    const int64_t words = lineRowWords(a, top);
    for (int64_t k = 0; k < words; ++k) lineRows_[k] = recurs_[k];
    if (words > 0) lineRows_[words - 1] &= lowBits(top - 64 * (words - 1) + 1);
    for (int64_t k = 0; k < words; ++k) {
        // Row b of column a-1's rows moved to row b+1: the same diagonal, one step back.
        const uint64_t before = (previousLineRows_[k] << 1) | (k > 0 ? previousLineRows_[k - 1] >> 63 : 0);
        const uint64_t now = lineRows_[k];
        forEachBit(now & ~before, 64 * k, [&](int64_t b) { lineStart[a - b] = a; });
        // A line that ended in column a-1: doubled for its mirror image (it is
        // shorter than Nemb, so it is not the whole main diagonal).
        forEachBit(before & ~now, 64 * k, [&](int64_t b) {
            const int64_t i = a - b;
            if (lineStart[i] == beganInEarlierBlock)
                earlierLineEnds.emplace_back(i, a);
            else
                histL[a - lineStart[i]] += 2;
        });
    }
    lineRows_.swap(previousLineRows_);
}

// Row j begins a vertical line (it is counted and the pair before it is not a
// point, or j is 1): the second recurrence time runs from the previous start.
void BlockSweep::lineStartRow(int64_t j) {
    if (lastStart_ != 0) histT2[j - lastStart_] += 1;
    lastStart_ = j;
}

// Counted points start .. end-1 of column a, all consecutive.
void BlockSweep::countedPiece(int64_t a, int64_t start, int64_t end) {
    // First recurrence times: from the previous counted point, unless it lies
    // at index 0, which stands for "none"; then 1 between neighbours.
    if (lastPoint_ != 0) histT1[start - lastPoint_] += 1;
    int64_t ones = end - start - 1;
    if (start == 0 && ones > 0) --ones;
    histT1[1] += ones;
    lastPoint_ = end - 1;
    if (plan_.keepPoints) {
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
}

// A maximal run of points start .. end-1 of column a: one vertical line of its
// counted points. Points inside the Theiler band neither count nor break it.
void BlockSweep::verticalRun(int64_t a, int64_t start, int64_t end) {
    const int64_t bandOverlap = std::max<int64_t>(0, std::min(end, bandEnd_) - std::max(start, bandBegin_));
    const int64_t counted = end - start - bandOverlap;
    if (counted > 0) histV[counted] += 1;
    nPoints += counted;

    const bool inBand = bandBegin_ < bandEnd_;
    auto isCounted = [&](int64_t j) { return !inBand || j < bandBegin_ || j >= bandEnd_; };
    if (start >= 1 && isCounted(start)) lineStartRow(start);
    // Row 1 begins a line whenever it is counted: no gap before it is needed.
    if (start == 0 && end >= 2 && isCounted(1)) lineStartRow(1);

    if (!inBand) {
        countedPiece(a, start, end);
        return;
    }
    const int64_t belowEnd = std::min(end, bandBegin_);
    if (start < belowEnd) countedPiece(a, start, belowEnd);
    const int64_t aboveStart = std::max(start, bandEnd_);
    if (aboveStart < end) countedPiece(a, aboveStart, end);
}

void BlockSweep::run(const std::function<void(int64_t)>& beforeColumn,
                     const std::function<void(int64_t)>& afterColumn) {
    const int64_t Nemb = plan_.Nemb;
    const int64_t w = plan_.w;
    if (firstColumn > 0) startAfterColumn(firstColumn - 1);
    const uint64_t lastWordRows = words_ > 0 ? lowBits(Nemb - 64 * (words_ - 1)) : 0;
    float* values = values_.empty() ? nullptr : values_.data();

    for (int64_t a = firstColumn; a < endColumn; ++a) {
        beforeColumn(a);
        computeColumn(a, words_, values);
        recurs_[words_ - 1] &= lastWordRows;
        diagonalTransitions(a);

        // The Theiler band: rows j with a-w < j < a+w.
        bandBegin_ = bandEnd_ = 0;
        if (w > 0) {
            bandBegin_ = w - 1 >= a ? 0 : a - w + 1;
            bandEnd_ = w - 1 >= Nemb - a ? Nemb : a + w;
        }
        lastPoint_ = lastStart_ = 0;
        // In a distance plot every pair is a point; the decisions above still
        // give its diagonal lines.
        if (plan_.distPlot)
            verticalRun(a, 0, Nemb);
        else
            forEachRun(recurs_.data(), words_, [&](int64_t start, int64_t end) { verticalRun(a, start, end); });
        afterColumn(a);
    }
    lastDiagonalRows = previousLineRows_;
}

}  // namespace sweepblock

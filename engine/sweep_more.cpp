// The more measures' counts in the sweep's column pass (see sweep_more.h).
#include "sweep_more.h"

#include <algorithm>

namespace sweepmore {

namespace {

// Bits 0 .. count-1 of a word (count 1..64).
uint64_t lowBits(int64_t count) { return count >= 64 ? ~uint64_t{0} : (uint64_t{1} << count) - 1; }

// The bits of row's word from row up.
uint64_t fromRow(int64_t row) { return ~uint64_t{0} << (row % 64); }

// The first set row in from .. end-1, or end.
int64_t nextSet(const uint64_t* bits, int64_t from, int64_t end) {
    if (from >= end) return end;
    int64_t k = from / 64;
    for (uint64_t word = bits[k] & fromRow(from);;) {
        if (word) return std::min(end, 64 * k + __builtin_ctzll(word));
        if (64 * ++k >= end) return end;
        word = bits[k];
    }
}

// The last set row in low .. end-1, or -1.
int64_t lastSet(const uint64_t* bits, int64_t low, int64_t end) {
    if (low >= end) return -1;
    int64_t k = (end - 1) / 64;
    for (uint64_t word = bits[k] & lowBits((end - 1) % 64 + 1);;) {
        if (word) {
            const int64_t row = 64 * k + 63 - __builtin_clzll(word);
            return row >= low ? row : -1;
        }
        if (64 * k <= low) return -1;
        word = bits[--k];
    }
}

// One more for each set bit of add[i], i in 0 .. n-1, into the planes of
// those words: a ripple of carries, plane by plane, that stops once no word
// carries on. Plain word loops, which the compiler may vectorise.
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("tree-vectorize")))
#endif
void addToPlanes(uint64_t* __restrict planes, int64_t planeWords, int planeCount, uint64_t* __restrict add, int64_t n) {
    for (int p = 0; p < planeCount; ++p) {
        uint64_t* __restrict plane = planes + p * planeWords;
        uint64_t carries = 0;
        for (int64_t i = 0; i < n; ++i) {
            const uint64_t carry = plane[i] & add[i];
            plane[i] ^= add[i];
            add[i] = carry;
            carries |= carry;
        }
        if (!carries) return;
    }
}

}  // namespace

MoreTally::MoreTally(int64_t Nemb, int64_t w, bool borderWhiteLines)
    : Nemb_(Nemb), w_(std::max<int64_t>(w, 0)), words_((Nemb + 63) / 64), border_(borderWhiteLines) {
    histW_.reset(static_cast<size_t>(Nemb) + 2);
    histReturn_.reset(static_cast<size_t>(Nemb) + 2);
    diagonalPoints_.reset(static_cast<size_t>(Nemb));
    planes_.assign(static_cast<size_t>(planes * words_), 0);
    shifted_.assign(static_cast<size_t>(words_), 0);
}

void MoreTally::emptyPlanes() {
    for (int p = 0; p < planes; ++p)
        for (int64_t i = 0; i < words_; ++i) {
            uint64_t& word = planes_[p * words_ + i];
            for (; word; word &= word - 1) diagonalPoints_[64 * i + __builtin_ctzll(word)] += int64_t{1} << p;
        }
    columnsInPlanes_ = 0;
}

void MoreTally::column(int64_t a, const uint64_t* recurs) {
    const int64_t Nemb = Nemb_, words = (Nemb + 63) / 64;
    // The counted rows: all but the Theiler band, rows bandBegin .. bandEnd-1.
    const int64_t bandBegin = w_ > 0 ? std::max<int64_t>(0, a - w_ + 1) : a;
    const int64_t bandEnd = w_ > 0 ? std::min(Nemb, a + w_) : a;
    auto nextCounted = [&](int64_t from) {
        if (from < bandBegin) {
            const int64_t j = nextSet(recurs, from, bandBegin);
            if (j < bandBegin) return j;
        }
        return nextSet(recurs, std::max(from, bandEnd), Nemb);
    };

    // White lines at the border, and the one after a point at row 0.
    const int64_t first = nextCounted(0);
    if (first == Nemb) {
        if (border_) histW_[Nemb] += 1;
    } else {
        if (border_) {
            if (first > 0) histW_[first] += 1;
            int64_t last = lastSet(recurs, bandEnd, Nemb);
            if (last < 0) last = lastSet(recurs, 0, bandBegin);
            if (last < Nemb - 1) histW_[Nemb - 1 - last] += 1;
        }
        if (first == 0) {
            const int64_t next = nextCounted(1);
            if (next < Nemb && next >= 2) histW_[next - 1] += 1;
        }
    }

    // RPDE: out of the ball after a, then back in: the first run of points
    // that begins at row a+2 or later (the decisions as made, band and all).
    if (a + 2 < Nemb) {
        int64_t k = (a + 2) / 64;
        uint64_t below = k > 0 ? recurs[k - 1] >> 63 : 0;
        for (uint64_t from = fromRow(a + 2); k < words; ++k, from = ~uint64_t{0}) {
            const uint64_t word = recurs[k];
            const uint64_t begins = word & ~((word << 1) | below) & from;
            below = word >> 63;
            if (begins) {
                histReturn_[64 * k + __builtin_ctzll(begins) - a] += 1;
                break;
            }
        }
    }

    // TREND: every counted point above the line of identity, on its diagonal
    // d = j - a (bit d % 64 of diagonal word d / 64), from d = max(w, 1) on.
    const int64_t firstDiagonal = std::max<int64_t>(w_, 1);
    if (a + firstDiagonal < Nemb) {
        const int64_t q = a / 64, s = a % 64, n = (Nemb - a + 63) / 64, i0 = firstDiagonal / 64;
        uint64_t* const add = shifted_.data();
        // Row a + 64i + r is bit r of word i; the word past the last is 0.
        for (int64_t i = i0; i < n; ++i) {
            const uint64_t high = q + i + 1 < words ? recurs[q + i + 1] : 0;
            add[i] = s == 0 ? recurs[q + i] : (recurs[q + i] >> s) | (high << (64 - s));
        }
        add[i0] &= fromRow(firstDiagonal);
        addToPlanes(planes_.data() + i0, words_, planes, add + i0, n - i0);
        if (++columnsInPlanes_ == (int64_t{1} << planes) - 1) emptyPlanes();
    }
}

void MoreTally::addInto(recurrence::MoreCounts& total) const {
    histW_.addInto(total.histW);
    histReturn_.addInto(total.histReturn);
    diagonalPoints_.addInto(total.diagonalPoints);
    // What the planes still hold.
    for (int p = 0; p < planes; ++p)
        for (int64_t i = 0; i < words_; ++i)
            for (uint64_t word = planes_[p * words_ + i]; word; word &= word - 1)
                total.diagonalPoints[64 * i + __builtin_ctzll(word)] += int64_t{1} << p;
}

recurrence::MoreCounts emptyCounts(int64_t Nemb) {
    recurrence::MoreCounts counts;
    counts.Nemb = Nemb;
    counts.histW.assign(static_cast<size_t>(Nemb) + 2, 0);
    counts.histReturn.assign(static_cast<size_t>(Nemb) + 2, 0);
    counts.diagonalPoints.assign(static_cast<size_t>(std::max<int64_t>(Nemb, 0)), 0);
    return counts;
}

void finish(recurrence::MoreCounts& counts, const std::vector<int64_t>& histT1) {
    for (int64_t k = 1; k + 1 <= counts.Nemb; ++k) counts.histW[k] += histT1[k + 1];
}

}  // namespace sweepmore

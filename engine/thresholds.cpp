// Thresholds by recurrence rate and by spread, exact correlation sums, and
// full runs at many thresholds from one distance pass.
//
// The counts rest on one fact: distances are never negative, so their float
// bit patterns (with the sign bit cleared, which only a NaN may carry) sort as
// the distances do, NaN above +inf. The high 15 bits of a pattern (its
// "bucket": exponent and 7 mantissa bits) split the floats into 32,768 ranges,
// and a bucket histogram answers "how many distances are below e" exactly for
// every e whose 16 low bits are zero; one more look inside a single bucket
// answers it for any other e. The threshold for a rate needs no histogram of
// every pair: a sample of the columns brackets the K-th distance, and one pass
// counts the pairs below the bracket and, key by key, those inside it.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <string>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "fpstate.h"
#include "local_thresholds.h"
#include "pair_distances.h"
#include "second_series.h"
#include "sweep_columns.h"
#include "sweep_measures.h"
#include "sweep_setup.h"
#include "tesk.h"
#include "textformat.h"
#include "thread_team.h"

namespace recurrence {
namespace {

using pairdistances::ColumnDistances;
using pairdistances::CountedRows;
using textformat::general;
using textformat::integer;

constexpr int lowBits = 16;
constexpr uint32_t bucketCount = uint32_t{1} << 15;
constexpr uint32_t infinityKey = 0x7f800000u;

uint32_t keyOf(float d) {
    uint32_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits & 0x7fffffffu;
}

float floatOf(uint32_t key) {
    float f;
    std::memcpy(&f, &key, sizeof f);
    return f;
}

// ---- what every function here checks first ----

void checkParameters(const Parameters& p, const char* function) {
    std::string problem;
    if (p.ncols < 1)
        problem = "the number of columns per data point is " + integer(p.ncols) + " but must be at least 1";
    else if (p.m < 1)
        problem = "the embedding dimension m = " + integer(p.m) + " must be at least 1";
    else if (p.t < 1)
        problem = "the embedding delay t = " + integer(p.t) + " must be at least 1";
    else if (!(problem = secondseries::problem(p)).empty())
        ;
    else if (p.norm == tesk::OP)
        problem = "order patterns have a fixed threshold (0.001 on their codes); use the Euclidean, maximum or "
                  "Manhattan norm, or run() for order patterns";
    if (!problem.empty()) throw std::invalid_argument(std::string(function) + ": " + problem + ".");
    localthresholds::refuse(p, function);
}

// A rate or a correlation sum of a joint plot counts the larger of its two
// distances against one threshold: a threshold per series has no such count.
void refuseSecondThreshold(const Parameters& p, const char* function) {
    if (p.e2)
        throw std::invalid_argument(std::string(function) +
                                    ": a joint plot with a threshold per series (e2) has no one distance per pair to "
                                    "count; find each series' threshold on seriesAlone(p, 0) and seriesAlone(p, 1), "
                                    "or leave e2 unset.");
}

void checkThresholds(const std::vector<float>& thresholds, const char* function) {
    if (thresholds.empty())
        throw std::invalid_argument(std::string(function) + ": the list of thresholds is empty; give at least one threshold of 0 or more.");
    for (float e : thresholds)
        if (std::isnan(e) || e < 0)
            throw std::invalid_argument(std::string(function) + ": the threshold " + general(e) +
                                        " has no recurrence count (a negative threshold makes a distance plot); "
                                        "use thresholds of 0 or more, +inf included.");
}

int workerThreads(const Parameters& p, int64_t Nemb) {
    const int64_t count = threadteam::threadsFor(p.threads);
    return static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(count, Nemb)));
}

// The Theiler window as run() hands it to the object, which holds an int.
int64_t theilerWindow(const Parameters& p) { return std::min<int64_t>(std::max<int64_t>(p.w, INT_MIN), INT_MAX); }

// The sweep's own set-up of the parameters, at a threshold the callers replace.
std::unique_ptr<sweepsetup::SweepSetup> setUp(const Parameters& p, int64_t Nemb) {
    sweepsetup::SweepInput in{
        p.x, p.kind == tesk::RP ? p.x : p.y, p.ncols, p.m, p.t, p.kind, p.norm, Nemb, theilerWindow(p), 0.0f, false, false};
    in.secondColumns = secondseries::columns(p);
    return std::make_unique<sweepsetup::SweepSetup>(in);
}

bool symmetric(const Parameters& p) { return p.kind != tesk::CRP; }

// Each counted segment of column a: rows begin .. end-1, each standing for `weight` pairs.
template <class F>
void forCountedSegments(const CountedRows& rows, int64_t a, int64_t Nemb, int mirrored, F segment) {
    if (rows.belowEnd > 0) segment(int64_t{0}, rows.belowEnd, mirrored);
    if (rows.diagonal) segment(a, a + 1, 1);
    if (rows.aboveBegin < Nemb) segment(rows.aboveBegin, Nemb, 1);
}

// ---- the bucket histogram of all counted distances ----

// What one pass over the counted pairs gives.
struct BucketCounts {
    std::vector<int64_t> buckets;       // counted pairs per bucket (key >> 16)
    std::vector<int64_t> belowInBucket; // per exact threshold: pairs of its bucket below it
    uint32_t smallestPositiveKey = UINT32_MAX;  // of the distances > 0 (+inf when none is finite)
    uint32_t largestFiniteKey = 0;
};

// Exact thresholds, sorted, and for each bucket the thresholds that fall in it.
class ExactThresholds {
public:
    explicit ExactThresholds(std::vector<float> sorted) : sorted_(std::move(sorted)), first_(bucketCount + 1, 0) {
        std::vector<uint32_t> perBucket(bucketCount, 0);
        for (float e : sorted_) ++perBucket[keyOf(e) >> lowBits];
        for (uint32_t b = 0; b < bucketCount; ++b) first_[b + 1] = first_[b] + perBucket[b];
        marked_.assign(bucketCount, 0);
        for (uint32_t b = 0; b < bucketCount; ++b) marked_[b] = perBucket[b] != 0;
    }
    bool marked(uint32_t bucket) const { return marked_[bucket] != 0; }
    // A pair at distance d in a marked bucket is below the thresholds of the
    // bucket from the first one above d on: it is counted there once.
    void hit(float d, uint32_t bucket, std::vector<int64_t>& firstAbove, int weight) const {
        const float* begin = sorted_.data() + first_[bucket];
        const float* end = sorted_.data() + first_[bucket + 1];
        const float* above = std::upper_bound(begin, end, d);
        if (above != end) firstAbove[static_cast<size_t>(above - sorted_.data())] += weight;
    }
    const std::vector<float>& sorted() const { return sorted_; }
    // Turns counts of "first threshold above" into counts of "below each threshold" within each bucket.
    std::vector<int64_t> belowEach(const std::vector<int64_t>& firstAboveCounts) const {
        std::vector<int64_t> below(sorted_.size(), 0);
        for (uint32_t b = 0; b < bucketCount; ++b) {
            int64_t running = 0;
            for (uint32_t k = first_[b]; k < first_[b + 1]; ++k) below[k] = running += firstAboveCounts[k];
        }
        return below;
    }

private:
    std::vector<float> sorted_;
    std::vector<uint32_t> first_;
    std::vector<uint8_t> marked_;
};

// The buckets of n distances, the running minimum of key - 1 (which wraps for
// +0, so that it is that of the positive keys) and the running maximum of the
// finite keys. Eight at a time where the processor can.
void bucketsAndExtremesPortable(const float* values, int64_t n, uint16_t* buckets, uint32_t& smallestMinusOne,
                                uint32_t& largestFinite) {
    for (int64_t i = 0; i < n; ++i) {
        const uint32_t key = keyOf(values[i]);
        buckets[i] = static_cast<uint16_t>(key >> lowBits);
        smallestMinusOne = std::min(smallestMinusOne, key - 1);
        largestFinite = std::max(largestFinite, key < infinityKey ? key : 0u);
    }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void bucketsAndExtremesAvx2(const float* values, int64_t n, uint16_t* buckets,
                                                             uint32_t& smallestMinusOne, uint32_t& largestFinite) {
    const __m256i magnitude = _mm256_set1_epi32(0x7fffffff), one = _mm256_set1_epi32(1);
    const __m256i infinity = _mm256_set1_epi32(static_cast<int>(infinityKey));
    __m256i smallest = _mm256_set1_epi32(static_cast<int>(smallestMinusOne));
    __m256i largest = _mm256_set1_epi32(static_cast<int>(largestFinite));
    int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i key = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(values + i)), magnitude);
        smallest = _mm256_min_epu32(smallest, _mm256_sub_epi32(key, one));
        // Keys have the sign bit clear: a signed comparison orders them.
        largest = _mm256_max_epu32(largest, _mm256_and_si256(key, _mm256_cmpgt_epi32(infinity, key)));
        const __m256i high = _mm256_srli_epi32(key, lowBits);
        const __m256i packed = _mm256_permute4x64_epi64(_mm256_packus_epi32(high, high), 0x08);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(buckets + i), _mm256_castsi256_si128(packed));
    }
    alignas(32) uint32_t lanes[2][8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), smallest);
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), largest);
    for (int k = 0; k < 8; ++k) {
        smallestMinusOne = std::min(smallestMinusOne, lanes[0][k]);
        largestFinite = std::max(largestFinite, lanes[1][k]);
    }
    bucketsAndExtremesPortable(values + i, n - i, buckets + i, smallestMinusOne, largestFinite);
}
#endif

void bucketsAndExtremes(bool wide, const float* values, int64_t n, uint16_t* buckets, uint32_t& smallestMinusOne,
                        uint32_t& largestFinite) {
#if defined(__x86_64__)
    if (wide) return bucketsAndExtremesAvx2(values, n, buckets, smallestMinusOne, largestFinite);
#endif
    bucketsAndExtremesPortable(values, n, buckets, smallestMinusOne, largestFinite);
}

// One thread's counts. The dense loop adds to four 32-bit tables in turn (so
// that neighbouring rows of equal distance do not wait on one another), folded
// into 64-bit totals before any cell could overflow.
class BucketCounter {
public:
    BucketCounter(const ExactThresholds* exact, int mirrored)
        : exact_(exact), mirrored_(mirrored), wide_(pairdistances::wideVectors()), fast_(4 * size_t{bucketCount}, 0),
          total_(bucketCount, 0) {
        if (exact_) firstAbove_.assign(exact_->sorted().size(), 0);
    }

    static constexpr int64_t chunk = 256;

    void add(const float* values, int64_t begin, int64_t end, int weight) {
        if (weight != mirrored_) {  // the diagonal: a row at most per column
            for (int64_t j = begin; j < end; ++j) one(values[j], weight);
            return;
        }
        if (sinceFold_ + static_cast<uint64_t>(end - begin) > UINT32_MAX) fold();
        sinceFold_ += static_cast<uint64_t>(end - begin);
        uint32_t* const fast = fast_.data();
        uint16_t buckets[chunk];
        for (int64_t first = begin; first < end; first += chunk) {
            const int64_t n = std::min<int64_t>(chunk, end - first);
            bucketsAndExtremes(wide_, values + first, n, buckets, smallestMinusOne_, largestFinite_);
            int64_t i = 0;
            for (; i + 4 <= n; i += 4) {
                ++fast[4 * size_t{buckets[i]}];
                ++fast[4 * size_t{buckets[i + 1]} + 1];
                ++fast[4 * size_t{buckets[i + 2]} + 2];
                ++fast[4 * size_t{buckets[i + 3]} + 3];
            }
            for (; i < n; ++i) ++fast[4 * size_t{buckets[i]}];
            if (exact_)
                for (i = 0; i < n; ++i)
                    if (exact_->marked(buckets[i])) exact_->hit(values[first + i], buckets[i], firstAbove_, weight);
        }
    }

    void fold() {
        for (size_t c = 0; c < bucketCount; ++c) {
            int64_t sum = 0;
            for (size_t k = 0; k < 4; ++k) {
                sum += fast_[4 * c + k];
                fast_[4 * c + k] = 0;
            }
            total_[c] += sum * mirrored_;
        }
        sinceFold_ = 0;
    }

    void addInto(BucketCounts& counts, std::vector<int64_t>& firstAbove) {
        fold();
        for (size_t c = 0; c < bucketCount; ++c) counts.buckets[c] += total_[c];
        for (size_t k = 0; k < firstAbove_.size(); ++k) firstAbove[k] += firstAbove_[k];
        if (smallestMinusOne_ != UINT32_MAX)
            counts.smallestPositiveKey = std::min(counts.smallestPositiveKey, smallestMinusOne_ + 1);
        counts.largestFiniteKey = std::max(counts.largestFiniteKey, largestFinite_);
    }

private:
    void one(float d, int weight) {
        const uint32_t key = keyOf(d);
        total_[key >> lowBits] += weight;
        smallestMinusOne_ = std::min(smallestMinusOne_, key - 1);
        largestFinite_ = std::max(largestFinite_, key < infinityKey ? key : 0u);
        if (exact_ && exact_->marked(key >> lowBits)) exact_->hit(d, key >> lowBits, firstAbove_, weight);
    }

    const ExactThresholds* exact_;
    int mirrored_;
    bool wide_;
    std::vector<uint32_t> fast_;
    std::vector<int64_t> total_;
    std::vector<int64_t> firstAbove_;  // per exact threshold: pairs whose first threshold above is it
    uint64_t sinceFold_ = 0;
    uint32_t smallestMinusOne_ = UINT32_MAX;
    uint32_t largestFinite_ = 0;
};

// One pass over every counted pair (of every stride-th column only, for a
// sample), with the smallest positive and the largest finite distance; exact:
// also count below each of these thresholds inside its own bucket.
BucketCounts countBuckets(const Parameters& p, int64_t Nemb, const ExactThresholds* exact, int64_t stride = 1,
                          const Progress& progress = Progress()) {
    BucketCounts counts;
    counts.buckets.assign(bucketCount, 0);
    std::vector<int64_t> firstAbove(exact ? exact->sorted().size() : 0, 0);
    if (Nemb > 0) {
        const auto setup = setUp(p, Nemb);
        const int threads = workerThreads(p, Nemb);
        const int mirrored = symmetric(p) ? 2 : 1;
        std::vector<std::unique_ptr<ColumnDistances>> distances(static_cast<size_t>(threads));
        std::vector<std::unique_ptr<BucketCounter>> counters(static_cast<size_t>(threads));
        pairdistances::forColumnBlocks(Nemb, threads, progress, [&](int thread, int64_t first, int64_t end) {
            if (!distances[thread]) {
                distances[thread] = std::make_unique<ColumnDistances>(setup->plan(), p.kind, p.norm);
                counters[thread] = std::make_unique<BucketCounter>(exact, mirrored);
            }
            ColumnDistances& column = *distances[thread];
            BucketCounter& counter = *counters[thread];
            for (int64_t a = first; a < end; ++a) {
                if (a % stride != 0) continue;
                const CountedRows rows = pairdistances::countedRows(a, Nemb, p.w, symmetric(p));
                if (rows.words == 0) continue;
                column.compute(a, rows.words);
                forCountedSegments(rows, a, Nemb, mirrored, [&](int64_t begin, int64_t stop, int weight) {
                    counter.add(column.values(), begin, stop, weight);
                });
            }
        });
        for (auto& counter : counters)
            if (counter) counter->addInto(counts, firstAbove);
    }
    if (exact) counts.belowInBucket = exact->belowEach(firstAbove);
    return counts;
}

// Pairs below a threshold whose 16 low bits are zero, from the buckets alone.
int64_t pairsBelowEdge(const std::vector<int64_t>& buckets, uint32_t edgeKey) {
    return std::accumulate(buckets.begin(), buckets.begin() + (edgeKey >> lowBits), int64_t{0});
}

// A count of the counted distances in a range of keys [lo, hi), hi at most
// +inf, in cells of 2^shift keys, and of those below lo. The kernel's own
// decisions at hi pick the pairs below hi; a comparison of the distances with
// lo splits them.
struct RangeCount {
    int64_t below = 0;
    std::vector<int64_t> cells;
};

// One thread's cells: 32 bits (4 MB at most), folded into 64 before any could overflow.
class RangeCells {
public:
    explicit RangeCells(size_t cells) : narrow_(cells, 0) {}
    // Before a column that adds at most `pairs`.
    void reserve(uint64_t pairs) {
        if (sinceFold_ + pairs <= UINT32_MAX) {
            sinceFold_ += pairs;
            return;
        }
        fold();
        sinceFold_ = pairs;
    }
    void add(size_t cell, int weight) { narrow_[cell] += static_cast<uint32_t>(weight); }
    void addInto(std::vector<int64_t>& total) const {
        for (size_t c = 0; c < narrow_.size(); ++c) total[c] += narrow_[c];
        for (size_t c = 0; c < wide_.size(); ++c) total[c] += wide_[c];
    }

private:
    void fold() {
        wide_.resize(narrow_.size(), 0);
        for (size_t c = 0; c < narrow_.size(); ++c) wide_[c] += narrow_[c];
        std::fill(narrow_.begin(), narrow_.end(), 0u);
    }
    std::vector<uint32_t> narrow_;
    std::vector<int64_t> wide_;
    uint64_t sinceFold_ = 0;
};

RangeCount countRange(const Parameters& p, int64_t Nemb, uint32_t lo, uint32_t hi, int shift, const Progress& progress) {
    RangeCount count;
    count.cells.assign(static_cast<size_t>(((hi - lo - 1) >> shift) + 1), 0);
    const auto setup = setUp(p, Nemb);
    const int threads = workerThreads(p, Nemb);
    const int mirrored = symmetric(p) ? 2 : 1;
    const float loValue = floatOf(lo);
    std::vector<std::unique_ptr<ColumnDistances>> distances(static_cast<size_t>(threads));
    std::vector<std::unique_ptr<RangeCells>> cells(static_cast<size_t>(threads));
    std::vector<int64_t> below(static_cast<size_t>(threads), 0);
    std::vector<std::vector<uint64_t>> belowLo(static_cast<size_t>(threads));
    pairdistances::forColumnBlocks(Nemb, threads, progress, [&](int thread, int64_t first, int64_t end) {
        if (!distances[thread]) {
            distances[thread] = std::make_unique<ColumnDistances>(setup->plan(), p.kind, p.norm);
            distances[thread]->setThreshold(floatOf(hi));
            cells[thread] = std::make_unique<RangeCells>(count.cells.size());
            belowLo[thread].assign(static_cast<size_t>(pairdistances::wordsFor(Nemb)), 0);
        }
        ColumnDistances& column = *distances[thread];
        RangeCells& mine = *cells[thread];
        uint64_t* const low = belowLo[thread].data();
        for (int64_t a = first; a < end; ++a) {
            const CountedRows rows = pairdistances::countedRows(a, Nemb, p.w, symmetric(p));
            if (rows.words == 0) continue;
            mine.reserve(2 * static_cast<uint64_t>(Nemb));
            column.compute(a, rows.words);
            pairdistances::markBelow(column.values(), rows.words, &loValue, 1, low, 0);
            const uint64_t* const belowHi = column.below();
            const float* const values = column.values();
            forCountedSegments(rows, a, Nemb, mirrored, [&](int64_t begin, int64_t stop, int weight) {
                for (int64_t k = begin / 64; k <= (stop - 1) / 64; ++k) {
                    uint64_t mask = ~uint64_t{0};
                    if (k == begin / 64) mask &= ~uint64_t{0} << (begin % 64);
                    if (k == (stop - 1) / 64 && stop % 64 != 0) mask &= (uint64_t{1} << (stop % 64)) - 1;
                    below[thread] += weight * __builtin_popcountll(low[k] & mask);
                    for (uint64_t inside = belowHi[k] & ~low[k] & mask; inside; inside &= inside - 1)
                        mine.add((keyOf(values[64 * k + __builtin_ctzll(inside)]) - lo) >> shift, weight);
                }
            });
        }
    });
    for (int k = 0; k < threads; ++k) {
        count.below += below[k];
        if (cells[k]) cells[k]->addInto(count.cells);
    }
    return count;
}

// Keys [lo, hi) that hold the K-th smallest counted distance by a sample of
// the columns, with a margin; the caller checks it and looks elsewhere when
// the sample was misleading.
std::pair<uint32_t, uint32_t> sampledBracket(const Parameters& p, int64_t Nemb, int64_t K) {
    const int64_t stride = std::max<int64_t>(1, Nemb / 1024);
    const BucketCounts sample = countBuckets(p, Nemb, nullptr, stride);
    const int64_t sampled = std::accumulate(sample.buckets.begin(), sample.buckets.end(), int64_t{0});
    const double rank = static_cast<double>(K) * static_cast<double>(sampled) /
                        static_cast<double>(std::max<int64_t>(1, countedPairs(Nemb, p.w)));
    // A sample of every column is the whole count: no margin is needed.
    const double margin = stride == 1 ? 0.5 : 0.015 * rank + 4 * std::sqrt(rank) + 1;
    uint32_t lo = 0, hi = infinityKey >> lowBits;
    int64_t cumulative = 0;
    for (uint32_t b = 0; b < (infinityKey >> lowBits); ++b) {
        if (static_cast<double>(cumulative) <= rank - margin) lo = b;
        cumulative += sample.buckets[b];
        if (static_cast<double>(cumulative) >= rank + margin) {
            hi = b + 1;
            break;
        }
    }
    return {lo << lowBits, hi << lowBits};
}

float runRR(int64_t nPoints, int64_t Nemb) {
    return nPoints == 0 ? 0.0f : static_cast<float>(nPoints) / static_cast<float>(Nemb * Nemb);
}

CorrelationSum correlationRows(const std::vector<float>& thresholds, const std::vector<int64_t>& nPoints, int64_t Nemb,
                               int64_t w) {
    CorrelationSum sum;
    sum.countedPairs = countedPairs(Nemb, w);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (size_t k = 0; k < thresholds.size(); ++k) {
        CorrelationRow row;
        row.threshold = thresholds[k];
        row.nPoints = nPoints[k];
        row.RR = runRR(row.nPoints, Nemb);
        row.C = static_cast<double>(row.nPoints) / static_cast<double>(sum.countedPairs);
        row.slope = nan;
        if (k > 0 && sum.rows.back().C > 0)
            row.slope = (std::log(row.C) - std::log(sum.rows.back().C)) /
                        (std::log(static_cast<double>(row.threshold)) - std::log(static_cast<double>(sum.rows.back().threshold)));
        sum.rows.push_back(row);
    }
    return sum;
}

}  // namespace

namespace {

// The largest rate whose K = ceil(rate * square) is at most finite, rounded
// down to 4 significant digits: a text that, asked for, is reached.
std::string reachableRate(int64_t finite, double square) {
    const double largest = static_cast<double>(finite) / square;
    double unit = std::pow(10.0, std::floor(std::log10(largest)) - 3);
    double digits = std::floor(largest / unit);
    for (;; digits -= 1) {
        const std::string text = general(digits * unit, 4);
        double asked = 0;
        std::from_chars(text.data(), text.data() + text.size(), asked);
        if (asked <= largest && std::ceil(asked * square) <= static_cast<double>(finite)) return text;
        if (digits <= 1) return general(largest, 17);
    }
}

}  // namespace

bool farPastTheRate(const RateThreshold& found) { return found.nPoints - found.wanted > found.wanted / 10; }

RateThreshold thresholdForRate(const Parameters& p, double rate) {
    checkParameters(p, "thresholdForRate");
    refuseSecondThreshold(p, "thresholdForRate");
    if (!(rate > 0 && rate <= 1))
        throw std::invalid_argument("thresholdForRate: the recurrence rate " + general(rate) +
                                    " is not a share of the pairs; use a rate above 0 and at most 1 (0.05 for 5 %).");
    DefaultFloatingPointState fpstate;
    const int64_t Nemb = embeddedVectors(p);
    if (Nemb < 1)
        throw std::invalid_argument("thresholdForRate: the series is shorter than one embedded vector of m = " +
                                    integer(p.m) + " and t = " + integer(p.t) + "; use a longer series or a smaller m or t.");
    const double square = static_cast<double>(Nemb) * static_cast<double>(Nemb);
    RateThreshold answer;
    answer.wanted = static_cast<int64_t>(std::ceil(rate * square));

    // Narrow the keys [lo, hi) that hold d_K until they are one: each pass
    // counts those below lo and those inside in at most 2^20 cells (fewer for
    // a small plot, where another pass costs less than clearing them).
    const int64_t pairs = countedPairs(Nemb, p.w);
    uint32_t cellLimit = 1u << 10;
    while (cellLimit < (1u << 20) && cellLimit < static_cast<uint64_t>(pairs)) cellLimit <<= 1;
    auto [lo, hi] = sampledBracket(p, Nemb, answer.wanted);
    // Progress over the first full pass, usually the only one.
    for (bool firstPass = true;; firstPass = false) {
        int shift = 0;
        while (((hi - lo - 1) >> shift) >= cellLimit) ++shift;
        const RangeCount count = countRange(p, Nemb, lo, hi, shift, firstPass ? p.progress : Progress());
        const int64_t inside = std::accumulate(count.cells.begin(), count.cells.end(), int64_t{0});
        if (count.below >= answer.wanted) {
            hi = lo;
            lo = 0;
            continue;
        }
        if (count.below + inside < answer.wanted) {
            if (hi < infinityKey) {
                lo = hi;
                hi = infinityKey;
                continue;
            }
            const int64_t finite = count.below + inside;
            throw std::invalid_argument(
                "thresholdForRate: a recurrence rate of " + general(rate, 9) + " needs " + integer(answer.wanted) +
                " of the " + integer(static_cast<long long>(Nemb * Nemb)) + " pairs, but only " + integer(finite) +
                " counted pairs have a finite distance (the Theiler window leaves out the rest, and so do NaN or infinite "
                "values and distances beyond a float, as Euclidean ones of about 1.8e19 and more, whose squares "
                "overflow: rescale such a series); " +
                (finite > 0 ? "use a rate of at most " + reachableRate(finite, square) + "." : "no rate can be reached."));
        }
        size_t cell = 0;
        int64_t below = count.below;
        while (below + count.cells[cell] < answer.wanted) below += count.cells[cell++];
        lo += static_cast<uint32_t>(cell) << shift;
        if (shift == 0) {
            // The K-th distance comes in at the next float above it, with every pair at that distance.
            answer.e = std::nextafter(floatOf(lo), INFINITY);
            answer.nPoints = below + count.cells[cell];
            return answer;
        }
        hi = std::min(hi, lo + (1u << shift));
    }
}

float thresholdFromSpread(const std::vector<float>& x, double k) {
    if (x.empty()) throw std::invalid_argument("thresholdFromSpread: the series is empty; give at least one value.");
    double sum = 0;
    for (float v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    double squares = 0;
    for (float v : x) squares += (v - mean) * (v - mean);
    return static_cast<float>(k * std::sqrt(squares / static_cast<double>(x.size())));
}

CorrelationSum correlationSum(const Parameters& p, const std::vector<float>& thresholds) {
    checkParameters(p, "correlationSum");
    refuseSecondThreshold(p, "correlationSum");
    checkThresholds(thresholds, "correlationSum");
    DefaultFloatingPointState fpstate;
    const int64_t Nemb = std::max<int64_t>(0, embeddedVectors(p));
    // -0 and +0 are one threshold: keys clear the sign.
    std::vector<float> sorted;
    for (float e : thresholds) sorted.push_back(floatOf(keyOf(e)));
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    const ExactThresholds exact(sorted);
    const BucketCounts counts = countBuckets(p, Nemb, &exact, 1, p.progress);
    std::vector<int64_t> nPoints;
    for (float e : thresholds) {
        const uint32_t key = keyOf(e);
        const size_t k = static_cast<size_t>(std::lower_bound(sorted.begin(), sorted.end(), floatOf(key)) - sorted.begin());
        nPoints.push_back(pairsBelowEdge(counts.buckets, key & ~((1u << lowBits) - 1)) + counts.belowInBucket[k]);
    }
    return correlationRows(thresholds, nPoints, Nemb, p.w);
}

CorrelationSum correlationSumRange(const Parameters& p, int count) {
    checkParameters(p, "correlationSumRange");
    refuseSecondThreshold(p, "correlationSumRange");
    if (count < 2)
        throw std::invalid_argument("correlationSumRange: " + integer(count) +
                                    " thresholds make no range; ask for 2 or more (64 is the default).");
    DefaultFloatingPointState fpstate;
    const int64_t Nemb = std::max<int64_t>(0, embeddedVectors(p));
    const BucketCounts counts = countBuckets(p, Nemb, nullptr, 1, p.progress);
    if (counts.smallestPositiveKey >= infinityKey)
        throw std::invalid_argument(
            "correlationSumRange: no counted pair has a positive finite distance, so there is no range of thresholds "
            "to scan; give thresholds of your own to correlationSum.");
    const uint32_t edgeMask = ~((1u << lowBits) - 1);
    const uint32_t lastKey = ((counts.largestFiniteKey >> lowBits) + 1) << lowBits;
    // An edge at +inf stands for 2^128 in the spacing, where the next exponent would be.
    const double lo = floatOf(counts.smallestPositiveKey);
    const double hi = lastKey == infinityKey ? std::ldexp(1.0, 128) : static_cast<double>(floatOf(lastKey));
    std::vector<float> thresholds;
    std::vector<int64_t> nPoints;
    for (int k = 0; k < count; ++k) {
        uint32_t key;
        if (k == 0) {
            key = counts.smallestPositiveKey & edgeMask;
        } else if (k == count - 1) {
            key = lastKey;
        } else {
            const double target = std::exp(std::log(lo) + k * (std::log(hi) - std::log(lo)) / (count - 1));
            // Rounded down; past the largest float (below the 2^128 of a top edge) that float.
            float rounded = target >= FLT_MAX ? FLT_MAX : static_cast<float>(target);
            if (static_cast<double>(rounded) > target) rounded = std::nextafter(rounded, 0.0f);
            key = keyOf(rounded) & edgeMask;
        }
        thresholds.push_back(floatOf(key));
        nPoints.push_back(pairsBelowEdge(counts.buckets, key));
    }
    return correlationRows(thresholds, nPoints, Nemb, p.w);
}

// ---- full runs at many thresholds ----

namespace {

using sweepcolumns::ColumnSweeper;
using sweepcolumns::RangeResult;

// One thread's sweepers, one per threshold, fed from one distance pass: each
// column's distances are computed once and compared with every threshold
// while they are at hand; each sweeper then takes its own decisions.
class ThresholdSweepers {
public:
    ThresholdSweepers(const sweepcolumns::SweepPlan& plan, const Parameters& p, const std::vector<float>& thresholds)
        : distances_(plan, p.kind, p.norm), thresholds_(thresholds),
          stride_(static_cast<size_t>(pairdistances::wordsFor(plan.Nemb))), decisions_(thresholds.size() * stride_) {
        // Increasing, as the comparisons want them; sweeper k keeps threshold k's place.
        std::sort(thresholds_.begin(), thresholds_.end());
        distances_.setThreshold(thresholds_.back());
        for (float e : thresholds) {
            const size_t k = static_cast<size_t>(std::lower_bound(thresholds_.begin(), thresholds_.end(), e) - thresholds_.begin());
            sweepers_.push_back(std::make_unique<ColumnSweeper>(plan));
            // A range that does not start at column 0 first asks for the rows of
            // the column before it, so the decisions follow whatever column is asked.
            sweepers_.back()->decideWith([this, k](int64_t a, int64_t words, uint64_t* recurs) {
                if (a != column_ || words > columnWords_) {
                    // The kernel decides at the largest threshold itself; the
                    // smaller ones are looked for only where it found pairs.
                    distances_.compute(a, words);
                    const size_t largest = thresholds_.size() - 1;
                    std::copy_n(distances_.below(), words, decisions_.data() + largest * stride_);
                    pairdistances::markBelow(distances_.values(), words, thresholds_.data(), static_cast<int>(largest),
                                             decisions_.data(), stride_, distances_.below());
                    column_ = a;
                    columnWords_ = words;
                }
                std::copy_n(decisions_.data() + k * stride_, words, recurs);
            });
        }
    }

    // ranges[k]: threshold k's record of the same column range.
    void sweep(std::vector<RangeResult>& ranges) {
        for (size_t k = 0; k < sweepers_.size(); ++k) sweepers_[k]->begin(ranges[k]);
        for (int64_t a = ranges[0].firstColumn; a < ranges[0].endColumn; ++a)
            for (size_t k = 0; k < sweepers_.size(); ++k) sweepers_[k]->column(a, ranges[k]);
        for (size_t k = 0; k < sweepers_.size(); ++k) sweepers_[k]->end(ranges[k]);
    }

    const ColumnSweeper& sweeper(size_t k) const { return *sweepers_[k]; }

private:
    ColumnDistances distances_;
    std::vector<float> thresholds_;
    size_t stride_;
    std::vector<uint64_t> decisions_;  // threshold k's bits of the current column at k * stride_
    int64_t column_ = -1, columnWords_ = 0;
    std::vector<std::unique_ptr<ColumnSweeper>> sweepers_;
};

// One threshold's result from its column ranges (in column order) and the
// counts of every thread's sweeper: the diagonal lines that cross range edges
// are completed as the object's threads complete theirs.
Result joinRanges(float e, int64_t Nemb, const std::vector<const RangeResult*>& ranges,
                  const std::vector<const ColumnSweeper*>& sweepers) {
    Result r;
    r.e = e;
    const size_t cells = static_cast<size_t>(Nemb) + 2;
    r.histL.assign(cells, 0);
    r.histV.assign(cells, 0);
    r.histT1.assign(cells, 0);
    r.histT2.assign(cells, 0);
    for (const ColumnSweeper* s : sweepers) {
        s->histL.addInto(r.histL);
        s->histV.addInto(r.histV);
        s->histT1.addInto(r.histT1);
        s->histT2.addInto(r.histT2);
        r.nPoints += s->nPoints;
        if (s->more()) {
            if (!r.more) r.more = sweepmore::emptyCounts(Nemb);
            s->more()->addInto(*r.more);
        }
    }
    // The ranges' edge lines joined in column order, as the object's threads join theirs.
    sweepcolumns::LineList ends = ranges.front()->earlierLineEnds, open = ranges.front()->openLines;
    sweepcolumns::LineList joinedEnds, joinedOpen;
    std::vector<int64_t> completed;
    for (size_t k = 1; k < ranges.size(); ++k) {
        completed.clear();
        sweepcolumns::joinLineEdges({ends, open}, {ranges[k]->earlierLineEnds, ranges[k]->openLines}, joinedEnds,
                                    joinedOpen, completed);
        ends.swap(joinedEnds);
        open.swap(joinedOpen);
        for (int64_t length : completed) r.histL[length] += 2;
    }
    sweepcolumns::closeLastLines(open, Nemb, r.histL);
    finishResult(r, Nemb);
    if (r.more) sweepmore::finish(*r.more, r.histT1);
    return r;
}

}  // namespace

std::vector<Result> runAtThresholds(const Parameters& p, const std::vector<float>& thresholds) {
    checkParameters(p, "runAtThresholds");
    checkThresholds(thresholds, "runAtThresholds");
    if (p.e2) {
        // Two comparisons per pair: no one distance to sort the thresholds by.
        std::vector<Result> results;
        for (float e : thresholds) results.push_back(run(p, e));
        return results;
    }
    DefaultFloatingPointState fpstate;
    const int64_t Nemb = std::max<int64_t>(0, embeddedVectors(p));
    // Each distinct threshold (by bit pattern: a result keeps the e it was given) swept once.
    std::vector<float> distinct;
    std::vector<size_t> which;
    for (float e : thresholds) {
        size_t k = 0;
        while (k < distinct.size() && std::memcmp(&distinct[k], &e, sizeof e) != 0) ++k;
        if (k == distinct.size()) distinct.push_back(e);
        which.push_back(k);
    }
    std::vector<Result> swept(distinct.size());
    if (Nemb == 0) {
        for (size_t k = 0; k < distinct.size(); ++k) {
            swept[k].e = distinct[k];
            swept[k].histL.assign(2, 0);
            swept[k].histV.assign(2, 0);
            swept[k].histT1.assign(2, 0);
            swept[k].histT2.assign(2, 0);
            finishResult(swept[k], 0);
            if (p.more) swept[k].more = sweepmore::emptyCounts(0);
        }
    } else {
        const auto setup = setUp(p, Nemb);
        // With the more measures, each threshold's sweeper counts them in its column pass.
        sweepcolumns::SweepPlan plan = setup->plan();
        plan.countMore = p.more.has_value();
        plan.borderWhiteLines = !p.more || p.more->borderWhiteLines;
        const int threads = workerThreads(p, Nemb);
        // Ranges as the object's threads take them: one on one thread, else
        // several per thread so that uneven columns even out.
        const int64_t rangeCount = threads == 1 ? 1 : std::min<int64_t>(Nemb, 4 * static_cast<int64_t>(threads));
        std::vector<std::vector<RangeResult>> ranges(static_cast<size_t>(rangeCount), std::vector<RangeResult>(distinct.size()));
        for (int64_t r = 0; r < rangeCount; ++r)
            for (RangeResult& range : ranges[r]) {
                range.firstColumn = Nemb * r / rangeCount;
                range.endColumn = Nemb * (r + 1) / rangeCount;
            }
        std::vector<std::unique_ptr<ThresholdSweepers>> sweepers(static_cast<size_t>(threads));
        std::atomic<int64_t> columnsDone{0};
        pairdistances::forColumnBlocks(rangeCount, threads, Progress(), [&](int thread, int64_t first, int64_t end) {
            if (!sweepers[thread]) sweepers[thread] = std::make_unique<ThresholdSweepers>(plan, p, distinct);
            for (int64_t r = first; r < end; ++r) {
                sweepers[thread]->sweep(ranges[r]);
                const int64_t done = columnsDone += ranges[r][0].endColumn - ranges[r][0].firstColumn;
                if (thread == 0 && p.progress && done < Nemb) p.progress(done, Nemb);
            }
        });
        if (p.progress) p.progress(Nemb, Nemb);
        for (size_t k = 0; k < distinct.size(); ++k) {
            std::vector<const RangeResult*> inOrder;
            for (const auto& range : ranges) inOrder.push_back(&range[k]);
            std::vector<const ColumnSweeper*> counts;
            for (const auto& s : sweepers)
                if (s) counts.push_back(&s->sweeper(k));
            swept[k] = joinRanges(distinct[k], Nemb, inOrder, counts);
            // The border runs of each threshold: a walk along the ends of the diagonals.
            if (swept[k].more) swept[k].more->border = borderRuns(p, distinct[k]);
        }
    }
    std::vector<Result> results;
    for (size_t k : which) results.push_back(swept[k]);
    return results;
}

}  // namespace recurrence

// Local thresholds (see local_thresholds.h).
#include "local_thresholds.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "pair_distances.h"
#include "textformat.h"

namespace localthresholds {

using textformat::integer;

std::string problem(const recurrence::Parameters& p) {
    if (p.neighbours == 0) return "";
    if (p.neighbours < 0)
        return "the neighbours k = " + integer(p.neighbours) +
               " must be at least 1 (a threshold per column), or 0 for one threshold";
    if (p.norm == tesk::OP)
        return "order patterns have one fixed threshold, so no threshold per column; give neighbours = 0, or use "
               "another norm";
    if (p.e2)
        return "the neighbours set one threshold per column for both series of a joint plot; leave e2 unset";
    return "";
}

void refuse(const recurrence::Parameters& p, const char* what) {
    if (p.neighbours != 0)
        throw std::invalid_argument(std::string(what) +
                                    " takes one threshold for all columns; local thresholds (neighbours = " +
                                    integer(p.neighbours) + ") are not offered there: give neighbours = 0.");
}

namespace {

// The counted rows of column a, as at most two ranges [begin, end).
struct RowRanges {
    int64_t begin[2], end[2];
};
RowRanges countedRanges(int64_t a, int64_t Nemb, int64_t w, bool ownPair) {
    if (ownPair) return {{0, a + 1}, {a, Nemb}};  // all rows but a
    const pairdistances::CountedRows rows = pairdistances::countedRows(a, Nemb, w, /*symmetric=*/false);
    return {{0, rows.aboveBegin}, {rows.belowEnd, Nemb}};
}

// The k-th smallest finite value of the ranges of d, or NaN when they hold
// fewer than k finite values (have: how many they hold). A sample of the
// values proposes a bound; when at least k values lie at or below it, the
// k-th smallest is among them and only they are selected from (exact
// either way: otherwise every finite value is).
float kthSmallest(const float* d, const RowRanges& r, int64_t k, std::vector<float>& work, int64_t& have) {
    const int64_t total = (r.end[0] - r.begin[0]) + (r.end[1] - r.begin[1]);
    work.clear();
    if (total >= 4096 && 8 * k <= total) {
        const int64_t stride = total / 1024;
        for (int s = 0; s < 2; ++s)
            for (int64_t j = r.begin[s]; j < r.end[s]; j += stride)
                if (std::isfinite(d[j])) work.push_back(d[j]);
        const size_t rank = std::min(work.size(), static_cast<size_t>(k * static_cast<int64_t>(work.size()) / total * 5 / 4 + 16));
        if (rank < work.size()) {
            std::nth_element(work.begin(), work.begin() + static_cast<ptrdiff_t>(rank), work.end());
            const float bound = work[rank];
            work.resize(static_cast<size_t>(total));
            size_t below = 0;
            for (int s = 0; s < 2; ++s)
                for (int64_t j = r.begin[s]; j < r.end[s]; ++j) {
                    work[below] = d[j];
                    below += d[j] <= bound;  // never a NaN; never +inf, as the bound is finite
                }
            if (static_cast<int64_t>(below) >= k) {
                have = total;  // at least k: enough
                std::nth_element(work.begin(), work.begin() + (k - 1), work.begin() + static_cast<ptrdiff_t>(below));
                return work[static_cast<size_t>(k - 1)];
            }
            work.clear();
        } else {
            work.clear();
        }
    }
    for (int s = 0; s < 2; ++s)
        for (int64_t j = r.begin[s]; j < r.end[s]; ++j)
            if (std::isfinite(d[j])) work.push_back(d[j]);
    have = static_cast<int64_t>(work.size());
    if (have < k) return std::nanf("");
    std::nth_element(work.begin(), work.begin() + (k - 1), work.end());
    return work[static_cast<size_t>(k - 1)];
}

}  // namespace

std::vector<float> neighbourThresholds(const sweepcolumns::SweepPlan& plan, tesk::rptype kind, tesk::norm norm,
                                       int64_t k, int threads) {
    const int64_t Nemb = plan.Nemb, w = plan.w;
    std::vector<float> thresholds(static_cast<size_t>(Nemb));
    // The column with the fewest finite counted distances, when one has fewer than k.
    std::mutex mutex;
    int64_t shortColumn = -1, fewest = INT64_MAX;
    const bool ownPair = kind != tesk::CRP && w <= 0;  // the vector itself, at distance 0
    const int64_t words = pairdistances::wordsFor(Nemb);
    std::vector<pairdistances::ColumnDistances> distances;
    std::vector<std::vector<float>> work(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) distances.emplace_back(plan, kind, norm);
    pairdistances::forColumnBlocks(Nemb, threads, nullptr, [&](int thread, int64_t first, int64_t end) {
        pairdistances::ColumnDistances& column = distances[static_cast<size_t>(thread)];
        for (int64_t a = first; a < end; ++a) {
            column.compute(a, words);
            int64_t have = 0;
            const float kth = kthSmallest(column.values(), countedRanges(a, Nemb, w, ownPair), k,
                                          work[static_cast<size_t>(thread)], have);
            if (have < k) {
                std::lock_guard<std::mutex> lock(mutex);
                if (have < fewest || (have == fewest && a < shortColumn)) fewest = have, shortColumn = a;
                continue;
            }
            // Every pair at the k-th distance recurs: ties give more than k.
            thresholds[static_cast<size_t>(a)] = std::nextafterf(kth, INFINITY);
        }
    });
    if (shortColumn >= 0)
        throw std::invalid_argument("The neighbours k = " + integer(k) + " are more than column " +
                                    integer(shortColumn) + " has: " + integer(fewest) +
                                    " counted pairs with a finite distance (outside the Theiler band); give k of at "
                                    "most " + integer(fewest) + ", or a smaller Theiler window.");
    return thresholds;
}

}  // namespace localthresholds

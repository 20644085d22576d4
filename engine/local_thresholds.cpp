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
    std::vector<std::vector<float>> counted(static_cast<size_t>(threads));
    for (int t = 0; t < threads; ++t) distances.emplace_back(plan, kind, norm);
    pairdistances::forColumnBlocks(Nemb, threads, nullptr, [&](int thread, int64_t first, int64_t end) {
        pairdistances::ColumnDistances& column = distances[static_cast<size_t>(thread)];
        std::vector<float>& finite = counted[static_cast<size_t>(thread)];
        for (int64_t a = first; a < end; ++a) {
            column.compute(a, words);
            const float* d = column.values();
            const pairdistances::CountedRows rows = pairdistances::countedRows(a, Nemb, w, /*symmetric=*/false);
            finite.clear();
            auto take = [&](int64_t begin, int64_t stop) {
                for (int64_t j = begin; j < stop; ++j)
                    if (std::isfinite(d[j]) && !(ownPair && j == a)) finite.push_back(d[j]);
            };
            take(0, rows.belowEnd);
            take(rows.aboveBegin, Nemb);
            const int64_t have = static_cast<int64_t>(finite.size());
            if (have < k) {
                std::lock_guard<std::mutex> lock(mutex);
                if (have < fewest || (have == fewest && a < shortColumn)) fewest = have, shortColumn = a;
                continue;
            }
            // Every pair at the k-th distance recurs: ties give more than k.
            std::nth_element(finite.begin(), finite.begin() + (k - 1), finite.end());
            thresholds[static_cast<size_t>(a)] = std::nextafterf(finite[static_cast<size_t>(k - 1)], INFINITY);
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

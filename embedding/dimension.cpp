// The dimension curves: false nearest neighbours and Cao's E1 and E2, from
// the exact neighbours at every dimension.
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "checks.h"
#include "embedding.h"
#include "neighbours.h"

namespace embedding {

namespace {

// Builds curves over the dimension m and picks an embedding from them. Both curve functions check
// their input, take one neighbour table for all dimensions, and reuse each pair (i, n) to measure
// what component m adds. Rows run upward from m = 1, and a suggestion of 0 means that no m
// qualified. The combined call settles the delay first, since both dimension methods build their
// vectors with it.
void checkDelay(int t) {
    if (t < 1) throw std::invalid_argument("the delay t must be at least 1");
}

}  // namespace

FalseNearest falseNearest(const std::vector<float>& x, int ncols, int t, const EmbeddingSettings& settings) {
    detail::checkSettings(settings);
    checkDelay(t);
    detail::checkSeries(x, ncols, 2);
    const tesk::norm norm = settings.fnnNorm;
    const detail::Neighbours nb =
        detail::nearestNeighbours(x, ncols, t, settings.maxDimension, norm, settings.w, settings.threads, settings.progress);
    const double RA = detail::spread(x);
    FalseNearest result;
    result.norm = norm;
    result.t = t;
    result.w = settings.w;
    for (size_t k = 0; k < nb.index.size(); ++k) {
        const int m = static_cast<int>(k) + 1;
        FalseNearestRow row;
        row.m = m;
        for (size_t i = 0; i < nb.index[k].size(); ++i) {
            const int32_t n = nb.index[k][i];
            if (n < 0) continue;
            ++row.counted;
            const double Rm = nb.distance[k][i];
            // The search keeps i and n below N - m*t, so component m exists for both: with N =
            // 100, t = 3, m = 2, i ends at 93 and the added point is 93 + 6 = 99.
            const double added = detail::componentDistance(x, ncols, t, norm, static_cast<int64_t>(i), n, m, m + 1);
            const double Rnext = detail::componentDistance(x, ncols, t, norm, static_cast<int64_t>(i), n, 0, m + 1);
            // Rm is above 0 because the search rejects duplicates.
            const bool byRatio = added / Rm > settings.ratioTolerance;
            const bool bySize = Rnext / RA > settings.sizeTolerance;
            row.falseByRatio += byRatio;
            row.falseBySize += bySize;
            // A vector false by both criteria counts once here, so falseByRatio + falseBySize can
            // exceed this count.
            row.falseNeighbours += byRatio || bySize;
        }
        row.share = row.counted > 0 ? static_cast<double>(row.falseNeighbours) / static_cast<double>(row.counted)
                                    : std::numeric_limits<double>::quiet_NaN();
        // A NaN share compares false, so a dimension with nothing counted is not suggested.
        if (result.suggestion == 0 && row.share < settings.fnnLevel) result.suggestion = m;
        result.rows.push_back(row);
    }
    return result;
}

Cao cao(const std::vector<float>& x, int ncols, int t, const EmbeddingSettings& settings) {
    detail::checkSettings(settings);
    checkDelay(t);
    detail::checkSeries(x, ncols, 2);
    // E1 and E2 at m read E at m + 1.
    const detail::Neighbours nb = detail::nearestNeighbours(x, ncols, t, settings.maxDimension + 1, tesk::MAX,
                                                            settings.w, settings.threads, settings.progress);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> E, Estar;
    for (size_t k = 0; k < nb.index.size(); ++k) {
        const int m = static_cast<int>(k) + 1;
        double sumA = 0, sumStar = 0;
        int64_t counted = 0;
        for (size_t i = 0; i < nb.index[k].size(); ++i) {
            const int32_t n = nb.index[k][i];
            if (n < 0) continue;
            ++counted;
            const double Rm = nb.distance[k][i];
            // Under the maximum norm, adding a component cannot shrink the distance, so each term
            // is at least 1 and E can serve as a divisor below.
            sumA += detail::componentDistance(x, ncols, t, tesk::MAX, static_cast<int64_t>(i), n, 0, m + 1) / Rm;
            sumStar += detail::componentDistance(x, ncols, t, tesk::MAX, static_cast<int64_t>(i), n, m, m + 1);
        }
        // Stopping here avoids 0 / 0 and keeps E[k] in step with m = k + 1.
        if (counted == 0) break;
        E.push_back(sumA / static_cast<double>(counted));
        Estar.push_back(sumStar / static_cast<double>(counted));
    }
    Cao result;
    result.t = t;
    result.w = settings.w;
    // With maxDimension 10, E can hold 11 means; the last one only feeds E1 and E2 of row 10.
    for (size_t k = 0; k < E.size() && static_cast<int>(k) < settings.maxDimension; ++k) {
        CaoRow row;
        row.m = static_cast<int>(k) + 1;
        row.E = E[k];
        row.Estar = Estar[k];
        row.E1 = k + 1 < E.size() ? E[k + 1] / E[k] : nan;
        row.E2 = k + 1 < E.size() ? Estar[k + 1] / Estar[k] : nan;
        result.rows.push_back(row);
    }
    // E1 of 0.80, 0.96, 0.98 at tolerance 0.05 changes by 0.16, then 0.02, which suggests m = 2. A
    // NaN E1 in the last row fails the comparison.
    for (size_t k = 0; k + 1 < result.rows.size(); ++k)
        if (std::fabs(result.rows[k + 1].E1 - result.rows[k].E1) < settings.caoTolerance) {
            result.suggestion = result.rows[k].m;
            break;
        }
    // anyE2 keeps a result without a single usable E2 from counting as noise.
    bool anyE2 = false, allNearOne = true;
    for (const CaoRow& row : result.rows) {
        if (std::isnan(row.E2)) continue;
        anyE2 = true;
        allNearOne = allNearOne && std::fabs(row.E2 - 1.0) <= 0.1;
    }
    result.noiseLike = anyE2 && allNearOne;
    return result;
}

EmbeddingSuggestion suggestEmbedding(const std::vector<float>& x, int ncols, const EmbeddingSettings& settings) {
    EmbeddingSuggestion s;
    s.ami = mutualInformation(x, ncols, settings);
    s.acf = autocorrelation(x, ncols, settings);
    if (settings.delay > 0) {
        s.t = settings.delay;
        s.delayRule = "given";
    } else {
        const DelaySuggestion delay = suggestDelay(s.ami, s.acf);
        s.t = delay.t;
        s.delayRule = delay.rule;
    }
    // Each of these two calls runs its own neighbour search, so settings.progress counts up from
    // the start twice.
    s.fnn = falseNearest(x, ncols, s.t, settings);
    s.cao = cao(x, ncols, s.t, settings);
    if (s.fnn.suggestion > 0) {
        s.m = s.fnn.suggestion;
        s.dimensionRule = "false nearest neighbours";
    } else if (s.cao.suggestion > 0) {
        s.m = s.cao.suggestion;
        s.dimensionRule = "Cao";
    } else {
        s.m = settings.maxDimension;
        s.dimensionRule = "none (largest m tried)";
    }
    return s;
}

}  // namespace embedding

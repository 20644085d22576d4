// The delay curves: auto mutual information from a box histogram, and the
// autocorrelation, per column, with the delays they suggest.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "checks.h"
#include "embedding.h"

namespace embedding {

namespace {

// Delays 0 .. maxDelay, at least two pairs at the largest.
int delaysFor(int64_t N, int maxDelay) { return static_cast<int>(std::min<int64_t>(maxDelay, N - 2)); }

// Steps through the rows with stride ncols: for 3 columns and q = 1 it reads indices 1, 4, 7 and
// so on.
std::vector<double> column(const std::vector<float>& x, int ncols, int q) {
    const size_t N = x.size() / static_cast<size_t>(ncols);
    std::vector<double> c(N);
    for (size_t p = 0; p < N; ++p) c[p] = x[p * static_cast<size_t>(ncols) + static_cast<size_t>(q)];
    return c;
}

std::vector<uint16_t> boxesOf(const std::vector<double>& c, int B) {
    const double lo = *std::min_element(c.begin(), c.end());
    const double hi = *std::max_element(c.begin(), c.end());
    std::vector<uint16_t> box(c.size(), 0);
    // A constant column has no width to divide by; all its values share box 0, which makes its
    // mutual information 0 at every delay.
    if (!(hi > lo)) return box;
    for (size_t p = 0; p < c.size(); ++p) {
        const int k = static_cast<int>(std::floor((c[p] - lo) / (hi - lo) * B));
        box[p] = static_cast<uint16_t>(std::min(k, B - 1));  // the largest value closes the top box
    }
    return box;
}

// Counts the pairs (value, value tau later) in a B x B table. counts is the caller's scratch
// space, cleared here, so its memory can serve one delay after another. tau must be smaller than
// the column's length.
double mutualInformationAt(const std::vector<uint16_t>& box, int B, int tau, std::vector<int64_t>& counts) {
    const int64_t n = static_cast<int64_t>(box.size()) - tau;
    counts.assign(static_cast<size_t>(B) * B, 0);
    const uint16_t* a = box.data();
    const uint16_t* b = box.data() + tau;
    for (int64_t i = 0; i < n; ++i) ++counts[static_cast<size_t>(a[i]) * B + b[i]];
    // The marginals come from the pair table, not from the whole column: the first member of a
    // pair never reaches the last tau values, and the second never the first tau. That keeps them
    // consistent with the n pairs counted.
    std::vector<int64_t> rows(B, 0), cols(B, 0);
    for (int r = 0; r < B; ++r)
        for (int s = 0; s < B; ++s) {
            rows[r] += counts[static_cast<size_t>(r) * B + s];
            cols[s] += counts[static_cast<size_t>(r) * B + s];
        }
    const double nd = static_cast<double>(n);
    double I = 0;
    for (int r = 0; r < B; ++r)
        for (int s = 0; s < B; ++s) {
            const int64_t c = counts[static_cast<size_t>(r) * B + s];
            // An empty cell adds nothing; computing it would multiply 0 by the logarithm of 0 and
            // give NaN.
            if (c == 0) continue;
            const double cd = static_cast<double>(c);
            // In natural-log units. With n = 4 and two diagonal cells of 2 each, every cell adds
            // 2/4 * ln(2 * 4 / (2 * 2)), and the sum is ln 2, about 0.693.
            I += cd / nd * std::log(cd * nd / (static_cast<double>(rows[r]) * static_cast<double>(cols[s])));
        }
    return I;
}

// The curve must fall strictly into the minimum but may stay level after it, so {3, 2, 2, 4} gives
// delay 1. The last delay has no right neighbour and can't qualify; 0 means that none was found.
int firstMinimumOf(const std::vector<double>& I) {
    for (size_t tau = 1; tau + 1 < I.size(); ++tau)
        if (I[tau] < I[tau - 1] && I[tau] <= I[tau + 1]) return static_cast<int>(tau);
    return 0;
}

// NaN fails the comparisons passed in here, so a constant column ends with 0, meaning no such
// delay.
template <class Below>
int firstDelayWhere(const std::vector<double>& r, Below below) {
    for (size_t tau = 1; tau < r.size(); ++tau)
        if (below(r[tau])) return static_cast<int>(tau);
    return 0;
}

}  // namespace

MutualInformation mutualInformation(const std::vector<float>& x, int ncols, const EmbeddingSettings& settings) {
    detail::checkSettings(settings);
    // Three data points leave delaysFor at least delay 1 with two pairs.
    detail::checkSeries(x, ncols, 3);
    const int64_t N = static_cast<int64_t>(x.size()) / ncols;
    const int delays = delaysFor(N, settings.maxDelay);
    const int B = settings.boxes;
    MutualInformation result;
    result.boxes = B;
    // Sized before the threads start, so each task writes to its own element without a lock.
    result.columns.assign(static_cast<size_t>(ncols), std::vector<double>(static_cast<size_t>(delays) + 1, 0.0));
    std::vector<std::vector<uint16_t>> boxes(static_cast<size_t>(ncols));
    for (int q = 0; q < ncols; ++q) boxes[q] = boxesOf(column(x, ncols, q), B);
    // One task per column and delay: each value is computed whole by one thread.
    const int64_t tasks = static_cast<int64_t>(ncols) * (delays + 1);
    detail::forTasks(tasks, detail::threadsFor(settings.threads, tasks), [&](int64_t k) {
        // Kept per thread between tasks, so the B x B table isn't allocated anew for each delay.
        thread_local std::vector<int64_t> counts;
        // Undoes the flat numbering, in which a column takes delays + 1 tasks: with 20 delays, k =
        // 25 is column 1, delay 4.
        const int q = static_cast<int>(k / (delays + 1));
        const int tau = static_cast<int>(k % (delays + 1));
        result.columns[q][tau] = mutualInformationAt(boxes[q], B, tau, counts);
    });
    for (const auto& I : result.columns) result.firstMinimum.push_back(firstMinimumOf(I));
    return result;
}

Autocorrelation autocorrelation(const std::vector<float>& x, int ncols, const EmbeddingSettings& settings) {
    detail::checkSettings(settings);
    detail::checkSeries(x, ncols, 3);
    const int64_t N = static_cast<int64_t>(x.size()) / ncols;
    const int delays = delaysFor(N, settings.maxDelay);
    Autocorrelation result;
    std::vector<std::vector<double>> centred(static_cast<size_t>(ncols));
    std::vector<double> variance(static_cast<size_t>(ncols), 0.0);
    for (int q = 0; q < ncols; ++q) {
        centred[q] = column(x, ncols, q);
        double sum = 0;
        for (double v : centred[q]) sum += v;
        const double mean = sum / static_cast<double>(N);
        for (double& v : centred[q]) v -= mean;
        // Left as a sum of squares, not divided by N, to match the undivided sum of products
        // below; at delay 0 the two are the same sum and the ratio is 1.
        for (double v : centred[q]) variance[q] += v * v;
    }
    result.columns.assign(static_cast<size_t>(ncols), std::vector<double>(static_cast<size_t>(delays) + 1, 0.0));
    const int64_t tasks = static_cast<int64_t>(ncols) * (delays + 1);
    detail::forTasks(tasks, detail::threadsFor(settings.threads, tasks), [&](int64_t k) {
        const int q = static_cast<int>(k / (delays + 1));
        const int tau = static_cast<int>(k % (delays + 1));
        const std::vector<double>& c = centred[q];
        double sum = 0;
        // Only N - tau products enter, yet the divisor stays the full sum of squares, so values at
        // long delays are drawn towards 0.
        for (int64_t i = 0; i + tau < N; ++i) sum += c[i] * c[i + tau];
        // A constant column: 0/0 past tau 0, and 1 at tau 0 by definition.
        result.columns[q][tau] = variance[q] > 0 ? sum / variance[q] : (tau == 0 ? 1.0 : std::nan(""));
    });
    const double inverseE = std::exp(-1.0);
    for (const auto& r : result.columns) {
        result.firstZero.push_back(firstDelayWhere(r, [](double v) { return v <= 0; }));
        result.firstBelowInverseE.push_back(firstDelayWhere(r, [inverseE](double v) { return v < inverseE; }));
    }
    return result;
}

// Takes the largest delay over the columns: 12 and 20 give 20 from column 1, and a tie keeps the
// earlier column. A column without a minimum of mutual information falls back on its
// autocorrelation.
DelaySuggestion suggestDelay(const MutualInformation& ami, const Autocorrelation& acf) {
    DelaySuggestion best;
    best.rule = "none (1)";
    for (size_t q = 0; q < ami.firstMinimum.size(); ++q) {
        int t = ami.firstMinimum[q];
        const char* rule = "mutual information";
        if (t == 0 && q < acf.firstBelowInverseE.size()) {
            t = acf.firstBelowInverseE[q];
            rule = "autocorrelation 1/e";
        }
        // A column that has neither delay has no say; if that holds for all, the rule stays "none
        // (1)".
        if (t == 0) continue;
        // The rule text doubles as the mark that nothing has been chosen yet, so the first delay
        // found replaces the default whatever its size.
        if (t > best.t || best.rule == "none (1)") {
            best.t = t;
            best.column = static_cast<int>(q);
            best.rule = rule;
        }
    }
    return best;
}

}  // namespace embedding

// The embedding estimates at the sizes of their targets, and false nearest
// neighbours and Cao's method against a literal reference written here: every
// distance computed from scratch at every m, one pair at a time, one thread.
//
//   tesk_embedding_bench [threads]     (default 15)
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

#include "embedding.h"
#include "series.h"
#include "tesk.h"
#include "timing.h"

namespace {

// The literal nearest neighbour at m: the smallest positive distance, ties to the smaller index.
int literalNeighbour(const std::vector<float>& x, int t, int m, tesk::norm norm, int64_t i, int64_t vectors,
                     float& best) {
    // Starting at infinity lets the first positive distance win. If every other vector coincides
    // with vector i, the result is -1 and best stays infinite, so callers test the index before
    // they use best.
    best = std::numeric_limits<float>::infinity();
    int found = -1;
    for (int64_t j = 0; j < vectors; ++j) {
        if (std::llabs(i - j) < 1) continue;
        float s = 0.0f;
        for (int c = 0; c < m; ++c) {
            // Differences and sums stay in float and run in component order: main compares the
            // results with == and no tolerance, so another precision or order could change the
            // last bits and turn "yes" into "NO".
            const float d = x[i + c * t] - x[j + c * t];
            if (norm == tesk::EUCLIDEAN) s += d * d;
            else if (std::fabs(d) > s) s = std::fabs(d);
        }
        const float dist = norm == tesk::EUCLIDEAN ? std::sqrt(s) : s;
        // Skipping zero distances passes over duplicate vectors and keeps the later divisions by R
        // finite. As j rises, the strict < leaves a tie with the smaller index.
        if (dist > 0 && dist < best) best = dist, found = static_cast<int>(j);
    }
    return found;
}

// Distance over the components first to m - 1 only. Called with m + 1 and first = m, it gives just
// the coordinate that the next dimension adds, |x[a + m t] - x[b + m t]|; with first = 0 it gives
// the whole distance in m + 1 dimensions.
float literalDistance(const std::vector<float>& x, int t, int m, tesk::norm norm, int64_t a, int64_t b, int first) {
    float s = 0.0f;
    for (int c = first; c < m; ++c) {
        const float d = x[a + c * t] - x[b + c * t];
        if (norm == tesk::EUCLIDEAN) s += d * d;
        else if (std::fabs(d) > s) s = std::fabs(d);
    }
    return norm == tesk::EUCLIDEAN ? std::sqrt(s) : s;
}

// False neighbours per m (Euclidean, R_tol 10, A_tol 2) and Cao's E per m, literally.
void literal(const std::vector<float>& x, int t, int M, std::vector<int64_t>& falseCount, std::vector<double>& E) {
    const int64_t N = static_cast<int64_t>(x.size());
    double sum = 0, squares = 0;
    for (float v : x) sum += v;
    for (float v : x) squares += (v - sum / N) * (v - sum / N);
    // The standard deviation of the whole series, divided by N and not N - 1; the second
    // false-neighbour criterion measures distances in units of it.
    const double RA = std::sqrt(squares / N);
    // One dimension beyond M, because Cao's E1 at m is the ratio E(m + 1) / E(m). E therefore ends
    // with M + 1 entries and falseCount with M.
    for (int m = 1; m <= M + 1; ++m) {
        // Vectors that still have a coordinate in dimension m + 1: with N = 2000, t = 3 and m = 10
        // there are 1970, and the last, i = 1969, reaches x[1999].
        const int64_t vectors = N - int64_t{m} * t;
        int64_t falseHere = 0;
        double a = 0;
        int64_t counted = 0;
        for (int64_t i = 0; i < vectors; ++i) {
            float R;
            if (m <= M) {
                const int n = literalNeighbour(x, t, m, tesk::EUCLIDEAN, i, vectors, R);
                if (n >= 0) {
                    const double added = literalDistance(x, t, m + 1, tesk::EUCLIDEAN, i, n, m);
                    const double whole = literalDistance(x, t, m + 1, tesk::EUCLIDEAN, i, n, 0);
                    // The condition adds 0 or 1, so a pair that meets both criteria counts once.
                    falseHere += added / R > 10 || whole / RA > 2;
                }
            }
            // The search in the maximum norm overwrites R, so the Euclidean criteria have to be
            // done with it by now.
            const int n = literalNeighbour(x, t, m, tesk::MAX, i, vectors, R);
            // The comma ties the count to the sum: vectors without a neighbour enter neither, and
            // E is the mean over the rest.
            if (n >= 0) a += static_cast<double>(literalDistance(x, t, m + 1, tesk::MAX, i, n, 0)) / R, ++counted;
        }
        if (m <= M) falseCount.push_back(falseHere);
        E.push_back(a / counted);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const int threads = argc > 1 ? std::atoi(argv[1]) : 15;
    std::printf("embedding estimates, %d threads (a shared machine: other builds ran beside)\n\n", threads);

    // Setting the variable to anything, even to nothing, skips both timings of the large series
    // and goes straight to the comparison.
    if (std::getenv("TESK_BENCH_LITERAL_ONLY") == nullptr) {
        const std::vector<float> x = benchseries::lorenz(1000000);
        embedding::EmbeddingSettings s;
        s.threads = threads;
        const auto t = benchtiming::repeated(3, [&] { embedding::mutualInformation(x, 1, s); });
        std::printf("mutual information, 10^6 points, delays 0..100, 16 boxes: %.3f s (min), %.3f s (median)\n", t.min,
                    t.median);
    }
    if (std::getenv("TESK_BENCH_LITERAL_ONLY") == nullptr) {
        const std::vector<float> x = benchseries::lorenz(100000);
        embedding::EmbeddingSettings s;
        s.threads = threads;
        embedding::EmbeddingSuggestion r;
        const auto t = benchtiming::repeated(1, [&] { r = embedding::suggestEmbedding(x, 1, s); });
        std::printf("suggest embedding, 10^5 Lorenz points, m <= 10: %.2f s (m = %d, t = %d)\n", t.min, r.m, r.t);
    }
    std::printf("\nFNN (Euclidean) and Cao (max norm), m = 1..10, t = 3, against the literal reference:\n");
    std::printf("%8s %14s %14s %14s %6s\n", "N", "literal 1 thr", "tesk 1 thr", "tesk threads", "equal");
    for (size_t N : {2000, 5000, 10000}) {
        const std::vector<float> x = benchseries::lorenz(N);
        std::vector<int64_t> falseCount;
        std::vector<double> E;
        // Delay 3 and limit 10 have to match what the library calls below use, or the rows would
        // not correspond.
        const double literalTime = benchtiming::seconds([&] { literal(x, 3, 10, falseCount, E); });
        embedding::EmbeddingSettings s;
        embedding::FalseNearest f;
        embedding::Cao c;
        s.threads = 1;
        const double one = benchtiming::seconds([&] {
            f = embedding::falseNearest(x, 1, 3, s);
            c = embedding::cao(x, 1, 3, s);
        });
        s.threads = threads;
        const double many = benchtiming::seconds([&] {
            // Overwrites the one-thread results, so the equality check below reads those of the
            // threaded run.
            f = embedding::falseNearest(x, 1, 3, s);
            c = embedding::cao(x, 1, 3, s);
        });
        bool equal = f.rows.size() == falseCount.size();
        // Equal sizes keep k inside falseCount, and E is one longer. The loop stops at the first
        // mismatch, so stderr gets at most one line per N.
        for (size_t k = 0; equal && k < f.rows.size(); ++k) {
            equal = f.rows[k].falseNeighbours == falseCount[k] && c.rows[k].E == E[k];
            if (!equal)
                std::fprintf(stderr, "m = %zu: false %lld / %lld, E %.17g / %.17g\n", k + 1,
                             static_cast<long long>(f.rows[k].falseNeighbours), static_cast<long long>(falseCount[k]),
                             c.rows[k].E, E[k]);
        }
        std::printf("%8zu %12.2f s %12.3f s %12.3f s %6s\n", N, literalTime, one, many, equal ? "yes" : "NO");
    }
    std::printf("\ncorrelation dimension, nolds' rule at m = 3 (the passes at m = 3 and 4), 1 thread:\n");
    for (size_t N : {5000, 10000, 20000}) {
        const std::vector<float> x = benchseries::lorenz(N);
        recurrence::DimensionSettings d;
        d.convention = recurrence::DimensionSettings::NOLDS;
        // Equal bounds ask for a single dimension, whose row is read as rows[0] below.
        d.minDimension = d.maxDimension = 3;
        recurrence::DimensionEstimate e;
        const double time = benchtiming::seconds([&] { e = recurrence::dimensionEstimate(x, 1, d); });
        std::printf("%8zu points: %.3f s, D2 = %.4f\n", N, time, e.rows[0].D2);
    }
    return 0;
}

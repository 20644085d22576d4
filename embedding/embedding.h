// Choosing the embedding: the delay t from the auto mutual information and the
// autocorrelation, the dimension m from false nearest neighbours and from
// Cao's method. Every estimate is defined below exactly enough to be computed
// again by hand; none depends on the thread count.
//
// Series are flat as everywhere in tesk: data point p, column q at p*ncols + q.
// Every value must be finite: a NaN or an infinite value is refused (it would
// leave the boxes, the means and the neighbours undefined).
//
// Embedded vector p at dimension m is (x_p, x_{p+t}, ..., x_{p+(m-1)t}), each
// coordinate all ncols columns, in the order of tesk::distance (components
// outer, columns inner).
#ifndef TESK_EMBEDDING_H
#define TESK_EMBEDDING_H

#include <cstdint>
#include <string>
#include <vector>

#include "tesk.h"

namespace embedding {

struct EmbeddingSettings {
    // Delay curves.
    int maxDelay = 100;            // tau = 0 .. maxDelay (>= 1); cut to N - 2 on a short series
    int boxes = 16;                // B in 2 .. 1024 equal-width boxes per axis of the mutual information
    // Dimension curves.
    int maxDimension = 10;         // m = 1 .. maxDimension (>= 1)
    int delay = 0;                 // t of the vectors; 0: the suggested delay
    tesk::norm fnnNorm = tesk::EUCLIDEAN;  // EUCLIDEAN or MAX; Cao's method always takes MAX
    double ratioTolerance = 10;    // R_tol of the distance-ratio criterion
    double sizeTolerance = 2;      // A_tol of the attractor-size criterion
    double fnnLevel = 0.01;        // FNN suggests the first m whose share of false neighbours is below this
    double caoTolerance = 0.05;    // Cao: E1 has stopped changing when |E1(m+1) - E1(m)| < this
    int64_t w = 1;                 // Theiler window: neighbours j of i have |i - j| >= w (1: all but i itself)
    int threads = 1;               // worker threads; 0 takes every core
    recurrence::Progress progress; // may be empty; called with queries done of the neighbour searches
};

// ---- Delay ----

// Auto mutual information I(tau), in nats, per column q on its own:
//   lo, hi = the smallest and largest value of the column; a value v falls in
//   box k = floor((v - lo) / (hi - lo) * B), computed in double, except v = hi,
//   which falls in the top box B - 1 (the top edge is closed). For tau the
//   pairs (x_i, x_{i+tau}), i = 0 .. N-1-tau, n = N - tau of them, give counts
//   c_ab, row sums r_a and column sums s_b (the marginals of these pairs, not
//   of the whole column), and
//     I(tau) = sum over a, then b, of c_ab > 0: (c_ab / n) * ln((c_ab * n) / (r_a * s_b))
//   in double, summed in that order (a outer, b inner, both ascending). A
//   constant column has I = 0 at every tau.
// The first local minimum: the smallest tau in 1 .. maxDelay-1 with
// I(tau) < I(tau-1) and I(tau) <= I(tau+1); 0 when there is none.
struct MutualInformation {
    int boxes = 0;
    std::vector<std::vector<double>> columns;  // columns[q][tau], tau = 0 .. maxDelay
    std::vector<int> firstMinimum;             // per column, 0: none
};
MutualInformation mutualInformation(const std::vector<float>& x, int ncols, const EmbeddingSettings& settings);

// Autocorrelation r(tau) per column: with the mean mu of all N values,
//   r(tau) = sum_{i=0}^{N-1-tau} (x_i - mu)(x_{i+tau} - mu) / sum_{i=0}^{N-1} (x_i - mu)^2
// in double, sums in increasing i (the biased estimator, as statsmodels' acf).
// A constant column has r = 1 at tau 0 and NaN after.
// First zero crossing: the smallest tau >= 1 with r(tau) <= 0; first fall below
// 1/e: the smallest tau >= 1 with r(tau) < exp(-1); 0 when there is none.
struct Autocorrelation {
    std::vector<std::vector<double>> columns;  // columns[q][tau]
    std::vector<int> firstZero;
    std::vector<int> firstBelowInverseE;
};
Autocorrelation autocorrelation(const std::vector<float>& x, int ncols, const EmbeddingSettings& settings);

// The delay suggested for the whole series: the first minimum of the mutual
// information; for several columns the largest of theirs, so that no column's
// successive coordinates stay redundant. A column without a minimum up to
// maxDelay takes its first fall of the autocorrelation below 1/e, one without
// either takes 1. rule names what decided: "mutual information", "autocorrelation 1/e" or "none (1)".
struct DelaySuggestion {
    int t = 1;
    int column = 0;                // the column whose delay was taken
    std::string rule;
};
DelaySuggestion suggestDelay(const MutualInformation& ami, const Autocorrelation& acf);

// ---- Dimension ----
// The nearest neighbour n of vector i at dimension m is searched among the
// vectors that have an (m+1)-th coordinate, j = 0 .. N-1-m*t, with
// |i - j| >= w and a distance > 0 (a duplicate of i has no ratio to give); the
// smallest distance wins, a tie the smaller index. Distances are those of
// tesk::distance in float, in its order: the neighbours are exact, found by
// comparing every pair (spread over the threads by query, each query on one
// thread in one order, so the thread count never changes them).
// Time O(N^2 m) per call, memory 8 bytes per vector and dimension.

// False nearest neighbours (Kennel, Brown and Abarbanel 1992). At m, each
// vector i = 0 .. N-1-m*t with a neighbour n counts; with R_m = |y_i - y_n|
// at m under the norm, the added coordinate's distance
// D = |x_{i+mt} - x_{n+mt}| (over the columns, under the same norm) and
// R_{m+1} the distance at m+1, the neighbour is false when
//   D / R_m > R_tol   (ratio, in double)   or   R_{m+1} / R_A > A_tol   (size),
// R_A the population standard deviation of all values, in double.
// The suggestion: the first m whose share false / counted is below fnnLevel; 0 when none.
struct FalseNearestRow {
    int m = 0;
    int64_t counted = 0;           // vectors with a neighbour
    int64_t falseByRatio = 0;
    int64_t falseBySize = 0;
    int64_t falseNeighbours = 0;   // by either criterion
    double share = 0;              // falseNeighbours / counted; NaN when none counted
};
struct FalseNearest {
    tesk::norm norm = tesk::EUCLIDEAN;
    int t = 0;
    int64_t w = 0;
    std::vector<FalseNearestRow> rows;  // m = 1 .. maxDimension, while vectors remain
    int suggestion = 0;
};
// t >= 1: the delay of the vectors (settings.delay is not read).
FalseNearest falseNearest(const std::vector<float>& x, int ncols, int t, const EmbeddingSettings& settings);

// Cao's method (Cao 1997), under the maximum norm: with the neighbour n of i at m,
//   a(i, m) = R_{m+1}(i, n) / R_m(i, n),  E(m) = mean of a(i, m) over the vectors with a neighbour,
//   E*(m) = mean of |x_{i+mt} - x_{n+mt}| (the largest over the columns),
//   E1(m) = E(m+1) / E(m),  E2(m) = E*(m+1) / E*(m),
// means in double, summed in increasing i. E1 stops changing past some m for
// a deterministic series: the suggestion is the smallest m with
// |E1(m+1) - E1(m)| < caoTolerance, the first m at which it has stopped (0:
// none). E2 stays near 1 at every m for noise: noiseLike when every E2(m)
// lies within 0.1 of 1.
struct CaoRow {
    int m = 0;
    double E = 0, Estar = 0;
    double E1 = 0, E2 = 0;         // NaN where E(m+1) is not there
};
struct Cao {
    int t = 0;
    int64_t w = 0;
    std::vector<CaoRow> rows;      // m = 1 .. maxDimension, while vectors remain
    int suggestion = 0;
    bool noiseLike = false;
};
Cao cao(const std::vector<float>& x, int ncols, int t, const EmbeddingSettings& settings);

// Both questions in one call: the delay as suggestDelay (or settings.delay
// when given), then FNN and Cao at that delay. The dimension: FNN's
// suggestion, else Cao's, else maxDimension; dimensionRule names which
// ("false nearest neighbours", "Cao", "none (largest m tried)").
struct EmbeddingSuggestion {
    int m = 1;
    int t = 1;
    std::string delayRule;
    std::string dimensionRule;
    MutualInformation ami;
    Autocorrelation acf;
    FalseNearest fnn;
    Cao cao;
};
EmbeddingSuggestion suggestEmbedding(const std::vector<float>& x, int ncols, const EmbeddingSettings& settings);

}  // namespace embedding

#endif

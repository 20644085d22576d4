// An independent, deliberately slow computation of everything the sweep
// produces: it builds the whole recurrence matrix first and then reads the
// lines, vertical lines and recurrence times off it, straight from their
// definitions. Tests compare rpvector (and any faster sweep) against it.
#ifndef TESK_MATRIX_REFERENCE_H
#define TESK_MATRIX_REFERENCE_H

#include <cstdint>
#include <string>
#include <vector>

#include "tesk.h"

namespace matrixref {

struct ExpectedPlot {
    std::vector<float> x, y;  // the series as the object holds them (order-pattern codes under OP)
    float e = 0;              // threshold in effect (0.001 under OP)
    bool distPlot = false;
    int64_t Nemb = 0;
    std::vector<int64_t> histL, histV, cumhistL, histT1, histT2;
    std::vector<float> points;  // with the end triple; empty when points are not kept
    int64_t nPoints = 0, L_max = 0, V_max = 0;
    float RR = 0, DIV = 0, T1 = 0, T2 = 0;
};

// The results an object built from these constructor arguments must hold.
ExpectedPlot expectedPlot(const std::vector<float>& x, const std::vector<float>& y, int ncols, int m, int t,
                          float e, int64_t w, tesk::rptype type, tesk::norm normType, bool keepPoints);

// The whole recurrence matrix, recurs[i][j] for vector i of x against vector j
// of the second series (x itself for an RP), every pair (no Theiler band), as
// expectedPlot decides them.
std::vector<std::vector<bool>> recurrenceMatrix(const std::vector<float>& x, const std::vector<float>& y, int ncols,
                                                int m, int t, float e, tesk::rptype type, tesk::norm normType);

// d[i][j]: the distance of embedded vectors i and j of one series (not under OP).
using DistanceMatrix = std::vector<std::vector<float>>;
DistanceMatrix distanceMatrix(const std::vector<float>& s, int ncols, int m, int t, tesk::norm normType);

// A joint plot whose second series has its own columns (ncols2) and
// threshold: pair (i, j) recurs when d_x < e and d_y < e2, both distances
// from their own dense matrix. No point list; e2 is not kept.
ExpectedPlot expectedJointPlot(const std::vector<float>& x, const std::vector<float>& y, int ncols, int ncols2, int m,
                               int t, float e, float e2, int64_t w, tesk::norm normType);

// The distance a run compares with its threshold for each pair (i, j), i of
// the first series and j of the second (of p's series; not under OP): a JRP's
// the larger of its two, NaN when either is NaN.
DistanceMatrix comparedDistances(const recurrence::Parameters& p);

// Everything a run holds, read off a whole matrix recurs[i][j] with the
// Theiler window w (no point list, not a distance plot; e left 0).
ExpectedPlot plotOfMatrix(const std::vector<std::vector<bool>>& recurs, int64_t w);

// The lag profile of a whole matrix: lags -L .. L when bothSides, else 0 .. L,
// L = min(maxLag, n - 1), as recurrence::lagProfile defines them.
std::vector<recurrence::LagRow> lagRows(const std::vector<std::vector<bool>>& recurs, int64_t w, bool bothSides,
                                        int64_t maxLag, long l_min);

// Order-pattern code of the values v (1-based position of the first
// non-decreasing arrangement in the swap enumeration; n! if none is).
int orderPatternCode(const std::vector<float>& v);

// Empty when every array and scalar of rp equals the expectation bit for bit
// (any NaN matching any NaN),
// else a description of the first differences.
std::string differences(const tesk& rp, const ExpectedPlot& expected);

}  // namespace matrixref

#endif

// Local thresholds (a fixed amount of neighbours): each column's threshold and
// the whole run against the dense plot built from the definition (kinds,
// norms, Theiler windows, ties and gaps, every kernel, any thread count), the
// column counts at e_j and at the float below, the rows, windows, lag
// profiles and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "random_shapes.h"
#include "result_compare.h"
#include "sweep_kernels.h"
#include "tesk.h"

namespace {

using recurrence::Parameters;
using resultcompare::bitsOf;
using sweepkernels::InstructionSet;

// The columns' thresholds and the plot, straight from the definition: the
// k-th smallest finite counted distance of each column, and pair (i, j)
// recurring where d(i, j) < nextafterf(d_(k), +inf). Empty when some column
// has fewer than k such distances.
struct LocalPlot {
    // One threshold per column; left empty, it tells the caller that the engine must refuse these
    // parameters.
    std::vector<float> e;
    // recurs[i][j] is judged by the threshold of i, so it can differ from recurs[j][i] even where
    // the distances are symmetric.
    std::vector<std::vector<bool>> recurs;
};
LocalPlot localPlot(const Parameters& p, const matrixref::DistanceMatrix& d) {
    const int64_t n = static_cast<int64_t>(d.size());
    LocalPlot plot;
    plot.recurs.assign(n, std::vector<bool>(n));
    for (int64_t i = 0; i < n; ++i) {
        std::vector<float> finite;
        for (int64_t j = 0; j < n; ++j) {
            // Without a Theiler window only the own pair is left out, and in a cross plot not even
            // that, since there i == j compares two different series. With w = 1 just the main
            // diagonal goes, with w = 3 also two diagonals on each side.
            const bool counted = p.w <= 0 ? !(j == i && p.kind != tesk::CRP) : std::llabs(i - j) >= p.w;
            if (counted && std::isfinite(d[i][j])) finite.push_back(d[i][j]);
        }
        // One short column is enough to drop the whole plot, including the columns already done.
        if (static_cast<int64_t>(finite.size()) < p.neighbours) return {};
        std::sort(finite.begin(), finite.end());
        // The comparison is strict, so the threshold must be the next float above the k-th
        // distance for that distance to recur. Distances 0.1, 0.2, 0.2, 0.5 with k = 2 give the
        // float after 0.2, and three points recur because the tie comes in.
        plot.e.push_back(std::nextafterf(finite[p.neighbours - 1], INFINITY));
        // Pairs left out of the selection are marked here too, such as the own pair at distance 0.
        // The band is applied later, by the functions that take w along with this matrix.
        for (int64_t j = 0; j < n; ++j) plot.recurs[i][j] = d[i][j] < plot.e.back();
    }
    return plot;
}

// The ratios are compared by their bits, so a NaN matches the same NaN and no rounding difference
// slips through.
void expectPlot(const recurrence::Result& got, const matrixref::ExpectedPlot& want, const std::string& where) {
    EXPECT_EQ(got.nPoints, want.nPoints) << where;
    EXPECT_EQ(got.histL, want.histL) << where;
    EXPECT_EQ(got.histV, want.histV) << where;
    EXPECT_EQ(got.histT1, want.histT1) << where;
    EXPECT_EQ(got.histT2, want.histT2) << where;
    EXPECT_EQ(got.cumhistL, want.cumhistL) << where;
    EXPECT_EQ(bitsOf(got.RR), bitsOf(want.RR)) << where;
    EXPECT_EQ(bitsOf(got.T1), bitsOf(want.T1)) << where;
    EXPECT_EQ(bitsOf(got.T2), bitsOf(want.T2)) << where;
    EXPECT_EQ(got.L_max, want.L_max) << where;
    EXPECT_EQ(got.V_max, want.V_max) << where;
}

// Only the sets this machine can run are returned, so the number of kernels tested depends on the
// processor.
std::vector<InstructionSet> instructionSets() {
    std::vector<InstructionSet> sets;
    for (InstructionSet s : {InstructionSet::Portable, InstructionSet::SSE2, InstructionSet::AVX2, InstructionSet::AVX512})
        if (sweepkernels::available(s)) sets.push_back(s);
    return sets;
}

std::string describe(const Parameters& p, int64_t Nemb) {
    return "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " ncols " + std::to_string(p.ncols) +
           " m " + std::to_string(p.m) + " t " + std::to_string(p.t) + " w " + std::to_string(p.w) + " k " +
           std::to_string(p.neighbours) + " Nemb " + std::to_string(Nemb);
}

#ifdef NDEBUG
constexpr int rounds = 160;
#else
constexpr int rounds = 30;  // the sanitizer build is much slower
#endif

// The dense plot is built once per round, then each kernel must reproduce it with 1 and with 3
// threads. Where the definition has no threshold for some column, the run must refuse instead.
TEST(LocalThresholds, RandomPlotsEqualTheDensePlotOnEveryKernelAndThreadCount) {
    std::mt19937 random(2606);
    const std::vector<InstructionSet> sets = instructionSets();
    int refused = 0;
    for (int round = 0; round < rounds; ++round) {
        Parameters p;
        const int64_t Nemb = randomshapes::drawPlot(random, p, round % 4 == 0 ? 140 : 40);
        // Order patterns cannot be combined with neighbours; the last test of this file checks
        // that refusal.
        if (p.norm == tesk::OP) p.norm = tesk::MAX;
        p.w = std::vector<int64_t>{-1, 0, 1, 1, 2, 4}[random() % 6];
        // k may go past what a column can hold, so that refusals occur: with 5 vectors it is drawn
        // from 1 to 6, and 6 can never be met.
        p.neighbours = 1 + static_cast<int64_t>(random() % std::min<int64_t>(Nemb + 1, 12));
        const std::string where = describe(p, Nemb);
        const LocalPlot want = localPlot(p, matrixref::comparedDistances(p));
        if (want.e.empty()) {
            EXPECT_THROW(recurrence::run(p, 0.0f), std::invalid_argument) << where;
            ++refused;
            continue;
        }
        const matrixref::ExpectedPlot plot = matrixref::plotOfMatrix(want.recurs, p.w);
        for (InstructionSet set : sets) {
            // The choice is not an argument of run but stays in force for the calls after it,
            // which is why Automatic is set again after the loop.
            sweepkernels::useInstructionSet(set);
            for (int threads : {1, 3}) {
                p.threads = threads;
                const recurrence::Result got = recurrence::run(p, 0.0f);
                const std::string at = where + " kernel " + std::to_string(static_cast<int>(set)) + " threads " +
                                       std::to_string(threads);
                // The sizes must agree before the loop below indexes both lists.
                ASSERT_EQ(got.columnThresholds.size(), want.e.size()) << at;
                for (size_t j = 0; j < want.e.size(); ++j)
                    ASSERT_EQ(bitsOf(got.columnThresholds[j]), bitsOf(want.e[j])) << at << " column " << j;
                // With a threshold per column there is no single e to report, and the 0 passed to
                // run is not used.
                EXPECT_TRUE(std::isnan(got.e)) << at;
                EXPECT_EQ(got.neighbours, p.neighbours) << at;
                expectPlot(got, plot, at);
            }
        }
        sweepkernels::useInstructionSet(InstructionSet::Automatic);
        // Lag profiles see both sides of the asymmetric plot.
        recurrence::LagProfileSettings settings;
        settings.maxLag = 1 + static_cast<int64_t>(random() % 20);
        // Both sides are asked for whatever the kind, because local thresholds make even an RP
        // asymmetric. With one fixed threshold only a cross plot needs this.
        resultcompare::expectRows(recurrence::lagProfile(p, settings),
                                  matrixref::lagRows(want.recurs, p.w, true, settings.maxLag, settings.l_min), where);
    }
    // These two checks guard the test itself: some round must have met a refusal, yet fewer than
    // half of them, so that enough plots were really compared.
    EXPECT_GT(refused, 0);
    EXPECT_LT(refused, rounds / 2);
}

// Without ties every column holds exactly k counted points at e_j and k - 1
// at the float below it; with ties (values on a grid) at least k, all at
// the k-th distance coming in. Read through the rows of the plot.
TEST(LocalThresholds, ColumnCountsAtTheThresholdAndTheFloatBelow) {
    std::mt19937 random(7);
    for (bool ties : {false, true})
        for (tesk::rptype kind : {tesk::RP, tesk::CRP, tesk::JRP})
            for (int64_t w : {0, 1, 3}) {
                Parameters p;
                p.kind = kind;
                // Under the maximum norm, values on the grid 0 to 4 have whole distances from 0 to
                // 4, so ties are plentiful. The Euclidean distances of 24-bit fractions
                // practically never tie.
                p.norm = ties ? tesk::MAX : tesk::EUCLIDEAN;
                p.m = 2;
                p.w = w;
                p.neighbours = 5;
                for (auto* s : {&p.x, &p.y})
                    for (int k = 0; k < 101; ++k)
                        s->push_back(ties ? static_cast<float>(random() % 5) : static_cast<float>(random() >> 8) / 16777216.0f);
                const recurrence::Result r = recurrence::run(p, 0.0f);
                const matrixref::DistanceMatrix d = matrixref::comparedDistances(p);
                recurrence::RecurrenceRows rows(p, 0.0f);
                // 101 values at m = 2 give 100 vectors, so a row of bits needs more than one
                // 64-bit word.
                const int64_t n = rows.Nemb(), words = rows.wordsPerRow();
                std::vector<uint64_t> bits(static_cast<size_t>(n * words));
                rows.fill(0, n, bits.data());
                const std::string where = "ties " + std::to_string(ties) + " kind " + std::to_string(kind) + " w " +
                                          std::to_string(w);
                for (int64_t i = 0; i < n; ++i) {
                    int64_t atE = 0, below = 0, fromRows = 0;
                    // The float below e is the k-th distance itself. Compared strictly, it keeps
                    // only smaller distances, so fewer than 5 remain with or without ties.
                    const float e = r.columnThresholds[static_cast<size_t>(i)], under = std::nextafterf(e, -INFINITY);
                    for (int64_t j = 0; j < n; ++j) {
                        const bool counted = w <= 0 || std::llabs(i - j) >= w;
                        const bool own = w <= 0 && j == i && kind != tesk::CRP;
                        // The same rule as in localPlot: pairs that took no part in the selection
                        // must not be counted, though their bits may be set in the rows.
                        if (!counted || own) continue;
                        atE += d[i][j] < e;
                        below += d[i][j] < under;
                        // Row i begins at word i * words and column j is bit j % 64 of word j / 64
                        // within it, so j = 70 is bit 6 of the second word.
                        fromRows += (bits[static_cast<size_t>(i * words + j / 64)] >> (j % 64)) & 1;
                    }
                    EXPECT_EQ(fromRows, atE) << where << " column " << i;
                    if (ties) {
                        EXPECT_GE(atE, 5) << where << " column " << i;
                    } else {
                        EXPECT_EQ(atE, 5) << where << " column " << i;
                    }
                    EXPECT_LT(below, 5) << where << " column " << i;
                }
                // Every column's k counted points, and the own pair for w <= 0 outside a CRP.
                if (!ties) {
                    // For 100 vectors this is 500 points, or 600 where the own pairs recur as
                    // well.
                    EXPECT_EQ(r.nPoints, n * (5 + (w <= 0 && kind != tesk::CRP))) << where;
                }
            }
}

// Columns of thousands of rows, whose selection first bounds the k-th
// distance by a sample: the thresholds of a brute-force sort, at m = 1 under
// the maximum norm (|x_i - y_j|, one float operation).
#ifdef NDEBUG
const std::vector<int64_t> longColumnNeighbours = {1, 37, 600};
#else
const std::vector<int64_t> longColumnNeighbours = {37};  // the sanitizer build is much slower
#endif

TEST(LocalThresholds, LongColumnsSelectAsASortDoes) {
    std::mt19937 random(41);
    for (bool ties : {false, true})
        for (tesk::rptype kind : {tesk::RP, tesk::CRP})
            for (int64_t k : longColumnNeighbours) {
                Parameters p;
                p.kind = kind;
                p.norm = tesk::MAX;
                // The RP thus selects from columns with a gap around the diagonal, of 4497 or 4498
                // rows, and the CRP from full ones of 4500.
                p.w = kind == tesk::RP ? 2 : 0;
                p.neighbours = k;
                p.threads = 2;
                for (auto* s : {&p.x, &p.y})
                    for (int j = 0; j < 4500; ++j)
                        s->push_back(ties ? static_cast<float>(random() % 9) : static_cast<float>(random() >> 8) / 16777216.0f);
                const std::vector<float>& second = kind == tesk::RP ? p.x : p.y;
                const recurrence::Result r = recurrence::run(p, 0.0f);
                std::vector<float> column;
                // Sorting every column would be slow, so each 23rd is checked, 196 of the 4500.
                for (size_t a = 0; a < p.x.size(); a += 23) {
                    column.clear();
                    for (size_t j = 0; j < second.size(); ++j)
                        if (p.w <= 0 || std::llabs(static_cast<long long>(a) - static_cast<long long>(j)) >= p.w)
                            column.push_back(std::fabs(p.x[a] - second[j]));
                    std::sort(column.begin(), column.end());
                    // The sorted column counts from 0, so the k-th smallest is at k - 1: for k =
                    // 37 that is column[36], and the threshold is the float above it.
                    ASSERT_EQ(bitsOf(r.columnThresholds[a]), bitsOf(std::nextafterf(column[k - 1], INFINITY)))
                        << "ties " << ties << " kind " << kind << " k " << k << " column " << a;
                }
            }
}

// Each window takes its thresholds from its own cut series.
TEST(LocalThresholds, WindowsAreRunsOnTheirCutSeries) {
    std::mt19937 random(11);
    Parameters p;
    p.kind = tesk::CRP;
    p.norm = tesk::MIN;
    p.m = 2;
    p.t = 2;
    p.neighbours = 3;
    p.x = randomshapes::randomSeries(random, 90);
    p.y = randomshapes::randomSeries(random, 90);
    // Neither a threshold nor a rate is set, since neighbours supplies the thresholds and a rate
    // beside it is refused.
    recurrence::WindowSettings windowing;
    windowing.width = 30;
    windowing.step = 17;
    for (int threads : {1, 4}) {
        p.threads = threads;
        const std::vector<recurrence::WindowResult> all = recurrence::windows(p, windowing);
        // 90 values at m = 2 and t = 2 give 88 vectors. Windows of 30 start at 0, 17, 34 and 51;
        // one at 68 would run past the end.
        ASSERT_EQ(all.size(), 4u);
        for (const auto& window : all) {
            Parameters cut = p;
            // The cut must hold every value its vectors reach, here 32 values for 30 vectors.
            cut.x.assign(p.x.begin() + window.first_point, p.x.begin() + window.last_point + 1);
            cut.y.assign(p.y.begin() + window.first_point, p.y.begin() + window.last_point + 1);
            const LocalPlot want = localPlot(cut, matrixref::comparedDistances(cut));
            // An empty reference would mean that a column of the cut has fewer than 3 neighbours,
            // and there would be no plot to compare.
            ASSERT_FALSE(want.e.empty());
            expectPlot(window.result, matrixref::plotOfMatrix(want.recurs, p.w),
                       "window " + std::to_string(window.first_vector));
            EXPECT_EQ(window.result.columnThresholds.size(), 30u);
        }
    }
}

TEST(LocalThresholds, RefusedWhereOneThresholdIsNeeded) {
    Parameters p;
    p.x = {0.1f, 0.5f, 0.2f, 0.9f, 0.3f, 0.7f, 0.4f, 0.8f};
    p.neighbours = 2;
    // The fallback text shares no words with the messages searched for, so a call that is not
    // refused fails its check.
    auto refusal = [](auto call) {
        try {
            call();
        } catch (const std::invalid_argument& e) {
            return std::string(e.what());
        }
        return std::string("no refusal");
    };
    EXPECT_NE(refusal([&] { recurrence::thresholdForRate(p, 0.1); }).find("neighbours = 2"), std::string::npos);
    EXPECT_NE(refusal([&] { recurrence::correlationSum(p, {0.1f}); }).find("neighbours"), std::string::npos);
    EXPECT_NE(refusal([&] { recurrence::runAtThresholds(p, {0.1f}); }).find("neighbours"), std::string::npos);
    EXPECT_NE(refusal([&] { recurrence::sweepRange(p, 0.1f, 0, 8); }).find("neighbours"), std::string::npos);
    // The rate of 0.1 asks for one threshold per window while neighbours asks for one per column,
    // and only one of the two can hold.
    recurrence::WindowSettings windowing{4, 2, 0.0f, 0.1};
    EXPECT_NE(refusal([&] { recurrence::windows(p, windowing); }).find("exclude each other"), std::string::npos);
    // A column of 8 vectors has at most 7 neighbours outside the line of identity.
    p.neighbours = 8;
    EXPECT_NE(refusal([&] { recurrence::run(p, 0.0f); }).find("give k of at most 7"), std::string::npos);
    p.neighbours = -1;
    EXPECT_NE(refusal([&] { recurrence::run(p, 0.0f); }).find("at least 1"), std::string::npos);
    // k goes back to a valid value and m to 2, because order patterns at m = 1 are refused for a
    // different reason.
    p.neighbours = 2;
    p.norm = tesk::OP;
    p.m = 2;
    EXPECT_NE(refusal([&] { recurrence::run(p, 0.0f); }).find("Order patterns have one fixed threshold"), std::string::npos);
}

}  // namespace

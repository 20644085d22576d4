// Border-corrected diagonal lines: the corrected histograms against the lines
// read off the dense plot (kinds, norms, Theiler windows, a joint plot's own
// second series, any thread count), hand-made plots whose corrections are
// plain to see, windows and partial sweeps, and the claim of the correction:
// a periodic orbit's corrected line entropy vanishes, a chaotic one's does not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "random_shapes.h"
#include "tesk.h"

namespace {

using recurrence::BorderRule;
using recurrence::Parameters;
using Histogram = std::vector<int64_t>;

constexpr BorderRule rules[] = {BorderRule::Dibo, BorderRule::Censi, BorderRule::Kelo};

// The plain and corrected histograms straight from the definitions: every
// line of the diagonals below the line of identity (the pairs (i + j, j)),
// counted as histL counts them, twice but once over the whole line of
// identity; a border line when it holds its diagonal's first or last cell.
struct DenseLines {
    Histogram plain, dibo, censi, kelo;
};

DenseLines denseLines(const std::vector<std::vector<bool>>& R, int64_t w) {
    const int64_t n = static_cast<int64_t>(R.size());
    struct Line {
        int64_t diagonal, length;
        bool border;
    };
    std::vector<Line> lines;
    for (int64_t i = std::max<int64_t>(w, 0); i < n; ++i)
        for (int64_t j = 0; j < n - i;) {
            if (!R[i + j][j]) {
                ++j;
                continue;
            }
            int64_t end = j;
            while (end < n - i && R[i + end][end]) ++end;
            lines.push_back({i, end - j, j == 0 || end == n - i});
            j = end;
        }
    DenseLines d;
    for (Histogram* h : {&d.plain, &d.dibo, &d.censi, &d.kelo}) {
        h->assign(static_cast<size_t>(n) + 2, 0);
        h->back() = -1;
    }
    int64_t longest = 0, longestBorder = 0;
    for (const Line& l : lines)
        if (l.diagonal != 0) longest = std::max(longest, l.length);
    for (const Line& l : lines) {
        const int64_t count = l.length == n ? 1 : 2;
        d.plain[l.length] += count;
        if (!l.border) {
            d.dibo[l.length] += count, d.censi[l.length] += count, d.kelo[l.length] += count;
            continue;
        }
        if (longest > 0) d.censi[longest] += count;
        if (l.diagonal > 0) longestBorder = std::max(longestBorder, l.length);
    }
    if (longestBorder > 0) d.kelo[longestBorder] += 2;
    return d;
}

const Histogram& ruleOf(const DenseLines& d, BorderRule rule) {
    return rule == BorderRule::Dibo ? d.dibo : rule == BorderRule::Censi ? d.censi : d.kelo;
}

// The dense plot of p at e, a joint plot's second series with its own
// columns and threshold included.
std::vector<std::vector<bool>> densePlot(const Parameters& p, float e) {
    if (p.kind != tesk::JRP || (p.ncols2 == 0 && !p.e2))
        return matrixref::recurrenceMatrix(p.x, p.kind == tesk::RP ? p.x : p.y, p.ncols, p.m, p.t, e, p.kind, p.norm);
    auto R = matrixref::recurrenceMatrix(p.x, p.x, p.ncols, p.m, p.t, e, tesk::RP, p.norm);
    const auto Ry = matrixref::recurrenceMatrix(p.y, p.y, p.ncols2 > 0 ? p.ncols2 : p.ncols, p.m, p.t, p.e2.value_or(e),
                                                tesk::RP, p.norm);
    for (size_t i = 0; i < R.size(); ++i)
        for (size_t j = 0; j < R.size(); ++j) R[i][j] = R[i][j] && Ry[i][j];
    return R;
}

#ifdef NDEBUG
constexpr int randomCases = 300;
#else
constexpr int randomCases = 30;  // the sanitizer build is much slower
#endif

TEST(BorderLines, CorrectedHistogramsAreTheDensePlots) {
    std::mt19937 random(26);
    for (int round = 0; round < randomCases; ++round) {
        Parameters p;
        const int64_t Nemb = randomshapes::drawPlot(random, p, 160);
        const int64_t theiler[] = {-1, 0, 1, 3, 70};
        p.w = theiler[random() % 5];
        const float thresholds[] = {0.0f, 0.1f, 0.3f, 0.6f, INFINITY};
        const float e = thresholds[random() % 5];
        // Now and then a joint plot whose second series has a column and a threshold of its own.
        if (p.kind == tesk::JRP && p.norm != tesk::OP && random() % 3 == 0) {
            p.ncols2 = 1;
            p.y = randomshapes::randomSeries(random, static_cast<size_t>(Nemb + (p.m - 1) * p.t));
            p.e2 = thresholds[random() % 4];
        }
        const std::string where = "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " ncols " +
                                  std::to_string(p.ncols) + " ncols2 " + std::to_string(p.ncols2) + " m " +
                                  std::to_string(p.m) + " t " + std::to_string(p.t) + " w " + std::to_string(p.w) +
                                  " Nemb " + std::to_string(Nemb) + " e " + std::to_string(e);
        const DenseLines want = denseLines(densePlot(p, e), p.w);
        const recurrence::Result r = recurrence::run(p, e);
        ASSERT_EQ(r.histL, want.plain) << where;
        for (int threads : {1, 3}) {
            p.threads = threads;
            const recurrence::BorderRuns runs = recurrence::borderRuns(p, e);
            for (BorderRule rule : rules)
                EXPECT_EQ(recurrence::borderCorrected(r.histL, runs, rule), ruleOf(want, rule))
                    << where << " threads " << threads << " rule " << recurrence::borderRuleName(rule);
        }
    }
}

// Local thresholds: each column at its own threshold, the k-th smallest
// finite counted distance's float above (the pair itself left out for w <= 0
// in an RP or JRP); the lines read in the triangle histL reads, as for a CRP.
TEST(BorderLines, LocalThresholdsAsTheDensePlotGivesThem) {
    std::mt19937 random(31);
    int tested = 0;
    for (int round = 0; round < randomCases / 3; ++round) {
        Parameters p;
        const int64_t Nemb = randomshapes::drawPlot(random, p, 150);
        if (p.norm == tesk::OP) p.norm = tesk::MAX;
        const int64_t theiler[] = {0, 1, 3};
        p.w = theiler[random() % 3];
        p.neighbours = 1 + static_cast<int64_t>(random() % 6);
        const matrixref::DistanceMatrix d = matrixref::comparedDistances(p);
        std::vector<std::vector<bool>> R(d.size(), std::vector<bool>(d.size()));
        bool enough = true;
        for (int64_t i = 0; i < Nemb && enough; ++i) {
            std::vector<float> finite;
            for (int64_t j = 0; j < Nemb; ++j) {
                const bool counted = p.w <= 0 ? !(j == i && p.kind != tesk::CRP) : std::llabs(i - j) >= p.w;
                if (counted && std::isfinite(d[i][j])) finite.push_back(d[i][j]);
            }
            enough = static_cast<int64_t>(finite.size()) >= p.neighbours;
            if (!enough) break;
            std::nth_element(finite.begin(), finite.begin() + (p.neighbours - 1), finite.end());
            const float e = std::nextafterf(finite[p.neighbours - 1], INFINITY);
            for (int64_t j = 0; j < Nemb; ++j) R[i][j] = d[i][j] < e;
        }
        if (!enough) continue;  // refused by the run, as its own tests show
        ++tested;
        const std::string where = "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " k " +
                                  std::to_string(p.neighbours) + " w " + std::to_string(p.w) + " Nemb " +
                                  std::to_string(Nemb);
        const DenseLines want = denseLines(R, p.w);
        const float e = std::nanf("");
        const recurrence::Result r = recurrence::run(p, e);
        ASSERT_EQ(r.histL, want.plain) << where;
        const recurrence::MoreCounts counts = recurrence::moreCounts(p, e);
        for (BorderRule rule : rules) {
            EXPECT_EQ(recurrence::borderCorrected(r.histL, recurrence::borderRuns(p, e), rule), ruleOf(want, rule)) << where;
            EXPECT_EQ(recurrence::borderCorrected(r.histL, counts.border, rule), ruleOf(want, rule)) << where;
        }
    }
    EXPECT_GE(tested, randomCases / 6);
}

// A few long lines per block of diagonals, broken here and there by a NaN:
// the walks that follow each diagonal alone, over many 64-cell stretches.
TEST(BorderLines, LongRunsOnFewDiagonals) {
    for (int kind = 0; kind < 3; ++kind)
        for (int norm = 0; norm < 4; ++norm)
            for (int64_t w : {0, 12}) {
                Parameters p;
                p.kind = static_cast<tesk::rptype>(kind);
                p.norm = static_cast<tesk::norm>(norm);
                p.m = norm == tesk::OP ? 3 : 2;
                p.w = w;
                for (int n = 0; n < 200; ++n) p.x.push_back(static_cast<float>(n % 10) + (n == 150 ? NAN : 0.0f));
                if (p.kind != tesk::RP)
                    for (int n = 0; n < 200; ++n) p.y.push_back(static_cast<float>((n + 3) % 10) + (n == 77 ? NAN : 0.0f));
                const std::string where = "kind " + std::to_string(kind) + " norm " + std::to_string(norm) + " w " +
                                          std::to_string(w);
                const DenseLines want = denseLines(densePlot(p, 0.5f), p.w);
                const recurrence::Result r = recurrence::run(p, 0.5f);
                ASSERT_EQ(r.histL, want.plain) << where;
                const recurrence::BorderRuns runs = recurrence::borderRuns(p, 0.5f);
                for (BorderRule rule : rules)
                    EXPECT_EQ(recurrence::borderCorrected(r.histL, runs, rule), ruleOf(want, rule)) << where;
            }
}

Histogram histogram(int64_t Nemb, const std::vector<std::pair<int64_t, int64_t>>& cells) {
    Histogram h(static_cast<size_t>(Nemb) + 2, 0);
    h.back() = -1;
    for (auto [length, count] : cells) h[length] = count;
    return h;
}

// Plots small enough to read by eye (m = 1, e = 0.5, so equal values recur
// and any others do not).
TEST(BorderLines, HandMadePlots) {
    struct Case {
        const char* name;
        std::vector<float> x, y;
        tesk::rptype kind;
        int64_t w;
        Histogram plain, dibo, censi, kelo;
    };
    const Case cases[] = {
        // Every diagonal one line from end to end: all border lines.
        {"constant", {0, 0, 0, 0, 0}, {}, tesk::RP, 1, histogram(5, {{1, 2}, {2, 2}, {3, 2}, {4, 2}}), histogram(5, {}),
         histogram(5, {{4, 8}}), histogram(5, {{4, 2}})},
        // The same with the line of identity, a border line of no triangle;
        // censi's longest line is the longest off it.
        {"constant with identity", {0, 0, 0, 0}, {}, tesk::RP, 0, histogram(4, {{1, 2}, {2, 2}, {3, 2}, {4, 1}}),
         histogram(4, {}), histogram(4, {{3, 7}}), histogram(4, {{3, 2}})},
        // One line inside diagonal 3 (pairs 1-4, 2-5, 3-6): no border line.
        {"inner line", {3, 0, 1, 2, 0, 1, 2, 9, 4}, {}, tesk::RP, 1, histogram(9, {{3, 2}}), histogram(9, {{3, 2}}),
         histogram(9, {{3, 2}}), histogram(9, {{3, 2}})},
        // Diagonal 1 begins with a run of 2, diagonal 2 with a run of 1.
        {"initial runs", {0, 0, 0, 5, 9}, {}, tesk::RP, 1, histogram(5, {{1, 2}, {2, 2}}), histogram(5, {}),
         histogram(5, {{2, 4}}), histogram(5, {{2, 2}})},
        // Diagonal 8 (pairs 0-8, 1-9) filled, diagonal 3 an inner line of 3.
        {"filled and inner", {7, 8, 0, 1, 2, 0, 1, 2, 7, 8}, {}, tesk::RP, 1, histogram(10, {{2, 2}, {3, 2}}),
         histogram(10, {{3, 2}}), histogram(10, {{3, 4}}), histogram(10, {{2, 2}, {3, 2}})},
        // A diagonal that ends with a run: 0-3 and 1-4 do not recur, 2-5 and 3-6 do.
        {"final run", {4, 5, 1, 2, 6, 1, 2}, {}, tesk::RP, 1, histogram(7, {{2, 2}}), histogram(7, {}),
         histogram(7, {{2, 2}}), histogram(7, {{2, 2}})},
        // A cross plot, read below its line of identity as histL reads it:
        // x is 0 at 2..4, y at 0..2, so diagonals 2, 3, 4 are filled (3, 2, 1
        // points), diagonal 1 holds an inner line of 2 (2-1, 3-2) and the
        // line of identity an inner point (2-2).
        {"cross", {9, 9, 0, 0, 0}, {0, 0, 0, 5, 8}, tesk::CRP, 0, histogram(5, {{1, 4}, {2, 4}, {3, 2}}),
         histogram(5, {{1, 2}, {2, 2}}), histogram(5, {{1, 2}, {2, 2}, {3, 6}}), histogram(5, {{1, 2}, {2, 2}, {3, 2}})},
        // An initial run of 2 on the line of identity, a border line of no
        // triangle: kelo keeps the triangle's (diagonal 1's run of 1).
        {"cross identity", {0, 0, 5}, {0, 0, 9}, tesk::CRP, 0, histogram(3, {{1, 2}, {2, 2}}), histogram(3, {}),
         histogram(3, {{1, 4}}), histogram(3, {{1, 2}})},
        // Lines on the line of identity alone: censi has no longest line to count them as.
        {"identity alone", {0, 5, 10}, {}, tesk::RP, 0, histogram(3, {{3, 1}}), histogram(3, {}), histogram(3, {}),
         histogram(3, {})},
    };
    for (const Case& c : cases) {
        Parameters p;
        p.x = c.x;
        p.y = c.y;
        p.kind = c.kind;
        p.w = c.w;
        const recurrence::Result r = recurrence::run(p, 0.5f);
        ASSERT_EQ(r.histL, c.plain) << c.name;
        const recurrence::BorderRuns runs = recurrence::borderRuns(p, 0.5f);
        EXPECT_EQ(recurrence::borderCorrected(r.histL, runs, BorderRule::Dibo), c.dibo) << c.name;
        EXPECT_EQ(recurrence::borderCorrected(r.histL, runs, BorderRule::Censi), c.censi) << c.name;
        EXPECT_EQ(recurrence::borderCorrected(r.histL, runs, BorderRule::Kelo), c.kelo) << c.name;
        const recurrence::BorderLineMeasures q = recurrence::borderLineMeasures(r, runs, 2);
        for (auto [hist, got] : {std::pair{&c.dibo, &q.dibo}, std::pair{&c.censi, &q.censi}, std::pair{&c.kelo, &q.kelo}}) {
            EXPECT_EQ(got->DET, recurrence::DET(*hist, 2)) << c.name;
            EXPECT_EQ(got->L, recurrence::L(*hist, 2)) << c.name;
            EXPECT_EQ(got->L_entr, recurrence::L_entr(*hist, 2)) << c.name;
            int64_t longest = 0;
            for (size_t k = 0; k + 1 < hist->size(); ++k)
                if ((*hist)[k] > 0) longest = static_cast<int64_t>(k);
            EXPECT_EQ(got->L_max, longest) << c.name;
        }
    }
}


bool sameRuns(const recurrence::BorderRuns& a, const recurrence::BorderRuns& b) {
    return a.Nemb == b.Nemb && a.w == b.w && a.initialRun == b.initialRun && a.finalRun == b.finalRun &&
           a.identityLines == b.identityLines;
}

TEST(BorderLines, WindowsAreRunsOfTheirCutSeries) {
    std::mt19937 random(5);
    Parameters p;
    p.kind = tesk::CRP;
    p.m = 2;
    p.w = 0;
    p.x = randomshapes::randomSeries(random, 151);
    p.y = randomshapes::randomSeries(random, 151);
    const recurrence::WindowSettings windowing{60, 30, 0.4f, 0};
    const std::vector<recurrence::BorderRuns> windows = recurrence::windowBorderRuns(p, windowing);
    ASSERT_EQ(static_cast<int64_t>(windows.size()), recurrence::windowCount(150, 60, 30));
    for (size_t k = 0; k < windows.size(); ++k) {
        Parameters cut = p;
        const auto from = static_cast<std::ptrdiff_t>(30 * k), to = from + 61;
        cut.x.assign(p.x.begin() + from, p.x.begin() + to);
        cut.y.assign(p.y.begin() + from, p.y.begin() + to);
        EXPECT_TRUE(sameRuns(windows[k], recurrence::borderRuns(cut, 0.4f))) << "window " << k;
    }
}

// A run merged from partial sweeps (through their blobs) has the plain histL
// of one run, so its corrected histograms are the same too.
TEST(BorderLines, PartialSweepsCorrectAsOneRun) {
    std::mt19937 random(11);
    Parameters p;
    p.m = 3;
    p.t = 2;
    p.x = randomshapes::randomSeries(random, 404);
    const float e = 0.3f;
    const int64_t Nemb = recurrence::embeddedVectors(p);
    std::vector<recurrence::Partial> parts;
    for (const recurrence::ColumnRange& range : recurrence::splitColumns(Nemb, 3)) {
        const std::vector<uint8_t> blob = recurrence::encode(recurrence::sweepRange(p, e, range.firstColumn, range.endColumn));
        parts.push_back(recurrence::decode(blob.data(), blob.size()));
    }
    const recurrence::Result merged = recurrence::finish(recurrence::merge(parts[0], recurrence::merge(parts[1], parts[2])));
    const recurrence::Result one = recurrence::run(p, e);
    const recurrence::BorderRuns runs = recurrence::borderRuns(p, e);
    for (BorderRule rule : rules)
        EXPECT_EQ(recurrence::borderCorrected(merged.histL, runs, rule), recurrence::borderCorrected(one.histL, runs, rule));
}

// The correction's claim (Kraemer and Marwan 2019): the lines of a periodic
// orbit are all cut by the border, so its plain line entropy is large and the
// corrected ones vanish, while a chaotic orbit's short inner lines keep a
// positive entropy. Fixture: 500 points of sin(2 pi n / 20.37) and of the
// logistic map x -> 4x(1-x) from 0.4 (the first 100 left out), m = 2, t = 5
// (about a quarter period, so the sine's vectors lie on an ellipse), e = 0.2,
// w = 1, l_min = 2; corrected entropies of the sine below 0.05 against a
// plain one above 1, the logistic map's above 0.5 under every rule.
TEST(BorderLines, PeriodicOrbitsLoseTheirLineEntropy) {
    Parameters sine, logistic;
    for (Parameters* p : {&sine, &logistic}) p->m = 2, p->t = 5, p->w = 1;
    double v = 0.4;
    for (int n = 0; n < 600; ++n) {
        if (n < 500) sine.x.push_back(static_cast<float>(std::sin(2 * M_PI * n / 20.37)));
        v = 4 * v * (1 - v);
        if (n >= 100) logistic.x.push_back(static_cast<float>(v));
    }
    const float e = 0.2f;
    auto corrected = [&](const Parameters& p) {
        return recurrence::borderLineMeasures(recurrence::run(p, e), recurrence::borderRuns(p, e), 2);
    };
    EXPECT_GT(recurrence::measures(recurrence::run(sine, e), 2, 2).L_entr, 1.0f);
    const recurrence::BorderLineMeasures periodic = corrected(sine), chaotic = corrected(logistic);
    for (const recurrence::BorderMeasures* q : {&periodic.dibo, &periodic.censi, &periodic.kelo})
        EXPECT_LT(std::fabs(q->L_entr), 0.05f);
    for (const recurrence::BorderMeasures* q : {&chaotic.dibo, &chaotic.censi, &chaotic.kelo}) EXPECT_GT(q->L_entr, 0.5f);
}

}  // namespace

namespace {

// Runs that count the more measures in their own sweep carry the same border
// runs as borderRuns(), for one threshold, several, and each window.
TEST(BorderLines, RunsCountingTheMoreMeasuresCarryThem) {
    std::mt19937 random(17);
    Parameters p;
    p.kind = tesk::JRP;
    p.m = 2;
    p.w = 0;
    p.x = randomshapes::randomSeries(random, 181);
    p.y = randomshapes::randomSeries(random, 181);
    p.more = recurrence::MoreSettings{};
    for (int threads : {1, 3}) {
        p.threads = threads;
        EXPECT_TRUE(sameRuns(recurrence::run(p, 0.35f).more->border, recurrence::borderRuns(p, 0.35f)));
        const std::vector<float> thresholds = {0.2f, 0.5f, 0.2f};
        const std::vector<recurrence::Result> runs = recurrence::runAtThresholds(p, thresholds);
        for (size_t k = 0; k < runs.size(); ++k)
            EXPECT_TRUE(sameRuns(runs[k].more->border, recurrence::borderRuns(p, thresholds[k]))) << k;
        const std::vector<recurrence::WindowResult> windows = recurrence::windows(p, {70, 50, 0.4f, 0});
        const std::vector<recurrence::BorderRuns> walked = recurrence::windowBorderRuns(p, {70, 50, 0.4f, 0});
        ASSERT_EQ(windows.size(), walked.size());
        for (size_t k = 0; k < windows.size(); ++k) EXPECT_TRUE(sameRuns(windows[k].result.more->border, walked[k])) << k;
    }
}

}  // namespace

// The fast sweep against the plain two-pass sweep: on many random series, for
// every kind of plot, norm, embedding, Theiler window and threshold, with any
// number of threads and every kernel variant, all arrays, scalars, point lists
// (bit patterns) and the console text must be the same.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "reference_sweep.h"
#include "sweep_setup.h"
#include "sweep_kernels.h"
#include "random.h"
#include "result_compare.h"
#include "tesk.h"

namespace {

using sweepkernels::InstructionSet;

// Every NaN compares as one: which operand's NaN a sum passes on is up to the
// compiler (it may swap the operands of +), in the plain sweep as well. NaN
// distances arise only from non-finite data.
using resultcompare::bitsOf;
using testrandom::Random;

struct SweepOutput {
    std::vector<int64_t> histL, histV, cumhistL, histT1, histT2;
    std::vector<uint32_t> points;
    int64_t nPoints, L_max, V_max;
    uint32_t RR, DIV, T1, T2;
    bool operator==(const SweepOutput& o) const {
        return histL == o.histL && histV == o.histV && cumhistL == o.cumhistL && histT1 == o.histT1 &&
               histT2 == o.histT2 && points == o.points && nPoints == o.nPoints && L_max == o.L_max &&
               V_max == o.V_max && RR == o.RR && DIV == o.DIV && T1 == o.T1 && T2 == o.T2;
    }
};

// Names the parts that differ, for the failure message.
std::string differences(const SweepOutput& a, const SweepOutput& b) {
    std::string d;
    auto note = [&](bool same, const char* name) {
        if (!same) d += std::string(" ") + name;
    };
    note(a.histL == b.histL, "histL");
    note(a.histV == b.histV, "histV");
    note(a.cumhistL == b.cumhistL, "cumhistL");
    note(a.histT1 == b.histT1, "histT1");
    note(a.histT2 == b.histT2, "histT2");
    note(a.points == b.points, "points");
    if (a.points.size() == b.points.size())
        for (size_t k = 0; k < a.points.size(); ++k)
            if (a.points[k] != b.points[k]) {
                char buf[100];
                snprintf(buf, sizeof buf, " (first at %zu: %08x vs %08x)", k, a.points[k], b.points[k]);
                d += buf;
                break;
            }
    note(a.nPoints == b.nPoints, "nPoints");
    note(a.L_max == b.L_max && a.V_max == b.V_max, "L_max/V_max");
    note(a.RR == b.RR && a.DIV == b.DIV && a.T1 == b.T1 && a.T2 == b.T2, "RR/DIV/T1/T2");
    return d.empty() ? d : "differ in" + d;
}

SweepOutput outputOf(const tesk& rp) {
    SweepOutput out{rp.histL, rp.histV, rp.cumhistL, rp.histT1, rp.histT2, {}, rp.nPoints, rp.L_max,
                    rp.V_max, bitsOf(rp.RR), bitsOf(rp.DIV), bitsOf(rp.T1), bitsOf(rp.T2)};
    for (float v : rp.points) out.points.push_back(bitsOf(v));
    return out;
}

// Series of the kinds that break faster forms: many ties, plain values,
// differences that overflow or underflow when squared, denormals, NaN and
// infinity.
std::vector<float> series(Random& random, size_t values, int kind) {
    std::vector<float> s(values);
    for (float& v : s) {
        switch (kind) {
        case 0: v = static_cast<float>(random.below(3)); break;
        case 1: v = random.unit(); break;
        case 2: v = random.pick<float>({0.0f, 1e20f, -1e20f, 3e19f, 1e-23f, -1e-23f, 1.0f}) * (1 + random.below(2)); break;
        case 3: v = random.pick<float>({1e-40f, -1e-40f, 0.0f, -0.0f, 2e-45f, 1e-38f}); break;
        default:
            v = random.below(12) == 0 ? random.pick<float>({std::numeric_limits<float>::quiet_NaN(), INFINITY, -INFINITY})
                                      : static_cast<float>(random.below(4)) * 0.25f;
        }
    }
    return s;
}

struct Case {
    std::vector<float> x, y;
    int ncols, m, t, w;
    float e;
    tesk::rptype type;
    tesk::norm norm;
};

// The distance of some pair of the object, and the next float either side:
// thresholds exactly on the edge of a decision.
float thresholdAtPair(Random& random, const tesk& rp) {
    const int64_t a = random.below(static_cast<int>(rp.Nemb)), b = random.below(static_cast<int>(rp.Nemb));
    const std::vector<float>& first = rp.type == tesk::JRP && random.below(2) ? rp.y : rp.x;
    const std::vector<float>& second = rp.type == tesk::CRP ? rp.y : first;
    float d = rp.distance(first.data() + a * rp.ncols, second.data() + b * rp.ncols);
    switch (random.below(3)) {
    case 0: return d;
    case 1: return std::nextafter(d, INFINITY);
    default: return std::nextafter(d, -INFINITY);
    }
}

Case randomCase(Random& random, int64_t wantedVectors) {
    Case c;
    c.type = random.pick<tesk::rptype>({tesk::RP, tesk::CRP, tesk::JRP});
    c.norm = random.pick<tesk::norm>({tesk::EUCLIDEAN, tesk::MAX, tesk::MIN, tesk::OP});
    c.ncols = random.pick<int>({1, 1, 1, 2, 3});
    c.m = 1 + random.below(c.norm == tesk::OP ? 3 : 4);
    if (c.norm == tesk::OP && c.m * c.ncols > 5) c.m = 1;
    c.t = 1 + random.below(3);
    const int64_t points = wantedVectors + static_cast<int64_t>(c.m - 1) * c.t;
    const int kind = random.below(5);
    c.x = series(random, static_cast<size_t>(points * c.ncols), kind);
    c.y = c.type == tesk::RP ? c.x : series(random, c.x.size(), kind);
    const int n = static_cast<int>(wantedVectors);
    c.w = random.pick<int>({-3, -1, 0, 0, 1, 1, 2, 3, 5, n - 1, n, n + 3});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    c.e = random.pick<float>({0.5f, 0.3f, 1.0f, 2.5f, -1.0f, 0.0f, -0.0f, nan, INFINITY, 1e-40f, 2e19f, FLT_MAX,
                              1e30f});
    return c;
}

// Sizes around the 64-row words, and small enough for blocks of one column.
const std::vector<int64_t> vectorCounts = {1, 2, 3, 5, 17, 63, 64, 65, 100, 127, 128, 129, 191, 200, 257, 300};

std::vector<InstructionSet> instructionSets() {
    std::vector<InstructionSet> sets;
    for (InstructionSet s : {InstructionSet::Portable, InstructionSet::SSE2, InstructionSet::AVX2, InstructionSet::AVX512})
        if (sweepkernels::available(s)) sets.push_back(s);
    return sets;
}

std::string describe(const Case& c, const tesk& rp) {
    return "type " + std::to_string(c.type) + " norm " + std::to_string(c.norm) + " ncols " +
           std::to_string(c.ncols) + " m " + std::to_string(c.m) + " t " + std::to_string(c.t) + " w " +
           std::to_string(rp.w) + " e " + std::to_string(rp.e) + " Nemb " + std::to_string(rp.Nemb) +
           " distPlot " + std::to_string(rp.distPlot);
}

#ifdef NDEBUG
constexpr int roundsPerSize = 100;
#else
constexpr int roundsPerSize = 8;  // the sanitizer build is much slower
#endif

TEST(SweepEquivalence, RandomSeriesGiveTheResultsOfThePlainSweep) {
    const std::vector<InstructionSet> sets = instructionSets();
    Random random(2024);
    for (int64_t vectors : vectorCounts)
        for (int round = 0; round < roundsPerSize; ++round) {
            Case c = randomCase(random, vectors);
            const bool keep = random.below(4) != 0;
            // Order patterns of one value print their warning; keep it off the test log.
            testing::internal::CaptureStderr();
            tesk rp(c.x, c.y, c.ncols, c.m, c.t, c.e, c.w, c.type, c.norm, 1, keep, 1);
            testing::internal::GetCapturedStderr();
            bool changed = false;
            if (random.below(3) == 0) rp.set(thresholdAtPair(random, rp)), changed = true;
            if (random.below(8) == 0)
                rp.setTheiler(random.pick<long>({-1000000000000L, 1000000000000L})), changed = true;
            const SweepOutput fast = outputOf(rp);
            // Now and then also against the whole-matrix reference.
            if (!changed && vectors <= 130 && round % 4 == 0) {
                const std::string problems = matrixref::differences(
                    rp, matrixref::expectedPlot(c.x, c.y, c.ncols, c.m, c.t, c.e, c.w, c.type, c.norm, keep));
                ASSERT_EQ(problems, "") << describe(c, rp);
            }
            referenceSweep(rp);
            const SweepOutput reference = outputOf(rp);
            ASSERT_TRUE(fast == reference) << describe(c, rp) << ": " << differences(fast, reference);

            for (InstructionSet set : sets) {
                sweepkernels::useInstructionSet(set);
                for (int threads : {1, 2, 3, 7}) {
                    rp.threads = threads;
                    rp.rpvector();
                    ASSERT_TRUE(outputOf(rp) == reference)
                        << describe(c, rp) << ": " << differences(outputOf(rp), reference) << " threads " << threads << " kernel " << static_cast<int>(set);
                }
            }
            sweepkernels::useInstructionSet(InstructionSet::Automatic);
        }
}

// A few larger plots with structure (long lines, many ties) across several
// blocks and words.
TEST(SweepEquivalence, StructuredSeriesOnManyThreads) {
    std::vector<float> logistic(1500), sine(1500);
    float v = 0.4f;
    for (size_t p = 0; p < logistic.size(); ++p) {
        v = 3.7f * v * (1.0f - v);
        logistic[p] = v;
        sine[p] = std::round(8.0f * std::sin(0.05f * static_cast<float>(p))) / 8.0f;
    }
    struct Setting {
        tesk::rptype type;
        tesk::norm norm;
        int m, t, w;
        float e;
    };
    for (const Setting& s : std::vector<Setting>{{tesk::RP, tesk::EUCLIDEAN, 3, 1, 0, 0.1f},
                                                 {tesk::RP, tesk::MAX, 2, 3, 2, 0.05f},
                                                 {tesk::CRP, tesk::MIN, 2, 1, 1, 0.3f},
                                                 {tesk::JRP, tesk::EUCLIDEAN, 3, 2, 0, 0.5f},
                                                 {tesk::RP, tesk::OP, 3, 1, 1, 1.0f},
                                                 {tesk::RP, tesk::EUCLIDEAN, 1, 1, 0, 0.2f}}) {
        tesk rp(sine, s.type == tesk::RP ? sine : logistic, 1, s.m, s.t, s.e, s.w, s.type, s.norm, 1, 1, 1);
        const SweepOutput fast = outputOf(rp);
        rp.threads = 13;
        rp.rpvector();
        EXPECT_TRUE(outputOf(rp) == fast) << "type " << s.type << " norm " << s.norm;
        referenceSweep(rp);
        EXPECT_TRUE(outputOf(rp) == fast) << "type " << s.type << " norm " << s.norm;
    }
}

// Long enough for many words and blocks; the sanitizer build is much slower.
#ifdef NDEBUG
constexpr size_t longLength = 1400;
#else
constexpr size_t longLength = 400;
#endif

// The logistic map at r = 4, iterated in double.
std::vector<float> chaoticSeries(size_t length, double v) {
    std::vector<float> s(length);
    for (float& value : s) value = static_cast<float>(v = 4.0 * v * (1.0 - v));
    return s;
}

// Sparse plots, where most words hold points that stand alone (the column
// pass takes those a word at a time), with Theiler bands that begin and end
// inside words, on either side of word edges, or cover whole words; with and
// without a point list, on threads whose ranges start anywhere.
TEST(SweepEquivalence, SparsePlotsAcrossWordsAndBands) {
    const std::vector<float> chaotic = chaoticSeries(longLength, 0.3), other = chaoticSeries(longLength, 0.7);
    for (tesk::rptype type : {tesk::RP, tesk::CRP})
        for (int w : {0, 1, 2, 63, 64, 65, 127, 200})
            for (float e : {0.002f, 0.03f, 0.2f})
                for (int keep : {0, 1}) {
                    tesk rp(chaotic, type == tesk::RP ? chaotic : other, 1, 3, 1, e, w, type, tesk::EUCLIDEAN, 1, keep, 1);
                    const SweepOutput fast = outputOf(rp);
                    referenceSweep(rp);
                    const SweepOutput reference = outputOf(rp);
                    ASSERT_TRUE(fast == reference) << "type " << type << " w " << w << " e " << e << " keep " << keep
                                                   << ": " << differences(fast, reference);
                    for (int threads : {4, 11}) {
                        rp.threads = threads;
                        rp.rpvector();
                        ASSERT_TRUE(outputOf(rp) == reference) << "type " << type << " w " << w << " e " << e
                                                               << " keep " << keep << " threads " << threads;
                    }
                }
}

// One thread over a symmetric plot with dear distances takes one triangle:
// each column's rows above the diagonal come from the later columns, 64
// columns at a time. Long runs and lines across those blocks, Theiler bands
// that reach over block edges, sparse and dense plots.
TEST(SweepEquivalence, OneTriangleAcrossBlocksAndBands) {
    const std::vector<float> chaotic = chaoticSeries(longLength, 0.3);
    std::vector<float> smooth(longLength);
    for (size_t p = 0; p < longLength; ++p)
        smooth[p] = std::round(16.0f * std::sin(0.03f * static_cast<float>(p))) / 16.0f;
    struct Setting {
        tesk::rptype type;
        tesk::norm norm;
        int m;
        const std::vector<float>& x;
    };
    const int dear = sweepsetup::halfSquareComponents;
    for (const Setting& s : std::vector<Setting>{{tesk::RP, tesk::EUCLIDEAN, dear, chaotic},
                                                 {tesk::RP, tesk::MAX, dear, smooth},
                                                 {tesk::RP, tesk::MIN, dear + 2, chaotic},
                                                 {tesk::JRP, tesk::EUCLIDEAN, (dear + 1) / 2, smooth}})
        for (int w : {0, 1, 2, 63, 64, 65, 130})
            for (float e : {0.1f, 0.5f, 1.5f}) {
                const std::vector<float>& y = s.type == tesk::JRP ? chaotic : s.x;
                tesk rp(s.x, y, 1, s.m, 1, e, w, s.type, s.norm, 1, 0, 1);
                const SweepOutput triangle = outputOf(rp);
                referenceSweep(rp);
                const SweepOutput reference = outputOf(rp);
                ASSERT_TRUE(triangle == reference) << "type " << s.type << " norm " << s.norm << " w " << w << " e " << e
                                                   << ": " << differences(triangle, reference);
                rp.threads = 5;  // the full square again
                rp.rpvector();
                ASSERT_TRUE(outputOf(rp) == reference) << "type " << s.type << " norm " << s.norm << " w " << w;
            }
}

struct ConsoleText {
    std::string out, err;
    bool operator==(const ConsoleText& o) const { return out == o.out && err == o.err; }
};

template <class F>
ConsoleText consoleOf(F sweep) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    sweep();
    ConsoleText text;
    text.err = testing::internal::GetCapturedStderr();
    text.out = testing::internal::GetCapturedStdout();
    return text;
}

TEST(SweepEquivalence, ProgressTextIsTheSameForAnyThreadCount) {
    Random random(7);
    for (int64_t vectors : {1, 50, 99, 100, 250, 1001}) {
        std::vector<float> s = series(random, static_cast<size_t>(vectors), 1);
        tesk rp(s, s, 1, 1, 1, 0.2f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 0, 1);
        rp.silent = 0;
        const ConsoleText reference = consoleOf([&] { referenceSweep(rp); });
        for (int threads : {1, 4, 9}) {
            rp.threads = threads;
            EXPECT_TRUE(consoleOf([&] { rp.rpvector(); }) == reference) << vectors << " vectors, " << threads << " threads";
        }
    }
}

TEST(SweepEquivalence, ThreadCountFromTheEnvironment) {
    Random random(11);
    std::vector<float> s = series(random, 300, 0);
    tesk reference(s, s, 1, 2, 1, 1.5f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 1, 1);
    for (const char* value : {"4", "1", "0", "-2", "abc", "3x", "", "99999999999999999999"}) {
        setenv("TESK_THREADS", value, 1);
        tesk rp(s, s, 1, 2, 1, 1.5f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 1, 0);
        EXPECT_TRUE(outputOf(rp) == outputOf(reference)) << "TESK_THREADS=" << value;
    }
    unsetenv("TESK_THREADS");
}

}  // namespace

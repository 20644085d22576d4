// The six measures read only histL, histV, Nemb and distPlot, so each case
// sets those fields on an object directly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tesk.h"

namespace {

// The index of a cell is a line length and its value the number of lines of that length: {0, 0, 3,
// 0, 0, 1} is three lines of 2 points and one of 5, 3 * 2 + 5 = 11 points in all.
struct Histograms {
    int64_t Nemb;
    std::vector<int64_t> histL;  // cells 0 .. Nemb, the end marker is added
    std::vector<int64_t> histV;
    bool distPlot = false;
};

// The constructor needs a series, so it gets a single 0; what it computes is then overwritten. The
// -1 goes in after the copies, so the cases themselves never hold the marker.
tesk measured(const Histograms& h) {
    tesk rp({0}, {0}, 1, 1, 1, 1.0f, 0, tesk::RP, tesk::EUCLIDEAN, 1, 0);
    rp.Nemb = h.Nemb;
    rp.histL = h.histL;
    rp.histV = h.histV;
    rp.histL.push_back(-1);
    rp.histV.push_back(-1);
    rp.distPlot = h.distPlot;
    return rp;
}

// Same value and, for zeros, the same sign.
void expectSame(float expected, float actual, const char* what) {
    // A plain == would take 0 and -0 as equal, so the bytes are compared.
    EXPECT_EQ(0, std::memcmp(&expected, &actual, sizeof(float)))
        << what << ": expected " << expected << (std::signbit(expected) ? " (negative)" : "") << ", got " << actual
        << (std::signbit(actual) ? " (negative)" : "");
}

// At k 3 the one line of 5 remains: det = 5 / 11 and l_mean = 5. At k 2 all four lines count:
// l_mean = 11 / 4 = 2.75.
const Histograms twoAndFive{5, {0, 0, 3, 0, 0, 1}, {0, 0, 3, 0, 0, 1}};
// Series 0, 1, 0, 1, 0 with e = 0.5, w = 1.
const Histograms alternating{5, {0, 2, 0, 2, 0, 0}, {0, 8, 0, 0, 0, 0}};
const Histograms empty{5, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}};
const Histograms noVectors{0, {0}, {0}};
// The cells are those of alternating, which gives 0.75 at k 2; the flag alone has to turn that
// into 0.
const Histograms distance{5, {0, 2, 0, 2, 0, 0}, {0, 8, 0, 0, 0, 0}, true};

// Three of the four lines have length 2 and one has length 5, hence the shares 0.75 and 0.25. The
// arithmetic stays in float, as the comparison is to the last bit.
const float twoAndFiveEntropy = -(0.75f * logf(0.75f) + 0.25f * logf(0.25f));

struct Case {
    const char* name;
    const Histograms& h;
    long k;
    float det, l_mean, l_entr;
};

// Where a single length remains its share is 1 and the logarithm 0, so the negated sum is -0.
const Case cases[] = {
    {"{2:3, 5:1}, k 3", twoAndFive, 3, 5.0f / 11.0f, 5.0f, -0.0f},
    {"{2:3, 5:1}, k 2", twoAndFive, 2, 1.0f, 2.75f, twoAndFiveEntropy},
    {"{2:3, 5:1}, k 1", twoAndFive, 1, 1.0f, 2.75f, twoAndFiveEntropy},
    {"{2:3, 5:1}, k -4 counts all lengths", twoAndFive, -4, 1.0f, 2.75f, twoAndFiveEntropy},
    {"{2:3, 5:1}, k past Nemb", twoAndFive, 6, 0.0f, 0.0f, -0.0f},
    {"{2:3, 5:1}, k = Nemb", twoAndFive, 5, 5.0f / 11.0f, 5.0f, -0.0f},
    {"alternating series, k 2", alternating, 2, 0.75f, 3.0f, -0.0f},
    {"no lines", empty, 2, 0.0f, 0.0f, -0.0f},
    {"Nemb 0, k 0", noVectors, 0, 0.0f, 0.0f, -0.0f},
    {"distance plot", distance, 2, 0.0f, 0.0f, -0.0f},
    {"distance plot, k 0", distance, 0, 0.0f, 0.0f, -0.0f},
};

}  // namespace

TEST(Measures, DiagonalAndVerticalFormulasOnWorkedHistograms) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tesk rp = measured(c.h);
        expectSame(c.det, rp.det(c.k), "det");
        expectSame(c.l_mean, rp.l_mean(c.k), "l_mean");
        expectSame(c.l_entr, rp.l_entr(c.k), "l_entr");
    }
}

TEST(Measures, VerticalMeasuresReadHistV) {
    // The eight vertical lines all have length 1: none reaches 2, and with k 1 all points count.
    const tesk rp = measured(alternating);
    expectSame(0.0f, rp.lam(2), "lam");
    expectSame(0.0f, rp.tt(2), "tt");
    expectSame(-0.0f, rp.v_entr(2), "v_entr");
    expectSame(1.0f, rp.lam(1), "lam, k 1");
    expectSame(1.0f, rp.tt(1), "tt, k 1");

    const tesk same = measured(twoAndFive);
    expectSame(same.det(3), same.lam(3), "lam = det on equal histograms");
    expectSame(same.l_mean(2), same.tt(2), "tt = l_mean");
    expectSame(same.l_entr(2), same.v_entr(2), "v_entr = l_entr");
}

TEST(Measures, NegativeLengthsInTheEntropyStartAtZero) {
    const tesk rp = measured(twoAndFive);
    expectSame(rp.l_entr(0), rp.l_entr(-3), "l_entr");
    expectSame(rp.v_entr(0), rp.v_entr(-3), "v_entr");
}

// Lengths around 2^16 with counts around 2^16: the weighted sums pass 2^31.
TEST(Measures, WeightedSumsDoNotWrapAt32Bits) {
    Histograms big{70000, std::vector<int64_t>(70001, 0), std::vector<int64_t>(70001, 0)};
    big.histL[1] = 100000;
    big.histL[70000] = 40000;  // 2.8e9 points on long lines
    const tesk rp = measured(big);
    // The cast comes before the product: 70000 * 40000 = 2.8e9 does not fit a 32-bit int.
    const int64_t all = 100000 + int64_t(70000) * 40000;
    expectSame(static_cast<float>(int64_t(70000) * 40000) / static_cast<float>(all), rp.det(2), "det");
    expectSame(static_cast<float>(int64_t(70000) * 40000) / 40000.0f, rp.l_mean(2), "l_mean");
}

TEST(Measures, NegativeNembGivesTheFallbacks) {
    // Both histograms then hold nothing but the marker -1, which must not be counted as lines.
    const tesk rp = measured({-3, {}, {}});
    expectSame(0.0f, rp.det(2), "det");
    expectSame(0.0f, rp.l_mean(2), "l_mean");
    expectSame(-0.0f, rp.l_entr(0), "l_entr");
    expectSame(0.0f, rp.lam(-1), "lam");
}

TEST(Measures, OnTheSweepOfTheAlternatingSeries) {
    // Here the constructor fills the histograms itself, and the results must match those of the
    // hand-made alternating histograms.
    const tesk rp({0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}, 1, 1, 1, 0.5f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 0);
    expectSame(0.75f, rp.det(2), "det");
    expectSame(3.0f, rp.l_mean(2), "l_mean");
    expectSame(-0.0f, rp.l_entr(2), "l_entr");
    expectSame(0.0f, rp.lam(2), "lam");
    expectSame(0.0f, rp.tt(2), "tt");
    expectSame(-0.0f, rp.v_entr(2), "v_entr");

    // The negative threshold asks for a distance plot, so the fallbacks are expected.
    const tesk distance({0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}, 1, 1, 1, -0.5f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 0);
    expectSame(0.0f, distance.det(2), "det of a distance plot");
    expectSame(-0.0f, distance.v_entr(1), "v_entr of a distance plot");
}

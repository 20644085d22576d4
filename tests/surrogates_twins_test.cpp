// Twin surrogates: the hashed twin search against a brute-force comparison of
// the dense plot's columns, the walk step by step and against a walk written
// from its definition, the periodic and the noise oracles, and runs that do
// not depend on the thread count.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "matrix_reference.h"
#include "random.h"
#include "random_shapes.h"
#include "surrogates.h"
#include "tesk.h"

namespace {

using surrogates::Kind;

// twins[i] by the definition, from the whole matrix.
std::vector<std::vector<int64_t>> bruteTwins(const recurrence::Parameters& p, float e, int64_t minDistance) {
    // The matrix comes from p.x alone and as tesk::RP, so p.kind and p.y have no influence here. A
    // caller comparing this with findTwins must set both to match.
    const std::vector<std::vector<bool>> R = matrixref::recurrenceMatrix(p.x, p.x, p.ncols, p.m, p.t, e, tesk::RP, p.norm);
    const int64_t n = static_cast<int64_t>(R.size());
    // R is indexed row first, so a column has to be gathered row by row. Kept as vectors, two
    // columns compare with one ==.
    auto column = [&](int64_t j) {
        std::vector<bool> c(static_cast<size_t>(n));
        for (int64_t k = 0; k < n; ++k) c[k] = R[k][j];
        return c;
    };
    std::vector<std::vector<bool>> columns;
    for (int64_t j = 0; j < n; ++j) columns.push_back(column(j));
    std::vector<std::vector<int64_t>> twins(static_cast<size_t>(n));
    // Twins lie strictly more than minDistance apart, so 0 excludes just i itself. The search for
    // a true entry rules out empty columns: at e = 0 no distance lies below the threshold, all
    // columns are equally empty, and without it vectors with no neighbours would pass as twins.
    // Since j ascends, each list is sorted, and the tests compare the lists in that order.
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j)
            if (std::abs(i - j) > minDistance && columns[i] == columns[j] &&
                std::find(columns[i].begin(), columns[i].end(), true) != columns[i].end())
                twins[i].push_back(j);
    return twins;
}

// Comparing bytes lets a NaN measure equal the same NaN, which == would refuse, and tells 0.0 from
// -0.0.
bool sameBits(const recurrence::Measures& a, const recurrence::Measures& b) {
    for (size_t i = 0; i < surrogates::measureNames().size(); ++i) {
        const double x = surrogates::measureValue(a, i), y = surrogates::measureValue(b, i);
        if (std::memcmp(&x, &y, sizeof x) != 0) return false;
    }
    return true;
}

// Stricter than equal twin lists: the order of the members and the numbering of the classes must
// agree too, so neither may depend on which thread finishes first.
void expectSameTwins(const surrogates::Twins& a, const surrogates::Twins& b) {
    EXPECT_EQ(a.members, b.members);
    EXPECT_EQ(a.classStart, b.classStart);
    EXPECT_EQ(a.classOf, b.classOf);
}

// A threshold among the plot's own distances (ties make twins), or 0.
float thresholdOf(std::mt19937& random, const recurrence::Parameters& p) {
    // Order patterns leave before the distance matrix is built. The norm is tested first, so for
    // them the one-in-eight draw is not taken from the generator.
    if (p.norm == tesk::OP || random() % 8 == 0) return random() % 2 ? 0.0f : 0.5f;
    const matrixref::DistanceMatrix d = matrixref::distanceMatrix(p.x, p.ncols, p.m, p.t, p.norm);
    const float pick = d[random() % d.size()][random() % d.size()];
    if (std::isnan(pick) || std::isinf(pick)) return 0.3f;
    return random() % 2 ? pick : std::nextafter(pick, 1e30f);  // d < e just below or just above a tie
}

// Each trial draws a plot, a threshold and a minimum distance, then checks twinsOf, twinCount,
// twin and twinPairs against the same brute-force lists. The generator's seed is fixed, so the
// trial number in a message is enough to find a failing plot again.
TEST(TwinSearch, HashedTwinsAreTheBruteForceTwins) {
    std::mt19937 random(27);
    int64_t withTwins = 0;
    for (int trial = 0; trial < 160; ++trial) {
        recurrence::Parameters p;
        randomshapes::drawPlot(random, p, 90);
        if (trial % 4 == 0)  // constant stretches: runs of one repeated data point
            for (size_t v = 0; v + 2 * p.ncols < p.x.size(); v += p.ncols * (3 + random() % 5))
                for (int q = 0; q < p.ncols; ++q) p.x[v + p.ncols + q] = p.x[v + q];
        // Whatever kind of plot was drawn, the brute-force side reads p.x as a plot against
        // itself, so the search must be given the same.
        p.kind = tesk::RP;
        p.y.clear();
        p.threads = 1 + static_cast<int>(random() % 3);
        const float e = thresholdOf(random, p);
        const int64_t minDistance = std::vector<int64_t>{0, 1, 3, 7}[random() % 4];
        const std::string where = "trial " + std::to_string(trial);
        const surrogates::Twins twins = surrogates::findTwins(p, e, minDistance);
        const std::vector<std::vector<int64_t>> expected = bruteTwins(p, e, minDistance);
        // This has to stop the test on failure, because the loop below indexes expected with
        // numbers up to twins.Nemb.
        ASSERT_EQ(twins.Nemb, static_cast<int64_t>(expected.size())) << where;
        int64_t pairs = 0;
        for (int64_t i = 0; i < twins.Nemb; ++i) {
            ASSERT_EQ(twins.twinsOf(i), expected[i]) << where << ", vector " << i;
            ASSERT_EQ(twins.twinCount(i), static_cast<int64_t>(expected[i].size())) << where;
            for (int64_t k = 0; k < twins.twinCount(i); ++k) ASSERT_EQ(twins.twin(i, k), expected[i][k]) << where;
            pairs += static_cast<int64_t>(expected[i].size());
        }
        // The lists name each pair from both ends. If vectors 2, 12 and 22 share a column and
        // minDistance is 7, each has two twins: the lists sum to 6 and there are 3 pairs.
        EXPECT_EQ(twins.twinPairs() * 2, pairs) << where;
        withTwins += pairs > 0;
        p.threads = 4;
        expectSameTwins(surrogates::findTwins(p, e, minDistance), twins);
    }
    EXPECT_GT(withTwins, 40);  // the draws do reach plots with twins
}

TEST(TwinSearch, RefusesWhatCannotWork) {
    recurrence::Parameters p;
    p.x = {0.1f, 0.2f, 0.3f};
    EXPECT_THROW(surrogates::findTwins(p, 0.1f, -1), std::invalid_argument);
    EXPECT_THROW(surrogates::findTwins(p, -0.1f, 7), std::invalid_argument);
    // Three values cannot fill even one vector of five coordinates, so there is nothing to search.
    p.m = 5;
    EXPECT_THROW(surrogates::findTwins(p, 0.1f, 7), std::invalid_argument);
    surrogates::SurrogateSettings s;
    s.kind = surrogates::kindNamed("TWIN");
    EXPECT_EQ(surrogates::kindName(s.kind), "twin");
    EXPECT_THROW(surrogates::surrogate(p.x, 1, s, 0), std::invalid_argument);  // needs the plot
    // Back to one vector per point, so that this search succeeds and the two checks after it fail
    // by their own arguments: a series shorter than the twins' vectors, and index 3 where the last
    // vector is 2.
    p.m = 1;
    const surrogates::Twins twins = surrogates::findTwins(p, 0.1f, 7);
    EXPECT_THROW(surrogates::twinSurrogate({0.1f, 0.2f}, 1, twins, 0, 0), std::invalid_argument);  // 3 vectors, 2 points
    EXPECT_THROW(twins.twinCount(3), std::invalid_argument);
}

// The walk written from its definition on the brute-force twins.
std::vector<int64_t> referenceWalk(const std::vector<std::vector<int64_t>>& twins, int64_t length, uint64_t seed,
                                   uint64_t k) {
    // The comparison with twinWalk is exact, so both must take the same draws from this stream in
    // the same order: one for the start, one for each step that has twins to choose from, and one
    // for each restart.
    surrogates::RandomStream random(surrogates::streamSeed(seed, k));
    const int64_t n = static_cast<int64_t>(twins.size());
    std::vector<int64_t> walk{static_cast<int64_t>(random.below(static_cast<uint64_t>(n)))};
    while (static_cast<int64_t>(walk.size()) < length) {
        const int64_t v = walk.back();
        std::vector<int64_t> choices{v};
        choices.insert(choices.end(), twins[v].begin(), twins[v].end());
        // A vector without twins takes no draw; an extra one would shift all later steps. With v =
        // 5 and twins 15 and 25 the choices are 5, 15, 25, so a draw of 1 leads to 16. The
        // position counts: v comes first, then its twins in ascending order.
        const int64_t next =
            (choices.size() == 1 ? v : choices[random.below(static_cast<uint64_t>(choices.size()))]) + 1;
        // The successor of the last vector does not exist, so the walk starts again at a vector
        // drawn from all n.
        walk.push_back(next < n ? next : static_cast<int64_t>(random.below(static_cast<uint64_t>(n))));
    }
    return walk;
}

TEST(TwinWalk, EveryStepGoesToASuccessorOfItselfOrOfATwinOrRestarts) {
    // Values on a coarse grid with m = 2: many vectors share their column.
    testrandom::Random draw(5);
    recurrence::Parameters p;
    p.ncols = 2;
    p.m = 2;
    p.t = 2;
    for (int i = 0; i < 2 * 300; ++i) p.x.push_back(static_cast<float>(draw.below(3)) * 0.5f);
    // The grid's values differ by 0, 0.5 or 1 in a component, so 0.6 stays clear of a tie.
    const float e = 0.6f;
    const surrogates::Twins twins = surrogates::findTwins(p, e, 7);
    const std::vector<std::vector<int64_t>> expected = bruteTwins(p, e, 7);
    ASSERT_GT(twins.twinPairs(), 100);
    int64_t jumps = 0, restarts = 0;
    for (uint64_t k = 0; k < 4; ++k) {
        const std::vector<int64_t> walk = surrogates::twinWalk(twins, 2000, 11, k);
        ASSERT_EQ(walk, referenceWalk(expected, 2000, 11, k)) << "surrogate " << k;
        // The equality above ties the walk to the exact draws; this loop checks the rule itself,
        // which does not depend on how the stream is consumed.
        for (size_t n = 1; n < walk.size(); ++n) {
            const int64_t v = walk[n - 1], w = walk[n];
            const std::vector<int64_t>& t = expected[v];
            const bool twinStep = std::find(t.begin(), t.end(), w - 1) != t.end();
            // A restart is legitimate if v or one of its twins is the last vector, since the step
            // may have chosen that one and run off the end.
            const bool offTheEnd = v + 1 == twins.Nemb || std::find(t.begin(), t.end(), twins.Nemb - 1) != t.end();
            ASSERT_TRUE(w == v + 1 || twinStep || offTheEnd) << "step " << n << " of surrogate " << k;
            jumps += twinStep && w != v + 1;
            // A restart that happens to land on a permitted successor is not counted, so this is a
            // lower bound.
            restarts += !(w == v + 1 || twinStep);
        }
        // The surrogate is the walk's first points, whole rows.
        const std::vector<float> s = surrogates::twinSurrogate(p.x, p.ncols, twins, 11, k);
        ASSERT_EQ(s.size(), p.x.size());
        // The walk is longer than the series, but its draws do not depend on the length asked for,
        // so its first 300 steps are those of the surrogate.
        for (size_t n = 0; n < walk.size() && n < 300; ++n)
            for (int q = 0; q < 2; ++q) ASSERT_EQ(s[n * 2 + q], p.x[walk[n] * 2 + q]);
    }
    EXPECT_GT(jumps, 100);
    EXPECT_GT(restarts, 0);
}

TEST(TwinWalk, ASawtoothHasOnlyItsPeriodsAsTwinsAndGivesPhaseShiftedCopies) {
    const int64_t P = 20;
    recurrence::Parameters p;
    p.m = 2;
    // Points of equal phase come from the same division and are identical floats, which is why the
    // values can be compared exactly below. Neighbouring phases differ by 0.05, well above the
    // threshold of 0.01.
    for (int64_t i = 0; i < 400; ++i) p.x.push_back(static_cast<float>(i % P) / static_cast<float>(P));
    // Both distances are below the period of 20, so neither may remove a twin. 19 is the largest
    // that still keeps the nearest one.
    for (int64_t minDistance : {7, 19}) {
        const surrogates::Twins twins = surrogates::findTwins(p, 0.01f, minDistance);
        for (int64_t i = 0; i < twins.Nemb; ++i) {
            std::vector<int64_t> expected;
            // For i = 45 this starts at 5 and collects 5, 25, 65 and so on, leaving out 45 itself.
            for (int64_t j = i % P; j < twins.Nemb; j += P)
                if (j != i) expected.push_back(j);
            ASSERT_EQ(twins.twinsOf(i), expected) << "vector " << i;
        }
    }
    const surrogates::Twins twins = surrogates::findTwins(p, 0.01f, 7);
    for (uint64_t k = 0; k < 5; ++k) {
        const std::vector<int64_t> walk = surrogates::twinWalk(twins, 400, 3, k);
        // The same twins, seed and index as the walk above, so s[n] is the data point at walk[n].
        const std::vector<float> s = surrogates::twinSurrogate(p.x, 1, twins, 3, k);
        for (size_t n = 1; n < s.size(); ++n) {
            // The next value of the sawtooth, unless the walk restarted, which
            // only the phase of the last vector can make it do.
            if (walk[n] % P == (walk[n - 1] + 1) % P)
                ASSERT_EQ(s[n], p.x[(walk[n - 1] + 1) % P]);
            else
                ASSERT_EQ(walk[n - 1] % P, (twins.Nemb - 1) % P) << "a break away from the end, step " << n;
        }
    }
}

TEST(TwinWalk, NoiseAtASmallThresholdHasNoTwinsAndGivesContiguousCopies) {
    testrandom::Random draw(8);
    recurrence::Parameters p;
    p.m = 3;
    for (int i = 0; i < 500; ++i) p.x.push_back(draw.unit());
    const float e = 0.005f;
    ASSERT_EQ(recurrence::run(p, e).nPoints, 0);  // small: no two vectors recur
    const surrogates::Twins twins = surrogates::findTwins(p, e, 7);
    EXPECT_EQ(twins.twinPairs(), 0);
    EXPECT_TRUE(twins.members.empty());
    const std::vector<int64_t> walk = surrogates::twinWalk(twins, 2000, 4, 0);
    // Without twins a step can only go to the next vector. Steps from the last vector are skipped,
    // as the restart may land anywhere.
    for (size_t n = 1; n < walk.size(); ++n)
        if (walk[n - 1] + 1 < twins.Nemb) {
            ASSERT_EQ(walk[n], walk[n - 1] + 1);
        }
}

// Each surrogate is rebuilt from the single steps, findTwins, twinSurrogate, run and measures, and
// must match what significance stored, bit for bit, on one thread and on five.
TEST(TwinSignificance, EachThresholdsTwinsMakeItsSurrogatesWhateverTheThreadCount) {
    recurrence::Parameters p;
    p.m = 2;
    double v = 0.3;
    for (int i = 0; i < 400; ++i) {
        v = 3.6 * v * (1 - v);  // a banded orbit: twins at these thresholds
        p.x.push_back(static_cast<float>(v));
    }
    surrogates::SignificanceSettings s;
    s.surrogate.kind = Kind::Twin;
    s.surrogate.seed = 9;
    s.surrogate.twinDistance = 5;
    s.count = 6;
    s.thresholds = {0.02f, 0.05f};
    p.threads = 1;
    const std::vector<surrogates::SignificanceCase> one = surrogates::significance(p, s);
    p.threads = 5;
    const std::vector<surrogates::SignificanceCase> five = surrogates::significance(p, s);
    ASSERT_EQ(one.size(), 2u);
    for (size_t c = 0; c < one.size(); ++c) {
        EXPECT_EQ(one[c].threshold, c);
        // Twins depend on the threshold, so each case needs its own search; surrogates made from
        // the other case's twins would be different walks.
        const surrogates::Twins twins = surrogates::findTwins(p, s.thresholds[c], 5);
        EXPECT_GT(twins.twinPairs(), 0);
        for (size_t k = 0; k < one[c].surrogates.size(); ++k) {
            recurrence::Parameters q = p;
            q.x = surrogates::twinSurrogate(p.x, 1, twins, 9, k);
            // The settings leave lmin at its default, so the lengths of 2 given here have to agree
            // with it.
            const recurrence::Measures expected = recurrence::measures(recurrence::run(q, s.thresholds[c]), 2, 2);
            EXPECT_TRUE(sameBits(expected, one[c].surrogates[k])) << "case " << c << " surrogate " << k;
            EXPECT_TRUE(sameBits(expected, five[c].surrogates[k])) << "case " << c << " surrogate " << k;
        }
    }
    // A rate: the twins at the data's threshold for it, each surrogate at its own.
    s.thresholds.clear();
    // Significance refuses thresholds and rates together, so the thresholds had to be cleared
    // first.
    s.rates = {0.05};
    p.threads = 2;
    const std::vector<surrogates::SignificanceCase> rated = surrogates::significance(p, s);
    const float e = recurrence::thresholdForRate(p, 0.05).e;
    ASSERT_EQ(rated.size(), 1u);
    EXPECT_EQ(rated[0].e, e);
    const surrogates::Twins twins = surrogates::findTwins(p, e, 5);
    // The data's threshold e serves to find the twins only. The surrogate is a different series
    // with other distances, so its threshold for the same rate is worked out from q.
    recurrence::Parameters q = p;
    q.x = surrogates::twinSurrogate(p.x, 1, twins, 9, 3);
    EXPECT_EQ(rated[0].surrogateE[3], recurrence::thresholdForRate(q, 0.05).e);
}

}  // namespace

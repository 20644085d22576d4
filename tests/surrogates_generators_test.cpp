// Surrogate generators: the random stream pinned to the standard's engine,
// the transform against a brute-force DFT, and the exact oracles of each kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <stdexcept>
#include <vector>

#include "fourier.h"
#include "random.h"
#include "surrogates.h"
#include "test_series.h"
#include "tesk.h"

namespace {

using surrogates::Kind;

// Fills x from a generator started at the given seed, so a test meets the same values on every
// run. n counts values, not rows: a series of 300 rows and two columns asks for 600.
std::vector<float> noise(int64_t n, uint64_t seed) {
    testrandom::Random random(seed);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = random.unit();
    return x;
}

using testseries::logistic;

// The seed defaults to 7; a test that rebuilds a surrogate from its own stream must pass the seed
// it used there. The block length of 5 is what the check of row moves counts on: 23 rows make four
// blocks of 5 and one of 3.
surrogates::SurrogateSettings settingsOf(Kind kind, uint64_t seed = 7) {
    surrogates::SurrogateSettings s;
    s.kind = kind;
    s.seed = seed;
    s.blockLength = 5;
    return s;
}

// The DFT by its definition, in long double.
std::vector<std::complex<long double>> bruteDft(const std::vector<double>& x) {
    const size_t n = x.size();
    // The bins start at zero, which the summation below needs. No factor 1/n is applied, so bin 0
    // is the plain sum of x, n times its mean.
    std::vector<std::complex<long double>> X(n);
    const long double pi = 3.141592653589793238462643383279502884L;
    for (size_t k = 0; k < n; ++k)
        for (size_t j = 0; j < n; ++j) {
            // Reducing j * k modulo n in integers keeps the angle within one turn without changing
            // its sine or cosine, so a large product costs no precision. With n = 100 and j = k =
            // 99 the product 9801 becomes 1, an angle of -2 pi / 100.
            const long double angle = -2 * pi * static_cast<long double>((j * k) % n) / n;
            X[k] += std::complex<long double>(x[j] * std::cos(angle), x[j] * std::sin(angle));
        }
    return X;
}

TEST(SurrogateRandom, TheEngineIsTheStandardsAndTheMappingsStayInRange) {
    // The C++ standard fixes the 10000th output of a default-seeded mt19937_64.
    surrogates::RandomStream standard(5489u);
    uint64_t value = 0;
    for (int i = 0; i < 10000; ++i) value = standard.raw();
    EXPECT_EQ(value, 9981545732273789042ull);

    surrogates::RandomStream random(surrogates::streamSeed(1, 0));
    // The bounds include both extremes: 1 leaves 0 as the sole result, and 2^63 + 1 no longer fits
    // a signed 64-bit integer, so a signed step in the mapping would show.
    for (uint64_t n : {1ull, 2ull, 3ull, 10ull, (1ull << 63) + 1})
        for (int i = 0; i < 200; ++i) ASSERT_LT(random.below(n), n);
    for (int i = 0; i < 1000; ++i) {
        const double u = random.uniform();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
    std::vector<int64_t> p = surrogates::randomPermutation(50, random);
    // Sorted, a permutation of 50 must read 0 to 49; a repeated or lost index would shift some
    // entry.
    std::sort(p.begin(), p.end());
    for (int64_t i = 0; i < 50; ++i) EXPECT_EQ(p[i], i);
    EXPECT_NE(surrogates::streamSeed(1, 0), surrogates::streamSeed(1, 1));
    EXPECT_NE(surrogates::streamSeed(1, 0), surrogates::streamSeed(2, 0));
}

TEST(SurrogateRandom, AFixedSeedGivesTheSameSurrogatesEverywhere) {
    // Pinned output: a change of the stream or of a mapping moves every
    // surrogate a user has published with its seed. The permutation was
    // checked against mt19937_64, streamSeed, below and Fisher-Yates written
    // from their definitions in Python.
    surrogates::RandomStream random(surrogates::streamSeed(42, 3));
    const std::vector<int64_t> permutation = surrogates::randomPermutation(8, random);
    const std::vector<int64_t> pinned = {6, 3, 1, 4, 7, 2, 5, 0};
    EXPECT_EQ(permutation, pinned);
    const std::vector<float> x = logistic(64);
    // The last argument numbers the surrogate within one seed: the same number must repeat the
    // series exactly, the next must give another. These comparisons hold within one build; only
    // the permutation above is tied to literal values.
    for (Kind kind : {Kind::Shuffle, Kind::Circular, Kind::Block, Kind::FT, Kind::AAFT, Kind::IAAFT}) {
        EXPECT_EQ(surrogates::surrogate(x, 1, settingsOf(kind), 5), surrogates::surrogate(x, 1, settingsOf(kind), 5));
        EXPECT_NE(surrogates::surrogate(x, 1, settingsOf(kind), 5), surrogates::surrogate(x, 1, settingsOf(kind), 6));
    }
}

TEST(SurrogateFourier, ElementaryFunctionsAndTheTransformMatchTheirDefinitions) {
    for (int i = 0; i <= 1000; ++i) {
        // f runs from -0.3 to 0.7, one whole turn that includes negative arguments. The tolerance
        // of 4e-16 is just under two spacings of double at 1.
        const double f = i / 1000.0 - 0.3;
        double s, c;
        surrogates::sinCos2Pi(f, s, c);
        const long double angle = 2 * 3.141592653589793238462643383279502884L * f;
        EXPECT_NEAR(s, static_cast<double>(std::sin(angle)), 4e-16) << f;
        EXPECT_NEAR(c, static_cast<double>(std::cos(angle)), 4e-16) << f;
    }
    // The error allowed is relative where |log x| exceeds 1 and absolute below, since at x = 1 the
    // logarithm is 0 and a relative bound would permit no error. At 1e300 the logarithm is about
    // 690.8, which allows about 2.8e-13.
    for (double x : {1e-300, 0.001, 0.5, 0.7071, 1.0, 1.5, 2.0, 10.0, 12345.678, 1e300})
        EXPECT_NEAR(surrogates::naturalLog(x), std::log(x), 4e-16 * std::max(1.0, std::fabs(std::log(x)))) << x;

    // Powers of two, primes such as 97 and mixed lengths such as 12 and 100: the transform has to
    // accept lengths of each sort. The bound on the forward result grows with n because each bin
    // sums n terms.
    for (int64_t n : {1, 2, 3, 5, 8, 12, 64, 97, 100}) {
        const std::vector<float> values = noise(n, static_cast<uint64_t>(n));
        std::vector<double> x(values.begin(), values.end());
        const auto reference = bruteDft(x);
        std::vector<surrogates::Complex> a;
        for (double v : x) a.push_back({v, 0});
        const surrogates::Fourier fourier(n);
        fourier.forward(a);
        for (int64_t k = 0; k < n; ++k) {
            EXPECT_NEAR(a[k].re, static_cast<double>(reference[k].real()), 1e-13 * n) << n << " " << k;
            EXPECT_NEAR(a[k].im, static_cast<double>(reference[k].imag()), 1e-13 * n) << n << " " << k;
        }
        // Works in place on the forward result and must return x itself, so the factor 1/n belongs
        // to the inverse and callers must not divide again.
        fourier.inverse(a);
        for (int64_t j = 0; j < n; ++j) EXPECT_NEAR(a[j].re, x[j], 1e-14) << n << " " << j;
    }
}

TEST(SurrogateFT, KeepsTheWholeAmplitudeSpectrumAndTheMean) {
    for (int64_t n : {255, 256}) {
        const std::vector<float> values = logistic(n);
        const std::vector<double> x(values.begin(), values.end());
        // Seed 3 and stream 0 must match the settings and surrogate number passed to surrogate()
        // at the end of the loop, or the two series would come from different phases.
        surrogates::RandomStream random(surrogates::streamSeed(3, 0));
        const std::vector<double> s = surrogates::phaseRandomised(x, random);
        const auto X = bruteDft(x), S = bruteDft(s);
        long double largest = 0;
        // Rounding errors of a bin scale with the whole sum, not with that bin, so the tolerances
        // are taken from the largest amplitude; a small bin could not meet a bound relative to
        // itself.
        for (const auto& c : X) largest = std::max(largest, std::abs(c));
        for (int64_t k = 0; k < n; ++k)
            EXPECT_LE(std::fabs(static_cast<double>(std::abs(S[k]) - std::abs(X[k]))), 1e-12 * largest) << n << " " << k;
        // DC kept real and equal (the mean); an even length's Nyquist bin likewise.
        EXPECT_NEAR(static_cast<double>(S[0].real()), static_cast<double>(X[0].real()), 1e-12 * largest);
        // Equal amplitudes alone would let this bin change its sign, so its real part is compared
        // too. Length 256 has it at k = 128; length 255 has none.
        if (n % 2 == 0) {
            EXPECT_NEAR(static_cast<double>(S[n / 2].real()), static_cast<double>(X[n / 2].real()), 1e-12 * largest);
        }
        // The phases are randomised: the surrogate is another series.
        EXPECT_GT(std::fabs(s[10] - x[10]) + std::fabs(s[11] - x[11]), 1e-3);

        // surrogate() is the same series rounded once to float.
        const std::vector<float> f = surrogates::surrogate(values, 1, settingsOf(Kind::FT, 3), 0);
        for (int64_t i = 0; i < n; ++i) ASSERT_EQ(f[i], static_cast<float>(s[i]));
    }
}

TEST(SurrogateAmplitudeAdjusted, CarryTheDataValuesExactly) {
    std::vector<float> x = logistic(301);
    // The assignment runs from the right, so all three places hold the value of x[30]. It must
    // come before the sorted copy is taken.
    x[10] = x[20] = x[30];  // ties keep their multiplicity
    std::vector<float> sorted = x;
    std::sort(sorted.begin(), sorted.end());
    for (Kind kind : {Kind::AAFT, Kind::IAAFT})
        for (uint64_t k = 0; k < 3; ++k) {
            std::vector<float> s = surrogates::surrogate(x, 1, settingsOf(kind), k);
            // Compared before s is sorted, while its order still differs from the data; after the
            // sort both hold the same values.
            EXPECT_NE(s, x);
            std::sort(s.begin(), s.end());
            EXPECT_EQ(s, sorted) << surrogates::kindName(kind);
        }
}

TEST(SurrogateIAAFT, ComesCloserToTheAmplitudeSpectrumThanAAFT) {
    const std::vector<float> x = logistic(512);
    auto spectralError = [&](const std::vector<float>& s) {
        const auto X = bruteDft(std::vector<double>(x.begin(), x.end()));
        const auto S = bruteDft(std::vector<double>(s.begin(), s.end()));
        long double error = 0;
        // Bin 0 is left out: both kinds carry the data's values, so their sums agree up to
        // rounding. Mirrored bins are counted twice on both sides of the comparison, which leaves
        // the ratio unchanged.
        for (size_t k = 1; k < X.size(); ++k) error += std::fabs(std::abs(S[k]) - std::abs(X[k]));
        return static_cast<double>(error);
    };
    EXPECT_LT(spectralError(surrogates::surrogate(x, 1, settingsOf(Kind::IAAFT), 0)),
              0.5 * spectralError(surrogates::surrogate(x, 1, settingsOf(Kind::AAFT), 0)));
}

// Permuting the values of an m = 1 series permutes the pairs: every pair
// distance is kept, and the Theiler band of w <= 1 removes only the line of
// identity, whose pairs always recur.
TEST(SurrogateOracle, PermutationsKeepNPointsAndRRBitForBitAtMOne) {
    const std::vector<float> x = logistic(400);
    const std::vector<float> two = noise(2 * 300, 5);
    // FT is absent because it creates new values instead of reordering those of the data, so its
    // pair distances differ.
    for (Kind kind : {Kind::Shuffle, Kind::Circular, Kind::Block, Kind::AAFT, Kind::IAAFT})
        for (int64_t w : {0, 1}) {
            recurrence::Parameters p;
            p.x = x;
            p.w = w;
            const recurrence::Result data = recurrence::run(p, 0.05f);
            // Overwrites the series in p, so the data's own run has to come first; the other
            // parameters stay equal for both runs.
            p.x = surrogates::surrogate(x, 1, settingsOf(kind), 2);
            const recurrence::Result s = recurrence::run(p, 0.05f);
            EXPECT_EQ(s.nPoints, data.nPoints) << surrogates::kindName(kind) << " w " << w;
            EXPECT_EQ(s.RR, data.RR);

            // Rows of a two-column series are permuted whole.
            if (kind == Kind::AAFT || kind == Kind::IAAFT) continue;
            recurrence::Parameters q;
            q.x = two;
            q.ncols = 2;
            q.w = w;
            const recurrence::Result data2 = recurrence::run(q, 0.2f);
            q.x = surrogates::surrogate(two, 2, settingsOf(kind), 2);
            EXPECT_EQ(recurrence::run(q, 0.2f).nPoints, data2.nPoints) << surrogates::kindName(kind);
        }
    // With m = 2 the vectors are new pairs of values: the count moves.
    recurrence::Parameters p;
    p.x = x;
    p.m = 2;
    const int64_t data = recurrence::run(p, 0.05f).nPoints;
    p.x = surrogates::surrogate(x, 1, settingsOf(Kind::Shuffle), 2);
    EXPECT_NE(recurrence::run(p, 0.05f).nPoints, data);
}

TEST(SurrogateKinds, RowMovesAreWhatTheyClaim) {
    std::vector<float> x(2 * 23);
    // Each value tells its origin: row i holds 2i and 2i + 1, so half of a row's first cell is the
    // row it came from. If c[0] is 14 the shift is 7, and row 20 must come from row 27 mod 23 = 4.
    for (size_t i = 0; i < x.size(); ++i) x[i] = static_cast<float>(i);
    // Circular: one shift of whole rows, never the data itself.
    const std::vector<float> c = surrogates::surrogate(x, 2, settingsOf(Kind::Circular), 0);
    const int64_t shift = static_cast<int64_t>(c[0]) / 2;
    EXPECT_GT(shift, 0);
    for (int64_t i = 0; i < 23; ++i) {
        EXPECT_EQ(c[2 * i], x[2 * ((i + shift) % 23)]);
        EXPECT_EQ(c[2 * i + 1], x[2 * ((i + shift) % 23) + 1]);
    }
    // Block: runs of 5 consecutive rows from multiples of 5, the last short one of 3 kept whole.
    const std::vector<float> b = surrogates::surrogate(x, 2, settingsOf(Kind::Block), 0);
    std::vector<int64_t> starts;
    // A run begins where the first cell does not follow its predecessor by 2. Two blocks that land
    // in their old order merge into one run, so the starts are checked for position but not
    // counted.
    for (int64_t i = 0; i < 23; ++i)
        if (i == 0 || b[2 * i] != b[2 * (i - 1)] + 2) starts.push_back(static_cast<int64_t>(b[2 * i]) / 2);
    for (int64_t s : starts) EXPECT_EQ(s % 5, 0);
    EXPECT_NE(b, x);
}

TEST(SurrogateKinds, RefuseWhatCannotWork) {
    std::vector<float> x = logistic(20);
    surrogates::SurrogateSettings block = settingsOf(Kind::Block);
    // One more than the 20 rows of x, the smallest length that is too long.
    block.blockLength = 21;
    EXPECT_THROW(surrogates::surrogate(x, 1, block, 0), std::invalid_argument);
    block.blockLength = 0;
    EXPECT_THROW(surrogates::surrogate(x, 1, block, 0), std::invalid_argument);
    EXPECT_THROW(surrogates::surrogate({}, 1, settingsOf(Kind::Shuffle), 0), std::invalid_argument);
    // 20 values cannot be split into whole rows of three columns.
    EXPECT_THROW(surrogates::surrogate(x, 3, settingsOf(Kind::Shuffle), 0), std::invalid_argument);
    // Set only now, so that the refusals above cannot be due to the NaN. The kinds that transform
    // the values must refuse it, while a shuffle just moves it.
    x[4] = NAN;
    for (Kind kind : {Kind::FT, Kind::AAFT, Kind::IAAFT}) EXPECT_THROW(surrogates::surrogate(x, 1, settingsOf(kind), 0), std::invalid_argument);
    EXPECT_NO_THROW(surrogates::surrogate(x, 1, settingsOf(Kind::Shuffle), 0));
    EXPECT_EQ(surrogates::kindNamed("IAAFT"), Kind::IAAFT);
    EXPECT_THROW(surrogates::kindNamed("twins"), std::invalid_argument);
}

}  // namespace

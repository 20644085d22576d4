// The surrogate kinds of surrogates.h, one function each, on the stream of
// one surrogate.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>
#include <stdexcept>
#include <string>

#include "fourier.h"
#include "surrogates.h"

namespace surrogates {

namespace {

// A view of the caller's data, row by row: column q of row i is at i*ncols + q. It holds a
// reference, so the data must outlive it.
struct Series {
    const std::vector<float>& values;
    int ncols;
    int64_t rows;
};

// The surrogate whose row i is row source[i] of the data.
std::vector<float> rowsInOrder(const Series& s, const std::vector<int64_t>& source) {
    // Rows are copied whole, so values measured together in several columns stay together.
    std::vector<float> out(s.values.size());
    const size_t width = static_cast<size_t>(s.ncols);
    for (size_t i = 0; i < source.size(); ++i)
        std::copy_n(s.values.begin() + static_cast<std::ptrdiff_t>(source[i] * s.ncols), width, out.begin() + i * width);
    return out;
}

std::vector<float> shuffled(const Series& s, RandomStream& random) { return rowsInOrder(s, randomPermutation(s.rows, random)); }

std::vector<float> circular(const Series& s, RandomStream& random) {
    // The 1 added rules out a shift of zero, which would return the data unchanged. A single row
    // has no other shift, so nothing is drawn for it. With 5 rows and shift 2 the rows come out as
    // 2, 3, 4, 0, 1.
    const int64_t shift = s.rows > 1 ? 1 + static_cast<int64_t>(random.below(static_cast<uint64_t>(s.rows - 1))) : 0;
    std::vector<int64_t> source(static_cast<size_t>(s.rows));
    for (int64_t i = 0; i < s.rows; ++i) source[i] = (i + shift) % s.rows;
    return rowsInOrder(s, source);
}

std::vector<float> blocks(const Series& s, int64_t length, RandomStream& random) {
    // Rounded up, so the last block may be short, and the std::min below stops it at the end of
    // the data. Ten rows with length 4 give rows 0-3, 4-7 and 8-9, and block order 2, 0, 1 starts
    // with rows 8 and 9. The length must be at least 1, which surrogate() checks.
    const int64_t count = (s.rows + length - 1) / length;
    std::vector<int64_t> source;
    source.reserve(static_cast<size_t>(s.rows));
    for (int64_t b : randomPermutation(count, random))
        for (int64_t i = b * length; i < std::min(s.rows, (b + 1) * length); ++i) source.push_back(i);
    return rowsInOrder(s, source);
}

std::vector<double> column(const Series& s, int q) {
    std::vector<double> c(static_cast<size_t>(s.rows));
    for (int64_t i = 0; i < s.rows; ++i) c[i] = s.values[i * s.ncols + q];
    return c;
}

// Row indices in ascending order of v, ties by row: the rank order.
std::vector<int64_t> rankOrder(const std::vector<double>& v) {
    std::vector<int64_t> order(v.size());
    std::iota(order.begin(), order.end(), int64_t{0});
    // The comparison is a valid ordering only without NaN, which is one reason surrogate() calls
    // requireFinite first. Stability settles ties by row, so the order is fully determined by the
    // values.
    std::stable_sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return v[a] < v[b]; });
    return order;
}

// The values of sortedValues placed so that they have the rank order of shape.
std::vector<double> inRankOrderOf(const std::vector<double>& shape, const std::vector<double>& sortedValues) {
    std::vector<double> out(shape.size());
    const std::vector<int64_t> order = rankOrder(shape);
    // order[r] is the row of the r-th smallest value. A shape of 5, 1, 3 has order 1, 2, 0, so the
    // sorted values 10, 20, 30 are placed as 30, 10, 20. Both vectors must have the same length.
    for (size_t r = 0; r < order.size(); ++r) out[order[r]] = sortedValues[r];
    return out;
}

std::vector<Complex> spectrum(const std::vector<double>& x, const Fourier& fourier) {
    std::vector<Complex> a(x.size());
    for (size_t i = 0; i < x.size(); ++i) a[i] = {x[i], 0};
    fourier.forward(a);
    return a;
}

// Takes the spectrum by value because the inverse works in place. Only real parts are kept: for a
// spectrum with conjugate symmetry the imaginary parts are mere rounding.
std::vector<double> realInverse(std::vector<Complex> a, const Fourier& fourier) {
    fourier.inverse(a);
    std::vector<double> x(a.size());
    for (size_t i = 0; i < a.size(); ++i) x[i] = a[i].re;
    return x;
}

// The phases of one FT surrogate: bins 1 .. ceil(N/2)-1 in order.
std::vector<Complex> drawPhases(int64_t n, RandomStream& random) {
    // Bin 0, and bin n/2 of an even length, get no phase because they must stay real. Lengths 7
    // and 8 both give the three bins 1..3.
    std::vector<Complex> phases(static_cast<size_t>(n > 1 ? (n + 1) / 2 - 1 : 0));
    for (Complex& p : phases) {
        double s, c;
        sinCos2Pi(random.uniform(), s, c);
        p = {c, s};
    }
    return phases;
}

// Rotates each bin by its phase and leaves its amplitude as it was, so the power spectrum is kept.
// Bin 0 is untouched, and with it the mean.
std::vector<double> withPhases(const std::vector<double>& x, const std::vector<Complex>& phases, const Fourier& fourier) {
    const int64_t n = static_cast<int64_t>(x.size());
    std::vector<Complex> a = spectrum(x, fourier);
    for (int64_t k = 1; k <= static_cast<int64_t>(phases.size()); ++k) {
        const Complex z = a[k], p = phases[k - 1];
        a[k] = {z.re * p.re - z.im * p.im, z.re * p.im + z.im * p.re};
        // The mirrored bin must be the conjugate, or the inverse would not be real. For n = 8 the
        // pairs are 1 and 7, 2 and 6, 3 and 5, while bin 4 stays as it is.
        a[n - k] = {a[k].re, -a[k].im};
    }
    return realInverse(std::move(a), fourier);
}

std::vector<double> sortedCopy(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Gaussian numbers are given the rank order of x, their phases are randomised, and the values of x
// are then placed in the rank order of the outcome. The result is thus a permutation of x. The
// Gaussian numbers are drawn before the phases; swapping the two would change the surrogate a seed
// gives.
std::vector<double> aaft(const std::vector<double>& x, const Fourier& fourier, RandomStream& random) {
    std::vector<double> gauss(x.size());
    for (double& g : gauss) g = random.gaussian();
    const std::vector<double> shaped = inRankOrderOf(x, sortedCopy(std::move(gauss)));
    const std::vector<double> randomised = withPhases(shaped, drawPhases(static_cast<int64_t>(x.size()), random), fourier);
    return inRankOrderOf(randomised, sortedCopy(x));
}

// Starts from a shuffle of x and alternates two steps: impose the amplitudes of x on the spectrum,
// then restore the values of x by rank. The rank step comes last, so the values are exactly those
// of x while the spectrum matches only approximately.
std::vector<double> iaaft(const std::vector<double>& x, int iterationLimit, const Fourier& fourier, RandomStream& random) {
    const std::vector<double> sorted = sortedCopy(x);
    std::vector<double> amplitude;
    for (const Complex& c : spectrum(x, fourier)) amplitude.push_back(std::sqrt(c.re * c.re + c.im * c.im));
    std::vector<double> s(x.size());
    const std::vector<int64_t> start = randomPermutation(static_cast<int64_t>(x.size()), random);
    for (size_t i = 0; i < x.size(); ++i) s[i] = x[start[i]];
    std::vector<int64_t> previous = rankOrder(s);
    for (int iteration = 0; iteration < iterationLimit; ++iteration) {
        std::vector<Complex> a = spectrum(s, fourier);
        for (size_t k = 0; k < a.size(); ++k) {
            const double size = std::sqrt(a[k].re * a[k].re + a[k].im * a[k].im);
            // Keeps the bin's phase and replaces its amplitude: 3+4i with a target of 10 becomes
            // 6+8i. A zero bin has no phase and dividing by its size would give NaN, so it takes
            // phase 0.
            a[k] = size > 0 ? Complex{a[k].re / size * amplitude[k], a[k].im / size * amplitude[k]}
                            : Complex{amplitude[k], 0};
        }
        const std::vector<double> shaped = realInverse(std::move(a), fourier);
        std::vector<int64_t> order = rankOrder(shaped);
        for (size_t r = 0; r < order.size(); ++r) s[order[r]] = sorted[r];
        // The same order again means that s has not changed in this round, so further rounds would
        // only repeat it.
        if (order == previous) break;
        previous = std::move(order);
    }
    return s;
}

// A single NaN or infinity would spread through the transform to the whole column and leave the
// rank order undefined.
void requireFinite(const Series& s, Kind kind) {
    for (float v : s.values)
        if (!std::isfinite(v))
            throw std::invalid_argument(kindName(kind) +
                                        " surrogates need finite values (the series holds a NaN or an infinite value); "
                                        "remove them or use shuffle, circular or block surrogates");
}

}  // namespace

// kindNamed() compares its lower-cased word with these names, so they must stay in lower case.
std::string kindName(Kind kind) {
    switch (kind) {
        case Kind::Shuffle: return "shuffle";
        case Kind::Circular: return "circular";
        case Kind::Block: return "block";
        case Kind::FT: return "ft";
        case Kind::AAFT: return "aaft";
        case Kind::IAAFT: return "iaaft";
        case Kind::Twin: return "twin";
    }
    return "";
}

Kind kindNamed(const std::string& word) {
    std::string w = word;
    // The cast to unsigned char is needed because std::tolower is undefined for negative values
    // other than EOF, which a plain char can hold.
    for (char& c : w) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A kind left out of this list could be printed by kindName() but not read back.
    for (Kind k : {Kind::Shuffle, Kind::Circular, Kind::Block, Kind::FT, Kind::AAFT, Kind::IAAFT, Kind::Twin})
        if (w == kindName(k)) return k;
    throw std::invalid_argument("'" + word + "' is no surrogate kind; use shuffle, circular, block, ft, aaft, iaaft or twin");
}

std::vector<double> phaseRandomised(const std::vector<double>& column, RandomStream& phases) {
    if (column.empty()) throw std::invalid_argument("an FT surrogate needs at least one value");
    const Fourier fourier(static_cast<int64_t>(column.size()));
    return withPhases(column, drawPhases(static_cast<int64_t>(column.size()), phases), fourier);
}

std::vector<float> surrogate(const std::vector<float>& x, int ncols, const SurrogateSettings& settings, uint64_t k) {
    if (ncols < 1) throw std::invalid_argument("a surrogate needs at least one column");
    // An empty series would pass the multiple-of-columns test below, as 0 % ncols is 0, so it is
    // refused separately.
    if (x.empty()) throw std::invalid_argument("a surrogate needs at least one data point");
    if (x.size() % static_cast<size_t>(ncols) != 0)
        throw std::invalid_argument("the series holds " + std::to_string(x.size()) + " values, no multiple of its " +
                                    std::to_string(ncols) + " columns");
    const Series s{x, ncols, static_cast<int64_t>(x.size()) / ncols};
    // The stream is seeded from the seed and k, so surrogate k does not depend on which others are
    // made or in what order.
    RandomStream random(streamSeed(settings.seed, k));
    switch (settings.kind) {
        case Kind::Shuffle: return shuffled(s, random);
        case Kind::Circular: return circular(s, random);
        case Kind::Block:
            if (settings.blockLength < 1 || settings.blockLength > s.rows)
                throw std::invalid_argument("block surrogates need a block length from 1 to the " +
                                            std::to_string(s.rows) + " data points");
            return blocks(s, settings.blockLength, random);
        case Kind::Twin:
            throw std::invalid_argument("twin surrogates depend on the recurrence plot (m, t, norm, threshold): find its "
                                        "twins (findTwins) and make them with twinSurrogate, or test with significance()");
        case Kind::FT:
        case Kind::AAFT:
        case Kind::IAAFT: break;
    }
    // With a limit below 1 the loop in iaaft() would not run and a plain shuffle would come back
    // as the result.
    if (settings.kind == Kind::IAAFT && settings.iterationLimit < 1)
        throw std::invalid_argument("IAAFT surrogates need an iteration limit of at least 1");
    requireFinite(s, settings.kind);
    // All columns have the same length, so one set of tables serves them all.
    const Fourier fourier(s.rows);
    std::vector<float> out(x.size());
    // FT rotates every column by the same phases, which preserves the phase differences between
    // columns and so their cross-spectra. AAFT and IAAFT instead draw from the stream anew for
    // each column, in column order.
    const std::vector<Complex> sharedPhases = settings.kind == Kind::FT ? drawPhases(s.rows, random) : std::vector<Complex>{};
    for (int q = 0; q < ncols; ++q) {
        const std::vector<double> c = column(s, q);
        const std::vector<double> made = settings.kind == Kind::FT    ? withPhases(c, sharedPhases, fourier)
                                         : settings.kind == Kind::AAFT ? aaft(c, fourier, random)
                                                                       : iaaft(c, settings.iterationLimit, fourier, random);
        // For AAFT and IAAFT the narrowing loses nothing, since their values are the input floats
        // rearranged; FT values are rounded here.
        for (int64_t i = 0; i < s.rows; ++i) out[i * ncols + q] = static_cast<float>(made[i]);
    }
    return out;
}

}  // namespace surrogates

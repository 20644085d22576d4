// The line bootstrap of windowed RQA (surrogates.h).
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "fourier.h"
#include "surrogates.h"

namespace surrogates {

namespace {

// Lines of one kind, pooled: count[l] lines of length l, and their running sum
// for drawing line i of the canonical order (shortest first).
struct LinePool {
    std::vector<int64_t> count;       // the pooled histogram, cells 0 .. size-2 (the last holds -1)
    std::vector<int64_t> cumulative;  // cumulative[l] = lines of length <= l
    int64_t total = 0;
};

LinePool poolOf(const std::vector<int64_t>& histogram) {
    LinePool pool;
    pool.count = histogram;
    pool.cumulative.assign(histogram.size(), 0);
    int64_t running = 0;
    for (size_t l = 0; l + 1 < histogram.size(); ++l) {
        running += histogram[l];
        pool.cumulative[l] = running;
    }
    pool.total = running;
    return pool;
}

// The length of line i (0 <= i < total) in the canonical order.
int64_t lengthOf(const LinePool& pool, int64_t i) {
    const auto at = std::upper_bound(pool.cumulative.begin(), pool.cumulative.end() - 1, i);
    return static_cast<int64_t>(at - pool.cumulative.begin());
}

double quantileOf(std::vector<double> values, double q) {
    values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }), values.end());
    if (values.empty()) return std::nan("");
    std::sort(values.begin(), values.end());
    const double h = q * static_cast<double>(values.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(h)), hi = std::min(lo + 1, values.size() - 1);
    if (values[lo] == values[hi]) return values[lo];
    return values[lo] + (h - static_cast<double>(lo)) * (values[hi] - values[lo]);
}

// A gamma(a) number for a >= 1 (Marsaglia & Tsang, ACM TOMS 26, 363 (2000)).
double gammaOf(double a, RandomStream& random) {
    const double d = a - 1.0 / 3, c = 1 / std::sqrt(9 * d);
    for (;;) {
        double x, v;
        do {
            x = random.gaussian();
            v = 1 + c * x;
        } while (v <= 0);
        v = v * v * v;
        const double u = random.uniform();
        if (u < 1 - 0.0331 * (x * x) * (x * x)) return d * v;
        if (u == 0 || naturalLog(u) < 0.5 * x * x + d * (1 - v + naturalLog(v))) return d * v;
    }
}

// A binomial(n, p) number (Devroye, Non-Uniform Random Variate Generation,
// 1986, X.4): the i-th smallest Y of n uniforms is beta(i, n + 1 - i); if
// Y <= p the i below it count and the n - i above it are uniform on (Y, 1),
// else only the i - 1 below it may count, uniform on (0, Y). Halving n so,
// the last few trials are drawn one by one.
int64_t binomialOf(int64_t n, double p, RandomStream& random) {
    int64_t k = 0;
    while (n > 64) {
        if (p <= 0) return k;
        if (p >= 1) return k + n;
        const int64_t i = (n + 1) / 2;
        const double g = gammaOf(static_cast<double>(i), random);
        const double y = g / (g + gammaOf(static_cast<double>(n + 1 - i), random));
        if (y <= p) {
            k += i;
            n -= i;
            p = (p - y) / (1 - y);
        } else {
            n = i - 1;
            p = p / y;
        }
    }
    for (int64_t j = 0; j < n; ++j) k += random.uniform() < p;
    return k;
}

// Above this many lines a resample's histogram is drawn at once.
constexpr int64_t drawnOneByOne = int64_t{1} << 16;

// Resamples of one pool: each the histogram of sample lines drawn with
// replacement, handed to the two measures it gives. Up to drawnOneByOne
// lines, line after line; above, the histogram as one multinomial sample of
// the same distribution, cell by cell from the shortest lines: a binomial of
// the draws left with the cell's share of the lines left. Its cost is one
// binomial per length that occurs, not one draw per line (the pooled sample
// of a long record holds hundreds of millions).
void resample(const LinePool& pool, int64_t sample, int64_t resamples, long minimum, RandomStream& random,
              float (*share)(const std::vector<int64_t>&, long), float (*mean)(const std::vector<int64_t>&, long),
              std::vector<double>& shares, std::vector<double>& means) {
    std::vector<int64_t> histogram(pool.count.size(), 0);
    histogram.back() = -1;
    std::vector<int64_t> touched;
    for (int64_t b = 0; b < resamples; ++b) {
        if (sample > drawnOneByOne) {
            int64_t draws = sample, left = pool.total;
            for (size_t l = 0; l + 1 < pool.count.size() && draws > 0; ++l) {
                if (pool.count[l] == 0) continue;
                histogram[l] = binomialOf(draws, static_cast<double>(pool.count[l]) / static_cast<double>(left), random);
                touched.push_back(static_cast<int64_t>(l));
                draws -= histogram[l];
                left -= pool.count[l];
            }
        } else {
            for (int64_t d = 0; d < sample; ++d) {
                const int64_t l = lengthOf(pool, static_cast<int64_t>(random.below(static_cast<uint64_t>(pool.total))));
                if (histogram[l]++ == 0) touched.push_back(l);
            }
        }
        shares.push_back(share(histogram, minimum));
        means.push_back(mean(histogram, minimum));
        for (int64_t l : touched) histogram[l] = 0;
        touched.clear();
    }
}

}  // namespace

std::string bandSampleName(BandSample sample) { return sample == BandSample::Pooled ? "pooled" : "window"; }

BandSample bandSampleNamed(const std::string& word) {
    if (word == "pooled") return BandSample::Pooled;
    if (word == "window") return BandSample::Window;
    throw std::invalid_argument("'" + word + "' is no band sample; use pooled or window");
}

void addWindow(LinePools& pools, const recurrence::Result& window) {
    if (pools.windows == 0) {
        pools.histL.assign(window.histL.size(), 0);
        pools.histV.assign(window.histV.size(), 0);
        if (!pools.histL.empty()) pools.histL.back() = pools.histV.back() = -1;
    }
    if (window.histL.size() != pools.histL.size() || window.histV.size() != pools.histV.size())
        throw std::invalid_argument("the windows of a band must have one width");
    for (size_t l = 0; l + 1 < pools.histL.size(); ++l) {
        pools.histL[l] += window.histL[l];
        pools.histV[l] += window.histV[l];
    }
    ++pools.windows;
}

Bands lineBootstrap(const LinePools& pools, const BandSettings& settings) {
    if (pools.windows < 1) throw std::invalid_argument("a band needs at least one window");
    if (settings.resamples < 1) throw std::invalid_argument("a band needs at least 1 resample (500 by default)");
    if (!(settings.alpha > 0 && settings.alpha < 1))
        throw std::invalid_argument("alpha must lie in (0, 1), as 0.05 for a 95 % band");
    const LinePool diagonals = poolOf(pools.histL), verticals = poolOf(pools.histV);
    const int64_t count = pools.windows;
    auto sampleSize = [&](const LinePool& pool) {
        if (settings.sample == BandSample::Pooled) return pool.total;
        return (pool.total + count / 2) / count;  // the mean per window, rounded
    };
    Bands bands;
    bands.diagonalLines = diagonals.total;
    bands.verticalLines = verticals.total;
    bands.diagonalSample = sampleSize(diagonals);
    bands.verticalSample = sampleSize(verticals);
    std::vector<double> det, l, lam, tt;
    RandomStream diagonalStream(streamSeed(settings.seed, 0)), verticalStream(streamSeed(settings.seed, 1));
    const double nan = std::nan("");
    if (bands.diagonalSample > 0)
        resample(diagonals, bands.diagonalSample, settings.resamples, settings.lmin, diagonalStream, recurrence::DET,
                 recurrence::L, det, l);
    if (bands.verticalSample > 0)
        resample(verticals, bands.verticalSample, settings.resamples, settings.vmin, verticalStream, recurrence::LAM,
                 recurrence::TT, lam, tt);
    const double lowQ = settings.alpha / 2, highQ = 1 - settings.alpha / 2;
    auto band = [&](const std::vector<double>& values) {
        return values.empty() ? Band{nan, nan} : Band{quantileOf(values, lowQ), quantileOf(values, highQ)};
    };
    bands.DET = band(det);
    bands.L = band(l);
    bands.LAM = band(lam);
    bands.TT = band(tt);
    return bands;
}

bool outside(double value, const Band& band) { return value < band.low || value > band.high; }

const std::vector<std::string>& bandMeasureNames() {
    static const std::vector<std::string> names = {"DET", "L", "LAM", "TT"};
    return names;
}

const Band& bandOf(const Bands& bands, size_t i) {
    const Band* all[] = {&bands.DET, &bands.L, &bands.LAM, &bands.TT};
    if (i >= 4) throw std::invalid_argument("band " + std::to_string(i) + " does not exist; there are 4");
    return *all[i];
}

Band asWritten(const Band& band) { return {static_cast<float>(band.low), static_cast<float>(band.high)}; }

}  // namespace surrogates

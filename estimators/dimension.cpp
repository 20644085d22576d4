// The correlation dimension D2 and entropy K2 from exact correlation sums,
// one pass per m, in tesk's convention or nolds'.
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "tesk.h"

namespace recurrence {

namespace {

// Turns a series into a table of D2 and K2 by embedding dimension, plus one pooled pair where D2
// levels off. dimensionEstimate validates the settings and data, then scales its thresholds by the
// standard deviation unless the caller lists them. Each m gets its log-log slopes and a D2, from a
// line fit under NOLDS and from the widest near-constant stretch otherwise. K2 compares a row with
// the next m over the thresholds its D2 came from, so it has to wait until the sums are done. NaN
// marks a value that could not be estimated.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// The standard deviation of all values in double, divided by n - ddof.
double spread(const std::vector<float>& x, int ddof) {
    double sum = 0;
    for (float v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    double squares = 0;
    for (float v : x) squares += (v - mean) * (v - mean);
    // The signed cast keeps n - ddof from wrapping. One value with ddof 1 gives 0/0, a NaN that
    // the caller's test of sd rejects.
    return std::sqrt(squares / static_cast<double>(static_cast<int64_t>(x.size()) - ddof));
}

// Tests are written as !(a > b) so that a NaN setting fails them too. NOLDS returns early because
// its thresholds come from the data alone, leaving count, lowest, highest and thresholds unread.
void check(const DimensionSettings& s) {
    if (s.minDimension < 1 || s.maxDimension < s.minDimension)
        throw std::invalid_argument("the dimensions must run from minDimension >= 1 to maxDimension >= minDimension");
    if (!(s.band > 0 && s.band < 1)) throw std::invalid_argument("band must lie in (0, 1)");
    if (s.norm == tesk::OP) throw std::invalid_argument("the correlation dimension is not defined under order patterns");
    if (s.convention == DimensionSettings::NOLDS) return;
    if (s.thresholds.empty()) {
        if (s.count < 3) throw std::invalid_argument("count must be at least 3");
        if (!(s.lowest > 0 && s.highest > s.lowest && std::isfinite(s.highest)))
            throw std::invalid_argument("lowest and highest must be positive, finite and increasing");
    } else {
        if (s.thresholds.size() < 3) throw std::invalid_argument("give at least 3 thresholds");
        for (size_t k = 0; k < s.thresholds.size(); ++k)
            if (!(s.thresholds[k] > 0) || !std::isfinite(s.thresholds[k]) || (k > 0 && !(s.thresholds[k] > s.thresholds[k - 1])))
                throw std::invalid_argument("thresholds must be positive, finite and increasing");
    }
}

// nolds' thresholds, and for each the float above every float <= r.
void noldsThresholds(double sd, std::vector<double>& r, std::vector<float>& compared) {
    const double lo = 0.1 * sd, hi = 0.5 * sd;
    // hi / lo is 5, and ln 5 / ln 1.03 is about 54.4, so i runs from 0 to 54 and gives 55 radii.
    const int last = static_cast<int>(std::floor(std::log(hi / lo) / std::log(1.03)));
    for (int i = 0; i <= last; ++i) {
        const double ri = lo * std::pow(1.03, i);
        float below = static_cast<float>(ri);
        // The cast to float may round up past ri; stepping back gives the largest float not above
        // it. A strict test against the next float up then accepts the same float distances as <=
        // ri.
        if (static_cast<double>(below) > ri) below = std::nextafter(below, -std::numeric_limits<float>::infinity());
        r.push_back(ri);
        compared.push_back(std::nextafter(below, std::numeric_limits<float>::infinity()));
    }
}

// The widest run of admissible slopes within the band (the lower of equal widths).
void findRegion(DimensionRow& row, const std::vector<double>& logE, const DimensionSettings& s) {
    const int n = static_cast<int>(row.slope.size());
    // Largest allowed ratio of the steepest to the flattest slope in a run: a band of 0.1 gives
    // 1.1 / 0.9, about 1.22.
    const double spread = (1 + s.band) / (1 - s.band);
    double bestWidth = -1;
    for (int a = 1; a < n; ++a) {
        // slope[a] spans thresholds a - 1 to a, so a run starting there has a - 1 as its lowest
        // threshold. Counts do not fall as the threshold grows, so testing the lowest covers the
        // run.
        if (row.nPoints[a - 1] < s.minimumPairs) continue;
        double lo = std::numeric_limits<double>::infinity(), hi = 0;
        for (int b = a; b < n; ++b) {
            const double v = row.slope[b];
            if (!(v > 0) || !std::isfinite(v)) break;
            lo = std::min(lo, v), hi = std::max(hi, v);
            // Adding slopes can only widen the range, so no longer run from this a could pass.
            if (hi > lo * spread) break;
            const double width = logE[b] - logE[a - 1];
            if (width >= s.minimumWidth && width > bestWidth) {
                bestWidth = width;
                row.regionFirst = a - 1;
                row.regionLast = b;
            }
        }
    }
    // Relies on the row arriving with a negative regionFirst, which then still means that no run
    // qualified.
    if (row.regionFirst < 0) {
        row.D2 = nan;
        return;
    }
    double sum = 0;
    for (int k = row.regionFirst + 1; k <= row.regionLast; ++k) sum += row.slope[k];
    row.D2 = sum / (row.regionLast - row.regionFirst);
}

// Least-squares slope of ln C on ln r over the rows with C > 0, as numpy's polyfit of degree 1 fits.
void fitLine(DimensionRow& row, const std::vector<double>& r) {
    std::vector<double> u, v;
    for (size_t k = 0; k < r.size(); ++k)
        if (row.C[k] > 0) u.push_back(std::log(r[k])), v.push_back(std::log(row.C[k]));
    if (u.size() < 2) {
        row.D2 = nan;
        return;
    }
    double mu = 0, mv = 0;
    for (size_t k = 0; k < u.size(); ++k) mu += u[k], mv += v[k];
    mu /= static_cast<double>(u.size()), mv /= static_cast<double>(u.size());
    double suv = 0, suu = 0;
    for (size_t k = 0; k < u.size(); ++k) suv += (u[k] - mu) * (v[k] - mv), suu += (u[k] - mu) * (u[k] - mu);
    row.D2 = suv / suu;
    // The region is set to the whole threshold range so that K2 averages over it; thresholds with
    // an empty sum are skipped there.
    row.regionFirst = 0;
    row.regionLast = static_cast<int>(r.size()) - 1;
}

}  // namespace

DimensionEstimate dimensionEstimate(const std::vector<float>& x, int ncols, const DimensionSettings& settings) {
    check(settings);
    if (ncols < 1 || x.empty() || x.size() % static_cast<size_t>(ncols) != 0)
        throw std::invalid_argument("the series must hold a whole number of rows of ncols >= 1 columns");
    for (float v : x)
        if (!std::isfinite(v)) throw std::invalid_argument("the series holds a value that is not finite; D2 needs finite values");
    const bool nolds = settings.convention == DimensionSettings::NOLDS;
    DimensionEstimate est;
    est.convention = settings.convention;
    // nolds takes the sample standard deviation (numpy's ddof = 1).
    est.sd = spread(x, nolds ? 1 : 0);
    if (!(est.sd > 0) || !std::isfinite(est.sd))
        throw std::invalid_argument(est.sd > 0 ? "the series' spread overflows a double; scale it down first"
                                               : "the series is constant: it has no correlation dimension");
    if (nolds) {
        noldsThresholds(est.sd, est.r, est.thresholds);
    } else if (!settings.thresholds.empty()) {
        est.thresholds = settings.thresholds;
    } else {
        const double a = std::log(settings.lowest), b = std::log(settings.highest);
        // Evenly spaced in the logarithm, as multiples of sd: lowest 0.1, highest 1 and count 3
        // give 0.1, 0.316 and 1 times sd.
        for (int k = 0; k < settings.count; ++k)
            est.thresholds.push_back(static_cast<float>(est.sd * std::exp(a + k * (b - a) / (settings.count - 1))));
    }
    // Taken from the rounded floats, so the slopes use the radii actually compared.
    if (!nolds)
        for (float e : est.thresholds) est.r.push_back(e);
    std::vector<double> logE;
    for (double e : est.r) logE.push_back(std::log(e));

    // The sums of every m, and of one more for K2 at the largest.
    const int passes = settings.maxDimension - settings.minDimension + 2;
    std::vector<DimensionRow> all;
    for (int m = settings.minDimension; m <= settings.maxDimension + 1; ++m) {
        Parameters p;
        p.x = x;
        p.ncols = ncols;
        p.m = m;
        p.t = settings.t;
        p.norm = settings.norm;
        p.w = nolds ? 1 : settings.w;
        p.threads = settings.threads;
        DimensionRow row;
        row.m = m;
        row.Nemb = embeddedVectors(p);
        // Fewer than two vectors form no pair, and n * (n - 1) could be zero. Rows already
        // finished are kept, but the last of them then has no successor for K2.
        if (row.Nemb < 2) break;
        const CorrelationSum sum = correlationSum(p, est.thresholds);
        const double n = static_cast<double>(row.Nemb);
        for (size_t k = 0; k < sum.rows.size(); ++k) {
            row.nPoints.push_back(sum.rows[k].nPoints);
            // A window of 1 leaves out the main diagonal, so n puts each vector's match with
            // itself back: 890 points among 100 vectors give 990 / 9900 = 0.1.
            row.C.push_back(nolds ? (static_cast<double>(sum.rows[k].nPoints) + n) / (n * (n - 1)) : sum.rows[k].C);
        }
        // The slope at k belongs to the interval from threshold k - 1 to k, so the first has none,
        // nor has one that starts from an empty sum.
        for (size_t k = 0; k < row.C.size(); ++k)
            row.slope.push_back(k == 0 || !(row.C[k - 1] > 0)
                                    ? nan
                                    : (std::log(row.C[k]) - std::log(row.C[k - 1])) / (logE[k] - logE[k - 1]));
        if (nolds)
            fitLine(row, est.r);
        else
            findRegion(row, logE, settings);
        all.push_back(std::move(row));
        if (settings.progress) settings.progress(static_cast<int64_t>(all.size()), passes);
    }
    // The extra row past maxDimension serves only as a successor and is not returned.
    for (size_t k = 0; k < all.size() && all[k].m <= settings.maxDimension; ++k) {
        DimensionRow& row = all[k];
        row.K2 = nan;
        if (k + 1 < all.size() && row.regionFirst >= 0) {
            double sum = 0;
            int terms = 0;
            for (int j = row.regionFirst; j <= row.regionLast; ++j) {
                if (!(row.C[j] > 0) || !(all[k + 1].C[j] > 0)) continue;
                // Both rows are read at the same threshold. Sums of 0.02 and 0.01 with t = 2
                // contribute ln 2 / 2, about 0.35.
                sum += std::log(row.C[j] / all[k + 1].C[j]);
                ++terms;
            }
            if (terms > 0) row.K2 = sum / terms / settings.t;
        }
        est.rows.push_back(row);
    }
    // Saturation: D2 stays within the band from m on, over at least two more m.
    est.D2 = est.K2 = nan;
    for (size_t k = 0; k + 2 < est.rows.size(); ++k) {
        const double base = est.rows[k].D2;
        if (!(base > 0)) continue;
        bool within = true;
        // A NaN D2 fails this comparison, so one missing estimate at a larger m rules out the
        // plateau. With band 0.1, D2 values 1.0, 1.8, 2.0, 2.05, 2.1 settle at the third, and
        // their mean from there is 2.05.
        for (size_t j = k + 1; j < est.rows.size() && within; ++j)
            within = std::fabs(est.rows[j].D2 - base) <= settings.band * base;
        if (!within) continue;
        est.saturation = est.rows[k].m;
        double d = 0, kk = 0;
        int dn = 0, kn = 0;
        for (size_t j = k; j < est.rows.size(); ++j) {
            d += est.rows[j].D2, ++dn;
            // K2 has its own count because a row can have a D2 without a K2, as when no larger m
            // could be embedded.
            if (std::isfinite(est.rows[j].K2)) kk += est.rows[j].K2, ++kn;
        }
        est.D2 = d / dn;
        est.K2 = kn > 0 ? kk / kn : nan;
        break;
    }
    // Without a plateau the pooled D2 and K2 remain NaN, while the rows for each m are still
    // returned.
    return est;
}

}  // namespace recurrence

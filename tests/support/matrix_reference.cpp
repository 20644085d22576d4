#include "matrix_reference.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <sstream>

namespace matrixref {
namespace {

// All arrangements of n values in the order of the swap enumeration: position
// k takes in turn the value at k, k+1, ..., n-1 (exchanged into place), and the
// remaining positions are arranged the same way before the exchange is undone.
void enumerate(std::vector<int>& order, size_t k, std::vector<std::vector<int>>& out) {
    if (k + 1 >= order.size()) {
        out.push_back(order);
        return;
    }
    for (size_t i = k; i < order.size(); ++i) {
        std::swap(order[i], order[k]);
        enumerate(order, k + 1, out);
        std::swap(order[i], order[k]);
    }
}

const std::vector<std::vector<int>>& arrangements(size_t n) {
    static std::map<size_t, std::vector<std::vector<int>>> cache;
    auto& list = cache[n];
    if (list.empty()) {
        std::vector<int> order(n);
        for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
        enumerate(order, 0, list);
    }
    return list;
}

// The values of embedded vector p, component by component, columns within.
std::vector<float> embeddedVector(const std::vector<float>& s, int ncols, int m, int t, int64_t p) {
    std::vector<float> v;
    for (int c = 0; c < m; ++c)
        for (int q = 0; q < ncols; ++q) v.push_back(s[static_cast<size_t>((p + int64_t(c) * t) * ncols + q)]);
    return v;
}

std::vector<float> orderPatterns(std::vector<float> s, int ncols, int m, int t, int64_t nemb) {
    if (m * ncols <= 1) return s;
    const std::vector<float> original = s;
    const int64_t own = static_cast<int64_t>(s.size()) / ncols - int64_t(m - 1) * t;  // a plain RP's y may be shorter
    for (int64_t p = 0; p < std::min(nemb, own); ++p)
        s[static_cast<size_t>(p * ncols)] = static_cast<float>(orderPatternCode(embeddedVector(original, ncols, m, t, p)));
    return s;
}

float vectorDistance(const std::vector<float>& a, const std::vector<float>& b, tesk::norm normType) {
    float result = 0.0f;
    switch (normType) {
    case tesk::EUCLIDEAN:
        for (size_t k = 0; k < a.size(); ++k) result += (a[k] - b[k]) * (a[k] - b[k]);
        return std::sqrt(result);
    case tesk::MAX:
        for (size_t k = 0; k < a.size(); ++k) {
            float d = std::fabs(a[k] - b[k]);
            if (!std::isnan(d)) result = std::max(result, d);
        }
        return result;
    case tesk::MIN:
        for (size_t k = 0; k < a.size(); ++k) result += std::fabs(a[k] - b[k]);
        return result;
    case tesk::OP:
        return std::fabs(a[0] - b[0]);
    }
    return result;
}

// Bit for bit (so -0 differs from +0), except that any NaN matches any NaN:
// which operand's NaN an operation passes on is the compiler's choice.
bool sameFloat(float a, float b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

template <class T>
void compareArray(std::ostringstream& out, const char* name, const std::vector<T>& got, const std::vector<T>& want) {
    if (got.size() != want.size()) {
        out << name << ": size " << got.size() << ", expected " << want.size() << "\n";
        return;
    }
    for (size_t k = 0; k < got.size(); ++k) {
        bool same;
        if constexpr (std::is_same_v<T, float>)
            same = sameFloat(got[k], want[k]);
        else
            same = got[k] == want[k];
        if (!same) {
            out << name << "[" << k << "] = " << got[k] << ", expected " << want[k] << "\n";
            return;
        }
    }
}

}  // namespace

int orderPatternCode(const std::vector<float>& v) {
    const auto& list = arrangements(v.size());
    for (size_t a = 0; a < list.size(); ++a) {
        bool ordered = true;
        for (size_t k = 0; k + 1 < v.size(); ++k)
            if (!(v[list[a][k]] <= v[list[a][k + 1]])) ordered = false;
        if (ordered) return static_cast<int>(a + 1);
    }
    return static_cast<int>(list.size());
}

// Everything the plot holds, read off its whole matrix (recurs; value for a
// distance plot's points) with the Theiler window w; r holds Nemb, e and distPlot.
void readPlot(const std::vector<std::vector<bool>>& recurs, const std::vector<std::vector<float>>& value, int64_t w,
              bool keepPoints, ExpectedPlot& r);

ExpectedPlot expectedPlot(const std::vector<float>& x, const std::vector<float>& y, int ncols, int m, int t,
                          float e, int64_t w, tesk::rptype type, tesk::norm normType, bool keepPoints) {
    ExpectedPlot r;
    const int64_t N = static_cast<int64_t>(x.size()) / ncols;
    r.Nemb = N - int64_t(m - 1) * t;
    r.distPlot = e < 0;
    r.e = e;
    r.x = x;
    r.y = y;
    if (normType == tesk::OP) {
        r.x = orderPatterns(x, ncols, m, t, r.Nemb);
        r.y = orderPatterns(y, ncols, m, t, r.Nemb);
        r.e = 0.001f;
    }
    const int64_t n = r.Nemb > 0 ? r.Nemb : 0;
    const std::vector<float>& second = type == tesk::CRP ? r.y : r.x;

    // The whole matrix: value[i][j] and recurs[i][j] for vector i of x against
    // vector j of the second series.
    std::vector<std::vector<float>> value(n, std::vector<float>(n));
    std::vector<std::vector<bool>> recurs(n, std::vector<bool>(n));
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) {
            float d = vectorDistance(embeddedVector(r.x, ncols, m, t, i), embeddedVector(second, ncols, m, t, j), normType);
            recurs[i][j] = d < r.e;
            value[i][j] = d;
            if (type == tesk::JRP) {
                float dy = vectorDistance(embeddedVector(r.y, ncols, m, t, i), embeddedVector(r.y, ncols, m, t, j), normType);
                recurs[i][j] = d < r.e && dy < r.e;
                value[i][j] = std::sqrt(d * d + dy * dy);
            }
        }
    readPlot(recurs, value, w, keepPoints, r);
    return r;
}

void readPlot(const std::vector<std::vector<bool>>& recurs, const std::vector<std::vector<float>>& value, int64_t w,
              bool keepPoints, ExpectedPlot& r) {
    const int64_t n = static_cast<int64_t>(recurs.size());
    auto isPoint = [&](int64_t i, int64_t j) { return r.distPlot || recurs[i][j]; };
    auto inTheilerBand = [&](int64_t i, int64_t j) { return std::llabs(i - j) < w; };

    r.histL.assign(n + 2, 0);
    r.histV.assign(n + 2, 0);
    r.cumhistL.assign(n + 2, 0);
    r.histT1.assign(n + 2, 0);
    r.histT2.assign(n + 2, 0);

    // Diagonal lines: maximal runs of recurring pairs along each diagonal
    // i - j = k >= w of the lower triangle (the plain test, also in a distance
    // plot); each stands for itself and its mirror image, except a run over the
    // whole main diagonal.
    for (int64_t k = 0; k < n; ++k) {
        if (k < w) continue;
        int64_t j = 0;
        while (j < n - k) {
            if (!recurs[k + j][j]) { ++j; continue; }
            int64_t length = 0;
            while (j < n - k && recurs[k + j][j]) { ++length; ++j; }
            r.histL[length] += length == n ? 1 : 2;
        }
    }

    for (int64_t i = 0; i < n; ++i) {
        // The column with the Theiler band taken out: counted points and gaps
        // (pairs that are not points); a point inside the band is skipped as if
        // it were not there at all.
        std::vector<int64_t> counted;
        std::vector<bool> gapBefore;  // a gap lies between this counted point and the previous one
        bool sawGap = false;
        for (int64_t j = 0; j < n; ++j) {
            if (!isPoint(i, j)) { sawGap = true; continue; }
            if (inTheilerBand(i, j)) continue;
            counted.push_back(j);
            gapBefore.push_back(sawGap);
            sawGap = false;
            if (keepPoints) r.points.insert(r.points.end(), {float(i + 1), float(j + 1), r.distPlot ? value[i][j] : 1.0f});
        }
        r.nPoints += static_cast<int64_t>(counted.size());

        // Vertical lines: counted points not separated by a gap.
        for (size_t a = 0; a < counted.size();) {
            size_t b = a + 1;
            while (b < counted.size() && !gapBefore[b]) ++b;
            r.histV[b - a] += 1;
            a = b;
        }

        // Recurrence times of the first type: distance to the previous counted
        // point of the column; a previous point at index 0 counts as none.
        for (size_t a = 1; a < counted.size(); ++a)
            if (counted[a - 1] != 0) r.histT1[counted[a] - counted[a - 1]] += 1;

        // Of the second type: distance between consecutive counted points that
        // follow directly on a pair that is not a point. The pair at index 0
        // counts as such for the point at index 1 whatever it is (the last gap
        // is at 0 before any is seen), and index 0 itself never begins one.
        std::vector<int64_t> starts;
        for (int64_t j : counted)
            if (j == 1 || (j > 1 && !isPoint(i, j - 1))) starts.push_back(j);
        for (size_t a = 1; a < starts.size(); ++a) r.histT2[starts[a] - starts[a - 1]] += 1;
    }
    if (keepPoints) r.points.insert(r.points.end(), {-9999.0f, -9999.0f, -9999.0f});

    r.RR = r.distPlot || r.nPoints == 0 ? 0.0f : float(r.nPoints) / float(n * n);
    if (!r.distPlot)
        for (int64_t k = 0; k <= n; ++k) {
            if (r.histL[k] > 0) r.L_max = k;
            if (r.histV[k] > 0) r.V_max = k;
            for (int64_t q = k; q <= n; ++q) r.cumhistL[k] += (q - k + 1) * r.histL[q];
        }
    r.DIV = r.L_max > 0 ? 1.0f / float(r.L_max) : -1.0f;
    auto mean = [&](const std::vector<int64_t>& h) {
        int64_t sum = 0, count = 0;
        for (int64_t k = 0; k <= n; ++k) { sum += k * h[k]; count += h[k]; }
        return r.distPlot || count == 0 ? 0.0f : float(double(sum) / double(count));
    };
    r.T1 = mean(r.histT1);
    r.T2 = mean(r.histT2);
    for (auto* h : {&r.histL, &r.histV, &r.cumhistL, &r.histT1, &r.histT2}) h->back() = -1;
}

DistanceMatrix distanceMatrix(const std::vector<float>& s, int ncols, int m, int t, tesk::norm normType) {
    const int64_t n = std::max<int64_t>(0, static_cast<int64_t>(s.size()) / ncols - int64_t(m - 1) * t);
    DistanceMatrix d(n, std::vector<float>(n));
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j)
            d[i][j] = vectorDistance(embeddedVector(s, ncols, m, t, i), embeddedVector(s, ncols, m, t, j), normType);
    return d;
}

ExpectedPlot expectedJointPlot(const std::vector<float>& x, const std::vector<float>& y, int ncols, int ncols2, int m,
                               int t, float e, float e2, int64_t w, tesk::norm normType) {
    ExpectedPlot r;
    const int64_t N = static_cast<int64_t>(x.size()) / ncols;
    r.Nemb = N - int64_t(m - 1) * t;
    r.e = e;
    r.x = x;
    r.y = y;
    const int64_t n = r.Nemb > 0 ? r.Nemb : 0;
    // The two distance matrices first, then the decision of each pair from both.
    const DistanceMatrix dx = distanceMatrix(x, ncols, m, t, normType);
    const DistanceMatrix dy = distanceMatrix(y, ncols2, m, t, normType);
    std::vector<std::vector<bool>> recurs(n, std::vector<bool>(n));
    std::vector<std::vector<float>> value(n, std::vector<float>(n));
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) {
            recurs[i][j] = dx[i][j] < e && dy[i][j] < e2;
            value[i][j] = std::sqrt(dx[i][j] * dx[i][j] + dy[i][j] * dy[i][j]);
        }
    readPlot(recurs, value, w, false, r);
    return r;
}

DistanceMatrix comparedDistances(const recurrence::Parameters& p) {
    const int64_t n = std::max<int64_t>(0, static_cast<int64_t>(p.x.size()) / p.ncols - int64_t(p.m - 1) * p.t);
    if (p.kind == tesk::RP) return distanceMatrix(p.x, p.ncols, p.m, p.t, p.norm);
    DistanceMatrix d(n, std::vector<float>(n));
    if (p.kind == tesk::CRP) {
        for (int64_t i = 0; i < n; ++i)
            for (int64_t j = 0; j < n; ++j)
                d[i][j] = vectorDistance(embeddedVector(p.x, p.ncols, p.m, p.t, i),
                                         embeddedVector(p.y, p.ncols, p.m, p.t, j), p.norm);
        return d;
    }
    const DistanceMatrix dx = distanceMatrix(p.x, p.ncols, p.m, p.t, p.norm);
    const DistanceMatrix dy = distanceMatrix(p.y, p.ncols2 > 0 ? p.ncols2 : p.ncols, p.m, p.t, p.norm);
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j)
            d[i][j] = std::isnan(dx[i][j]) || std::isnan(dy[i][j]) ? NAN : std::max(dx[i][j], dy[i][j]);
    return d;
}

ExpectedPlot plotOfMatrix(const std::vector<std::vector<bool>>& recurs, int64_t w) {
    ExpectedPlot r;
    r.Nemb = static_cast<int64_t>(recurs.size());
    readPlot(recurs, {}, w, false, r);
    return r;
}

std::vector<recurrence::LagRow> lagRows(const std::vector<std::vector<bool>>& recurs, int64_t w, bool bothSides,
                                        int64_t maxLag, long l_min) {
    const int64_t n = static_cast<int64_t>(recurs.size());
    const int64_t L = std::min(maxLag, n - 1);
    std::vector<recurrence::LagRow> rows;
    for (int64_t tau = bothSides ? -L : 0; tau <= L; ++tau) {
        recurrence::LagRow row;
        row.lag = tau;
        const bool inBand = w > 0 && std::llabs(tau) < w;
        row.countedPairs = inBand ? 0 : n - std::llabs(tau);
        int64_t run = 0;
        auto close = [&] {
            if (run >= std::max(l_min, 1L)) row.linePoints += run, row.lines += 1;
            run = 0;
        };
        for (int64_t i = 0; i < n; ++i) {
            const int64_t j = i + tau;
            if (j < 0 || j >= n) continue;
            if (!inBand && recurs[i][j]) {
                ++row.nPoints;
                ++run;
            } else {
                close();
            }
        }
        close();
        row.RR = inBand ? NAN : static_cast<double>(row.nPoints) / static_cast<double>(row.countedPairs);
        row.DET = row.nPoints ? static_cast<double>(row.linePoints) / static_cast<double>(row.nPoints) : NAN;
        row.L = row.lines ? static_cast<double>(row.linePoints) / static_cast<double>(row.lines) : NAN;
        rows.push_back(row);
    }
    return rows;
}

std::vector<std::vector<bool>> recurrenceMatrix(const std::vector<float>& x, const std::vector<float>& y, int ncols,
                                                int m, int t, float e, tesk::rptype type, tesk::norm normType) {
    const int64_t n = std::max<int64_t>(static_cast<int64_t>(x.size()) / ncols - int64_t(m - 1) * t, 0);
    struct {
        std::vector<float> x, y;
        float e;
    } plot{x, y, e};
    if (normType == tesk::OP) {
        plot.x = orderPatterns(x, ncols, m, t, n);
        plot.y = orderPatterns(y, ncols, m, t, n);
        plot.e = 0.001f;
    }
    const std::vector<float>& second = type == tesk::CRP ? plot.y : plot.x;
    std::vector<std::vector<bool>> recurs(n, std::vector<bool>(n));
    for (int64_t i = 0; i < n; ++i)
        for (int64_t j = 0; j < n; ++j) {
            recurs[i][j] = vectorDistance(embeddedVector(plot.x, ncols, m, t, i), embeddedVector(second, ncols, m, t, j),
                                          normType) < plot.e;
            if (type == tesk::JRP)
                recurs[i][j] = recurs[i][j] && vectorDistance(embeddedVector(plot.y, ncols, m, t, i),
                                                              embeddedVector(plot.y, ncols, m, t, j), normType) < plot.e;
        }
    return recurs;
}

std::string differences(const tesk& rp, const ExpectedPlot& want) {
    std::ostringstream out;
    compareArray(out, "x", rp.x, want.x);
    compareArray(out, "y", rp.y, want.y);
    if (!sameFloat(rp.e, want.e)) out << "e = " << rp.e << ", expected " << want.e << "\n";
    if (rp.distPlot != want.distPlot) out << "distPlot = " << rp.distPlot << "\n";
    if (rp.Nemb != want.Nemb) out << "Nemb = " << rp.Nemb << ", expected " << want.Nemb << "\n";
    compareArray(out, "histL", rp.histL, want.histL);
    compareArray(out, "histV", rp.histV, want.histV);
    compareArray(out, "cumhistL", rp.cumhistL, want.cumhistL);
    compareArray(out, "histT1", rp.histT1, want.histT1);
    compareArray(out, "histT2", rp.histT2, want.histT2);
    compareArray(out, "points", rp.points, want.points);
    if (rp.nPoints != want.nPoints) out << "nPoints = " << rp.nPoints << ", expected " << want.nPoints << "\n";
    if (rp.L_max != want.L_max) out << "L_max = " << rp.L_max << ", expected " << want.L_max << "\n";
    if (rp.V_max != want.V_max) out << "V_max = " << rp.V_max << ", expected " << want.V_max << "\n";
    const std::pair<const char*, std::pair<float, float>> scalars[] = {
        {"RR", {rp.RR, want.RR}}, {"DIV", {rp.DIV, want.DIV}}, {"T1", {rp.T1, want.T1}}, {"T2", {rp.T2, want.T2}}};
    for (const auto& [name, pair] : scalars)
        if (!sameFloat(pair.first, pair.second)) out << name << " = " << pair.first << ", expected " << pair.second << "\n";
    return out.str();
}

}  // namespace matrixref

// Construction, setters and parameter display of the recurrence plot object.
#include "tesk.h"

#include <cstdio>
#include <stdexcept>

#include "order_patterns.h"
#include "textformat.h"

using textformat::integer;

namespace {

// Order-pattern codes count up to (m*ncols)!: 10! is still exact in a float,
// and the factorial search is already slow there.
constexpr long long maxOrderPatternValues = 10;

std::string columnCount(long long ncols) { return integer(ncols) + (ncols == 1 ? " column" : " columns"); }

// One sentence per fault, shared by embeddingProblem and the constructors.
std::string columnsProblem(long long ncols) {
    if (ncols >= 1) return "";
    return "The number of columns per data point is " + integer(ncols) + " but must be at least 1.";
}

std::string embeddingParameterProblem(int m, int t) {
    if (m < 1) return "The embedding dimension m = " + integer(m) + " must be at least 1.";
    if (t < 1) return "The embedding delay t = " + integer(t) + " must be at least 1.";
    return "";
}

// Only the order-pattern norm is limited, and the limit is on the product, not on m alone: m = 5
// with 2 columns gives 10 values and passes, m = 4 with 3 columns gives 12 and is refused.
std::string orderPatternProblem(int m, int ncols, tesk::norm normType) {
    long long values = static_cast<long long>(m) * ncols;
    if (normType != tesk::OP || values <= maxOrderPatternValues) return "";
    return "Order patterns of m = " + integer(m) + " times " + columnCount(ncols) + " = " +
           integer(values) + " values exceed the limit of " + integer(maxOrderPatternValues) +
           " (larger codes are not exact in a float and their search is factorial); use a smaller m or fewer columns.";
}

// N - (m-1)*t in 64 bits: m and t near 2^31 must not overflow.
int64_t embeddedVectors(int64_t nPoints, int m, int t) {
    // With m and t both at 2^31 - 1 the product stays below 2^62, so it fits. The result is zero
    // or negative when the series is too short: N = 20, m = 3, t = 10 gives 0.
    return nPoints - (static_cast<int64_t>(m) - 1) * static_cast<int64_t>(t);
}

}  // namespace

tesk::tesk(std::vector<float> x_, std::vector<float> y_, int ncols_, int m_, int t_, float e_, int w_,
           rptype type_, norm normType_, int silent_, int keepPoints_, int threads_)
    : e(e_), m(m_), t(t_), ncols(ncols_), silent(silent_), keepPoints(keepPoints_), type(type_),
      normType(normType_), x(std::move(x_)), y(std::move(y_)), w(w_) {
    construct(threads_);
}

// type and normType keep their in-class defaults, RP and EUCLIDEAN, and y stays empty, which
// construct() accepts because it compares lengths only for a CRP or JRP.
tesk::tesk(std::vector<float> x_, int ncols_, int m_, int t_, float e_, int w_, int silent_, int keepPoints_)
    : e(e_), m(m_), t(t_), ncols(ncols_), silent(silent_), keepPoints(keepPoints_), x(std::move(x_)), w(w_) {
    construct(0);
}

tesk::~tesk() = default;

void tesk::construct(int threadsWanted) {
    // Refuse what would read out of bounds; a series too short for one
    // embedded vector is allowed and gives an empty object.
    std::string problem = columnsProblem(ncols);
    // Each later check runs only while no fault is found, so the message names the first one.
    if (problem.empty()) problem = embeddingParameterProblem(m, t);
    if (problem.empty() && (type == CRP || type == JRP) && y.size() != x.size())
        problem = "The second series holds " + integer(static_cast<long long>(y.size())) +
                  " values but the first holds " + integer(static_cast<long long>(x.size())) +
                  "; a cross or joint recurrence plot needs two series of the same length.";
    if (problem.empty()) problem = orderPatternProblem(m, ncols, normType);
    if (!problem.empty()) throw std::invalid_argument(problem);

    threads = threadsWanted;
    // The division needs the ncols >= 1 checked above. It rounds down, so trailing values that do
    // not fill a data point are not counted.
    N = static_cast<int64_t>(x.size() / static_cast<size_t>(ncols));
    // Read from the caller's e before the order-pattern branch overwrites it. The setters leave
    // this flag alone, so a later change of sign in e does not switch the kind of plot.
    distPlot = (e < 0);
    Nemb = embeddedVectors(N, m, t);
    if (normType == OP) {
        // The codes replace the series in place, so the original values are gone from the object
        // afterwards. N and Nemb were taken from the raw series just before.
        x = makeOP(std::move(x));
        y = makeOP(std::move(y));
        e = orderpatterns::threshold;
    }
    rpvector();
}

// Nemb does not depend on the window, so only the sweep is repeated.
void tesk::setTheiler(long w_) {
    w = w_;
    rpvector();
}

void tesk::set(int m_, int t_, float e_) {
    // Checked before any field is assigned, so a refused call leaves the object as it was.
    std::string problem = embeddingParameterProblem(m_, t_);
    if (!problem.empty()) throw std::invalid_argument(problem);
    m = m_;
    t = t_;
    e = e_;
    Nemb = embeddedVectors(N, m, t);
    rpvector();
}

void tesk::set(int m_, int t_) { set(m_, t_, e); }

void tesk::set(float e_) { set(m, t, e_); }

void tesk::showParm() {
    std::string line = "m: " + integer(m) + "\tt: " + integer(t) + "\te: " + textformat::general(e) + "\n";
    std::fputs(line.c_str(), stdout);
}

void tesk::showParm(int, int, float) {}
void tesk::showParm(int, int) {}
void tesk::showParm(float) {}

// Unlike construct(), this reports a series too short for one vector as a fault. It takes a single
// value count, so it cannot compare the lengths of two series.
std::string tesk::embeddingProblem(long long nValues, int ncols, int m, int t, norm normType) {
    std::string problem = columnsProblem(ncols);
    if (!problem.empty()) return problem;
    problem = embeddingParameterProblem(m, t);
    if (!problem.empty()) return problem;
    int64_t points = nValues > 0 ? nValues / ncols : 0;
    if (embeddedVectors(points, m, t) < 1) {
        // Data points from the first to the last of one vector: m = 3 and t = 10 span 21.
        int64_t window = (static_cast<int64_t>(m) - 1) * t + 1;
        return "The series has " + integer(points) + " data points (" + integer(nValues) + " values in " +
               columnCount(ncols) + "), fewer than the " + integer(window) +
               " that one embedded vector of m = " + integer(m) + " and t = " + integer(t) +
               " spans; use a longer series or a smaller m or t.";
    }
    return orderPatternProblem(m, ncols, normType);
}

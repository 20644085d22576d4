/*
 * Computes sines, cosines and logarithms from basic arithmetic and builds on them an in-place
 * Fourier transform of one fixed length. The constructor fills the tables, which the transforms
 * then only read, so one object can serve many series of that length. The forward transform goes
 * straight to radix 2 when the chirp table is empty and through Bluestein's convolution otherwise;
 * the inverse runs the forward one between two conjugations. The radix-2 pass never scales, so its
 * callers divide by the length themselves.
 */
#include "fourier.h"

#include <cmath>
#include <stdexcept>
#include <utility>

namespace surrogates {

namespace {

Complex times(Complex a, Complex b) { return {a.re * b.re - a.im * b.im, a.re * b.im + a.im * b.re}; }
Complex conjugate(Complex a) { return {a.re, -a.im}; }

// sin and cos of x in [0, pi/4]: the Taylor terms to x^21 and x^20, whose
// next terms lie below 1e-20 there.
void sinCosSmall(double x, double& sine, double& cosine) {
    const double x2 = x * x;
    double s = 1.0 / 51090942171709440000.0;  // 1/21!
    double c = 1.0 / 2432902008176640000.0;   // 1/20!
    const double sinFactorials[] = {1.0 / 121645100408832000.0, 1.0 / 355687428096000.0, 1.0 / 1307674368000.0,
                                    1.0 / 6227020800.0,         1.0 / 39916800.0,        1.0 / 362880.0,
                                    1.0 / 5040.0,               1.0 / 120.0,             1.0 / 6.0,
                                    1.0};
    const double cosFactorials[] = {1.0 / 6402373705728000.0, 1.0 / 20922789888000.0, 1.0 / 87178291200.0,
                                    1.0 / 479001600.0,        1.0 / 3628800.0,        1.0 / 40320.0,
                                    1.0 / 720.0,              1.0 / 24.0,             1.0 / 2.0,
                                    1.0};
    // Alternating signs: term k carries (-1)^(10-k) from the top.
    for (int k = 0; k < 10; ++k) {
        // Horner's scheme from the smallest term up: after the last step s holds 1 - x2/3! + ...
        // and c holds 1 - x2/2! + ..., so only the sine still lacks a factor x.
        s = sinFactorials[k] - x2 * s;
        c = cosFactorials[k] - x2 * c;
    }
    sine = x * s;
    cosine = c;
}

}  // namespace

void sinCos2Pi(double f, double& sine, double& cosine) {
    f -= std::floor(f);
    const double u = 8.0 * f;  // exact: a power of two
    int octant = static_cast<int>(u);
    // A tiny negative f such as -1e-20 also lands here: it becomes 1 and u becomes 8. With the
    // octant held at 7, r is 1, beta is zero and quadrant 4 wraps to 0, which gives sine 0 and
    // cosine 1.
    if (octant > 7) octant = 7;  // f just below 1 rounding up
    const double r = u - octant;  // exact
    // 2 pi f = q pi/2 + beta with |beta| <= pi/4.
    const double quarterPi = 0.78539816339744830962;
    double beta;
    int quadrant;
    if (octant % 2 == 0) {
        quadrant = octant / 2;
        beta = r * quarterPi;
    } else {
        // Odd octants are measured back from the next quarter turn. For f = 0.2, u is 1.6, so
        // quadrant is 1 and beta is -0.4 pi/4.
        quadrant = (octant + 1) / 2;
        beta = -((1.0 - r) * quarterPi);
    }
    double s, c;
    sinCosSmall(std::fabs(beta), s, c);
    if (beta < 0) s = -s;
    switch (quadrant % 4) {
        case 0: sine = s; cosine = c; break;
        case 1: sine = c; cosine = -s; break;
        case 2: sine = -s; cosine = -c; break;
        default: sine = -c; cosine = s; break;
    }
}

double naturalLog(double x) {
    int exponent = 0;
    double m = std::frexp(x, &exponent);  // exact, m in [0.5, 1)
    // Centring m around 1 keeps z small. It also makes ln 1 exactly 0: frexp gives 0.5 and
    // exponent 1, which become 1 and 0.
    if (m < 0.70710678118654752440) {
        m *= 2.0;
        --exponent;
    }
    const double z = (m - 1.0) / (m + 1.0);
    const double z2 = z * z;
    // 2 (z + z^3/3 + ... + z^25/25); |z| <= 0.1716, so z^27 lies below 1e-20.
    double series = 1.0 / 25.0;
    for (int k = 23; k >= 1; k -= 2) series = 1.0 / k + z2 * series;
    const double ln2 = 0.69314718055994530942;
    return exponent * ln2 + 2.0 * z * series;
}

Fourier::Fourier(int64_t n) : n_(n) {
    if (n < 1) throw std::invalid_argument("a Fourier transform needs at least one value");
    m_ = 1;
    // A power of two is transformed at its own length. Otherwise n = 5, say, needs at least 9 and
    // gets m_ = 16.
    const bool powerOfTwo = (n & (n - 1)) == 0;
    while (m_ < (powerOfTwo ? n : 2 * n - 1)) m_ *= 2;
    twiddle_.resize(static_cast<size_t>(m_ / 2));
    for (int64_t j = 0; j < m_ / 2; ++j) {
        double s, c;
        sinCos2Pi(static_cast<double>(j) / static_cast<double>(m_), s, c);
        twiddle_[j] = {c, -s};
    }
    // The chirp table stays empty here, and forward() takes that as the sign to use radix 2 alone.
    if (powerOfTwo) return;
    chirp_.resize(static_cast<size_t>(n));
    // The square is formed in 128 bits so that a large k cannot overflow. For n = 5 and k = 4, 16
    // mod 10 leaves 6, the fraction 0.6.
    for (int64_t k = 0; k < n; ++k) {
        // exp(-pi i k^2/n) = exp(-2 pi i (k^2 mod 2n)/(2n)), the reduction exact in integers.
        const int64_t residue = static_cast<int64_t>((static_cast<unsigned __int128>(k) * k) % (2 * n));
        double s, c;
        sinCos2Pi(static_cast<double>(residue) / static_cast<double>(2 * n), s, c);
        chirp_[k] = {c, -s};
    }
    chirpSpectrum_.assign(static_cast<size_t>(m_), Complex{});
    chirpSpectrum_[0] = conjugate(chirp_[0]);
    // Index m_ - k stands for the lag -k, whose chirp is the same because k is squared. With m_ >=
    // 2n-1 the two halves do not overlap: for n = 5 they fill 1..4 and 12..15.
    for (int64_t k = 1; k < n; ++k) chirpSpectrum_[k] = chirpSpectrum_[m_ - k] = conjugate(chirp_[k]);
    radix2(chirpSpectrum_, false);
}

void Fourier::radix2(std::vector<Complex>& a, bool inverse) const {
    const int64_t m = m_;
    // Bit-reversal permutation: j counts up with its carry running from the top bit down. The test
    // i < j swaps each pair once; for m = 8, i = 1 meets j = 4 and swaps, while i = 4 meets j = 1
    // and does not.
    for (int64_t i = 1, j = 0; i < m; ++i) {
        int64_t bit = m >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (int64_t len = 2; len <= m; len *= 2) {
        const int64_t half = len / 2, stride = m / len;
        for (int64_t start = 0; start < m; start += len)
            for (int64_t k = 0; k < half; ++k) {
                Complex w = twiddle_[k * stride];
                if (inverse) w = conjugate(w);
                const Complex u = a[start + k], v = times(a[start + k + half], w);
                a[start + k] = {u.re + v.re, u.im + v.im};
                a[start + k + half] = {u.re - v.re, u.im - v.im};
            }
    }
}

// Writing jk as (j^2 + k^2 - (k-j)^2)/2 turns the sum into a convolution with the conjugate chirp,
// between two multiplications by the chirp. The zeros after the first n_ cells keep the cyclic
// convolution from wrapping into the results.
void Fourier::bluestein(std::vector<Complex>& a) const {
    std::vector<Complex> work(static_cast<size_t>(m_), Complex{});
    for (int64_t k = 0; k < n_; ++k) work[k] = times(a[k], chirp_[k]);
    radix2(work, false);
    for (int64_t k = 0; k < m_; ++k) work[k] = times(work[k], chirpSpectrum_[k]);
    radix2(work, true);
    const double scale = 1.0 / static_cast<double>(m_);
    for (int64_t k = 0; k < n_; ++k) {
        const Complex c = times(work[k], chirp_[k]);
        a[k] = {c.re * scale, c.im * scale};
    }
}

void Fourier::forward(std::vector<Complex>& a) const {
    if (static_cast<int64_t>(a.size()) != n_) throw std::invalid_argument("a Fourier transform of the wrong length");
    if (chirp_.empty()) radix2(a, false);
    else bluestein(a);
}

void Fourier::inverse(std::vector<Complex>& a) const {
    // conj(DFT(conj(X)))/n.
    for (Complex& c : a) c.im = -c.im;
    forward(a);
    const double scale = 1.0 / static_cast<double>(n_);
    // The sign change undoes the conjugation left over from the forward transform, in the same
    // step as the division by n.
    for (Complex& c : a) c = {c.re * scale, -c.im * scale};
}

}  // namespace surrogates

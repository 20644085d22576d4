// The discrete Fourier transform and the few elementary functions the
// FT-based surrogates need, as plain double arithmetic of this library's own:
// only +, -, *, / and sqrt, each rounded once (the library is built without
// contraction), so that the results are the same on every machine, whatever
// SIMD paths or maths library it has. Used inside the surrogates folder only.
#ifndef TESK_SURROGATES_FOURIER_H
#define TESK_SURROGATES_FOURIER_H

#include <cstdint>
#include <vector>

namespace surrogates {

struct Complex {
    double re = 0, im = 0;
};

// sin and cos of 2 pi f, to about 1e-16: f reduced to [0, 1), the octant
// taken exactly, Taylor series on at most pi/4.
void sinCos2Pi(double f, double& sine, double& cosine);

// ln x for a positive finite x, to about 1e-16: x = m 2^e with m in
// [sqrt(1/2), sqrt(2)), ln m = 2 atanh((m-1)/(m+1)) by its series.
double naturalLog(double x);

// The DFT of one length n >= 1: X_k = sum_j x_j exp(-2 pi i jk/n), and the
// inverse x_j = (1/n) sum_k X_k exp(+2 pi i jk/n). A power of two is
// transformed by iterative radix 2; any other length by Bluestein's chirp
// through a power of two of at least 2n-1. Twiddles come from a table of
// sinCos2Pi of exact fractions, not from a recurrence.
class Fourier {
public:
    explicit Fourier(int64_t n);
    int64_t size() const { return n_; }
    void forward(std::vector<Complex>& a) const;
    void inverse(std::vector<Complex>& a) const;

private:
    void radix2(std::vector<Complex>& a, bool inverse) const;  // a.size() == m_
    void bluestein(std::vector<Complex>& a) const;             // forward, a.size() == n_

    int64_t n_ = 0;
    int64_t m_ = 0;                      // the power of two transformed
    std::vector<Complex> twiddle_;       // exp(-2 pi i j/m_), j < m_/2
    std::vector<Complex> chirp_;         // Bluestein: exp(-pi i k^2/n_), k < n_
    std::vector<Complex> chirpSpectrum_; // Bluestein: the radix-2 DFT of the conjugate chirp, wrapped
};

}  // namespace surrogates

#endif

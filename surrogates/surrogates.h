// Surrogate series and tests of significance for recurrence analysis.
//
// A surrogate is a series that keeps some property of the data (its values,
// its spectrum, both) and destroys the rest; a measure of the data that lies
// outside the measures of many surrogates is evidence against the hypothesis
// the surrogates embody. Every surrogate here is reproducible bit for bit from
// a seed, on every machine and for every thread count: the random numbers come
// from std::mt19937_64 (whose raw output the C++ standard fixes) and are turned
// into uniform numbers, indices, permutations, Gaussian numbers and phases by
// this library's own code, never by the standard library's distributions
// (which differ between implementations) and never from the clock. The
// Fourier transform and the sines, cosines and logarithms the FT-based kinds
// need are this library's own plain code too, so that no run-time choice of
// SIMD path or of a maths library can move a bit.
//
// Series are flat as everywhere in tesk: data point p, column q at p*ncols + q.
// Nothing here prints; arguments that cannot work throw std::invalid_argument
// saying what would.
#ifndef TESK_SURROGATES_H
#define TESK_SURROGATES_H

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "tesk.h"

namespace surrogates {

// ---- Random numbers ----
// The stream of one surrogate: std::mt19937_64 seeded with one 64-bit value.
// Surrogate k (0, 1, 2, ...) of seed S is seeded with streamSeed(S, k), so
// that any surrogate can be made alone, in any order, on any thread.
class RandomStream {
public:
    explicit RandomStream(uint64_t seed) : engine_(seed) {}
    uint64_t raw() { return engine_(); }
    // (raw >> 11) * 2^-53: the 53 high bits as a double in [0, 1).
    double uniform();
    // An integer in 0 .. n-1 (n >= 1), unbiased: raw values at or above the
    // largest multiple of n below 2^64 are drawn again, then raw % n.
    uint64_t below(uint64_t n);
    // A standard normal number (Box-Muller: sqrt(-2 ln u1) cos(2 pi u2) with
    // u1 = 1 - uniform() in (0, 1], u2 = uniform(); one pair of raw values per number).
    double gaussian();

private:
    std::mt19937_64 engine_;
};

// splitmix64's finaliser of S + (k + 1) * 0x9E3779B97F4A7C15 (mod 2^64): the
// seed of surrogate k's stream.
uint64_t streamSeed(uint64_t seed, uint64_t k);

// Fisher-Yates: for i = n-1 down to 1, swap element i with element below(i+1).
// Returns the permutation of 0 .. n-1 so drawn.
std::vector<int64_t> randomPermutation(int64_t n, RandomStream& random);

// ---- Surrogate kinds ----
enum class Kind {
    Shuffle,   // the rows (data points) in a random order (randomPermutation)
    Circular,  // the rows shifted circularly by 1 + below(N-1) places: row i of the
               // surrogate is row (i + shift) mod N of the data (N = 1: the data)
    Block,     // the rows cut into blocks of blockLength from the first row, the last
               // block short when N is no multiple; the blocks in a random order
               // (randomPermutation of the block indices), each kept whole
    FT,        // phase randomisation (Theiler et al. 1992), below
    AAFT,      // amplitude-adjusted FT (Theiler et al. 1992), below
    IAAFT,     // iterated AAFT (Schreiber & Schmitz 1996), below
};

// "shuffle", "circular", "block", "ft", "aaft", "iaaft" and back. kindNamed
// takes the names in any letter case and throws for any other word, listing them.
std::string kindName(Kind kind);
Kind kindNamed(const std::string& word);

struct SurrogateSettings {
    Kind kind = Kind::Shuffle;
    uint64_t seed = 0;
    int64_t blockLength = 0;         // Block: rows per block, >= 1 and at most N
    int iterationLimit = 1000;       // IAAFT: most iterations (>= 1)
};

// The FT-based kinds, per column of doubles (the float data widened exactly):
// X = DFT(x), X_k = sum_j x_j exp(-2 pi i jk/N).
//  FT: Y_k = X_k exp(i phi_k) for k = 1 .. ceil(N/2)-1, phi_k = 2 pi uniform()
//      drawn in that order, Y_{N-k} its conjugate; Y_0 (the mean) and, for even
//      N, the Nyquist bin Y_{N/2} are kept as they are (real), so that the mean
//      and the whole amplitude spectrum |X_k| are preserved. (pyunicorn draws a
//      phase for the DC bin as well and so changes the mean; not done here.)
//      The surrogate is the real part of the inverse DFT, rounded to float once.
//      Several columns take the same phases (the cross-spectrum is kept too).
//  AAFT: N Gaussian numbers (gaussian(), in row order) sorted and put in the rank
//      order of the column (ties by row), FT of that (phases from the same
//      stream), and the sorted data values put in the rank order of the result
//      (ties by row): the surrogate is a permutation of the data values.
//      Columns one after another on the one stream.
//  IAAFT: a random permutation of the column, then repeatedly: its DFT with
//      every amplitude replaced by the data's |X_k| (phase kept; a bin of zero
//      amplitude takes phase 0), the inverse, and the sorted data values in the
//      rank order of that; until the rank order repeats the previous one or
//      iterationLimit iterations ran. The surrogate is the last rank-ordered
//      series, a permutation of the data values. Columns one after another.
// The FT-based kinds refuse a series with a NaN or an infinite value.

// Surrogate k of the settings' seed of the series x (ncols columns), as
// floats. Throws for ncols < 1, a size that is no multiple of ncols, an empty
// series, a block length out of range, an iteration limit below 1.
std::vector<float> surrogate(const std::vector<float>& x, int ncols, const SurrogateSettings& settings, uint64_t k);

// FT of one column in double, before rounding: what surrogate() rounds, for
// the spectrum tests. phases draws its phases as described above.
std::vector<double> phaseRandomised(const std::vector<double>& column, RandomStream& phases);

}  // namespace surrogates

#endif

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
    Twin,      // twin surrogates (Thiel et al. 2006, 2008): a walk over twins, below
};

// "shuffle", "circular", "block", "ft", "aaft", "iaaft", "twin" and back. kindNamed
// takes the names in any letter case and throws for any other word, listing them.
std::string kindName(Kind kind);
Kind kindNamed(const std::string& word);

struct SurrogateSettings {
    Kind kind = Kind::Shuffle;
    uint64_t seed = 0;
    int64_t blockLength = 0;         // Block: rows per block, >= 1 and at most N
    int iterationLimit = 1000;       // IAAFT: most iterations (>= 1)
    int64_t twinDistance = 7;        // Twin: twins lie more than this many vectors apart (>= 0)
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
// series, a block length out of range, an iteration limit below 1, and for
// Kind::Twin, whose surrogates depend on the plot (findTwins, twinSurrogate).
std::vector<float> surrogate(const std::vector<float>& x, int ncols, const SurrogateSettings& settings, uint64_t k);

// FT of one column in double, before rounding: what surrogate() rounds, for
// the spectrum tests. phases draws its phases as described above.
std::vector<double> phaseRandomised(const std::vector<double>& column, RandomStream& phases);

// ---- Twin surrogates (Thiel et al. 2006, 2008) ----
// Vectors i != j with |i - j| > minDistance are twins when their columns of
// the recurrence plot are identical: R(k, i) = R(k, j) for every vector k,
// under the run's own rule (distance < e under its norm; order patterns at
// their fixed threshold), every pair compared, the self-pairs included (w = 0
// whatever the run's Theiler window: with a band, twin columns would differ
// at i and j). A vector whose column is empty (a NaN or infinite value, or
// e = 0: it recurs not even with itself) shares no neighbourhood and has no
// twins. (pyunicorn's Surrogates.twins compares d <= e under the max norm and
// keeps 7 samples apart; TimeseriesSurrogates only asks i != j: minDistance 0.)
//
// The search keeps no N x N matrix: one pass over the plot's rows
// (RecurrenceRows, RP and JRP rows being columns) gives each column a 64-bit
// hash and its number of points, and only vectors of equal hash and count
// that lie far enough apart are candidates; their columns are computed again
// and compared bit by bit, so that the twins are exactly those of the
// definition, whatever the hash. Memory: O(Nemb) for the classes, plus
// 2 * wordsPerRow * 8 bytes per worker thread and at most 32 MB (at least
// one row) of the candidates' first columns while they are compared.
struct Twins {
    int64_t Nemb = 0;
    int64_t minDistance = 7;
    // Vectors with identical columns, one class after another, each class
    // ascending: class c is members[classStart[c] .. classStart[c+1]-1].
    // Only classes whose first and last member lie more than minDistance
    // apart are kept (they hold at least one pair of twins).
    std::vector<int64_t> members, classStart;
    std::vector<int64_t> classOf;    // per vector: its class, or -1 for a vector without twins

    // The twins of vector i, ascending, and their number; twin(i, k) is the
    // k-th of them (0 <= k < twinCount(i)).
    int64_t twinCount(int64_t i) const;
    int64_t twin(int64_t i, int64_t k) const;
    std::vector<int64_t> twinsOf(int64_t i) const;
    int64_t twinPairs() const;       // unordered pairs of twins in all
};

// The twins of the plot of p's first series alone (p.kind, p.y, p.w and
// p.progress are not read; p.threads worker threads, 0 every core) at
// threshold e >= 0 (ignored under order patterns). Throws for what
// RecurrenceRows refuses and for minDistance < 0.
Twins findTwins(const recurrence::Parameters& p, float e, int64_t minDistance);

// The walk of twin surrogate k of the seed: `length` vector indices. The first
// is below(Nemb); from vector v with T twins the next is the successor of v
// itself or of one of its twins, chosen by c = below(1 + T) (c = 0: v itself,
// c >= 1: twin(v, c - 1); no number is drawn when T = 0); a successor past
// the last vector is replaced by a restart at below(Nemb). Every number from
// RandomStream(streamSeed(seed, k)). Throws for twins of no vector.
std::vector<int64_t> twinWalk(const Twins& twins, int64_t length, uint64_t seed, uint64_t k);

// Twin surrogate k of the series x (ncols columns) whose twins are given: as
// many data points as x, point n being data point walk[n], the first point
// of the walk's vector (for m > 1 the first component of each visited
// vector; a multi-column series gives that point's whole row). Throws for a
// series of another number of vectors than the twins' (the twins of x with
// its own m and t are wanted), and what surrogate() refuses of a series.
std::vector<float> twinSurrogate(const std::vector<float>& x, int ncols, const Twins& twins, uint64_t seed, uint64_t k);

// ---- Tests of significance ----
// The data's measure among those of M surrogates, each analysed exactly as the
// data: the same m, t, w, norm, kind of plot, l_min and v_min, and the same
// threshold, or with a rate each surrogate's own exact threshold for it. For
// a CRP or JRP the second series is replaced by its surrogates and the first
// stays; for an RP the series itself.
//
// Twin surrogates are made from the twins of the replaced series alone, with
// the run's m, t and norm, found once per threshold and shared by the M
// surrogates of that threshold (so each threshold has surrogates of its own):
// at a fixed threshold e its twins (for a JRP with a threshold e2 of its own
// the second series' twins at e2); with a rate, at the threshold the replaced
// series alone needs for that rate (for an RP the data's own threshold),
// each surrogate still analysed at its own exact threshold for the rate.
//
// The rank test (the data among the M + 1 values): one-sided
//   p     = (1 + #{surrogates >= data}) / (M + 1)   the data larger than expected
//   p_low = (1 + #{surrogates <= data}) / (M + 1)   the data smaller than expected
//   p_two = min(1, 2 min(p, p_low))
// so that 19 surrogates allow a one-sided test at 5 % (p = 1/20 at best) and
// 39 a two-sided one (p_two = 2/40). (TimeseriesSurrogates reports #/M instead,
// which can be 0.) Surrogates whose measure is NaN (a ratio of nothing) are
// left out, M counting those that remain; a NaN data value gives NaN throughout.
// q025, q50, q975: the 2.5, 50 and 97.5 % quantiles of the surrogates' values,
// linear between order statistics (position q (M-1) of the sorted values, as
// numpy's default).

struct RankTest {
    double value = 0;          // the data's measure
    int64_t compared = 0;      // M: surrogates with a number
    double p = 0, p_low = 0, p_two = 0;
    double q025 = 0, q50 = 0, q975 = 0;
};
RankTest rankTest(double data, const std::vector<double>& surrogateValues);

// The measures tested, in the results table's order: RR, DET, DET_RR, LAM,
// LAM_DET, L_max, L, L_entr, DIV, V_max, TT, V_entr, T1, T2; and the value of
// measure i of a row.
const std::vector<std::string>& measureNames();
double measureValue(const recurrence::Measures& measures, size_t i);

struct SignificanceSettings {
    SurrogateSettings surrogate;     // kind, seed and what the kind takes
    int64_t count = 19;              // M >= 1 surrogates: 0 .. M-1 of the seed
    // Either thresholds or rates (not both; neither under order patterns,
    // whose threshold is fixed).
    std::vector<float> thresholds;   // each >= 0
    std::vector<double> rates;       // each in (0, 1]
    std::vector<long> lmin{2}, vmin{2};
    // Opt-in groups tested beside the measures, each surrogate measured as the
    // data is: the more measures (recurrence::moreMeasureColumns(), from the
    // counts each run makes in its own sweep with these settings) and the
    // network measures (recurrence::networkColumns(paths) of the network at
    // each run's threshold; not for a CRP, whose plot is no network).
    bool more = false;
    recurrence::MoreSettings moreSettings;
    bool network = false;
    bool paths = false;
};

// The values a test of these settings tests, in order: measureNames(), then
// the more measures, then the network measures asked for; each marked as a
// count (an exact integer) or as single (a float of recurrence::Measures:
// the measures but L_max and V_max), the others doubles.
struct TestedMeasure {
    std::string name;
    bool count = false;
    bool single = false;
};
std::vector<TestedMeasure> testedMeasures(const SignificanceSettings& settings);

// One threshold (or rate) and one pair l_min, v_min.
struct SignificanceCase {
    size_t threshold = 0;            // index into the thresholds or rates (0 under order patterns)
    long lmin = 2, vmin = 2;
    float e = 0;                     // the data's threshold
    int64_t nPoints = 0;
    recurrence::Measures data{};
    // Per surrogate, in surrogate order: its threshold, points and measures.
    std::vector<float> surrogateE;
    std::vector<int64_t> surrogateNPoints;
    std::vector<recurrence::Measures> surrogates;
    // Every tested value in the order of testedMeasures(): the data's, and
    // per surrogate (in surrogate order).
    std::vector<double> dataValues;
    std::vector<std::vector<double>> surrogateValues;
    std::vector<RankTest> tests;     // one per testedMeasures()
};

// The cases in the order threshold, lmin, vmin (the last varying fastest),
// the order of the results table's rows. Surrogates are made and analysed on
// p.threads worker threads (0: every core), each from its own stream, so that
// the result never depends on the thread count; p.progress is called from
// the calling thread with the surrogates done and M. Throws for what run()
// and thresholdForRate() refuse (a surrogate named when only it fails), for
// M < 1, for thresholds and rates together or neither (except under order
// patterns), for network measures of a CRP, and for what surrogate() refuses.
std::vector<SignificanceCase> significance(const recurrence::Parameters& p, const SignificanceSettings& settings);

// ---- Confidence bands for windowed RQA: the line bootstrap ----
// (Schinkel, Marwan & Kurths, Phys. Lett. A 373, 2245 (2009).) The diagonal
// and the vertical line histograms of all windows are pooled; a resample
// draws lines from a pool with replacement, each line i of the pool's
// canonical order (shortest first) with i = below(total), and its histogram
// gives DET and L (diagonal lines, lmin) or LAM and TT (vertical lines, vmin)
// as recurrence::DET, L, LAM and TT compute them. The band of a measure is
// the alpha/2 and 1 - alpha/2 quantiles of its resamples (linear, as numpy's;
// NaN resamples, L or TT without a line at the minimum, left out). The
// diagonal resamples come from the stream streamSeed(seed, 0), the vertical
// ones from streamSeed(seed, 1), resample after resample. A resample of more
// than 65,536 lines draws its histogram at once instead, as the multinomial
// sample it is: cell by cell from the shortest lines, a binomial of the
// draws left with the cell's share of the lines left (binomials by Devroye's
// beta splitting, gammas by Marsaglia & Tsang, from the same stream), so
// that the pooled sample of a long record costs one binomial per line length
// rather than one draw per line.
//
// Sample size: Window draws, per resample, the mean number of lines of a
// window (the pool's lines over the windows, rounded): the spread one window's
// measure has, to compare each window with (the default). Pooled draws the
// whole pool's number, as rqabounds does: a narrow band around the pooled
// measure. (pyunicorn draws a given number of lines.)

enum class BandSample { Window, Pooled };
std::string bandSampleName(BandSample sample);     // "window", "pooled"
BandSample bandSampleNamed(const std::string& word);

struct BandSettings {
    int64_t resamples = 500;         // >= 1
    double alpha = 0.05;             // in (0, 1): the band holds 1 - alpha of the resamples
    BandSample sample = BandSample::Window;
    uint64_t seed = 0;
    long lmin = 2, vmin = 2;
};

// The pooled histograms of windows of one width (cells as a Result's).
struct LinePools {
    std::vector<int64_t> histL, histV;
    int64_t windows = 0;
};
// Adds a window's lines; throws for a window of another width than those pooled.
void addWindow(LinePools& pools, const recurrence::Result& window);

struct Band {
    double low = 0, high = 0;        // NaN when no resample gave a number
};
struct Bands {
    Band DET, L, LAM, TT;
    int64_t diagonalLines = 0, verticalLines = 0;    // in the pools
    int64_t diagonalSample = 0, verticalSample = 0;  // lines drawn per resample
};
// Throws for no window, resamples < 1, alpha outside (0, 1).
Bands lineBootstrap(const LinePools& pools, const BandSettings& settings);

// value < low or value > high (false for NaN).
bool outside(double value, const Band& band);

// The banded measures DET, L, LAM, TT (the order of their columns) and
// measure i's band; a band as the tables hold it, rounded to float as the
// measures it is compared with are.
const std::vector<std::string>& bandMeasureNames();
const Band& bandOf(const Bands& bands, size_t i);
Band asWritten(const Band& band);

}  // namespace surrogates

#endif

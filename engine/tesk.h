// tesk: recurrence plots and recurrence quantification analysis of time series.
//
// One object holds one recurrence computation: the series, the embedding and
// recurrence parameters, the recurrence point list, five histograms and the
// scalar measures. All computing happens in the constructor (and again after a
// setter); afterwards the object is a passive store that the measures, the
// writers and the estimators read.
//
// Series are flat: data point p, column q at index p*ncols + q. Embedded
// vector p consists of the points p, p+t, ..., p+(m-1)*t.
#ifndef TESK_H
#define TESK_H

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class tesk {
public:
    enum rptype { RP = 0, CRP = 1, JRP = 2 };
    enum norm { EUCLIDEAN = 0, MAX = 1, MIN = 2, OP = 3 };
    // Directory entry types of the TIFF writer; the TIFF type code is value + 1.
    enum fieldtype { BYTE = 0, ASCII = 1, SHORT = 2, LONG = 3, RATIONAL = 4 };

    // Full form. For a plain RP pass the first series as y as well.
    // threads: worker threads of the sweep; 0 takes TESK_THREADS from the
    // environment (a positive integer), else one. Results do not depend on it.
    // Throws std::invalid_argument for ncols < 1, m < 1, t < 1, a CRP/JRP
    // second series of another length, and OP with m*ncols above 10.
    tesk(std::vector<float> x, std::vector<float> y, int ncols, int m, int t, float e, int w,
         rptype type, norm normType, int silent, int keepPoints, int threads = 0);
    // Auxiliary form: an RP of x under the Euclidean norm.
    tesk(std::vector<float> x, int ncols, int m, int t, float e, int w, int silent, int keepPoints);
    ~tesk();

    // Each setter stores its arguments and recomputes the whole object.
    void setTheiler(long w);
    void set(int m, int t, float e);
    void set(int m, int t);
    void set(float e);

    void showParm();
    void showParm(int, int, float);
    void showParm(int, int);
    void showParm(float);

    // The sweep over all pairs; fills the point list, histograms and measures.
    // Returns the point list, or nullptr when it is not kept.
    float* rpvector();

    float distance(const float* a, const float* b) const;
    std::vector<float> makeOP(std::vector<float> s);
    int permute(int k, float* v, int& count);
    int swap(float& a, float& b);
    int progressmeter(long i, long n, std::string label) const;

    // RQA measures from histL (det, l_mean, l_entr) and histV (lam, tt, v_entr).
    float det(const long l_min) const;
    float l_mean(const long l_min) const;
    float l_entr(const long l_min) const;
    float lam(const long v_min) const;
    float tt(const long v_min) const;
    float v_entr(const long v_min) const;

    // Writers. The file forms return false (after an "ERROR: " line on
    // standard error) when the file could not be opened or written.
    void showData();
    void showRP();
    bool showRP(std::string file);
    bool showRP(std::string file, std::string format);
    int tiffField(std::ofstream& out, int tag, fieldtype type, int count, int value, int offset);
    int put2bytes(std::ofstream& out, short value);
    int put4bytes(std::ofstream& out, int value);

    void showHistL();
    void showCumhistL();
    void showHistV();
    void showHistT1();
    void showHistT2();
    bool showHistL(std::string file);
    bool showCumhistL(std::string file);
    bool showHistV(std::string file);
    bool showHistT1(std::string file);
    bool showHistT2(std::string file);

    // Estimators.
    float* slopes_l();
    void show_slopesL();
    float k2();
    float d2();

    // Checks what an object needs of its input before one is built: returns ""
    // when nValues values in ncols columns give at least one embedded vector
    // under the norm, else a sentence saying what is wrong and what would work.
    static std::string embeddingProblem(long long nValues, int ncols, int m, int t, norm normType);

    // ---- fields: plain data, read freely while the object lives ----
    std::vector<float> opWindow;       // one embedded vector during the order-pattern transform
    std::vector<int64_t> histL;        // diagonal line lengths, Nemb+2 cells, -1 in the last
    std::vector<int64_t> histV;        // vertical line lengths
    std::vector<float> slopes;         // result of slopes_l, terminated by -1
    std::vector<int64_t> cumhistL;     // cumulative diagonal line distribution
    std::vector<int64_t> histT1;       // recurrence times of the first type
    std::vector<int64_t> histT2;       // recurrence times of the second type
    float e = 0;                       // threshold (0.001 under OP)
    int64_t nPoints = 0;               // recurrence points found
    int m = 0;
    int t = 0;
    int ncols = 0;
    int silent = 0;
    int keepPoints = 0;
    rptype type = RP;
    norm normType = EUCLIDEAN;
    bool distPlot = false;             // negative threshold at construction: distances kept
    bool opWarned = false;
    std::vector<float> points;         // triples (i+1, j+1, value), then (-9999, -9999, -9999)
    std::vector<float> x;
    std::vector<float> y;              // empty in an auxiliary object
    int64_t N = 0;                     // data points of x
    int64_t Nemb = 0;                  // embedded vectors, N - (m-1)*t; may be <= 0 (empty object)
    int64_t L_max = 0;
    int64_t V_max = 0;
    int64_t w = 0;                     // Theiler window
    float RR = 0;
    float DIV = 0;
    float T1 = 0;
    float T2 = 0;
    int threads = 0;                   // as given to the constructor

private:
    void construct(int threadsWanted);
};

// ---------------------------------------------------------------------------
// Analyses beyond one object: one run without an object, runs at many
// thresholds, thresholds for a recurrence rate, correlation sums, windows
// along the series and partial sweeps of column ranges that merge exactly.
//
// They share one parameter struct and return plain result structs. None of
// them prints; long ones report progress through a callback that may be empty.
// Arguments they cannot work with throw std::invalid_argument with a message
// that says what would work. Series are taken as the object takes them: NaN
// and infinite values are allowed and never recur.
// ---------------------------------------------------------------------------
namespace recurrence {

// Called with the units done so far and their total (columns or windows), in
// increasing order, from the thread that called the function.
using Progress = std::function<void(int64_t done, int64_t total)>;

// The border runs of a run's diagonals i, at index i (see "Border-corrected
// diagonal lines" below).
struct BorderRuns {
    int64_t Nemb = 0;
    int64_t w = 0;                    // max(w, 0): diagonals i < w build no lines and have no runs (0)
    std::vector<int64_t> initialRun;  // points of the run from the diagonal's first cell (0: it does not recur); Nemb - i when one line fills the diagonal
    std::vector<int64_t> finalRun;    // points of the run ending in its last cell; 0 when it does not recur or one line fills the diagonal
    std::vector<int64_t> identityLines;  // w = 0: the length of every line on the line of identity, in order
};

// The settings and counts of the more measures (see "More measures" below).
struct MoreSettings {
    long w_min = 1;                // shortest white line counted (below 1 counts as 1)
    bool borderWhiteLines = true;  // count the white lines that touch a column's first or last row
    double trendMargin = 0.1;      // share of Nemb left out at the far end of TREND's diagonals
};
// What the more measures count besides a run's histograms: histograms of
// Nemb + 2 cells (cell l counts the items of length l), diagonalPoints[tau]
// the points on diagonal tau = 1 .. Nemb - 1 (cell 0 unused, as are the
// diagonals inside the Theiler band).
struct MoreCounts {
    int64_t Nemb = 0;
    std::vector<int64_t> histW;           // white vertical lines (every length; w_min applies in moreMeasures)
    std::vector<int64_t> histReturn;      // RPDE's first-return times T
    std::vector<int64_t> diagonalPoints;
    BorderRuns border;                    // borderRuns() of the same run
};

// The series, the embedding and everything but the threshold.
//
// A joint plot may give its second series columns and a threshold of its own
// (two records in different units): pair (i, j) then recurs when
// d_x(i, j) < e and d_y(i, j) < e2, each distance over its own series' m*ncols
// or m*ncols2 values under the norm, two comparisons in float and no
// rescaling. With ncols2 = ncols and e2 = e that is the object's JRP, bit for
// bit. Not under order patterns, whose threshold is fixed; a CRP compares
// vectors of one shape, so its ncols2 is 0 or ncols, and e2 is a JRP's alone.
struct Parameters {
    std::vector<float> x;      // first series, flat: data point p, column q at p*ncols + q
    std::vector<float> y;      // second series of a CRP or JRP, as long as x; unused for RP
    int ncols = 1;
    int ncols2 = 0;            // JRP: columns per data point of y (as many data points as x); 0: ncols
    std::optional<float> e2;   // JRP: the second series' own threshold (>= 0); none: the threshold e
    int m = 1;
    int t = 1;
    tesk::rptype kind = tesk::RP;
    tesk::norm norm = tesk::EUCLIDEAN;
    int64_t w = 1;             // Theiler window; 0 or less counts every pair
    int threads = 1;           // worker threads; 0 takes every core. Results never depend on it
    Progress progress;         // may be empty
    // Local thresholds: k >= 1 gives each column its own threshold, from its
    // k nearest neighbours (see "Local thresholds" below); the threshold e an
    // analysis is given is then unused. 0: one threshold e for every column.
    int64_t neighbours = 0;
    // When set, run(), runAtThresholds() and windows() count the more
    // measures' counts in their own sweep, into Result::more (then over the
    // full square, and refusing what moreCounts refuses); other analyses
    // ignore it.
    std::optional<MoreSettings> more;
};

// Embedded vectors of the parameters' first series, N - (m-1)*t (0 or less: none).
int64_t embeddedVectors(const Parameters& p);

// The ordered pairs (i, j) with |i-j| >= w of an Nemb x Nemb plot, all of them
// for w <= 0: the pairs nPoints counts.
int64_t countedPairs(int64_t Nemb, int64_t w);

// What one run leaves: the object's scalars and histograms, without the object.
// Histograms have Nemb + 2 cells, -1 in the last, as the object's fields.
struct Result {
    float e = 0;               // threshold used (0.001 under order patterns)
    std::optional<float> e2;   // a JRP's second threshold when it had one of its own (Parameters::e2)
    int64_t Nemb = 0;
    int64_t nPoints = 0;
    float RR = 0;
    int64_t L_max = 0;
    int64_t V_max = 0;
    float DIV = 0;
    float T1 = 0;
    float T2 = 0;
    std::vector<int64_t> histL, histV, histT1, histT2, cumhistL;
    // A run with local thresholds (Parameters::neighbours = k, e then NaN):
    // k, and the threshold e_j of each column j = 0 .. Nemb-1.
    int64_t neighbours = 0;
    std::vector<float> columnThresholds;
    std::optional<MoreCounts> more;  // with Parameters::more: equal to moreCounts() of the same run
};

// The result of an object, copied.
Result resultOf(const tesk& rp);

// ---- Local thresholds: a fixed amount of neighbours ----
// With Parameters::neighbours = k >= 1 column j (the pairs (j, i) of vector j
// of the first series with every vector i of the second) recurs where
//   d(j, i) < e_j = nextafterf(d_(k), +inf),
// d_(k) the k-th smallest finite distance among the column's counted pairs:
// those outside the Theiler band (|i - j| >= w); for w <= 0 every pair but,
// in an RP or JRP, the column's own (i = j, distance 0), which then recurs as
// well, so that such a column holds k + 1 points. Each column thus has at
// least k recurrence points, exactly k when no other pair ties d_(k) (ties
// all come in: d(j, i) < e_j exactly when d(j, i) <= d_(k)). The distances
// are the sweep's own, each decision the same float comparison as at one
// threshold (a JRP: both series' distances below e_j, its distance the
// larger of the two); d_(k) is found by selection (nth_element) on each
// column's distances, in one more pass over the full square before the
// sweep. A column with fewer than k finite counted distances is refused.
// This is the "fixed amount of neighbours" (FAN) plot of the peers
// (pyunicorn's local recurrence rate, RA.jl's LocalRecurrenceRate).
//
// The plot is not symmetric (pair (j, i) recurs at e_j, pair (i, j) at e_i):
// it is swept over the full square, as a CRP is, and measured as tesk
// measures a CRP. What that means for the measures:
//   RR     fixed by construction: nPoints / Nemb^2 >= k * Nemb / Nemb^2
//          = k / Nemb (the sum of the column counts over the pairs), a
//          property of k and w, not of the series;
//   DET, L, L_max, L_entr, DIV: the diagonal lines of the pairs (i+d, i),
//          d >= 0 (one triangle, each line with its mirror image, as for a
//          CRP): the lines of the other triangle are not read;
//   LAM, TT, V_max, V_entr: vertical lines in columns of about k points
//          (bounded by k, and by k + 1 for w <= 0), so they measure how the
//          neighbours cluster in time rather than laminar states;
//   T1, T2 keep their meaning, recurrence times within each column.
// Lag profiles give the lags -L .. L (both sides differ), windows take
// each window's own thresholds from its cut series. Offered by run(),
// windows(), lagProfile(), windowLagProfiles(), moreCounts(),
// recurrenceBlocks() and RecurrenceRows; refused by the threshold searches
// (thresholdForRate, correlation sums, runAtThresholds), partial sweeps and
// recurrence networks (which need a symmetric plot). Not with order
// patterns (one fixed threshold) nor with a joint plot's own e2.

// The RP of one series of p alone (which: 0 the first, 1 the second, of a CRP
// or JRP), with its own columns and p's embedding, norm, Theiler window,
// threads and progress: what a threshold per series is found on
// (thresholdForRate, thresholdFromSpread of its x).
Parameters seriesAlone(const Parameters& p, int which);

// One run at threshold e >= 0, without a point list: equal to the fields of a
// tesk object built from the same parameters. Throws for what the object
// refuses and for a negative or NaN e. With local thresholds (p.neighbours)
// e is unused and the run is the sweep no object can hold (Result.e NaN).
Result run(const Parameters& p, float e);

// The measures of a histogram, as the object's members compute them: DET, L,
// L_entr from histL with l_min, LAM, TT, V_entr from histV with v_min (cell l
// counts the lines of length l, for l = 0 .. size-2; a negative minimum counts
// as 0).
float DET(const std::vector<int64_t>& histL, long l_min);
float L(const std::vector<int64_t>& histL, long l_min);
float L_entr(const std::vector<int64_t>& histL, long l_min);
float LAM(const std::vector<int64_t>& histV, long v_min);
float TT(const std::vector<int64_t>& histV, long v_min);
float V_entr(const std::vector<int64_t>& histV, long v_min);

// The measures of a run in the column order of the results table. A ratio
// whose divisor is not greater than 0 is NaN, and so is DIV when no line was found.
struct Measures {
    float RR, DET, DET_RR, LAM, LAM_DET;
    int64_t L_max;
    float L, L_entr, DIV;
    int64_t V_max;
    float TT, V_entr, T1, T2;
};
Measures measures(const Result& r, long l_min, long v_min);
// The same row from an object, through its members: a distance plot or an
// empty object gives their fallbacks, as the command line's results file holds.
Measures measures(const tesk& rp, long l_min, long v_min);

// ---- Thresholds: by recurrence rate, by spread, correlation sums, many at once ----
// A pair's distance is what a run compares with e (a pair recurs when its
// distance < e); under a JRP the larger of its two distances, none when either
// is NaN. A NaN distance never recurs, nor does +inf (no float e has inf < e).
// The counted pairs are those of countedPairs; the symmetric RP and JRP are
// counted over one triangle, each pair for itself and its mirror image.
// Order patterns have a fixed threshold: every function here refuses OP, and
// each refuses what the object refuses (ncols, m or t below 1, a second series
// of another length). All use p.threads worker threads and report progress in
// columns through p.progress (once, over the main pass). Besides O(Nemb) per
// thread they hold fixed tables: 0.75 MB per thread for the distance
// histogram, and up to 4 MB per thread for the cells of the rate search.

// The threshold whose run first reaches a recurrence rate.
struct RateThreshold {
    float e = 0;               // the smallest float whose run has nPoints >= wanted: nextafterf(d_K, +inf)
    int64_t wanted = 0;        // K = ceil(rate * Nemb^2), the product rounded once in double
    int64_t nPoints = 0;       // what the run at e counts: >= wanted, as all pairs at one distance come in together
};
// rate in (0, 1]. d_K is the K-th smallest counted distance. A sample of the
// columns brackets it, then (usually) one pass counts the pairs below the
// bracket and those inside it, distance by distance; a misleading sample
// costs a pass or two more, never exactness.
// Throws when the series has no embedded vector, and when fewer than K counted
// pairs have a finite distance; the message names the largest rate that can
// be reached (finite counted pairs over Nemb^2), rounded down to 4 significant
// digits so that the rate it prints can be asked for.
RateThreshold thresholdForRate(const Parameters& p, double rate);

// True when ties carry the run at found.e more than a tenth past the pairs
// wanted (nPoints - wanted > wanted / 10, in integers): its RR is then far
// from the rate asked, which a front end should say rather than leave to be
// noticed.
bool farPastTheRate(const RateThreshold& found);

// (float)(k * sd), sd the population standard deviation (divided by the
// number of values), in double, of all values of x (every column of a
// multi-column series alike). NaN when x holds a NaN or an infinite value.
// Throws for an empty x.
float thresholdFromSpread(const std::vector<float>& x, double k);

// ---- Normalisation before embedding ----
// Two records in different units are made comparable column by column: each
// column q of a flat series (data point p, column q at p*ncols + q) on its
// own, over all its N data points, computed in double and each value then
// rounded to float once:
//   ZScore: (v - mean) / sd, with mean = (v_0 + v_1 + ... + v_N-1) / N and
//           sd = sqrt(((v_0 - mean)^2 + ... + (v_N-1 - mean)^2) / N), the
//           population standard deviation (divided by N, as
//           thresholdFromSpread takes it); every sum from 0 in p order,
//           each difference and square in double;
//   Unit:   (v - min) / (max - min), into [0, 1] (min to 0, max to 1 exactly);
//   None:   the values as they are.
// Applied to a whole series before windows, spreads and rate searches. A
// z-score normalised twice moves a value by at most one float step of the
// larger of |value| and 1 (the mean of the rounded values is not exactly 0);
// the unit interval is kept exactly.
// Throws for ncols < 1, for a series that is not a whole number of data
// points, for a column holding a NaN or an infinite value (naming the first),
// and for a constant column (its sd, or max - min, is 0: nothing to scale).
enum class Normalization { None, ZScore, Unit };
std::vector<float> normalized(const std::vector<float>& series, int ncols, Normalization how);
// "none", "zscore", "unit"; and back from those names in any case, "z-score"
// accepted too; any other name throws, listing them.
std::string normalizationName(Normalization how);
Normalization normalizationNamed(const std::string& name);

// Refuses, before any sweep, a series whose distances could exceed the
// largest float (FLT_MAX): such a pair's distance becomes +inf and it never
// recurs, whatever the threshold, without a word. The bound comes from each
// column's range r_q = max_q - min_q over the finite values (over both series
// together for a CRP, whose pairs join x with y; each series alone for a JRP):
//   Euclidean: m * sum_q r_q^2 > FLT_MAX (the squares are summed in float),
//   Manhattan: m * sum_q r_q > FLT_MAX,
//   maximum:   max_q r_q > FLT_MAX (the differences themselves overflow).
// Order patterns compare codes and pass. The bound holds for every pair, so a
// series that passes never overflows; one that fails may still have no single
// overflowing pair, but the user is asked to rescale it (the message names the
// column and a power of ten to divide by). Throws std::invalid_argument; time
// O(values), no sweep.
void checkDistanceRange(const Parameters& p);

// The step by which the first column of a flat series of ncols >= 2 columns
// rises from each data point to the next, when it does so on all of at least
// 3 points (every rise within a thousandth of the first, which is above 0):
// a time or index column, taken into every vector though seldom meant to be,
// which a front end should say. 0 otherwise. O(N).
double indexColumnStep(const std::vector<float>& x, int ncols);

// One row of a correlation sum: how many counted pairs are closer than a threshold.
struct CorrelationRow {
    float threshold = 0;
    int64_t nPoints = 0;       // equal to nPoints of a run at this threshold
    float RR = 0;              // as a run's RR: nPoints / Nemb^2 in float
    double C = 0;              // nPoints / countedPairs (NaN when no pair is counted)
    double slope = 0;          // (ln C_k - ln C_k-1) / (ln e_k - ln e_k-1); NaN in the first row and when C_k-1 = 0
};
struct CorrelationSum {
    int64_t countedPairs = 0;
    std::vector<CorrelationRow> rows;
};
// Exact counts for every threshold listed (>= 0, not NaN, +inf allowed; any
// order, duplicates allowed), rows in the order given, from one pass. Throws
// for an empty list.
CorrelationSum correlationSum(const Parameters& p, const std::vector<float>& thresholds);
// count (>= 2) thresholds from one pass: lo the smallest positive finite
// counted distance, hi the float above the largest finite one whose 16 low
// bits are zero (+inf when that distance lies in the top range); row k
// at exp(ln lo + k (ln hi - ln lo)/(count-1)) in double, rounded down to a
// float whose 16 low bits are zero; the first row at lo so rounded, the last
// at hi. Non-decreasing (equal neighbours where the range is narrow). Throws
// when no counted pair has a positive finite distance.
CorrelationSum correlationSumRange(const Parameters& p, int count = 64);

// The full result at each threshold (>= 0, not NaN, +inf allowed; any order,
// duplicates allowed), in the order given, from one sweep: each distance is
// computed once and compared with all of them. Each result equals run(p, e)
// bit for bit, for any thread count. No point lists. Throws for an empty list.
// Memory: O(K * Nemb) per worker thread for K distinct thresholds (about
// 40 * Nemb bytes each), and O(K * Nemb) for the lines open at range edges.
std::vector<Result> runAtThresholds(const Parameters& p, const std::vector<float>& thresholds);

// ---- Windows along the main diagonal ----
// Window k covers the embedded vectors s_k = k*S .. s_k + W - 1 and is, bit
// for bit, what an object built on the data points s_k .. s_k + W - 1 +
// (m-1)*t of x (and of y for CRP and JRP) gives with the same m, t, kind,
// norm and w: the measures follow from its histograms with measures(), for
// any l_min and v_min. Results never depend on the thread count.
//
// Windows are tasks spread over p.threads worker threads (0: every core);
// when there are fewer windows than threads, each window's sweep takes a share
// of them. p.progress is called with the windows handed over so far.
//
// Refused with std::invalid_argument, before any window runs: what run()
// refuses, W < 1, W > Nemb, S < 1, OP with m*ncols = 1, without a rate a
// negative or NaN e (windows of distance plots are not offered), a rate outside
// (0, 1], a rate under OP (its threshold is fixed); also a window in which the
// rate cannot be reached (thresholdForRate's message, the window named).

struct WindowSettings {
    int64_t width = 0;         // W >= 1 embedded vectors, at most Nemb
    int64_t step = 0;          // S >= 1 embedded vectors between window starts
    float e = 0;               // one threshold (>= 0) for every window, used when rate is 0 (under OP the object's 0.001)
    double rate = 0;           // in (0, 1]: each window at thresholdForRate() of its own cut series; e is then unused
    // JRP, with rate: a rate per series. Each window then takes e at rate on
    // its cut first series alone and e2 at rate2 on its cut second series alone
    // (seriesAlone); p.e2 is then unused. 0: one joint rate.
    double rate2 = 0;
};
struct WindowResult {
    int64_t first_vector = 0;  // s_k = k*S, 0-based
    int64_t last_vector = 0;   // s_k + W - 1, inclusive
    int64_t first_point = 0;   // data point s_k
    int64_t last_point = 0;    // data point s_k + W - 1 + (m-1)*t, inclusive; plots place a window at (first_point + last_point)/2
    Result result;             // equal to run() on data points first_point .. last_point; result.e the threshold used
};
// Windows k = 0 .. floor((Nemb - W)/S), that is floor((Nemb - W)/S) + 1 of
// them: a last window that would reach past the series is dropped. 0 when
// W < 1, S < 1 or W > Nemb.
int64_t windowCount(int64_t Nemb, int64_t width, int64_t step);

// Every window, in window order. Memory: the windows' histograms, five of
// W + 2 cells each per window.
std::vector<WindowResult> windows(const Parameters& p, const WindowSettings& windowing);

// The same windows handed to onWindow one at a time, in window order, from the
// calling thread, so that a long series with many windows need not hold them
// all: at most about 4 * threads results wait to be handed over. An exception
// from onWindow stops the workers and propagates, as does the first one from a
// worker (std::system_error when a worker thread cannot start, std::bad_alloc).
using WindowHandler = std::function<void(WindowResult&& window)>;
void windows(const Parameters& p, const WindowSettings& windowing, const WindowHandler& onWindow);

// ---- Lag profiles: recurrence along each diagonal ----
// Lag tau = j - i is the diagonal of the pairs (i, j), i a vector of the first
// series and j one of the second: tau > 0 pairs x_i with y_(i+tau), so a cross
// plot whose profile peaks at a lag tau > 0 has y repeating x tau vectors later.
// Per lag, from the decisions run() makes, without the plot:
//   countedPairs = Nemb - |tau|, the pairs of the diagonal; 0 inside the
//                  Theiler band |tau| < w, whose lags are written with no point
//   nPoints      = the recurrent pairs of the diagonal
//   RR           = nPoints / countedPairs, in double; NaN inside the band
//   DET          = linePoints / nPoints: the share of the diagonal's points on
//                  lines of at least l_min points; NaN when it has no point
//   L            = linePoints / lines, the mean length of those lines; NaN
//                  when there is none
// A line is a maximal run of recurrent pairs along the diagonal; each is
// counted once, on its own diagonal (histL counts one triangle, each line with
// its mirror image). A cross plot gives the lags -L .. L; the plots of one
// series and the joint plots are symmetric (the profile at -tau is the one at
// tau) and give 0 .. L; with local thresholds no plot is, and every kind
// gives -L .. L. Lags beyond Nemb - 1 have no pair and are left out.
// Exact identity: the nPoints of all lags -(Nemb-1) .. Nemb-1 add up to
// run()'s nPoints (for RP and JRP: twice those of lags 1 .. Nemb-1 and lag 0).
//
// Peers: crqa's drpfromts gives RR over -L .. L (from the dense plot) with
// maxrec and maxlag, and its windowdrp the profile of each window; they are
// maxRR and maxLag here, and windowLagProfiles.
struct LagProfileSettings {
    int64_t maxLag = 0;        // L >= 0
    float e = 0;               // threshold >= 0 (ignored under order patterns, whose threshold is fixed)
    long l_min = 2;            // shortest line that DET and L count; below 1 counts as 1
};
struct LagRow {
    int64_t lag = 0;
    int64_t countedPairs = 0;
    int64_t nPoints = 0;
    int64_t linePoints = 0;    // points on lines of at least l_min
    int64_t lines = 0;         // lines of at least l_min
    double RR = 0, DET = 0, L = 0;
};
struct LagProfile {
    float e = 0;               // threshold used (0.001 under order patterns; NaN with local thresholds)
    int64_t Nemb = 0;
    std::vector<LagRow> rows;  // ascending lag
    double maxRR = 0;          // crqa's maxrec: the largest RR outside the band; NaN when every lag lies inside it
    int64_t maxLag = 0;        // crqa's maxlag: its lag, the first in ascending order when several share it
};
// One pass over the columns, each computing only its pairs on the lags asked
// for: time O(Nemb * lags), memory O(lags) per worker thread besides the
// series, never the plot. The lags are shared out among p.threads worker
// threads in blocks of 64; results never depend on the thread count. Throws
// for what run() refuses, a negative or NaN e (no distance plots), a negative
// L, and under order patterns for m * ncols = 1 (no pattern to compare).
LagProfile lagProfile(const Parameters& p, const LagProfileSettings& settings);

// The profile of each window (as windows() cuts them: window k covers the
// embedded vectors k*S .. k*S + W - 1, and its profile is lagProfile() of
// the data points it covers), at windowing.e or, with a rate, at the window's
// own thresholdForRate(); settings.e is unused. Refuses what windows() refuses.
struct WindowLagProfile {
    int64_t first_vector = 0, last_vector = 0, first_point = 0, last_point = 0;
    LagProfile profile;
};
std::vector<WindowLagProfile> windowLagProfiles(const Parameters& p, const LagProfileSettings& settings,
                                                const WindowSettings& windowing);

// ---- Border-corrected diagonal lines ----
// A line cut by the border of the plot has an unknown length, and such lines
// bias L_max, L and above all L_entr (Kraemer and Marwan, Phys. Lett. A 383,
// 125977 (2019), who name the three corrections below). histL reads the
// lines of the diagonals i = 0 .. Nemb-1 below the line of identity, diagonal
// i holding the pairs (i + j, j), j = 0 .. Nemb-1-i (vector i + j of the
// first series with vector j of the second: lag tau = -i), for every kind
// (a CRP included), and counts each line twice, for itself and its mirror
// image, but a line over the whole line of identity once. A line is a maximal
// run of recurrence points along its diagonal; a border line holds the
// diagonal's first cell (i, 0) or its last (Nemb-1, Nemb-1-i), so it touches
// the plot's first column or last row, and its mirror image the first row or
// last column. A diagonal thus has at most two border lines, its initial and
// final runs, one when a single line fills it. The Theiler band takes whole
// diagonals out (i < w build no lines) and cuts none: a diagonal outside it
// keeps its geometric ends. The line of identity (lines only for w <= 0) is
// treated as any diagonal: its border lines are border lines, but it is no
// part of the triangle. The rules, beside the plain histL:
//   dibo   every border line is discarded;
//   censi  every border line is counted as a line of length L_max*, the
//          longest line of the plain histogram off the line of identity (a
//          censored line is taken to be as long as the longest one seen);
//          L_max* = 0, so the border lines drop out, when every line lies on
//          the line of identity;
//   kelo   every border line is discarded but the longest one of the
//          triangle (diagonals i >= 1), with its mirror image: the longest of
//          each triangle of a symmetric plot.
// (The paper's text could not be consulted here: censi's length and kelo's
// triangles are read from its naming of the rules.) Each corrected histogram
// counts as histL does, so a CRP, whose triangles differ, is corrected in the
// one triangle histL reads. DET, L and L_entr (with l_min) are DET(), L() and
// L_entr() of the corrected histogram, so DET's divisor is the points on its
// own lines, not nPoints; L_max is its longest line (0: none).
// The lines follow from histL and each diagonal's two border runs, found by a
// walk from each end of every diagonal with the run's own decisions until the
// first cell that does not recur: time O(Nemb + the border runs' points),
// about 2 * Nemb distances for a sparse plot, far below a sweep.

// The border runs at threshold e (0.001 under order patterns; with local
// thresholds each column's own, e unused) with p's settings, on p.threads
// worker threads (results never depend on it). moreCounts() walks them too. Memory
// 16 * Nemb bytes besides the series. Throws for what run() refuses and a
// negative or NaN e.
BorderRuns borderRuns(const Parameters& p, float e);
// The windows of windows(), each on the data points it covers.
std::vector<BorderRuns> windowBorderRuns(const Parameters& p, const WindowSettings& windowing);

enum class BorderRule { Dibo, Censi, Kelo };
std::string borderRuleName(BorderRule rule);  // "dibo", "censi", "kelo"
// The histogram of histL (a run's, Nemb + 2 cells, -1 in the last) under a
// rule, with runs of the same run. Throws for a histogram of another size.
std::vector<int64_t> borderCorrected(const std::vector<int64_t>& histL, const BorderRuns& runs, BorderRule rule);

struct BorderMeasures {
    float DET = 0, L = 0, L_entr = 0;
    int64_t L_max = 0;
};
struct BorderLineMeasures {
    BorderMeasures dibo, censi, kelo;
};
// The measures of r's corrected histograms (runs of the same run).
BorderLineMeasures borderLineMeasures(const Result& r, const BorderRuns& runs, long l_min);

// ---- More measures: white vertical lines, recurrence-time entropies, RPDE, TREND ----
// Opt-in measures of a run beside measures(): most come from the run's own
// histograms; the white vertical lines, the first-return times of RPDE and
// the recurrence of each diagonal for TREND from counts (MoreCounts) that the
// run's own sweep makes when Parameters::more is set, or that moreCounts
// makes in one more pass over the columns, at the cost of about one more
// plain run.
//
// White vertical lines: in each column, the maximal runs of rows that are not
// recurrence points. Cells inside the Theiler band are not points (nPoints
// does not count them), so a white line runs through the band; with w = 0 the
// line of identity breaks it, as in a plot that keeps it recurrent. Lines that
// touch the first or last row of the column (before its first point, after its
// last, or the whole of a column without a point) are border lines. Peers
// differ: some count border lines, some leave them out; borderWhiteLines
// (default true) counts them, false leaves them out. Only lines of at least
// w_min rows count.
//   W       mean length of the white lines           W_max  the longest one
//   W_div   1 / W_max                                W_entr Shannon entropy (natural log) of their lengths
// Recurrence time entropies of histT1 and histT2 (every cell t >= 1):
//   T1_entr, T2_entr = -sum P(t) ln P(t) / ln t_max, t_max the largest time
//   that occurs (normalised: a value in [0, 1]; NaN when t_max <= 1; a peer
//   calls the unnormalised sum "normalised" too).
// RPDE (Little et al., BioMed Eng OnLine 6:23, 2007): from each vector i,
// scan j = i+1, i+2, ... while the pair (i, j) recurs (still inside the ball),
// then on to the first j where it recurs again; T = j - i >= 2. Vectors that
// never return are left out. The decisions are the plot's own, without the
// Theiler band (RPDE has none): for an RP exactly Little's ball of radius e.
//   RPDE  = -sum P(T) ln P(T) / ln T_max, T_max the largest T that occurs
//   MRT   = the mean of these T (the mean recurrence time)
//   NMPRT = the count of the most frequent T (the number of the most probable
//           recurrence time). pyunicorn computes both over the white vertical
//           lines instead, which W and the histogram of moreCounts give.
// NRLINE: the diagonal lines of at least l_min, counted as histL counts them
//   (each line with its mirror image, the line of identity once).
// TREND: the least-squares slope of RR_tau = (points on diagonal tau) /
//   (Nemb - tau) against tau, over tau = max(1, w) .. Nemb - margin with
//   margin = max(1, floor(trendMargin * Nemb)) (10 % of Nemb as first
//   defined), tau = j - i above the line of identity; in percent of RR per
//   1,000 diagonals (the first definition's unit): 1e5 times the slope.
//   NaN with fewer than two diagonals.
// Ratios without a divisor (no line, no return) are NaN.
// MoreSettings and MoreCounts are declared with the parameters above.
// One pass of its own over the full square at threshold e (0.001 under order
// patterns) with p's settings (p.more unused), on p.threads worker threads
// (results never depend on it), progress in columns. Memory O(Nemb) per
// thread. Throws for what run() refuses and a negative or NaN e. A run with
// Parameters::more set gives the same counts from its own sweep, without this
// pass; this one stays as their independent reference.
MoreCounts moreCounts(const Parameters& p, float e, const MoreSettings& settings = {});
// The windows of windows(), each counted on the data points it covers.
std::vector<MoreCounts> windowMoreCounts(const Parameters& p, const WindowSettings& windowing,
                                         const MoreSettings& settings = {});

struct MoreMeasures {
    double W = 0;
    int64_t W_max = 0;
    double W_div = 0, W_entr = 0, T1_entr = 0, T2_entr = 0, RPDE = 0, MRT = 0;
    int64_t NMPRT = 0, NRLINE = 0;
    double TREND = 0;
    BorderLineMeasures border;            // borderLineMeasures() of r and counts.border; NaN (L_max 0) when counts carry no border runs
};
// r and counts of the same run (r's histT1, histT2 and histL; Theiler window w).
MoreMeasures moreMeasures(const Result& r, const MoreCounts& counts, long l_min, int64_t w,
                          const MoreSettings& settings = {});
// The more measures by name in the order of their columns (tesk-scan
// --more-measures, tesk.rqa(more=True), the tests of significance): a
// measure's value as a double, counts (exact integers) marked, and so are the
// measures computed in single precision (the border-corrected DET, L, L_entr:
// floats, as the plain measures are). Names after TREND: DET_dibo, L_dibo,
// L_max_dibo, L_entr_dibo, the same with _censi, then with _kelo.
struct MoreMeasureColumn {
    const char* name;
    bool count;
    double (*value)(const MoreMeasures&);
    bool single = false;
};
const std::vector<MoreMeasureColumn>& moreMeasureColumns();

// ---- Partial sweeps of column ranges, merged exactly ----
// One long series across processes or machines: each sweeps a contiguous
// range of columns (column i holds the pairs (i, j) of every row j), the
// partials of adjacent ranges merge in any grouping, and the partial of all
// columns finishes into the result of one run, bit for bit, for every split.
// The sweep covers the full square, so a range's vertical lines and both
// recurrence times are complete within it; only diagonal lines cross its edges.

// The largest partials that decode, merge and finish take: at most
// maxPartialColumns embedded vectors (twice their pairs stay countable in 64
// bits), and a series of N = Nemb + (m-1)*t data points of ncols columns with
// N*ncols at most maxPartialSeriesValues (2^40 values, 4 TiB as float32, more
// than any machine sweeps). Beyond them they throw std::invalid_argument.
constexpr int64_t maxPartialColumns = (int64_t{1} << 31) - 1;
constexpr int64_t maxPartialSeriesValues = int64_t{1} << 40;

// What a partial is a partial of: merges refuse partials whose keys differ.
struct PartialKey {
    int64_t Nemb = 0;          // embedded vectors (> 0)
    int64_t w = 0;             // Theiler window, 0 for every w <= 0
    float e = 0;               // threshold swept (0.001 under order patterns)
    tesk::rptype kind = tesk::RP;
    tesk::norm norm = tesk::EUCLIDEAN;
    int ncols = 1;
    int m = 1;
    int t = 1;
    uint64_t series = 0;       // hash of the values of x (and of y for a CRP or JRP)
    bool operator==(const PartialKey& o) const;
    bool operator!=(const PartialKey& o) const { return !(*this == o); }
};

// A histogram as its nonzero cells: (length, count) pairs, lengths ascending.
using SparseHistogram = std::vector<std::pair<int64_t, int64_t>>;

// A diagonal line at an edge of a partial: (diagonal i, a column). Diagonal i
// holds the pairs (i+j, j); a diagonal has at most one line at an edge.
using EdgeLines = std::vector<std::pair<int64_t, int64_t>>;

// What a recurrence network of the plot needs of the nodes of a partial's
// columns (node i is column i, a column of a symmetric plot being its row),
// per node in column order: their degrees k_i, the triangles t_i through
// them, and the sum of their neighbours' degrees (their part of Newman's
// assortativity, sum over edges of k_i k_j). Counted by networkRange
// (network/network.h), which finishes them into the network's measures.
struct PartialNetwork {
    std::vector<int64_t> degree;            // 0 .. Nemb-1
    std::vector<int64_t> triangles;         // 0 .. k_i(k_i-1)/2
    std::vector<int64_t> neighbourDegrees;  // k_i .. k_i(Nemb-1)
};

// The sweep of columns firstColumn .. endColumn-1.
struct Partial {
    PartialKey key;
    int64_t firstColumn = 0;
    int64_t endColumn = 0;
    int64_t nPoints = 0;              // recurrence points counted in the range's columns
    SparseHistogram histL;            // diagonal lines wholly inside the range, each with its mirror image
    SparseHistogram histV;            // vertical lines of the range's columns
    SparseHistogram histT1, histT2;   // recurrence times of the range's columns
    // Lines that began before firstColumn and ended in the range: (diagonal,
    // the column after their last point); diagonals ascending.
    EdgeLines earlierLineEnds;
    // Lines running in the last column: (diagonal, the column of their first
    // point, or -1 when that lies before firstColumn); diagonals ascending.
    EdgeLines openLines;
    // With a recurrence network swept in ranges: its counts for the range's
    // nodes (partials merge only with partials that have them too).
    std::optional<PartialNetwork> network;
};

// The columns 0 .. Nemb-1 as count adjacent ranges of about equal work for the
// sweep as built (every column holds Nemb pairs, so equal widths). Fewer than
// count when Nemb is smaller: never an empty range. Nemb >= 1, count >= 1.
struct ColumnRange {
    int64_t firstColumn = 0;
    int64_t endColumn = 0;
};
std::vector<ColumnRange> splitColumns(int64_t Nemb, int64_t count);

// The partial of columns firstColumn .. endColumn-1 (0 <= firstColumn <
// endColumn <= Nemb) at threshold e >= 0 (ignored under order patterns, as
// the object ignores it), on p.threads worker threads; progress in columns of
// the range. Under order patterns with m*ncols = 1 the series itself is
// swept, as by the object after its warning (which is not printed here).
// Throws for what the object refuses, for a negative or NaN e (no distance
// plots) and for a range out of bounds or empty.
// Memory: as a run, about 40*Nemb bytes per worker thread (its histograms and
// line starts) and 32*Nemb for the range's histograms, whatever its width.
Partial sweepRange(const Parameters& p, float e, int64_t firstColumn, int64_t endColumn);

// The partial of the union of adjacent partials of one series and parameters
// (a.endColumn == b.firstColumn, equal keys); associative, so partials merge
// in any grouping. Throws for partials that are not adjacent or not alike,
// and for partials, or a union, that decode would refuse: every merged
// partial encodes into a blob that decode reads back.
// Time and memory O(size of a + size of b).
Partial merge(const Partial& a, const Partial& b);

// The result of the partial of all columns: equal to run(p, e) bit for bit.
// Throws for a partial that does not cover columns 0 .. Nemb-1 and for one
// that decode would refuse. Memory: about 40*Nemb bytes, as the run's.
Result finish(const Partial& whole);

// The data points N = Nemb + (m-1)*t of the series a partial was swept from
// (N*ncols values); throws for a partial that decode would refuse.
int64_t seriesPoints(const Partial& partial);

// A partial as bytes, little-endian, and back:
//   magic "teskPRT\0" (8 bytes), format version (u32: 1, or 2 with network
//   counts), byte length of the
//   whole blob (u64), then the key (Nemb, w: i64; e: its float bits, u32;
//   kind, norm: u8; ncols, m, t: i32; series: u64), firstColumn, endColumn,
//   nPoints (i64), then as unsigned LEB128 varints: histL, histV, histT1,
//   histT2, each its cell count followed per cell by the length less the
//   previous length less 1 (the first from -1) and the count (> 0); then
//   earlierLineEnds and openLines, each its entry count followed per entry by
//   the diagonal less the previous diagonal less 1 (the first from -1) and
//   the column: earlierLineEnds' column less firstColumn, openLines' 0 for a
//   line that began before the range, else endColumn less its first column;
//   in version 2 then the network counts, for each node of the range in
//   column order its degree, triangles and neighbour degrees (varints; their
//   number is the range's width); last a 64-bit FNV-1a checksum of every
//   byte before it. encode writes version 1 for a partial without network
//   counts, so that blobs of the line measures alone read where they did.
// The per-node network counts are carried because the mean local clustering
// is a sum of doubles in node order, which only the nodes' own counts repeat
// bit for bit; they take 3 to 10 bytes a node.
// The checksum catches corruption, not forgery: anyone can write a blob with
// a matching checksum, so decode checks every part as well.
// Size: at most 154 + 20*(nonzero cells + edge lines) bytes (with network
// counts 30 more per column of the range), and both are
// O(Nemb): at most 4*(Nemb+1) cells and Nemb lines in each edge list. A cell
// or an edge line typically takes 2 to 4 bytes, as neighbours lie close.
// A later version may append more state; decode refuses versions it does not know.
std::vector<uint8_t> encode(const Partial& partial);
// Decodes exactly size bytes; throws std::invalid_argument, saying what is
// wrong, for a blob that is truncated, too long, corrupt, of another format or
// version, beyond the limits above, or that does not describe a partial
// encode could have written.
// Never reads outside data .. data+size-1; memory O(size).
Partial decode(const uint8_t* data, size_t size);

// ---- Pictures ----
// The recurrence plot, or the distance plot, shrunk to a square grid of
// blocks without N^2 memory: one pass over the columns with the sweep's own
// decisions and distances. Block (bi, bj) covers the pairs (i, j), i of the
// first series, with i / B = bi and j / B = bj; the last block of a side may
// hold fewer vectors. Only the pairs that nPoints counts (outside the Theiler
// band) enter a block.

struct BlockPlot {
    int64_t Nemb = 0;
    int64_t blockSize = 0;          // B: 1 when Nemb <= size, else ceil(Nemb / size)
    int64_t blocks = 0;             // blocks per side, ceil(Nemb / B), at most size
    // Cell bj * blocks + bi.
    std::vector<int64_t> counted;   // counted pairs of the block
    std::vector<int64_t> recurrent; // those that recur (recurrence blocks)
    std::vector<double> share;      // recurrent / counted, 0 for a block without counted pairs
    std::vector<double> meanDistance; // distance blocks: mean over counted pairs with a distance, in double; NaN when none
    double largestMean = 0;         // distance blocks: the largest finite mean, 0 when none
};

// Recurrence blocks at threshold e >= 0 (OP: its fixed threshold), at most
// size >= 1 blocks per side. The block sums equal the object's recurrence
// points counted block by block. Refuses OP with m*ncols = 1 (no patterns to
// compare), and what run() refuses.
BlockPlot recurrenceBlocks(const Parameters& p, float e, int64_t size);

// Distance blocks: the distances a distance plot stores (JRP: the root of the
// sum of both squared distances), averaged per block in column order; NaN
// distances are left out. Not under OP.
BlockPlot distanceBlocks(const Parameters& p, int64_t size);

// ---- The plot's rows, a block of rows at a time ----
// Row i of the plot holds the pairs (i, j), j = 0 .. Nemb-1, with vector i of
// the first series and j of the second (RP and JRP are symmetric: row i is
// also column i), as bits: bit j % 64 of word j / 64 is set when the pair
// recurs at e as a run decides it (distance < e; under a JRP in both series)
// and is one of the pairs nPoints counts (|i - j| >= w; all pairs for w <= 0).
// Bits past Nemb are zero, so the set bits of all rows number a run's nPoints.
// Nothing of size Nemb^2 is kept: each fill computes the distances of its rows
// afresh, and the caller holds as many rows as it chooses (B rows take
// B * wordsPerRow() * 8 bytes).
class RecurrenceRows {
public:
    // Threshold e >= 0 (under order patterns the object's fixed 0.001,
    // whatever e is). Throws what run() refuses. Holds the series transposed,
    // about 4 * (values of x and y) bytes.
    RecurrenceRows(const Parameters& p, float e);
    ~RecurrenceRows();
    RecurrenceRows(const RecurrenceRows&) = delete;
    RecurrenceRows& operator=(const RecurrenceRows&) = delete;

    int64_t Nemb() const { return Nemb_; }
    int64_t wordsPerRow() const { return words_; }  // ceil(Nemb / 64)

    // Rows first .. end-1 (0 <= first <= end <= Nemb), row i at
    // out[(i - first) * wordsPerRow()], on `threads` worker threads (0: every
    // core). The rows never depend on the thread count. Safe to call from
    // several threads at once; throws std::invalid_argument for rows out of range.
    void fill(int64_t first, int64_t end, uint64_t* out, int threads = 1) const;

private:
    struct Sweep;
    std::unique_ptr<Sweep> sweep_;
    int64_t Nemb_ = 0, words_ = 0, w_ = 0;
};

// ---- Estimators that return their text instead of printing it ----
// The object's k2(), d2() and slopes_l() print their steps to standard output;
// these give the same values and the same text, line by line (no newlines),
// from what they read of a run, so that a host can show it where it wants or
// not at all. Their auxiliary plots are built silently.

// What the estimators read of a run: the first series as the object holds it
// (under order patterns its codes), the embedding, Theiler window, threshold
// (0.001 under order patterns, negative for a distance plot) and vectors of the
// object, and its cumulative line distribution.
struct EstimatorInput {
    std::vector<float> x;
    int ncols = 1;
    int m = 1;
    int t = 1;
    int64_t w = 1;
    float e = 0;
    int64_t Nemb = 0;
    std::vector<int64_t> cumhistL;
};
EstimatorInput estimatorInput(const tesk& rp);

struct Estimate {
    float value = 0;                 // what the object's member returns
    std::vector<std::string> lines;  // what it prints
};
Estimate estimateK2(const EstimatorInput& in);  // as tesk::k2()
Estimate estimateD2(const EstimatorInput& in);  // as tesk::d2(); one auxiliary plot at 0.6 e

struct SlopesEstimate {
    std::vector<float> slopes;       // the slopes before tesk::slopes_l()'s terminator -1
    std::vector<std::string> lines;
};
// As tesk::slopes_l(): ten or eleven auxiliary plots from 0.1 e to 2 e; none
// for a negative e.
SlopesEstimate estimateSlopes(const EstimatorInput& in);

// ---- The correlation dimension D2 and the correlation entropy K2 ----
// The object's d2() and k2() above read the cumulative diagonal line
// distribution at one threshold: d2() compares C at e and 0.6 e at one line
// length, k2() takes the slope of ln C(l) over a region found from the
// steepest step; on a short or coarse plot that region is empty or a few
// lengths long and they give 0, NaN or a value far from the attractor's (on
// the bundled lorenz_x.txt: K2 = -0.007 and D2 = 2.26 at 300 points, 0 and NaN
// at 2,000). The estimate here follows Grassberger and Procaccia (1983) from
// exact correlation sums instead: one pass per m over all counted pairs.
//
// Convention COUNTED_PAIRS (tesk's): at m, C_m(e) = nPoints / countedPairs,
// the pairs |i-j| >= w with distance < e (correlationSum), at thresholds
// e_k = (float)(sd * f_k), sd the population standard deviation of all values
// (double), f_k = exp(ln lowest + k (ln highest - ln lowest) / (count - 1)) in
// double, k = 0 .. count-1 (or the thresholds given). The local slope at row
// k >= 1 is (ln C_k - ln C_{k-1}) / (ln e_k - ln e_{k-1}). The scaling region
// is the widest run of rows a .. b (width ln e_b - ln e_{a-1}, the lower one
// of equal widths) whose slopes are all finite and positive, lie within a
// relative band (max <= min (1 + band) / (1 - band): all within band of one
// centre), whose lower end has nPoints(e_{a-1}) >= minimumPairs and whose
// width is at least minimumWidth; D2(m) is the mean of its slopes, and
//   K2(m) = mean over the region's thresholds e_{a-1} .. e_b of ln(C_m(e) / C_{m+1}(e)) / t,
// in nats per sampling step (the sums at m+1 come from one more pass).
// Saturation: the smallest m with at least two larger m after it whose D2
// all lie within band of D2(m); D2 and K2 of the estimate are the means over
// m from there (NaN when D2 does not saturate, as for noise, whose slope at
// each m is about m).
//
// Convention NOLDS (the nolds package's corr_dim, for comparison with it):
// every pair, w = 1 and the n self-pairs added, d <= r, thresholds
// r_i = 0.1 s * 1.03^i (double) up to 0.5 s, s the sample standard deviation
// (divided by n - 1, in double), C(r) = (nPoints + Nemb) /
// (Nemb (Nemb - 1)); D2(m) the least-squares slope of ln C on ln r over the
// thresholds with C > 0, K2(m) the mean of ln(C_m / C_{m+1}) / t over them. The
// two conventions differ by about 0.18 in D2 at 1,000 Lorenz points.
struct DimensionSettings {
    enum Convention { COUNTED_PAIRS = 0, NOLDS = 1 };
    Convention convention = COUNTED_PAIRS;
    int minDimension = 1;          // m = minDimension .. maxDimension
    int maxDimension = 10;
    int t = 1;
    int64_t w = 1;                 // Theiler window (COUNTED_PAIRS)
    tesk::norm norm = tesk::EUCLIDEAN;  // not OP
    std::vector<float> thresholds; // COUNTED_PAIRS: these (positive, increasing) instead of the grid
    double lowest = 0.01;          // the grid, in units of sd
    double highest = 10.0;
    int count = 61;
    double band = 0.1;             // relative band of the plateau and of saturation
    double minimumWidth = 1.0;     // in ln e
    int64_t minimumPairs = 50;
    int threads = 1;               // 0: every core; results never depend on it
    Progress progress;             // passes done of all passes
};
struct DimensionRow {
    int m = 0;
    int64_t Nemb = 0;
    std::vector<int64_t> nPoints;  // per threshold
    std::vector<double> C;         // per threshold, in the convention
    std::vector<double> slope;     // per threshold, NaN in the first row and after C = 0
    int regionFirst = -1;          // the region spans thresholds regionFirst .. regionLast (-1: none)
    int regionLast = -1;
    double D2 = 0;                 // NaN without a region
    double K2 = 0;
};
struct DimensionEstimate {
    DimensionSettings::Convention convention = DimensionSettings::COUNTED_PAIRS;
    double sd = 0;                 // the standard deviation the thresholds are in units of
    std::vector<float> thresholds; // as compared: d < threshold (NOLDS: the float above r)
    std::vector<double> r;         // NOLDS: the thresholds in double as nolds takes them; else as thresholds
    std::vector<DimensionRow> rows;
    int saturation = 0;            // 0: D2 does not saturate
    double D2 = 0, K2 = 0;         // NaN without saturation
};
// Throws for what correlationSum refuses, a constant series, minDimension < 1 or above
// maxDimension, a band outside (0, 1), count < 3, thresholds not positive
// and increasing, lowest or highest not positive or not increasing.
DimensionEstimate dimensionEstimate(const std::vector<float>& x, int ncols, const DimensionSettings& settings);

}  // namespace recurrence

#endif

// Lag profiles (see tesk.h): the recurrence of each diagonal, from one pass
// over the columns that computes, in column a, only the rows a + tau of the
// lags asked for. The lags are cut into blocks of whole 64-bit words; in a
// block, bit d of column a's words is the pair (a, a + tauFirst + d), so that
// a diagonal keeps its bit from column to column and its lines begin and end
// where the bit changes. A block's lines never leave it, so blocks are
// independent and the counts are the same however the blocks are shared out.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "fpstate.h"
#include "parameter_sweep.h"
#include "tesk.h"
#include "textformat.h"
#include "thread_team.h"
#include "window_cut.h"

namespace recurrence {

namespace {

using textformat::integer;

constexpr double notANumber = std::numeric_limits<double>::quiet_NaN();

// Per lag, what its lines leave; each lag belongs to one block, so to one thread.
struct LagCounts {
    std::vector<int64_t> points, linePoints, lines;
};

// The lags tauFirst + firstLag .. tauFirst + endLag - 1, all columns.
class LagBlockSweeper {
public:
    LagBlockSweeper(const sweepcolumns::SweepPlan& plan, int64_t tauFirst, int64_t maxWidth, long l_min)
        : plan_(plan), tauFirst_(tauFirst), l_min_(l_min), job_(plan.job) {
        const size_t words = static_cast<size_t>((maxWidth + 63) / 64);
        previous_.resize(words);
        now_.resize(words);
        band_.resize(words);
        kernelRows_.resize(words + 1);
        start_.resize(static_cast<size_t>(maxWidth));
        scratch_.resize(static_cast<size_t>(2 * plan.job.components));
        for (int s = 0; s < 2; ++s) {
            rowStarts_[s].resize(static_cast<size_t>(plan.job.components));
            job_.sides[s].rowStart = rowStarts_[s].data();
        }
    }

    void sweep(int64_t firstLag, int64_t endLag, LagCounts& counts) {
        const int64_t width = endLag - firstLag, words = (width + 63) / 64;
        const int64_t tauLow = tauFirst_ + firstLag, tauHigh = tauFirst_ + endLag - 1;
        const int64_t Nemb = plan_.Nemb, w = plan_.w;
        // Lags inside the Theiler band never recur.
        std::fill(band_.begin(), band_.begin() + words, 0);
        for (int64_t d = 0; d < width; ++d)
            if (w <= 0 || std::llabs(tauLow + d) >= w) band_[d / 64] |= uint64_t{1} << (d % 64);
        std::fill(previous_.begin(), previous_.begin() + words, 0);
        points_ = counts.points.data() + firstLag;
        linePoints_ = counts.linePoints.data() + firstLag;
        lines_ = counts.lines.data() + firstLag;

        // Columns before -tauHigh have no pair on these lags (rows below 0).
        int64_t a = std::max<int64_t>(0, -tauHigh);
        for (; a < Nemb; ++a) {
            const int64_t rowLow = std::max<int64_t>(0, a + tauLow), rowHigh = std::min(Nemb - 1, a + tauHigh);
            // Past the last row: every line still running ends here.
            if (rowLow > rowHigh) break;
            columnRows(a, rowLow, rowHigh - rowLow + 1, rowLow - (a + tauLow), words);
            transitions(a, words);
        }
        std::fill(now_.begin(), now_.begin() + words, 0);
        transitions(a, words);
    }

private:
    // The decisions of rows rowLow .. rowLow+count-1 of column a, moved to bit
    // shift and above of now_ (shift > 0 only where rows below 0 are cut off).
    void columnRows(int64_t a, int64_t rowLow, int64_t count, int64_t shift, int64_t words) {
        // A joint plot's second series may have fewer components of its own.
        for (int s = 0; s < 2; ++s)
            for (int k = 0; k < (s == 0 ? plan_.job.components : plan_.job.secondComponents); ++k)
                rowStarts_[s][static_cast<size_t>(k)] = plan_.job.sides[s].rowStart[k] + rowLow;
        const int64_t kernelWords = (count + 63) / 64;
        plan_.kernel(job_, a, kernelWords, kernelRows_.data(), nullptr, scratch_.data());
        if (count % 64) kernelRows_[kernelWords - 1] &= (uint64_t{1} << (count % 64)) - 1;
        const int64_t wordShift = shift / 64, bitShift = shift % 64;
        for (int64_t k = 0; k < words; ++k) {
            const int64_t from = k - wordShift;
            uint64_t v = 0;
            if (from >= 0 && from < kernelWords) v = kernelRows_[from] << bitShift;
            if (bitShift && from - 1 >= 0 && from - 1 < kernelWords) v |= kernelRows_[from - 1] >> (64 - bitShift);
            now_[k] = v & band_[k];
        }
    }

    // Lines begin where a lag's bit turns on and end, before column a, where it turns off.
    void transitions(int64_t a, int64_t words) {
        for (int64_t k = 0; k < words; ++k) {
            const uint64_t now = now_[k], before = previous_[k];
            if (now == before) continue;
            for (uint64_t begins = now & ~before; begins; begins &= begins - 1)
                start_[64 * k + __builtin_ctzll(begins)] = a;
            for (uint64_t ends = before & ~now; ends; ends &= ends - 1) {
                const int64_t d = 64 * k + __builtin_ctzll(ends), length = a - start_[d];
                points_[d] += length;
                if (length >= l_min_) {
                    linePoints_[d] += length;
                    lines_[d] += 1;
                }
            }
            previous_[k] = now;
        }
    }

    const sweepcolumns::SweepPlan& plan_;
    const int64_t tauFirst_;
    const long l_min_;
    sweepkernels::ColumnJob job_;  // the plan's, reading rows from rowStarts_
    std::vector<const float*> rowStarts_[2];
    std::vector<uint64_t> previous_, now_, band_, kernelRows_;
    std::vector<int64_t> start_;
    std::vector<float> scratch_;
    int64_t *points_ = nullptr, *linePoints_ = nullptr, *lines_ = nullptr;
};

}  // namespace

LagProfile lagProfile(const Parameters& p, const LagProfileSettings& settings) {
    DefaultFloatingPointState fpstate;
    parametersweep::check(p, settings.e, "lag profile");
    if (settings.maxLag < 0)
        throw std::invalid_argument("The largest lag " + integer(settings.maxLag) + " is negative; use a lag of 0 or more.");
    const int64_t Nemb = embeddedVectors(p);
    const int64_t w = std::max<int64_t>(0, p.w);
    const int64_t L = std::min(settings.maxLag, Nemb - 1);
    // Local thresholds make even the plot of one series asymmetric.
    const int64_t tauFirst = p.kind == tesk::CRP || p.neighbours > 0 ? -L : 0;
    const int64_t lags = L - tauFirst + 1;

    const parametersweep::ParameterSweep setup(p, settings.e);
    const float e = setup.e();

    LagCounts counts;
    for (auto* v : {&counts.points, &counts.linePoints, &counts.lines}) v->assign(static_cast<size_t>(lags), 0);
    // Blocks of whole words, about eight per thread so that the long middle
    // lags of a cross plot even out.
    const int threads = threadteam::threadsFor(p.threads);
    const int64_t wordsOfLags = (lags + 63) / 64;
    const int64_t blockWords = std::max<int64_t>(1, wordsOfLags / (8 * static_cast<int64_t>(threads)));
    const int64_t blockWidth = 64 * blockWords, blocks = (lags + blockWidth - 1) / blockWidth;
    const long l_min = std::max(settings.l_min, 1L);
    std::atomic<int64_t> nextBlock{0}, blocksDone{0};
    threadteam::ThreadTeam team;
    team.run(static_cast<int>(std::min<int64_t>(threads, blocks)), [&](int member) {
        LagBlockSweeper sweeper(setup.plan(), tauFirst, std::min(blockWidth, lags), l_min);
        for (int64_t b; !team.failed() && (b = nextBlock++) < blocks;) {
            sweeper.sweep(b * blockWidth, std::min(lags, (b + 1) * blockWidth), counts);
            const int64_t done = ++blocksDone;
            if (member == 0 && p.progress) p.progress(done, blocks);
        }
    });

    LagProfile profile;
    profile.e = e;
    profile.Nemb = Nemb;
    profile.maxRR = notANumber;
    profile.rows.resize(static_cast<size_t>(lags));
    for (int64_t d = 0; d < lags; ++d) {
        LagRow& row = profile.rows[static_cast<size_t>(d)];
        row.lag = tauFirst + d;
        const bool inBand = std::llabs(row.lag) < w;
        row.countedPairs = inBand ? 0 : Nemb - std::llabs(row.lag);
        row.nPoints = counts.points[d];
        row.linePoints = counts.linePoints[d];
        row.lines = counts.lines[d];
        row.RR = inBand ? notANumber : static_cast<double>(row.nPoints) / static_cast<double>(row.countedPairs);
        row.DET = row.nPoints > 0 ? static_cast<double>(row.linePoints) / static_cast<double>(row.nPoints) : notANumber;
        row.L = row.lines > 0 ? static_cast<double>(row.linePoints) / static_cast<double>(row.lines) : notANumber;
        if (!inBand && !(row.RR <= profile.maxRR)) {
            profile.maxRR = row.RR;
            profile.maxLag = row.lag;
        }
    }
    return profile;
}

std::vector<WindowLagProfile> windowLagProfiles(const Parameters& p, const LagProfileSettings& settings,
                                                const WindowSettings& windowing) {
    checkWindows(p, windowing);
    if (settings.maxLag < 0)
        throw std::invalid_argument("The largest lag " + integer(settings.maxLag) + " is negative; use a lag of 0 or more.");
    const int64_t count = windowCount(embeddedVectors(p), windowing.width, windowing.step);
    std::vector<WindowLagProfile> profiles;
    for (int64_t k = 0; k < count; ++k) {
        WindowCut window = cutWindow(p, windowing, k, p.threads);
        LagProfileSettings own = settings;
        own.e = window.e;
        profiles.push_back({window.first_vector, window.last_vector, window.first_point, window.last_point,
                            lagProfile(window.cut, own)});
        if (p.progress) p.progress(k + 1, count);
    }
    return profiles;
}

}  // namespace recurrence

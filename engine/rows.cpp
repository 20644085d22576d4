// The plot's rows in blocks (see tesk.h, RecurrenceRows): the sweep's own
// column kernels decide each pair, so a row is what a run counts, bit for bit.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "plot_sweep.h"
#include "tesk.h"
#include "textformat.h"
#include "thread_team.h"

namespace recurrence {

// Holds the prepared sweep behind the rows: the constructor checks the parameters and builds it
// once, and each fill then only reads it through its plan. A fill shares its rows among threads in
// chunks of 16, lets the kernel decide a whole row at a time, and clears the bits that are no
// pairs or lie in the Theiler band.
struct RecurrenceRows::Sweep {
    plotsweep::PlotSweep plot;
};

RecurrenceRows::RecurrenceRows(const Parameters& p, float e) : sweep_(std::make_unique<Sweep>()) {
    // NaN is tested by itself because NaN < 0 is false. The OP norm is exempt: its threshold is
    // fixed.
    if (p.norm != tesk::OP && (std::isnan(e) || e < 0))
        throw std::invalid_argument("The threshold e = " + textformat::general(e) +
                                    " gives no recurrence plot; use a threshold of 0 or more.");
    plotsweep::refuseWhatTheObjectRefuses(p);
    Nemb_ = embeddedVectors(p);
    // One bit per vector, rounded up to whole words: 130 vectors take 3 words.
    words_ = (Nemb_ + 63) / 64;
    w_ = p.w;
    sweep_->plot = plotsweep::prepare(p, Nemb_, e, false);
}

RecurrenceRows::~RecurrenceRows() = default;

void RecurrenceRows::fill(int64_t first, int64_t end, uint64_t* out, int threads) const {
    if (first < 0 || end < first || end > Nemb_)
        throw std::invalid_argument("Rows " + textformat::integer(first) + " .. " + textformat::integer(end) +
                                    " are not rows of a plot of " + textformat::integer(Nemb_) +
                                    " vectors; ask for rows 0 .. Nemb.");
    const sweepcolumns::SweepPlan& plan = sweep_->plot.setup->plan();
    if (first == end) return;
    const int64_t words = words_, Nemb = Nemb_, w = std::min(w_, Nemb_);  // no sum below overflows
    // For Nemb = 130 the last word keeps its lowest 2 bits. A multiple of 64 fills it, where the
    // shift form would give 0.
    const uint64_t lastWord = Nemb % 64 ? (uint64_t{1} << (Nemb % 64)) - 1 : ~uint64_t{0};
    constexpr int64_t chunk = 16;  // rows a thread takes at once
    const int64_t chunks = (end - first + chunk - 1) / chunk;
    const int team = static_cast<int>(std::max<int64_t>(1, std::min<int64_t>(threadteam::threadsFor(threads), chunks)));
    std::atomic<int64_t> next{0};
    threadteam::ThreadTeam workers;
    workers.run(team, [&](int) {
        std::vector<float> scratch(static_cast<size_t>(2 * plan.job.components));
        // The shared counter gives each chunk to one thread, so no two threads write the same row
        // and out needs no lock.
        for (int64_t c; !workers.failed() && (c = next++) < chunks;) {
            for (int64_t i = first + c * chunk; i < std::min(end, first + (c + 1) * chunk); ++i) {
                uint64_t* row = out + (i - first) * words;
                plan.kernel(plan.job, i, words, row, nullptr, scratch.data());
                row[words - 1] &= lastWord;
                // The Theiler band |i - j| < w is not counted.
                const int64_t lo = w > 0 ? std::max<int64_t>(0, i - w + 1) : 0;
                const int64_t hi = w > 0 ? std::min<int64_t>(Nemb, i + w) : 0;
                // Clears the band word by word: i = 100, w = 3 gives rows 98 .. 102, bits 34 .. 38
                // of word 1.
                for (int64_t j = lo; j < hi;) {
                    const int64_t word = j / 64, offset = j % 64, take = std::min<int64_t>(64 - offset, hi - j);
                    // Shifting a 64-bit value by 64 is undefined, so a full word has its own case.
                    const uint64_t mask = take == 64 ? ~uint64_t{0} : ((uint64_t{1} << take) - 1) << offset;
                    row[word] &= ~mask;
                    j += take;
                }
            }
        }
    });
}

}  // namespace recurrence

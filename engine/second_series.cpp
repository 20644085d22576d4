// The second series of a parameter set (see second_series.h).
#include "second_series.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "fpstate.h"
#include "local_thresholds.h"
#include "sweep_measures.h"
#include "sweep_ranges.h"
#include "sweep_setup.h"
#include "textformat.h"
#include "thread_team.h"

namespace secondseries {

using textformat::integer;

// Settles the shape of the second series, checks it against the first, and sweeps plots directly
// from the parameter set, without a tesk object. The column count found here serves the shape
// test, the length check and the sweep's input alike. A caller runs the check first, since the run
// itself repeats none of it and takes its thresholds and columns as given.
int columns(const recurrence::Parameters& p) { return p.kind == tesk::JRP && p.ncols2 > 0 ? p.ncols2 : p.ncols; }

// Any e2 counts, even one equal to e, while an ncols2 equal to ncols does not.
bool ownShape(const recurrence::Parameters& p) { return p.kind == tesk::JRP && (p.e2 || columns(p) != p.ncols); }

std::string problem(const recurrence::Parameters& p) {
    if (std::string local = localthresholds::problem(p); !local.empty()) return local;
    if (p.ncols2 < 0)
        return "the second series' columns per data point ncols2 = " + integer(p.ncols2) +
               " must be at least 1, or 0 for as many as the first";
    if (p.e2 && p.kind != tesk::JRP)
        return "a second threshold e2 belongs to a joint plot, whose second series is measured on its own; "
               "leave e2 unset for an RP or CRP";
    // An RP needs no second series, and ncols below 1 must leave here because the lengths below
    // are divided by it.
    if (p.kind == tesk::RP || p.ncols < 1) return "";
    if (p.kind == tesk::CRP && p.ncols2 != 0 && p.ncols2 != p.ncols)
        return "a cross plot measures distances between vectors of the two series, so both need the same columns; "
               "ncols2 = " + integer(p.ncols2) + " differs from ncols = " + integer(p.ncols) + " (use a joint plot)";
    const int second = columns(p);
    const long long firstPoints = static_cast<long long>(p.x.size() / static_cast<size_t>(p.ncols));
    const long long secondValues = static_cast<long long>(p.y.size());
    // Equal columns compare raw value counts; different ones compare data points. With ncols = 3
    // and ncols2 = 2, 300 values in x need 100 points in y, such as 200 values.
    if (second == p.ncols ? p.y.size() != p.x.size() : secondValues / second != firstPoints) {
        if (second == p.ncols)
            return "the second series holds " + integer(secondValues) + " values but the first holds " +
                   integer(static_cast<long long>(p.x.size())) +
                   "; a cross or joint recurrence plot needs two series of the same length";
        return "the second series holds " + integer(secondValues / second) + " data points of " + integer(second) +
               " columns but the first holds " + integer(firstPoints) +
               "; a joint recurrence plot needs as many data points in both series";
    }
    if (p.e2 && (std::isnan(*p.e2) || *p.e2 < 0))
        return "the second threshold e2 = " + textformat::general(*p.e2) +
               " has no recurrence run; use a threshold of 0 or more";
    // Reached only with a usable e2 or none, so what is refused here is the combination with order
    // patterns.
    if (p.norm == tesk::OP && ownShape(p))
        return "order patterns have one fixed threshold and compare codes of one shape; "
               "leave out e2 and ncols2, or use another norm";
    return "";
}

// Only an ASCII lower-case first letter changes. An empty phrase would become a lone full stop, so
// test for "" before calling.
std::string sentence(std::string phrase) {
    if (!phrase.empty() && phrase[0] >= 'a' && phrase[0] <= 'z') phrase[0] = static_cast<char>(phrase[0] - 'a' + 'A');
    return phrase + ".";
}

recurrence::Result runWithoutObject(const recurrence::Parameters& p, float e) {
    DefaultFloatingPointState fpstate;
    const int64_t Nemb = std::max<int64_t>(0, recurrence::embeddedVectors(p));
    recurrence::Result r;
    // With neighbours set, one e does not describe the plot, so the result carries NaN in its
    // place.
    r.e = p.neighbours > 0 ? std::nanf("") : e;
    r.e2 = p.e2;
    r.neighbours = p.neighbours;
    sweepranges::SweptColumns whole;
    whole.endColumn = Nemb;
    // Two cells beyond Nemb make a line of the full length Nemb a valid index. An empty plot still
    // gets its histograms, as finishResult runs for it too.
    for (auto* hist : {&whole.histL, &whole.histV, &whole.histT1, &whole.histT2})
        hist->assign(static_cast<size_t>(Nemb) + 2, 0);
    if (Nemb > 0) {
        // As the object takes its threads and its Theiler window (an int).
        const int threads = sweepranges::usefulThreads(threadteam::threadsFor(p.threads), Nemb);
        // Clamped rather than cast, so a window of 3000000000 becomes INT_MAX instead of wrapping
        // to a negative number.
        const int64_t w = std::min<int64_t>(std::max<int64_t>(p.w, INT_MIN), INT_MAX);
        sweepsetup::SweepInput in{p.x, p.y, p.ncols, p.m, p.t, p.kind, p.norm, Nemb, w, e,
                                  /*distPlot=*/false, /*keepPoints=*/false, /*oneRange=*/threads == 1};
        // These fields must be filled in before the setup is built from the input.
        in.secondColumns = columns(p);
        in.secondE = p.e2;
        in.neighbours = p.neighbours;
        in.threads = threads;
        const sweepsetup::SweepSetup setup(in);
        r.columnThresholds = setup.columnThresholds();
        std::function<void(int64_t)> columnsDone;
        // Left empty without a progress callback, which the sweep tests before calling.
        if (p.progress) columnsDone = [&](int64_t a) { p.progress(a, Nemb); };
        sweepranges::sweepColumns(setup.plan(), whole, threads, columnsDone);
        // Lines still running at the last column have no later column to end them, so they enter
        // histL here, before finishResult reads the counts.
        sweepcolumns::closeLastLines(whole.openLines, Nemb, whole.histL);
    }
    finishResult(r, whole, Nemb);
    return r;
}

}  // namespace secondseries

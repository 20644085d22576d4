// The sweep over all pairs of embedded vectors: one pass over the columns, each
// pair's distance computed once, several rows at a time (sweep_kernels.h); the
// diagonal lines, vertical lines and recurrence times are read from the bit
// masks of the decisions (sweep_columns.h). The results are those of the plain
// two-pass form, bit for bit, for any number of worker threads.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "fpstate.h"
#include "sweep_measures.h"
#include "sweep_columns.h"
#include "sweep_kernels.h"
#include "sweep_setup.h"
#include "tesk.h"

using sweepcolumns::ColumnSweeper;
using sweepcolumns::DiagonalJoin;
using sweepcolumns::RangeResult;
using sweepcolumns::SweepPlan;

namespace {

// Worker threads: the constructor's count, else TESK_THREADS (a positive
// integer; anything else is ignored), else one. At most one per column, and
// no more than is useful on any machine.
int threadCount(int requested, int64_t Nemb) {
    long long count = requested;
    if (count <= 0) {
        count = 1;
        if (const char* text = std::getenv("TESK_THREADS")) {
            long long value = 0;
            const char* end = text + std::strlen(text);
            auto parsed = std::from_chars(text, end, value);
            if (parsed.ec == std::errc() && parsed.ptr == end && end != text && value >= 1) count = value;
        }
    }
    const long long machineLimit = std::max<long long>(64, std::thread::hardware_concurrency());
    count = std::min({count, machineLimit, static_cast<long long>(std::max<int64_t>(Nemb, 1))});
    return static_cast<int>(count);
}

// The meter for column i is drawn once every column before i is done, so its
// text is the same however the columns are shared out.
class ProgressLine {
public:
    ProgressLine(const tesk& rp, int64_t Nemb) : rp_(rp), Nemb_(Nemb), step_(Nemb / 100) {}
    void columnsDone(int64_t done) {
        for (; next_ < Nemb_ && next_ <= done; ++next_)
            if (step_ == 0 || next_ % step_ == 0) rp_.progressmeter(next_, Nemb_, sweepProgressLabel);
    }

private:
    const tesk& rp_;
    int64_t Nemb_, step_, next_ = 0;
};

void addInto(std::vector<int64_t>& total, const std::vector<int64_t>& part) {
    for (size_t k = 0; k < total.size(); ++k) total[k] += part[k];
}

// Column ranges in order; with several threads each takes the next range
// that is free, so that uneven columns even out.
std::vector<RangeResult> columnRanges(int64_t Nemb, int threads) {
    const int64_t count = threads == 1 ? 1 : std::min<int64_t>(Nemb, 16 * static_cast<int64_t>(threads));
    std::vector<RangeResult> ranges(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k) {
        ranges[k].firstColumn = Nemb * k / count;
        ranges[k].endColumn = Nemb * (k + 1) / count;
    }
    return ranges;
}

// Takes in the ranges in column order: counts add up, point lists follow each
// other, diagonal lines that cross a range boundary are completed where they end.
class RangeJoin {
public:
    RangeJoin(tesk& rp, int64_t Nemb) : rp_(rp), diagonals_(Nemb) {}
    void add(const RangeResult& range) {
        std::lock_guard<std::mutex> lock(counts_);
        diagonals_.add(range, rp_.histL);
    }
    // The point lists one after the other, each freed once copied.
    void collectPoints(std::vector<RangeResult>& ranges) {
        if (ranges.size() == 1) {
            rp_.points.swap(ranges[0].points);
            return;
        }
        size_t total = 3;  // and the end triple
        for (const RangeResult& range : ranges) total += range.points.size();
        rp_.points.reserve(total);
        for (RangeResult& range : ranges) {
            rp_.points.insert(rp_.points.end(), range.points.begin(), range.points.end());
            std::vector<float>().swap(range.points);
        }
    }
    // One thread's counts, over all ranges it swept; threads may add theirs
    // while others are still sweeping.
    void addCounts(const ColumnSweeper& sweeper) {
        std::lock_guard<std::mutex> lock(counts_);
        addInto(rp_.histL, sweeper.histL);
        addInto(rp_.histV, sweeper.histV);
        addInto(rp_.histT1, sweeper.histT1);
        addInto(rp_.histT2, sweeper.histT2);
        rp_.nPoints += sweeper.nPoints;
    }
    void finish(const RangeResult& last) { diagonals_.finish(last, rp_.histL); }

private:
    tesk& rp_;
    DiagonalJoin diagonals_;
    std::mutex counts_;
};

// One thread: the progress meter is drawn column by column.
void sweepHere(const SweepPlan& plan, tesk& rp, ProgressLine* progress) {
    std::vector<RangeResult> ranges = columnRanges(plan.Nemb, 1);
    ColumnSweeper sweeper(plan);
    std::function<void(int64_t)> beforeColumn;
    if (progress) beforeColumn = [&](int64_t a) { progress->columnsDone(a); };
    sweeper.sweep(ranges[0], beforeColumn);
    RangeJoin join(rp, plan.Nemb);
    join.add(ranges[0]);
    join.addCounts(sweeper);
    join.finish(ranges[0]);
    join.collectPoints(ranges);
}

// Worker threads, this one among them, take the ranges in column order. The
// thread that finishes the range the join waits for takes in every range done
// from there on and draws the progress meter up to the first range not done.
void sweepOnThreads(const SweepPlan& plan, tesk& rp, int threads, ProgressLine* progress) {
    std::vector<RangeResult> ranges = columnRanges(plan.Nemb, threads);
    std::unique_ptr<bool[]> done(new bool[ranges.size()]());
    std::atomic<size_t> nextRange{0};
    std::atomic<bool> failed{false};
    std::exception_ptr failure;
    std::mutex mutex;  // guards done, joined, failure and the join
    size_t joined = 0;
    RangeJoin join(rp, plan.Nemb);
    // Freeing memory while other threads sweep would interrupt them all (the
    // address space changes), so each thread's state lives until the end.
    std::vector<std::unique_ptr<ColumnSweeper>> sweepers(static_cast<size_t>(threads));

    auto work = [&](int k) {
        DefaultFloatingPointState fpstate;
        try {
            sweepers[k] = std::make_unique<ColumnSweeper>(plan);
            ColumnSweeper& sweeper = *sweepers[k];
            for (size_t r; !failed && (r = nextRange++) < ranges.size();) {
                sweeper.sweep(ranges[r], nullptr);
                std::lock_guard<std::mutex> lock(mutex);
                done[r] = true;
                for (; joined < ranges.size() && done[joined]; ++joined) {
                    join.add(ranges[joined]);
                    if (progress) progress->columnsDone(ranges[joined].endColumn);
                }
            }
            join.addCounts(sweeper);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex);
            if (!failed) failure = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> workers;
    try {
        for (int k = 1; k < threads; ++k) workers.emplace_back(work, k);
    } catch (...) {  // no thread to be had: stop those that run, then report it
        failed = true;
        for (auto& worker : workers) worker.join();
        throw;
    }
    work(0);
    for (auto& worker : workers) worker.join();
    if (failure) std::rethrow_exception(failure);
    join.finish(ranges.back());
    join.collectPoints(ranges);
}

}  // namespace

float* tesk::rpvector() {
    DefaultFloatingPointState fpstate;
    // A series shorter than one embedded vector gives an empty plot.
    const int64_t vectors = Nemb > 0 ? Nemb : 0;
    startSweep(*this, vectors);
    ProgressLine progress(*this, vectors);

    if (vectors > 0) {
        const sweepsetup::SweepSetup setup({x, y, ncols, m, t, type, normType, vectors, w, e, distPlot, keepPoints != 0});
        const SweepPlan& plan = setup.plan();

        const int count = threadCount(threads, vectors);
        if (count == 1)
            sweepHere(plan, *this, silent ? nullptr : &progress);
        else
            sweepOnThreads(plan, *this, count, silent ? nullptr : &progress);
    }

    return finishSweep(*this, vectors);
}

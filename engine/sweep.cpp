// The sweep over all pairs of embedded vectors: one pass over the columns, each
// pair's distance computed once, several rows at a time (sweep_kernels.h); the
// diagonal lines, vertical lines and recurrence times are read from the bit
// masks of the decisions (sweep_block.h). The results are those of the plain
// two-pass form, bit for bit, for any number of worker threads.
#include <algorithm>
#include <atomic>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include "fpstate.h"
#include "sweep_block.h"
#include "sweep_kernels.h"
#include "tesk.h"

using sweepblock::BlockSweep;
using sweepblock::SweepPlan;

namespace {

const char* const progressLabel = "Calculate recurrence points";

// Largest float s whose single-precision square root is below e, found over the
// bit patterns (square roots grow with them), so that sqrtf(s) < e exactly when
// s <= limit; -1 when nothing passes (e <= 0, -0 or NaN). Above the root of the
// largest float it is the largest float: an overflowed sum never passes.
float squaredLimit(float e) {
    if (!(e > 0.0f)) return -1.0f;
    if (std::sqrt(FLT_MAX) < e) return FLT_MAX;
    auto fromBits = [](uint32_t bits) {
        float f;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    };
    uint32_t passes = 0, fails;  // sqrtf(+0) = 0 < e
    const float largest = FLT_MAX;
    std::memcpy(&fails, &largest, sizeof fails);
    while (fails - passes > 1) {
        uint32_t mid = passes + (fails - passes) / 2;
        if (std::sqrt(fromBits(mid)) < e)
            passes = mid;
        else
            fails = mid;
    }
    return fromBits(passes);
}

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

// Each data column of a series on its own, followed by zeros, so that the
// kernels read component c of vectors j, j+1, ... contiguously.
class TransposedSeries {
public:
    TransposedSeries(const std::vector<float>& series, int64_t N, int ncols)
        : stride_(static_cast<size_t>(N + sweepkernels::seriesPadding)),
          values_(stride_ * static_cast<size_t>(ncols), 0.0f) {
        for (int64_t p = 0; p < N; ++p)
            for (int q = 0; q < ncols; ++q)
                values_[static_cast<size_t>(q) * stride_ + static_cast<size_t>(p)] =
                    series[static_cast<size_t>(p) * ncols + q];
    }
    const float* column(int q) const { return values_.data() + static_cast<size_t>(q) * stride_; }

private:
    size_t stride_;
    std::vector<float> values_;
};

// Entry k = c*ncols + q of a kernel table: data column q shifted by c*t.
std::vector<const float*> componentStarts(const TransposedSeries& series, const tesk& rp, int components) {
    std::vector<const float*> starts;
    for (int k = 0; k < components; ++k)
        starts.push_back(series.column(k % rp.ncols) + static_cast<size_t>(k / rp.ncols) * rp.t);
    return starts;
}

// The meter for column i is drawn once every column before i is done, so its
// text is the same however the columns are shared out.
class ProgressLine {
public:
    ProgressLine(const tesk& rp, int64_t Nemb) : rp_(rp), Nemb_(Nemb), step_(Nemb / 100) {}
    void columnsDone(int64_t done) {
        for (; next_ < Nemb_ && next_ <= done; ++next_)
            if (step_ == 0 || next_ % step_ == 0) rp_.progressmeter(next_, Nemb_, progressLabel);
    }
    void finish() { rp_.progressmeter(Nemb_, Nemb_, progressLabel); }

private:
    const tesk& rp_;
    int64_t Nemb_, step_, next_ = 0;
};

void addInto(std::vector<int64_t>& total, const std::vector<int64_t>& part) {
    for (size_t k = 0; k < total.size(); ++k) total[k] += part[k];
}

// Joins the blocks in column order: counts add up, point lists follow each
// other, and a diagonal line that crosses a block boundary is completed where
// it ends.
void joinBlocks(tesk& rp, std::vector<std::unique_ptr<BlockSweep>>& blocks, int64_t Nemb) {
    BlockSweep& first = *blocks.front();
    std::vector<int64_t> lineStart = std::move(first.lineStart);
    rp.histL = std::move(first.histL);
    rp.histV = std::move(first.histV);
    rp.histT1 = std::move(first.histT1);
    rp.histT2 = std::move(first.histT2);
    rp.nPoints = first.nPoints;
    if (rp.keepPoints) {
        size_t total = 0;
        for (auto& block : blocks) total += block->points.size();
        rp.points = std::move(first.points);
        rp.points.reserve(total + 3);
    }
    for (size_t k = 1; k < blocks.size(); ++k) {
        BlockSweep& block = *blocks[k];
        addInto(rp.histL, block.histL);
        addInto(rp.histV, block.histV);
        addInto(rp.histT1, block.histT1);
        addInto(rp.histT2, block.histT2);
        rp.nPoints += block.nPoints;
        if (rp.keepPoints) {
            rp.points.insert(rp.points.end(), block.points.begin(), block.points.end());
            std::vector<float>().swap(block.points);
        }
        for (const auto& [diagonal, endColumn] : block.earlierLineEnds) rp.histL[endColumn - lineStart[diagonal]] += 2;
        const int64_t last = block.endColumn - 1;
        for (size_t word = 0; word < block.lastDiagonalRows.size(); ++word)
            for (uint64_t bits = block.lastDiagonalRows[word]; bits; bits &= bits - 1) {
                const int64_t i = last - (64 * static_cast<int64_t>(word) + __builtin_ctzll(bits));
                if (block.lineStart[i] != sweepblock::beganInEarlierBlock) lineStart[i] = block.lineStart[i];
            }
    }
    // Lines still running in the last column. Only a line over the whole main
    // diagonal has no mirror image and is counted once.
    const BlockSweep& lastBlock = *blocks.back();
    for (size_t word = 0; word < lastBlock.lastDiagonalRows.size(); ++word)
        for (uint64_t bits = lastBlock.lastDiagonalRows[word]; bits; bits &= bits - 1) {
            const int64_t i = Nemb - 1 - (64 * static_cast<int64_t>(word) + __builtin_ctzll(bits));
            const int64_t length = Nemb - lineStart[i];
            rp.histL[length] += length == Nemb ? 1 : 2;
        }
}

// Runs the blocks on their threads while this thread draws the progress line.
void sweepOnThreads(std::vector<std::unique_ptr<BlockSweep>>& blocks, ProgressLine* progress) {
    const size_t count = blocks.size();
    std::unique_ptr<std::atomic<int64_t>[]> done(new std::atomic<int64_t>[count]);
    for (size_t k = 0; k < count; ++k) done[k].store(0);
    std::vector<std::exception_ptr> failures(count);
    std::mutex mutex;
    std::condition_variable changed;
    auto notify = [&] {
        { std::lock_guard<std::mutex> lock(mutex); }
        changed.notify_one();
    };

    std::vector<std::thread> workers;
    for (size_t k = 0; k < count; ++k)
        workers.emplace_back([&, k] {
            DefaultFloatingPointState fpstate;
            BlockSweep& block = *blocks[k];
            try {
                block.run([](int64_t) {},
                          [&](int64_t a) {
                              done[k].store(a + 1 - block.firstColumn, std::memory_order_release);
                              if (progress) notify();
                          });
            } catch (...) {
                failures[k] = std::current_exception();
                done[k].store(block.endColumn - block.firstColumn);
                if (progress) notify();
            }
        });

    if (progress) {
        // Columns done from column 0 on without a gap.
        auto prefix = [&] {
            int64_t columns = 0;
            for (size_t k = 0; k < count; ++k) {
                int64_t d = done[k].load(std::memory_order_acquire);
                columns += d;
                if (d < blocks[k]->endColumn - blocks[k]->firstColumn) break;
            }
            return columns;
        };
        const int64_t all = blocks.back()->endColumn;
        int64_t shown = -1;
        for (;;) {
            int64_t now = prefix();
            if (now != shown) progress->columnsDone(now);
            shown = now;
            if (now == all) break;
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return prefix() != shown; });
        }
    }
    for (auto& worker : workers) worker.join();
    for (auto& failure : failures)
        if (failure) std::rethrow_exception(failure);
}

// The scalar measures and the cumulative histogram, from the histograms.
void finishMeasures(tesk& rp, int64_t Nemb) {
    rp.RR = rp.nPoints == 0 || rp.distPlot ? 0.0f : static_cast<float>(rp.nPoints) / static_cast<float>(Nemb * Nemb);
    rp.histL[Nemb + 1] = rp.histV[Nemb + 1] = rp.histT1[Nemb + 1] = rp.histT2[Nemb + 1] = rp.cumhistL[Nemb + 1] = -1;
    rp.L_max = 0;
    rp.V_max = 0;
    if (!rp.distPlot) {
        for (int64_t k = 0; k <= Nemb; ++k) {
            if (rp.histL[k] > 0) rp.L_max = k;
            if (rp.histV[k] > 0) rp.V_max = k;
        }
        // cumhistL[k] = sum over q >= k of (q-k+1)*histL[q]: from the top down,
        // each step adds the lines of length k or more once more.
        int64_t linesFromK = 0, segments = 0;
        for (int64_t k = Nemb; k >= 0; --k) {
            linesFromK += rp.histL[k];
            segments += linesFromK;
            rp.cumhistL[k] = segments;
        }
    }
    rp.DIV = rp.L_max > 0 ? 1.0f / static_cast<float>(rp.L_max) : -1.0f;
    auto meanTime = [&](const std::vector<int64_t>& hist) {
        int64_t weighted = 0, count = 0;
        for (int64_t k = 0; k <= Nemb; ++k) {
            weighted += k * hist[k];
            count += hist[k];
        }
        if (count == 0 || rp.distPlot) return 0.0f;
        return static_cast<float>(static_cast<double>(weighted) / static_cast<double>(count));
    };
    rp.T1 = meanTime(rp.histT1);
    rp.T2 = meanTime(rp.histT2);
}

}  // namespace

float* tesk::rpvector() {
    DefaultFloatingPointState fpstate;
    // A series shorter than one embedded vector gives an empty plot.
    const int64_t vectors = Nemb > 0 ? Nemb : 0;
    const size_t cells = static_cast<size_t>(vectors) + 2;
    histL.assign(cells, 0);
    histV.assign(cells, 0);
    cumhistL.assign(cells, 0);
    histT1.assign(cells, 0);
    histT2.assign(cells, 0);
    std::vector<float>().swap(points);
    nPoints = 0;
    ProgressLine progress(*this, vectors);

    if (vectors > 0) {
        // Order patterns compare the codes in the first value of each vector only.
        const int components = normType == OP ? 1 : m * ncols;
        const TransposedSeries first(x, N, ncols);
        std::unique_ptr<TransposedSeries> second;
        if (type != RP) second = std::make_unique<TransposedSeries>(y, N, ncols);
        const std::vector<const float*> firstStarts = componentStarts(first, *this, components);
        const std::vector<const float*> secondStarts =
            second ? componentStarts(*second, *this, components) : firstStarts;

        SweepPlan plan;
        plan.Nemb = vectors;
        plan.w = w;
        plan.firstLineDiagonal = w > 0 ? w : 0;
        plan.distPlot = distPlot;
        plan.keepPoints = keepPoints != 0;
        plan.job.components = components;
        plan.job.e = e;
        plan.job.squaredLimit = squaredLimit(e);
        plan.job.joint = type == JRP;
        // RP: x against x; CRP: x against y; JRP: x against x and y against y.
        plan.job.sides[0] = {firstStarts.data(), type == CRP ? secondStarts.data() : firstStarts.data()};
        plan.job.sides[1] = {secondStarts.data(), secondStarts.data()};
        plan.kernel = sweepkernels::selectKernel(normType, type == JRP);

        const int count = threadCount(threads, vectors);
        std::vector<std::unique_ptr<BlockSweep>> blocks;
        for (int k = 0; k < count; ++k)
            blocks.push_back(std::make_unique<BlockSweep>(plan, vectors * k / count, vectors * (k + 1) / count));
        if (count == 1)
            blocks[0]->run(
                [&](int64_t a) {
                    if (!silent) progress.columnsDone(a);
                },
                [](int64_t) {});
        else
            sweepOnThreads(blocks, silent ? nullptr : &progress);
        joinBlocks(*this, blocks, vectors);
    }

    if (!silent) progress.finish();
    if (keepPoints) points.insert(points.end(), {-9999.0f, -9999.0f, -9999.0f});
    finishMeasures(*this, vectors);
    if (!silent) std::fputc('\n', stdout);
    return keepPoints ? points.data() : nullptr;
}

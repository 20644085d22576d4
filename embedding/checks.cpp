// Input checks and the task threads of the embedding estimates.
#include "checks.h"

#include <atomic>
#include <cmath>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace embedding {
namespace detail {

// The order matters: ncols is checked before it divides, and whole rows before N is taken from the
// quotient. An empty series passes the row check with N = 0 and is refused by any positive fewest.
void checkSeries(const std::vector<float>& x, int ncols, int64_t fewest) {
    if (ncols < 1) throw std::invalid_argument("ncols must be at least 1");
    if (x.size() % static_cast<size_t>(ncols) != 0)
        throw std::invalid_argument("the series has " + std::to_string(x.size()) + " values, not a whole number of rows of " +
                                    std::to_string(ncols) + " columns");
    const int64_t N = static_cast<int64_t>(x.size() / static_cast<size_t>(ncols));
    if (N < fewest)
        throw std::invalid_argument("the series has " + std::to_string(N) + " data points; these estimates need at least " +
                                    std::to_string(fewest));
    // Values lie row by row, so a flat index gives both places: k = 7 with 3 columns is data point
    // 2, column 1.
    for (size_t k = 0; k < x.size(); ++k)
        if (!std::isfinite(x[k]))
            throw std::invalid_argument("data point " + std::to_string(k / static_cast<size_t>(ncols)) + " (from 0), column " +
                                        std::to_string(k % static_cast<size_t>(ncols)) +
                                        " is not a finite number; the embedding estimates need finite values (drop or fill the gap)");
}

void checkSettings(const EmbeddingSettings& s) {
    if (s.maxDelay < 1) throw std::invalid_argument("maxDelay must be at least 1");
    // At the upper limit a thread's table has 1024 * 1024 counts of 8 bytes, 8 MiB. Box numbers up
    // to 1023 also fit the uint16_t that delay.cpp stores them in.
    if (s.boxes < 2 || s.boxes > 1024)
        throw std::invalid_argument("boxes must lie in 2 .. 1024 (each thread holds boxes^2 counts)");
    if (s.maxDimension < 1) throw std::invalid_argument("maxDimension must be at least 1");
    if (s.delay < 0) throw std::invalid_argument("delay must be at least 1 (0: the suggested delay)");
    if (s.fnnNorm != tesk::EUCLIDEAN && s.fnnNorm != tesk::MAX)
        throw std::invalid_argument("false nearest neighbours take the Euclidean or the maximum norm");
    // Written as a negated comparison so that NaN, for which every comparison is false, is refused
    // too.
    if (!(s.ratioTolerance > 0) || !(s.sizeTolerance > 0))
        throw std::invalid_argument("ratioTolerance and sizeTolerance must be positive");
    if (!(s.fnnLevel > 0 && s.fnnLevel <= 1)) throw std::invalid_argument("fnnLevel must lie in (0, 1]");
    if (!(s.caoTolerance > 0)) throw std::invalid_argument("caoTolerance must be positive");
    if (s.threads < 0) throw std::invalid_argument("threads must be at least 0 (0: every core)");
}

int threadsFor(int wanted, int64_t tasks) {
    int threads = wanted;
    // hardware_concurrency may return 0 when it can't tell; the next line turns that into one
    // thread.
    if (threads == 0) threads = static_cast<int>(std::thread::hardware_concurrency());
    if (threads < 1) threads = 1;
    if (tasks < threads) threads = static_cast<int>(tasks < 1 ? 1 : tasks);
    return threads;
}

void forTasks(int64_t tasks, int threads, const std::function<void(int64_t)>& task,
              const recurrence::Progress& progress) {
    std::atomic<int64_t> next{0};
    std::atomic<int64_t> done{0};
    std::atomic<bool> failed{false};
    std::exception_ptr first;
    std::mutex firstLock;
    // The body catches everything, because an exception leaving a std::thread ends the process.
    const auto work = [&](bool caller) {
        try {
            // The atomic next++ gives each k to one thread only. A failure stops new tasks from
            // starting, while those already running finish.
            for (int64_t k = next++; k < tasks && !failed; k = next++) {
                task(k);
                const int64_t finished = ++done;
                // Reporting only from the caller spares the handler any locking; the count still
                // includes the other threads' tasks.
                if (caller && progress) progress(finished, tasks);
            }
        } catch (...) {
            std::lock_guard<std::mutex> hold(firstLock);
            if (!first) first = std::current_exception();
            failed = true;
        }
    };
    std::vector<std::thread> team;
    // Starts at 1 because the calling thread is itself a member of the team.
    for (int k = 1; k < threads; ++k) team.emplace_back(work, false);
    work(true);
    // Joining comes before the rethrow, since the workers use this function's locals by reference.
    for (auto& member : team) member.join();
    if (first) std::rethrow_exception(first);
    // The caller may run out of tasks while others still work, so the full count is reported once
    // more here.
    if (progress) progress(tasks, tasks);
}

// Pools all columns around one common mean and divides by the number of values: {1, 3} has mean 2
// and spread 1. x must not be empty.
double spread(const std::vector<float>& x) {
    double sum = 0;
    for (float v : x) sum += v;
    const double mean = sum / static_cast<double>(x.size());
    double squares = 0;
    for (float v : x) squares += (v - mean) * (v - mean);
    return std::sqrt(squares / static_cast<double>(x.size()));
}

}  // namespace detail
}  // namespace embedding

// Windows along the main diagonal. Each window is an independent run on the
// data points it covers, so its result is that of an object built on the cut
// series by construction; the windows are spread over the worker threads and
// handed over in window order from the calling thread.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "second_series.h"
#include "tesk.h"
#include "textformat.h"
#include "thread_team.h"
#include "window_cut.h"

using textformat::integer;

namespace recurrence {

int64_t windowCount(int64_t Nemb, int64_t width, int64_t step) {
    if (width < 1 || step < 1 || width > Nemb) return 0;
    return (Nemb - width) / step + 1;
}

// Everything is checked before the first window runs, so a refusal never
// arrives from a worker halfway through.
void checkWindows(const Parameters& p, const WindowSettings& windowing) {
    std::string problem =
        tesk::embeddingProblem(static_cast<long long>(p.x.size()), p.ncols, p.m, p.t, p.norm);
    if (!problem.empty()) throw std::invalid_argument(problem);
    problem = secondseries::problem(p);
    if (!problem.empty()) throw std::invalid_argument(secondseries::sentence(problem));
    // The object would warn once per window and compare the raw values.
    if (p.norm == tesk::OP && static_cast<long long>(p.m) * p.ncols == 1)
        throw std::invalid_argument(
            "Order patterns of m = 1 and 1 column have a single value per vector and no pattern; "
            "use m of 2 or more, or another norm.");
    const int64_t Nemb = embeddedVectors(p);
    if (windowing.width < 1)
        throw std::invalid_argument("The window width " + integer(windowing.width) +
                                    " must be at least 1 embedded vector.");
    if (windowing.width > Nemb)
        throw std::invalid_argument("The window width " + integer(windowing.width) + " exceeds the " + integer(Nemb) +
                                    " embedded vectors of the series; use a width of at most " + integer(Nemb) + ".");
    if (windowing.step < 1)
        throw std::invalid_argument("The window step " + integer(windowing.step) +
                                    " must be at least 1 embedded vector.");
    if (p.neighbours != 0 && windowing.rate != 0)
        throw std::invalid_argument("A rate and local thresholds (neighbours) are two ways to a threshold that "
                                    "exclude each other; give rate = 0, or neighbours = 0.");
    if (windowing.rate != 0) {
        if (!(windowing.rate > 0 && windowing.rate <= 1))
            throw std::invalid_argument("The recurrence rate " + textformat::general(windowing.rate) +
                                        " is outside (0, 1]; give a rate above 0 and at most 1, or 0 to use the threshold e.");
        if (p.norm == tesk::OP)
            throw std::invalid_argument("Order patterns have a fixed threshold, so no rate can choose one; "
                                        "give no rate, or use another norm.");
        if (windowing.rate2 != 0 && p.kind != tesk::JRP)
            throw std::invalid_argument("A second rate belongs to a joint plot, whose second series is measured on "
                                        "its own; give rate2 = 0 for an RP or CRP.");
        if (windowing.rate2 != 0 && !(windowing.rate2 > 0 && windowing.rate2 <= 1))
            throw std::invalid_argument("The second recurrence rate " + textformat::general(windowing.rate2) +
                                        " is outside (0, 1]; give a rate above 0 and at most 1, or 0 for one joint rate.");
        if (windowing.rate2 == 0 && p.e2)
            throw std::invalid_argument("A joint rate counts one distance per pair, which a threshold per series (e2) "
                                        "does not have; give rate2 for the second series, or leave e2 unset.");
    } else if (windowing.rate2 != 0) {
        throw std::invalid_argument("The second rate " + textformat::general(windowing.rate2) +
                                    " needs a first rate; give rate as well, or rate2 = 0.");
    } else if (p.neighbours == 0 && (std::isnan(windowing.e) || windowing.e < 0)) {
        throw std::invalid_argument("The threshold e = " + textformat::general(windowing.e) +
                                    " asks for distance plots, which are not offered in windows; "
                                    "use a threshold of 0 or more, or a rate.");
    }
}

// Window k on its own: the data points it covers, cut from both series, and
// its threshold.
WindowCut cutWindow(const Parameters& p, const WindowSettings& windowing, int64_t k, int threads) {
    WindowCut window;
    window.first_vector = k * windowing.step;
    window.last_vector = window.first_vector + windowing.width - 1;
    window.first_point = window.first_vector;
    window.last_point = window.last_vector + (static_cast<int64_t>(p.m) - 1) * p.t;

    Parameters& cut = window.cut;
    auto cutOut = [&](const std::vector<float>& series, int ncols) {
        const size_t begin = static_cast<size_t>(window.first_point) * static_cast<size_t>(ncols);
        const size_t end = static_cast<size_t>(window.last_point + 1) * static_cast<size_t>(ncols);
        return std::vector<float>(series.begin() + begin, series.begin() + end);
    };
    cut.x = cutOut(p.x, p.ncols);
    if (p.kind != tesk::RP) cut.y = cutOut(p.y, secondseries::columns(p));
    cut.ncols = p.ncols;
    cut.ncols2 = p.ncols2;
    cut.e2 = p.e2;
    cut.more = p.more;
    cut.m = p.m;
    cut.t = p.t;
    cut.kind = p.kind;
    cut.norm = p.norm;
    cut.w = p.w;
    cut.threads = threads;
    cut.neighbours = p.neighbours;  // each window's own thresholds, from its cut series

    float& e = window.e;
    e = windowing.e;
    if (windowing.rate > 0) {
        try {
            if (windowing.rate2 > 0) {
                e = thresholdForRate(seriesAlone(cut, 0), windowing.rate).e;
                cut.e2 = thresholdForRate(seriesAlone(cut, 1), windowing.rate2).e;
            } else {
                e = thresholdForRate(cut, windowing.rate).e;
            }
        } catch (const std::invalid_argument& error) {
            throw std::invalid_argument("Window " + integer(k) + " (vectors " + integer(window.first_vector) +
                                        " to " + integer(window.last_vector) + "): " + error.what());
        }
    }
    return window;
}

namespace {

WindowResult runWindow(const Parameters& p, const WindowSettings& windowing, int64_t k, int threads) {
    const WindowCut cut = cutWindow(p, windowing, k, threads);
    WindowResult window;
    window.first_vector = cut.first_vector;
    window.last_vector = cut.last_vector;
    window.first_point = cut.first_point;
    window.last_point = cut.last_point;
    window.result = run(cut.cut, cut.e);
    return window;
}

// Worker threads compute windows taken from a counter; the calling thread
// hands them over in window order. A worker does not start a window more than
// `lead` ahead of the next one to hand over, which bounds the results held.
class WindowPool {
public:
    WindowPool(const Parameters& p, const WindowSettings& windowing, int64_t count, int workers, int threadsPerWindow)
        : p_(p), windowing_(windowing), count_(count), lead_(4 * static_cast<int64_t>(workers)),
          threadsPerWindow_(threadsPerWindow), ready_(static_cast<size_t>(count)) {
        try {
            for (int k = 0; k < workers; ++k) workers_.emplace_back([this] { work(); });
        } catch (...) {  // no thread to be had: stop those that run, then report it
            stop();
            throw;
        }
    }
    ~WindowPool() { stop(); }

    void handOver(const WindowHandler& onWindow, const Progress& progress) {
        for (int64_t k = 0; k < count_; ++k) {
            std::unique_ptr<WindowResult> window;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] { return failure_ || ready_[k]; });
                if (failure_) break;
                window = std::move(ready_[k]);
                handed_ = k + 1;
            }
            changed_.notify_all();
            onWindow(std::move(*window));
            if (progress) progress(k + 1, count_);
        }
        stop();
        if (failure_) std::rethrow_exception(failure_);
    }

private:
    void work() {
        try {
            for (int64_t k; !failed_ && (k = next_++) < count_;) {
                {
                    std::unique_lock<std::mutex> lock(mutex_);
                    changed_.wait(lock, [&] { return failed_ || k < handed_ + lead_; });
                }
                if (failed_) break;
                auto window = std::make_unique<WindowResult>(runWindow(p_, windowing_, k, threadsPerWindow_));
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    ready_[k] = std::move(window);
                }
                changed_.notify_all();
            }
        } catch (...) {
            fail(std::current_exception());
        }
    }

    void fail(std::exception_ptr failure) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_) failure_ = failure;
            failed_ = true;
        }
        changed_.notify_all();
    }

    // Also when handing over stops early (the handler threw): workers must not
    // outlive the pool.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failed_ = true;
        }
        changed_.notify_all();
        for (auto& worker : workers_)
            if (worker.joinable()) worker.join();
    }

    const Parameters& p_;
    const WindowSettings& windowing_;
    const int64_t count_, lead_;
    const int threadsPerWindow_;
    std::atomic<int64_t> next_{0};
    std::atomic<bool> failed_{false};
    std::mutex mutex_;  // guards ready_, handed_, failure_ and the waits
    std::condition_variable changed_;
    std::vector<std::unique_ptr<WindowResult>> ready_;
    int64_t handed_ = 0;
    std::exception_ptr failure_;
    std::vector<std::thread> workers_;
};

}  // namespace

void windows(const Parameters& p, const WindowSettings& windowing, const WindowHandler& onWindow) {
    checkWindows(p, windowing);
    const int64_t count = windowCount(embeddedVectors(p), windowing.width, windowing.step);
    const int threads = threadteam::threadsFor(p.threads);
    // A window per thread while there are enough of them; fewer windows than
    // threads share the threads out among their sweeps.
    const int workers = static_cast<int>(std::min<int64_t>(threads, count));
    const int threadsPerWindow = std::max(1, threads / workers);
    if (workers == 1) {
        for (int64_t k = 0; k < count; ++k) {
            onWindow(runWindow(p, windowing, k, threadsPerWindow));
            if (p.progress) p.progress(k + 1, count);
        }
        return;
    }
    WindowPool pool(p, windowing, count, workers, threadsPerWindow);
    pool.handOver(onWindow, p.progress);
}

std::vector<WindowResult> windows(const Parameters& p, const WindowSettings& windowing) {
    std::vector<WindowResult> all;
    all.reserve(static_cast<size_t>(windowCount(embeddedVectors(p), windowing.width, windowing.step)));
    windows(p, windowing, [&](WindowResult&& window) { all.push_back(std::move(window)); });
    return all;
}

}  // namespace recurrence

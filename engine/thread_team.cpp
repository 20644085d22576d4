// Worker threads of the parallel loops (see thread_team.h).
#include "thread_team.h"

#include <algorithm>
#include <thread>
#include <vector>

#include "fpstate.h"

namespace threadteam {

int threadsFor(int requested) {
    return requested > 0 ? requested : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

void ThreadTeam::run(int threads, const std::function<void(int member)>& work) {
    auto member = [&](int k) {
        DefaultFloatingPointState fpstate;
        try {
            work(k);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failed_) failure_ = std::current_exception();
            failed_ = true;
        }
    };
    std::vector<std::thread> workers;
    try {
        for (int k = 1; k < threads; ++k) workers.emplace_back(member, k);
    } catch (...) {  // no thread to be had: stop those that run, then report it
        failed_ = true;
        for (auto& worker : workers) worker.join();
        throw;
    }
    member(0);
    for (auto& worker : workers) worker.join();
    if (failure_) std::rethrow_exception(failure_);
}

}  // namespace threadteam

// A team of worker threads for the library's parallel loops: the calling
// thread works as member 0, every member under the default floating-point
// state, and a failure in any member stops the others and reaches the caller.
#ifndef TESK_THREAD_TEAM_H
#define TESK_THREAD_TEAM_H

#include <atomic>
#include <exception>
#include <functional>
#include <mutex>

namespace threadteam {

// Worker threads for a requested count: the count itself, or every core for 0.
int threadsFor(int requested);

class ThreadTeam {
public:
    // Runs work(member) for members 0 .. threads - 1, member 0 on this thread,
    // and returns when all have ended. The first exception a member throws, or
    // the failure to start a thread, is thrown here after the others ended.
    void run(int threads, const std::function<void(int member)>& work);

    // True once a member has failed: work checks it before taking more, so
    // that the others end soon.
    bool failed() const { return failed_; }

private:
    std::atomic<bool> failed_{false};
    std::mutex mutex_;  // guards failure_
    std::exception_ptr failure_;
};

}  // namespace threadteam

#endif

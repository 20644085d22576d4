// The library's worker threads: every member runs once, a failure in any
// member reaches the caller after all have ended, and the parallel entry
// points pass on what their progress callback throws instead of losing it or
// ending the process.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tesk.h"
#include "thread_team.h"

namespace {

TEST(ThreadTeam, RunsEveryMemberOnceWithMemberZeroOnTheCaller) {
    for (int threads : {1, 2, 7}) {
        std::vector<std::atomic<int>> runs(static_cast<size_t>(threads));
        std::thread::id zero;
        threadteam::ThreadTeam team;
        team.run(threads, [&](int member) {
            ++runs[static_cast<size_t>(member)];
            if (member == 0) zero = std::this_thread::get_id();
        });
        for (const auto& count : runs) EXPECT_EQ(count, 1) << threads;
        EXPECT_EQ(zero, std::this_thread::get_id());
        EXPECT_FALSE(team.failed());
    }
}

TEST(ThreadTeam, AFailingMemberStopsTheOthersAndReachesTheCaller) {
    threadteam::ThreadTeam team;
    std::atomic<int> tasks{0};
    try {
        team.run(4, [&](int member) {
            if (member == 2) throw std::runtime_error("member 2");
            while (!team.failed()) ++tasks;  // would never end unless told to stop
        });
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "member 2");
    }
    EXPECT_TRUE(team.failed());
}

TEST(ThreadTeam, ParallelEntryPointsPassOnWhatProgressThrows) {
    recurrence::Parameters p;
    for (int k = 0; k < 600; ++k) p.x.push_back(static_cast<float>(k % 17) * 0.1f);
    p.threads = 4;
    p.progress = [](int64_t, int64_t) { throw std::runtime_error("stop"); };
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"correlationSum", [&] { recurrence::correlationSum(p, {0.3f}); }},
        {"recurrenceBlocks", [&] { recurrence::recurrenceBlocks(p, 0.3f, 16); }},
        {"sweepRange", [&] { recurrence::sweepRange(p, 0.3f, 0, 600); }},
    };
    for (const auto& call : calls) EXPECT_THROW(call.second(), std::runtime_error) << call.first;
}

}  // namespace

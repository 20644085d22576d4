// Windows along the main diagonal: each window must be, bit for bit, the
// object built on the data points it covers, for any thread count; the window
// fields and count follow the width and step; bad requests are refused before
// any window runs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <limits>
#include <random>
#include <stdexcept>
#include <system_error>
#include <string>
#include <thread>
#include <vector>

#include "result_compare.h"
#include "tesk.h"

namespace {

using recurrence::Parameters;
using recurrence::Result;
using recurrence::WindowResult;
using recurrence::WindowSettings;
using resultcompare::bitsOf;
using resultcompare::expectSameResult;

const float nan = std::numeric_limits<float>::quiet_NaN();

// The data points of one window, cut from both series.
Parameters cutOf(const Parameters& p, const WindowResult& window) {
    // Starts from a full copy so that the norm, embedding and w carry over unchanged, then
    // replaces the series with the points of the window.
    Parameters cut = p;
    const auto begin = static_cast<std::ptrdiff_t>(window.first_point * p.ncols);
    // Points are turned into values, and last_point is inclusive: with ncols = 2, points 10 to 14
    // are values 20 to 29, and the end lies at 30.
    const auto end = static_cast<std::ptrdiff_t>((window.last_point + 1) * p.ncols);
    cut.x.assign(p.x.begin() + begin, p.x.begin() + end);
    if (p.kind != tesk::RP) cut.y.assign(p.y.begin() + begin, p.y.begin() + end);
    cut.threads = 1;
    return cut;
}

// Builds the reference for one window from nothing but its own points. The threshold is a separate
// argument because under a rate each window has its own.
tesk objectOnWindow(const Parameters& p, const WindowResult& window, float e) {
    const Parameters cut = cutOf(p, window);
    return tesk(cut.x, p.kind == tesk::RP ? cut.x : cut.y, p.ncols, p.m, p.t, e, static_cast<int>(p.w), p.kind,
                p.norm, 1, 0, 1);
}

// Values with ties, plain noise and, now and then, NaN and infinity.
std::vector<float> randomSeries(std::mt19937& random, size_t values) {
    const bool ties = random() % 2 == 0, gaps = random() % 3 == 0;
    std::vector<float> s(values);
    for (float& v : s) {
        // The plain branch keeps the upper 24 bits of the draw and divides by 2^24, which a float
        // holds exactly, so values stay below 1. The other branch has only four levels.
        v = ties ? static_cast<float>(random() % 4) * 0.25f : static_cast<float>(random() >> 8) / 16777216.0f;
        if (gaps && random() % 15 == 0) v = random() % 2 ? nan : INFINITY;
    }
    return s;
}

// A drawn case together with the text that identifies it in failure messages.
struct RandomCase {
    Parameters p;
    WindowSettings windowing;
    std::string text;
};

RandomCase randomCase(std::mt19937& random) {
    RandomCase c;
    Parameters& p = c.p;
    // The casts rely on the kinds being numbered 0 to 2 and the norms 0 to 3.
    p.kind = static_cast<tesk::rptype>(random() % 3);
    p.norm = static_cast<tesk::norm>(random() % 4);
    p.ncols = 1 + static_cast<int>(random() % 2);
    p.m = 1 + static_cast<int>(random() % 3);
    // An order pattern needs at least two values to compare, and a vector of one is refused before
    // any window runs.
    if (p.norm == tesk::OP && p.m * p.ncols == 1) p.m = 2;
    p.t = 1 + static_cast<int>(random() % 3);
    const int64_t Nemb = 20 + static_cast<int64_t>(random() % 140);
    const size_t values = static_cast<size_t>((Nemb + (p.m - 1) * p.t) * p.ncols);
    p.x = randomSeries(random, values);
    if (p.kind != tesk::RP) p.y = randomSeries(random, values);
    p.threads = static_cast<int>(random() % 4);  // 0: every core

    // The width never exceeds the number of vectors, so every case has at least one window.
    const int64_t W = 1 + static_cast<int64_t>(random() % static_cast<unsigned>(Nemb));
    // The steps cover windows shifted by one vector, overlapping by about half, touching, and
    // separated by a gap.
    const int64_t steps[] = {1, std::max<int64_t>(1, W / 2), W, W + 1 + static_cast<int64_t>(random() % 7)};
    c.windowing.width = W;
    c.windowing.step = steps[random() % 4];
    // w applies inside each window, so the limits depend on W: at W or more no pair of the window
    // is counted, and W - 1 leaves only its corners once W is 3 or more.
    const int64_t theiler[] = {-2, 0, 1, 1, 2, 5, W - 1, W, W + 2};
    p.w = theiler[random() % 9];
    const float thresholds[] = {0.0f, 0.1f, 0.25f, 0.3f, 0.6f, 1.0f, INFINITY};
    c.windowing.e = thresholds[random() % 7];

    c.text = "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " ncols " +
             std::to_string(p.ncols) + " m " + std::to_string(p.m) + " t " + std::to_string(p.t) + " w " +
             std::to_string(p.w) + " Nemb " + std::to_string(Nemb) + " W " + std::to_string(W) + " S " +
             std::to_string(c.windowing.step) + " e " + std::to_string(c.windowing.e) + " threads " +
             std::to_string(p.threads);
    return c;
}

#ifdef NDEBUG
constexpr int randomCases = 300;
#else
constexpr int randomCases = 25;  // the sanitizer build is much slower
#endif

TEST(Windows, EachWindowIsTheObjectOnItsCutSeries) {
    std::mt19937 random(15);
    for (int round = 0; round < randomCases; ++round) {
        RandomCase c = randomCase(random);
        const std::vector<WindowResult> all = recurrence::windows(c.p, c.windowing);
        const int64_t Nemb = recurrence::embeddedVectors(c.p);
        // The division drops a window that would run past the end: 100 vectors with width 30 and
        // step 20 give 70 / 20 + 1 = 4 windows, starting at 0, 20, 40 and 60.
        ASSERT_EQ(static_cast<int64_t>(all.size()), (Nemb - c.windowing.width) / c.windowing.step + 1) << c.text;
        for (size_t k = 0; k < all.size(); ++k) {
            const WindowResult& window = all[k];
            const std::string where = c.text + " window " + std::to_string(k);
            ASSERT_EQ(window.first_vector, static_cast<int64_t>(k) * c.windowing.step) << where;
            ASSERT_EQ(window.last_vector, window.first_vector + c.windowing.width - 1) << where;
            ASSERT_EQ(window.first_point, window.first_vector) << where;
            // The last vector reaches (m - 1) * t points further: vectors 0 to 9 with m = 3 and t
            // = 2 cover points 0 to 13. A cut without these points would embed to fewer vectors.
            ASSERT_EQ(window.last_point, window.last_vector + (c.p.m - 1) * c.p.t) << where;
            ASSERT_LE(window.last_vector, Nemb - 1) << where;
            const tesk rp = objectOnWindow(c.p, window, c.windowing.e);
            ASSERT_EQ(rp.Nemb, c.windowing.width) << where;
            expectSameResult(window.result, recurrence::resultOf(rp), where);
            const long l_min = 1 + static_cast<long>(random() % 4), v_min = 1 + static_cast<long>(random() % 4);
            // The measures computed from the stored result must agree with the object's own
            // methods. Bits are compared so that an undefined measure, NaN on both sides, also
            // matches.
            const recurrence::Measures mm = recurrence::measures(window.result, l_min, v_min);
            EXPECT_EQ(bitsOf(mm.DET), bitsOf(rp.det(l_min))) << where;
            EXPECT_EQ(bitsOf(mm.L), bitsOf(rp.l_mean(l_min))) << where;
            EXPECT_EQ(bitsOf(mm.LAM), bitsOf(rp.lam(v_min))) << where;
            EXPECT_EQ(bitsOf(mm.TT), bitsOf(rp.tt(v_min))) << where;
            // Ends at the first failing window, because the EXPECT checks alone would carry on and
            // report the same fault for many more.
            if (testing::Test::HasFailure()) return;
        }
    }
}

TEST(Windows, CountDropsTheLastPartialWindow) {
    struct Row {
        int64_t Nemb, width, step, count;
    };
    // Width 4 and step 3 on 10 vectors fit at 0, 3 and 6; width 5 fits only at 0 and 3, as a start
    // at 6 would need an eleventh vector. Requests that make no sense count 0, including a step of
    // 0, which must not reach the division.
    const Row rows[] = {
        {10, 10, 1, 1},   {10, 10, 50, 1}, {10, 1, 1, 10},    {10, 3, 3, 3},  {10, 4, 3, 3},
        {10, 5, 3, 2},    {10, 3, 20, 1},  {100000, 2000, 100, 981},         {10, 11, 1, 0},
        {10, 0, 1, 0},    {10, 3, 0, 0},   {0, 1, 1, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(recurrence::windowCount(row.Nemb, row.width, row.step), row.count)
            << "Nemb " << row.Nemb << " W " << row.width << " S " << row.step;
}

// A series in which the windows differ from each other, so that a result
// stored under the wrong index shows.
Parameters driftingSeries(size_t points) {
    Parameters p;
    p.x.resize(points);
    float v = 0.3f;
    for (size_t i = 0; i < points; ++i) {
        // The factor of the logistic map climbs from 3.6 to just below 4. Staying below 4 keeps
        // the values between 0 and 1, and the climb makes later windows differ from earlier ones.
        const float r = 3.6f + 0.4f * static_cast<float>(i) / static_cast<float>(points);
        p.x[i] = v = r * v * (1.0f - v);
    }
    p.m = 2;
    return p;
}

TEST(Windows, ResultsAndProgressDoNotDependOnThreads) {
    Parameters p = driftingSeries(1500);
    // The fields are width, step, threshold and rate; a rate of 0 means that the fixed threshold
    // applies.
    const WindowSettings windowing{200, 37, 0.05f, 0};
    p.threads = 1;
    const std::vector<WindowResult> one = recurrence::windows(p, windowing);
    ASSERT_EQ(one.size(), static_cast<size_t>(recurrence::windowCount(recurrence::embeddedVectors(p), 200, 37)));
    // 64 threads exceed the number of windows, which is at most 36 for 1500 points, so some
    // threads have no window of their own.
    for (int threads : {2, 5, 64, 0}) {
        p.threads = threads;
        std::vector<int64_t> done;
        const std::thread::id caller = std::this_thread::get_id();
        bool onCaller = true;
        // The callback writes to plain locals without a lock, which holds only if it runs on the
        // calling thread; onCaller records just that, along with the total.
        p.progress = [&](int64_t d, int64_t total) {
            done.push_back(d);
            onCaller = onCaller && std::this_thread::get_id() == caller && total == static_cast<int64_t>(one.size());
        };
        const std::vector<WindowResult> many = recurrence::windows(p, windowing);
        ASSERT_EQ(many.size(), one.size());
        for (size_t k = 0; k < one.size(); ++k) {
            EXPECT_EQ(many[k].first_vector, one[k].first_vector);
            expectSameResult(many[k].result, one[k].result, "threads " + std::to_string(threads) + " window " +
                                                                std::to_string(k));
        }
        EXPECT_TRUE(onCaller) << "threads " << threads;
        ASSERT_EQ(done.size(), one.size());
        // There is one report per window, rising by exactly one, whichever thread finished the
        // window.
        for (size_t k = 0; k < done.size(); ++k) EXPECT_EQ(done[k], static_cast<int64_t>(k + 1));
    }
    // Few wide windows share the threads out among their sweeps.
    p.threads = 8;
    // The callback refers to locals of the loop that has just ended, so it must be removed before
    // the next call.
    p.progress = nullptr;
    const WindowSettings wide{1300, 100, 0.05f, 0};
    const std::vector<WindowResult> shared = recurrence::windows(p, wide);
    // With two windows for eight threads, the work can only be spread by dividing up each window.
    ASSERT_EQ(shared.size(), 2u);
    for (const WindowResult& window : shared)
        expectSameResult(window.result, recurrence::resultOf(objectOnWindow(p, window, wide.e)), "wide window");
}

TEST(Windows, HandlerGetsEveryWindowInOrderAndItsExceptionStopsTheWork) {
    Parameters p = driftingSeries(3000);
    p.threads = 4;
    const WindowSettings windowing{100, 10, 0.05f, 0};
    int64_t next = 0;
    // The threads may finish windows in another order, yet the handler must see them by rising
    // start: 0, 10, 20 and so on.
    recurrence::windows(p, windowing, [&](WindowResult&& window) {
        EXPECT_EQ(window.first_vector, next * windowing.step);
        ++next;
    });
    EXPECT_EQ(next, recurrence::windowCount(recurrence::embeddedVectors(p), windowing.width, windowing.step));

    int64_t handed = 0;
    EXPECT_THROW(recurrence::windows(p, windowing,
                                     [&](WindowResult&&) {
                                         if (++handed == 3) throw std::runtime_error("disk full");
                                     }),
                 std::runtime_error);
    // The count would be higher if a window were still handed over after the handler had thrown.
    EXPECT_EQ(handed, 3);
}

// Worker threads that cannot start, or cannot get their memory, under an
// address-space limit: the call either computes or throws one exception, never
// aborts. Run in a child process; the limit does not work under the address
// sanitizer, which reserves its shadow memory up front.
TEST(Windows, WorkersBeyondAMemoryLimitEndInOneException) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address-space limit not usable under the address sanitizer";
#endif
    Parameters p = driftingSeries(3000);
    p.threads = 64;
    const WindowSettings windowing{500, 10, 0.05f, 0};
    long pages = 0;
    {
        // The first field of statm is the size of the whole address space in pages, the same
        // quantity that RLIMIT_AS limits.
        std::ifstream statm("/proc/self/statm");
        statm >> pages;
    }
    ASSERT_GT(pages, 0);
    // The limit would otherwise stay in force for the tests that follow, and an abort would end
    // the whole test program.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Room for a few thread stacks of 8 MB, not for 64.
        const rlim_t limit = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (48u << 20);
        const struct rlimit rl = {limit, limit};
        setrlimit(RLIMIT_AS, &rl);
        // The child reports through its exit status: 0 for computed, 3 for a thread that could not
        // start, 4 for lack of memory and 5 for anything else. It leaves by _exit so that it
        // neither runs the parent's exit handlers nor prints its buffered output twice.
        try {
            recurrence::windows(p, windowing);
        } catch (const std::system_error&) {
            _exit(3);
        } catch (const std::bad_alloc&) {
            _exit(4);
        } catch (...) {
            _exit(5);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // An exception that escapes a thread calls std::terminate, which ends the child by a signal
    // and not by an exit status.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 4)
        << "exit status " << WEXITSTATUS(status);
}

TEST(Windows, RefusesWhatWouldNotWork) {
    Parameters rp;
    rp.x.assign(50, 0.5f);
    Parameters op = rp;
    op.norm = tesk::OP;
    Parameters opOfThree = op;
    // With m = 3 the order patterns are valid, so the row with a rate is refused for the rate and
    // not for the vector length.
    opOfThree.m = 3;
    Parameters crp = rp;
    crp.kind = tesk::CRP;
    crp.y.assign(49, 0.5f);
    Parameters noDimension = rp;
    noDimension.m = 0;
    Parameters embedded = rp;
    embedded.m = 3;
    embedded.t = 2;  // 46 vectors
    struct Row {
        const char* what;
        // The rows refer to the parameter sets above instead of copying them, so those have to
        // outlive the table.
        const Parameters& p;
        WindowSettings windowing;
        const char* message;
    };
    const Row rows[] = {
        {"W > Nemb", embedded, {47, 1, 0.1f, 0}, "at most 46"},
        {"W < 1", rp, {0, 1, 0.1f, 0}, "at least 1"},
        {"S < 1", rp, {10, 0, 0.1f, 0}, "at least 1"},
        {"negative e", rp, {10, 1, -1.0f, 0}, "0 or more"},
        {"NaN e", rp, {10, 1, nan, 0}, "0 or more"},
        {"rate above 1", rp, {10, 1, 0.1f, 1.5}, "(0, 1]"},
        {"negative rate", rp, {10, 1, 0.1f, -0.1}, "(0, 1]"},
        {"NaN rate", rp, {10, 1, 0.1f, std::nan("")}, "(0, 1]"},
        {"rate under OP", opOfThree, {10, 1, 0.1f, 0.05}, "fixed threshold"},
        {"OP of one value", op, {10, 1, 0.1f, 0}, "m of 2 or more"},
        {"m < 1", noDimension, {10, 1, 0.1f, 0}, "at least 1"},
        {"second series of another length", crp, {10, 1, 0.1f, 0}, "same length"},
    };
    for (const Row& row : rows) {
        try {
            recurrence::windows(row.p, row.windowing);
            ADD_FAILURE() << row.what << ": not refused";
        } catch (const std::invalid_argument& error) {
            // Each row expects a part of the message, so a request refused for some other reason
            // does not pass.
            EXPECT_NE(std::string(error.what()).find(row.message), std::string::npos)
                << row.what << ": " << error.what();
        }
    }
}

// The threshold search is built beside this; until it is in, the rate test has
// nothing to check.
bool rateThresholdAvailable() {
    Parameters p;
    p.x = {0.0f, 1.0f, 2.0f};
    try {
        // std::invalid_argument derives from std::logic_error, so it has to be caught first. It
        // means that the search ran and judged the request, while any other logic error counts as
        // unavailable.
        recurrence::thresholdForRate(p, 0.5);
    } catch (const std::invalid_argument&) {
        return true;
    } catch (const std::logic_error&) {
        return false;
    }
    return true;
}

TEST(Windows, ByRateEachWindowUsesItsOwnExactThreshold) {
    if (!rateThresholdAvailable()) GTEST_SKIP() << "the threshold for a recurrence rate is not built yet";
    std::mt19937 random(1515);
    for (int round = 0; round < randomCases / 10; ++round) {
        RandomCase c = randomCase(random);
        // A rate is refused under OP, so that norm is exchanged for one with graded distances.
        if (c.p.norm == tesk::OP) c.p.norm = tesk::MAX;
        // No NaN, so that every window reaches its rate.
        for (size_t i = 0; i < c.p.x.size(); ++i) c.p.x[i] = static_cast<float>((i * 7919) % 101) / 101.0f;
        if (c.p.kind != tesk::RP) c.p.y.assign(c.p.x.rbegin(), c.p.x.rend());
        // Enough counted pairs for every rate asked.
        c.p.w = std::min<int64_t>(c.p.w, 1);
        // At w = 1 a window of two vectors has 2 of its 4 cells counted, a share of 0.5. That
        // covers the largest rate drawn, 0.45, which wants 2 points; a single vector would have
        // none.
        c.windowing.width = std::max<int64_t>(c.windowing.width, 2);
        c.windowing.rate = 0.05 + 0.1 * static_cast<double>(random() % 5);
        // A negative threshold is refused when it is in use, so the call succeeds only if the rate
        // takes its place.
        c.windowing.e = -1.0f;  // unused with a rate
        for (const WindowResult& window : recurrence::windows(c.p, c.windowing)) {
            const std::string where = c.text + " rate " + std::to_string(c.windowing.rate) + " window at " +
                                      std::to_string(window.first_vector);
            // The threshold must be the one found on the window's points alone, not one shared by
            // the whole series.
            EXPECT_EQ(bitsOf(window.result.e),
                      bitsOf(recurrence::thresholdForRate(cutOf(c.p, window), c.windowing.rate).e)) << where;
            expectSameResult(window.result, recurrence::resultOf(objectOnWindow(c.p, window, window.result.e)),
                             where);
        }
    }
    // A window with too few finite distances for the rate names itself.
    Parameters gap = driftingSeries(300);
    // Windows count from 0, so number 4 starts at vector 200 and holds nothing but NaN. The
    // windows before it still have enough finite pairs for a rate of 0.5, so it is the one the
    // message must name.
    std::fill(gap.x.begin() + 200, gap.x.end(), nan);
    try {
        recurrence::windows(gap, {50, 50, 0, 0.5});
        ADD_FAILURE() << "a window of NaN reached its rate";
    } catch (const std::invalid_argument& error) {
        EXPECT_NE(std::string(error.what()).find("Window 4 (vectors 200 to 249)"), std::string::npos)
            << error.what();
    }
}

}  // namespace

// The rank test of a run's measures against its surrogates (surrogates.h).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "network.h"
#include "significance_runs.h"
#include "surrogates.h"

namespace surrogates {

namespace {

// Position q (M-1) of the sorted values, linear between its neighbours.
double quantile(const std::vector<double>& sorted, double q) {
    // Needs at least one value, since size() - 1 would wrap for none; rankTest() returns before
    // that. With 19 values and q = 0.025, h is 0.45, which lies between sorted[0] and sorted[1].
    const double h = q * static_cast<double>(sorted.size() - 1);
    const size_t lo = static_cast<size_t>(std::floor(h));
    // Keeps the upper neighbour inside the vector when h falls on the last value, as it does for a
    // single value.
    const size_t hi = std::min(lo + 1, sorted.size() - 1);
    if (sorted[lo] == sorted[hi]) return sorted[lo];  // no inf - inf between equal neighbours
    return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

// One analysis of a series: every threshold's result.
std::vector<recurrence::Result> resultsOf(recurrence::Parameters p, const SignificanceSettings& s) {
    // The more measures counted by each run's own sweep.
    if (s.more) p.more = s.moreSettings;
    // Order patterns make one run at their fixed threshold, so the lists of thresholds and rates
    // are not read.
    if (p.norm == tesk::OP) return {recurrence::run(p, 0.001f)};
    std::vector<float> e = s.thresholds;
    if (!s.rates.empty()) {
        e.clear();
        // Each rate is solved for the series in p, so the data and each surrogate can end up at
        // different thresholds for one rate.
        for (double rate : s.rates) e.push_back(recurrence::thresholdForRate(p, rate).e);
    }
    return recurrence::runAtThresholds(p, e);
}

// What a case needs of one analysis, in case order.
struct Analysed {
    // The four vectors run in parallel: entry c of each belongs to the same case, with v_min
    // varying fastest, then l_min, then the threshold. significanceWith() recovers a case's
    // settings from c alone.
    std::vector<float> e;
    std::vector<int64_t> nPoints;
    std::vector<recurrence::Measures> measures;
    std::vector<std::vector<double>> values;  // testedMeasures() order
};

// Used for the data and for every surrogate alike, so that case c and value i mean the same thing
// in both.
Analysed analyse(const recurrence::Parameters& p, const SignificanceSettings& s) {
    Analysed a;
    recurrence::NetworkSettings networking;
    networking.threads = p.threads;
    networking.paths = s.paths;
    const std::vector<recurrence::NetworkColumn> networkColumns = recurrence::networkColumns(s.paths);
    for (const recurrence::Result& r : resultsOf(p, s)) {
        // The network at the run's own threshold, once for all its l_min and v_min.
        std::vector<double> network;
        if (s.network) {
            const recurrence::Network net = recurrence::network(p, r.e, networking);
            for (const recurrence::NetworkColumn& c : networkColumns) network.push_back(c.value(net));
        }
        for (long lmin : s.lmin)
            for (long vmin : s.vmin) {
                a.e.push_back(r.e);
                a.nPoints.push_back(r.nPoints);
                a.measures.push_back(recurrence::measures(r, lmin, vmin));
                // The values must be appended in the order testedMeasures() names them: the 14
                // measures, then the more measures, then the network's. The tests are matched to
                // the names by position only.
                std::vector<double> values;
                for (size_t i = 0; i < measureNames().size(); ++i) values.push_back(measureValue(a.measures.back(), i));
                if (s.more) {
                    const recurrence::MoreMeasures q = recurrence::moreMeasures(r, *r.more, lmin, p.w, s.moreSettings);
                    for (const recurrence::MoreMeasureColumn& c : recurrence::moreMeasureColumns()) values.push_back(c.value(q));
                }
                values.insert(values.end(), network.begin(), network.end());
                a.values.push_back(std::move(values));
            }
    }
    return a;
}

}  // namespace

void runs::checkSettings(const recurrence::Parameters& p, const SignificanceSettings& s) {
    if (s.count < 1) throw std::invalid_argument("a test of significance needs at least 1 surrogate (19 for 5 % one-sided)");
    if (s.lmin.empty() || s.vmin.empty()) throw std::invalid_argument("give at least one l_min and one v_min");
    if (s.network && p.kind == tesk::CRP)
        throw std::invalid_argument("a cross recurrence plot links two systems' states, not one network's nodes; "
                                    "test the network measures of an RP or a JRP");
    if (p.norm == tesk::OP) {
        // Both lists are empty past this check, which the rule below would refuse, hence the early
        // return.
        if (!s.thresholds.empty() || !s.rates.empty())
            throw std::invalid_argument("order patterns have their own threshold (0.001); give no threshold or rate");
        return;
    }
    // The two are equal when both lists are empty or both are filled, and either case is refused.
    if (s.thresholds.empty() == s.rates.empty())
        throw std::invalid_argument("give either thresholds or rates for the runs of a test of significance");
}

RankTest rankTest(double data, const std::vector<double>& surrogateValues) {
    RankTest t;
    t.value = data;
    std::vector<double> values;
    // NaN has to go before the sort, because it compares false with everything and std::sort needs
    // a consistent order.
    for (double v : surrogateValues)
        if (!std::isnan(v)) values.push_back(v);
    t.compared = static_cast<int64_t>(values.size());
    const double nan = std::nan("");
    t.p = t.p_low = t.p_two = t.q025 = t.q50 = t.q975 = nan;
    if (values.empty()) return t;
    std::sort(values.begin(), values.end());
    t.q025 = quantile(values, 0.025);
    t.q50 = quantile(values, 0.5);
    t.q975 = quantile(values, 0.975);
    // The quantiles describe the surrogates alone and stay set for a NaN data value; only the
    // three p values remain NaN.
    if (std::isnan(data)) return t;
    int64_t above = 0, below = 0;
    // A surrogate equal to the data counts on both sides. If all of 19 surrogates lie below the
    // data, above is 0 and below is 19, giving p = 1/20, p_low = 20/20 and p_two = 0.1.
    for (double v : values) {
        above += v >= data;
        below += v <= data;
    }
    const double ranks = static_cast<double>(values.size() + 1);
    t.p = (1 + above) / ranks;
    t.p_low = (1 + below) / ranks;
    // The cap matters with ties: if every surrogate equals the data, p and p_low are both 1 and
    // doubling would give 2.
    t.p_two = std::min(1.0, 2 * std::min(t.p, t.p_low));
    return t;
}

const std::vector<std::string>& measureNames() {
    // The position of a name is the index measureValue() switches on, so both must change
    // together.
    static const std::vector<std::string> names = {"RR", "DET", "DET_RR", "LAM", "LAM_DET", "L_max", "L",
                                                   "L_entr", "DIV", "V_max", "TT", "V_entr", "T1", "T2"};
    return names;
}

double measureValue(const recurrence::Measures& m, size_t i) {
    switch (i) {
        case 0: return m.RR;
        case 1: return m.DET;
        case 2: return m.DET_RR;
        case 3: return m.LAM;
        case 4: return m.LAM_DET;
        case 5: return static_cast<double>(m.L_max);
        case 6: return m.L;
        case 7: return m.L_entr;
        case 8: return m.DIV;
        case 9: return static_cast<double>(m.V_max);
        case 10: return m.TT;
        case 11: return m.V_entr;
        case 12: return m.T1;
        case 13: return m.T2;
    }
    throw std::invalid_argument("measure " + std::to_string(i) + " does not exist; there are 14");
}

std::vector<TestedMeasure> testedMeasures(const SignificanceSettings& settings) {
    std::vector<TestedMeasure> tested;
    for (const std::string& name : measureNames()) {
        const bool count = name == "L_max" || name == "V_max";
        tested.push_back({name, count, !count});
    }
    if (settings.more)
        for (const recurrence::MoreMeasureColumn& c : recurrence::moreMeasureColumns()) tested.push_back({c.name, c.count, c.single});
    if (settings.network)
        for (const recurrence::NetworkColumn& c : recurrence::networkColumns(settings.paths))
            tested.push_back({c.name, c.count, false});
    return tested;
}

std::vector<SignificanceCase> significance(const recurrence::Parameters& p, const SignificanceSettings& s) {
    if (s.surrogate.kind == Kind::Twin) return runs::twinSignificance(p, s);
    // The lambda below holds this by reference, which is valid because significanceWith() joins
    // its threads before it returns or throws.
    const std::vector<float>& replaced = p.kind != tesk::RP ? p.y : p.x;
    return runs::significanceWith(p, s, [&](uint64_t k) { return surrogate(replaced, p.ncols, s.surrogate, k); });
}

std::vector<SignificanceCase> runs::significanceWith(const recurrence::Parameters& p, const SignificanceSettings& s,
                                                     const SurrogateMaker& make) {
    checkSettings(p, s);
    recurrence::Parameters quiet = p;
    quiet.progress = nullptr;  // progress counts surrogates
    const Analysed data = analyse(quiet, s);  // refuses what run() refuses before any surrogate is made
    // hardware_concurrency() may return 0 when the number is unknown.
    const int hardware = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const int64_t total = p.threads > 0 ? p.threads : hardware;
    const int64_t workers = std::min<int64_t>(total, s.count);
    const bool second = p.kind != tesk::RP;

    // One slot per surrogate, sized in advance: each worker writes only the slots it drew, so no
    // lock is needed, and the order of the results does not depend on which thread finishes first.
    std::vector<Analysed> made(static_cast<size_t>(s.count));
    std::atomic<int64_t> next{0};
    std::mutex mutex;
    std::condition_variable changed;
    // running starts at the full number of workers, so the waiting loop cannot end before they
    // have all finished.
    int64_t done = 0, running = workers;
    std::exception_ptr failure;
    auto work = [&]() {
        // Each worker overwrites a series in its own copy of the parameters. With 16 threads and 5
        // surrogates there are 5 workers, and each analysis gets 16 / 5 = 3 threads.
        recurrence::Parameters q = p;
        q.progress = nullptr;
        // Fewer surrogates than threads: each run takes a share of them.
        q.threads = static_cast<int>(std::max<int64_t>(1, total / workers));
        for (;;) {
            const int64_t k = next++;
            if (k >= s.count) break;
            // An exception that left the thread's function would end the program, so it is stored
            // for the calling thread to rethrow.
            try {
                (second ? q.y : q.x) = make(static_cast<uint64_t>(k));
                made[k] = analyse(q, s);
            } catch (...) {
                std::lock_guard<std::mutex> lock(mutex);
                // Only the first failure is kept. It is thrown again here to tell its type: a
                // refused argument gets the surrogate's number put in front, and anything else is
                // passed on unchanged.
                if (!failure) {
                    try {
                        throw;
                    } catch (const std::invalid_argument& refused) {
                        failure = std::make_exception_ptr(
                            std::invalid_argument("surrogate " + std::to_string(k) + ": " + refused.what()));
                    } catch (...) {
                        failure = std::current_exception();
                    }
                }
                next = s.count;  // the others stop at their next surrogate
                break;
            }
            std::lock_guard<std::mutex> lock(mutex);
            ++done;
            changed.notify_one();
        }
        std::lock_guard<std::mutex> lock(mutex);
        // Reached after a failure as well as after a normal end; without it the calling thread
        // would wait forever.
        --running;
        changed.notify_one();
    };
    std::vector<std::thread> team;
    for (int64_t i = 0; i < workers; ++i) {
        try {
            team.emplace_back(work);
        } catch (...) {
            // Threads already started must be joined before the exception leaves, since destroying
            // a joinable std::thread terminates the program. Moving next to the end keeps them
            // from taking further surrogates.
            next = s.count;
            for (std::thread& t : team) t.join();
            throw;
        }
    }
    {
        std::unique_lock<std::mutex> lock(mutex);
        int64_t reported = 0;
        // Runs until every worker has ended and the last count has been handled. Several
        // surrogates may finish between two wake-ups, so progress can skip numbers but does not go
        // backwards.
        while (running > 0 || done != reported) {
            changed.wait(lock, [&] { return done != reported || running == 0; });
            if (done == reported) continue;
            reported = done;
            if (!p.progress || failure) continue;
            // The callback runs without the lock, so that a slow one does not hold up workers that
            // need to count a finished surrogate.
            lock.unlock();
            try {
                p.progress(reported, s.count);
            } catch (...) {
                // A host that stops the test: the workers finish their surrogate and stop.
                lock.lock();
                if (!failure) failure = std::current_exception();
                next = s.count;
                continue;
            }
            lock.lock();
        }
    }
    // After the joins, failure and made can be read without the lock, and every slot is filled
    // unless there was a failure.
    for (std::thread& t : team) t.join();
    if (failure) std::rethrow_exception(failure);

    std::vector<SignificanceCase> cases;
    // Undoes the case order of analyse(). With 2 l_min and 3 v_min there are 6 cases per
    // threshold, so c = 10 is threshold 1, l_min index (10 % 6) / 3 = 1 and v_min index 10 % 3 =
    // 1.
    const size_t perThreshold = s.lmin.size() * s.vmin.size();
    for (size_t c = 0; c < data.measures.size(); ++c) {
        SignificanceCase out;
        out.threshold = c / perThreshold;
        out.lmin = s.lmin[(c % perThreshold) / s.vmin.size()];
        out.vmin = s.vmin[c % s.vmin.size()];
        out.e = data.e[c];
        out.nPoints = data.nPoints[c];
        out.data = data.measures[c];
        out.dataValues = data.values[c];
        for (const Analysed& a : made) {
            out.surrogateE.push_back(a.e[c]);
            out.surrogateNPoints.push_back(a.nPoints[c]);
            out.surrogates.push_back(a.measures[c]);
            out.surrogateValues.push_back(a.values[c]);
        }
        // Values are stored per surrogate but tested per measure, so value i is gathered across
        // the surrogates for each rank test.
        for (size_t i = 0; i < out.dataValues.size(); ++i) {
            std::vector<double> values;
            for (const std::vector<double>& v : out.surrogateValues) values.push_back(v[i]);
            out.tests.push_back(rankTest(out.dataValues[i], values));
        }
        cases.push_back(std::move(out));
    }
    return cases;
}

}  // namespace surrogates

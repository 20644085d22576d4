// The twins of a plot (surrogates.h, findTwins): a hash of every column in one
// pass over the rows, then the candidates of equal hash compared exactly.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <string>

#include "surrogates.h"
#include "thread_team.h"

namespace surrogates {

namespace {

// Rows a worker fills and hashes at once.
constexpr int64_t rowsPerTask = 16;
// The first columns of the groups compared at once (at least one).
constexpr int64_t comparedBytes = int64_t{32} << 20;

struct ColumnKey {
    int64_t points = 0;  // set bits of the column
    uint64_t hash = 0;
    bool operator==(const ColumnKey& o) const { return points == o.points && hash == o.hash; }
    bool operator<(const ColumnKey& o) const { return points != o.points ? points < o.points : hash < o.hash; }
};

// Order-dependent over the words, so that a pattern and its shift differ;
// which hash it is moves no result (every candidate is compared exactly).
ColumnKey keyOf(const uint64_t* row, int64_t words) {
    ColumnKey key;
    uint64_t h = 0x243F6A8885A308D3ull;
    for (int64_t k = 0; k < words; ++k) {
        key.points += __builtin_popcountll(row[k]);
        h = (h ^ row[k]) * 0x9E3779B97F4A7C15ull;
        h ^= h >> 29;
    }
    key.hash = h;
    return key;
}

// The plot of p's first series as findTwins compares it: every pair, the
// self-pairs included.
recurrence::Parameters plotOfFirstSeries(const recurrence::Parameters& p) {
    recurrence::Parameters q;
    q.x = p.x;
    q.ncols = p.ncols;
    q.m = p.m;
    q.t = p.t;
    q.norm = p.norm;
    q.kind = tesk::RP;
    q.w = 0;
    return q;
}

bool farEnough(const std::vector<int64_t>& ascending, int64_t minDistance) {
    return ascending.size() >= 2 && ascending.back() - ascending.front() > minDistance;
}

// Splits each group (ascending vectors of one key) into its classes of
// identical columns: the group's first column is computed once, every other
// member's compared with it, and those that differ (a collision of the hash)
// form a group of their own for the next round.
std::vector<std::vector<int64_t>> exactClasses(const recurrence::RecurrenceRows& rows,
                                               std::vector<std::vector<int64_t>> pending, int64_t minDistance,
                                               int threads) {
    const int64_t words = rows.wordsPerRow();
    const size_t batchLimit = static_cast<size_t>(std::max<int64_t>(1, comparedBytes / (words * 8)));
    std::vector<std::vector<int64_t>> classes;
    while (!pending.empty()) {
        const size_t batch = std::min(pending.size(), batchLimit);
        std::vector<uint64_t> firsts(batch * static_cast<size_t>(words));
        struct Comparison {
            size_t group;
            size_t member;
        };
        std::vector<Comparison> comparisons;
        for (size_t g = 0; g < batch; ++g)
            for (size_t k = 1; k < pending[g].size(); ++k) comparisons.push_back({g, k});
        std::vector<char> same(comparisons.size(), 0);
        std::atomic<size_t> nextFirst{0}, nextComparison{0};
        threadteam::ThreadTeam team;
        team.run(threads, [&](int) {
            for (size_t g; !team.failed() && (g = nextFirst++) < batch;) {
                const int64_t v = pending[g].front();
                rows.fill(v, v + 1, firsts.data() + g * static_cast<size_t>(words));
            }
        });
        team.run(threads, [&](int) {
            std::vector<uint64_t> column(static_cast<size_t>(words));
            for (size_t c; !team.failed() && (c = nextComparison++) < comparisons.size();) {
                const int64_t v = pending[comparisons[c].group][comparisons[c].member];
                rows.fill(v, v + 1, column.data());
                same[c] = std::memcmp(column.data(), firsts.data() + comparisons[c].group * static_cast<size_t>(words),
                                      static_cast<size_t>(words) * 8) == 0;
            }
        });
        std::vector<std::vector<int64_t>> next;
        size_t c = 0;
        for (size_t g = 0; g < batch; ++g) {
            std::vector<int64_t> alike{pending[g].front()}, other;
            for (size_t k = 1; k < pending[g].size(); ++k, ++c) (same[c] ? alike : other).push_back(pending[g][k]);
            if (farEnough(alike, minDistance)) classes.push_back(std::move(alike));
            if (farEnough(other, minDistance)) next.push_back(std::move(other));
        }
        for (size_t g = batch; g < pending.size(); ++g) next.push_back(std::move(pending[g]));
        pending = std::move(next);
    }
    return classes;
}

}  // namespace

Twins findTwins(const recurrence::Parameters& p, float e, int64_t minDistance) {
    if (minDistance < 0)
        throw std::invalid_argument("twins need a minimum distance of 0 or more vectors (the customary 7, or 0 for any i != j)");
    const recurrence::RecurrenceRows rows(plotOfFirstSeries(p), e);
    const int64_t Nemb = rows.Nemb(), words = rows.wordsPerRow();
    const int threads = threadteam::threadsFor(p.threads);

    // One pass: the key of every column (RP rows are its columns).
    std::vector<ColumnKey> keys(static_cast<size_t>(Nemb));
    const int64_t tasks = (Nemb + rowsPerTask - 1) / rowsPerTask;
    std::atomic<int64_t> nextTask{0};
    threadteam::ThreadTeam team;
    team.run(static_cast<int>(std::min<int64_t>(threads, std::max<int64_t>(1, tasks))), [&](int) {
        std::vector<uint64_t> block(static_cast<size_t>(rowsPerTask * words));
        for (int64_t task; !team.failed() && (task = nextTask++) < tasks;) {
            const int64_t first = task * rowsPerTask, end = std::min(Nemb, first + rowsPerTask);
            rows.fill(first, end, block.data());
            for (int64_t i = first; i < end; ++i) keys[i] = keyOf(block.data() + (i - first) * words, words);
        }
    });

    // Candidates: vectors of one key that lie far enough apart; an empty
    // column (no recurrence, not even with itself) is no neighbourhood.
    std::vector<int64_t> order(static_cast<size_t>(Nemb));
    std::iota(order.begin(), order.end(), int64_t{0});
    std::sort(order.begin(), order.end(), [&](int64_t a, int64_t b) {
        return keys[a] == keys[b] ? a < b : keys[a] < keys[b];
    });
    std::vector<std::vector<int64_t>> groups;
    for (size_t a = 0, b; a < order.size(); a = b) {
        for (b = a + 1; b < order.size() && keys[order[b]] == keys[order[a]];) ++b;
        std::vector<int64_t> group(order.begin() + static_cast<std::ptrdiff_t>(a), order.begin() + static_cast<std::ptrdiff_t>(b));
        if (keys[order[a]].points > 0 && farEnough(group, minDistance)) groups.push_back(std::move(group));
    }

    std::vector<std::vector<int64_t>> classes = exactClasses(rows, std::move(groups), minDistance, threads);
    std::sort(classes.begin(), classes.end());  // by first member: one order whatever the hash
    Twins twins;
    twins.Nemb = Nemb;
    twins.minDistance = minDistance;
    twins.classOf.assign(static_cast<size_t>(Nemb), -1);
    twins.classStart.push_back(0);
    for (const std::vector<int64_t>& c : classes) {
        for (int64_t v : c) {
            twins.classOf[v] = static_cast<int64_t>(twins.classStart.size()) - 1;
            twins.members.push_back(v);
        }
        twins.classStart.push_back(static_cast<int64_t>(twins.members.size()));
    }
    return twins;
}

namespace {

// The members of i's class within minDistance of i (i among them): [near, far).
struct Neighbourhood {
    const int64_t *begin, *near, *far, *end;
};

Neighbourhood neighbourhoodOf(const Twins& twins, int64_t i) {
    if (i < 0 || i >= twins.Nemb)
        throw std::invalid_argument("vector " + std::to_string(i) + " is none of the " + std::to_string(twins.Nemb) +
                                    " vectors of the twins");
    const int64_t c = twins.classOf[i];
    if (c < 0) return {nullptr, nullptr, nullptr, nullptr};
    const int64_t* begin = twins.members.data() + twins.classStart[c];
    const int64_t* end = twins.members.data() + twins.classStart[c + 1];
    const int64_t d = twins.minDistance;
    const int64_t* near = std::partition_point(begin, end, [&](int64_t v) { return v < i && i - v > d; });
    const int64_t* far = std::partition_point(near, end, [&](int64_t v) { return v <= i || v - i <= d; });
    return {begin, near, far, end};
}

}  // namespace

int64_t Twins::twinCount(int64_t i) const {
    const Neighbourhood n = neighbourhoodOf(*this, i);
    return (n.near - n.begin) + (n.end - n.far);
}

int64_t Twins::twin(int64_t i, int64_t k) const {
    const Neighbourhood n = neighbourhoodOf(*this, i);
    if (k < 0 || k >= (n.near - n.begin) + (n.end - n.far))
        throw std::invalid_argument("vector " + std::to_string(i) + " has no twin number " + std::to_string(k));
    return k < n.near - n.begin ? n.begin[k] : n.far[k - (n.near - n.begin)];
}

std::vector<int64_t> Twins::twinsOf(int64_t i) const {
    const Neighbourhood n = neighbourhoodOf(*this, i);
    std::vector<int64_t> out(n.begin, n.near);
    out.insert(out.end(), n.far, n.end);
    return out;
}

int64_t Twins::twinPairs() const {
    int64_t twice = 0;
    for (int64_t i = 0; i < Nemb; ++i) twice += twinCount(i);
    return twice / 2;
}

}  // namespace surrogates

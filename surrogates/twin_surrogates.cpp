// Twin surrogates (surrogates.h): the walk over the twins, the surrogate it
// reads off the series, and the test of significance with twins found once
// per threshold.
#include <algorithm>
#include <stdexcept>
#include <string>

#include "significance_runs.h"
#include "surrogates.h"

namespace surrogates {

// Returns one vector index per output point. The walk starts at a random vector and then moves to
// the successor of the current vector or of one of its twins. Its random stream is made from seed
// and k alone, so surrogate k comes out the same whichever others are drawn and in whatever order.
std::vector<int64_t> twinWalk(const Twins& twins, int64_t length, uint64_t seed, uint64_t k) {
    if (twins.Nemb < 1) throw std::invalid_argument("a twin surrogate needs a plot of at least one vector");
    RandomStream random(streamSeed(seed, k));
    const uint64_t vectors = static_cast<uint64_t>(twins.Nemb);
    std::vector<int64_t> walk(static_cast<size_t>(std::max<int64_t>(0, length)));
    if (walk.empty()) return walk;
    walk[0] = static_cast<int64_t>(random.below(vectors));
    for (size_t n = 1; n < walk.size(); ++n) {
        const int64_t v = walk[n - 1];
        const int64_t count = twins.twinCount(v);
        // Adding one to the count gives v itself a place in the draw: 0 keeps v, and c from 1 up
        // takes twin c - 1. With two twins the draw is among 0, 1 and 2. A vector without twins
        // uses up no random number.
        const int64_t c = count > 0 ? static_cast<int64_t>(random.below(static_cast<uint64_t>(count) + 1)) : 0;
        const int64_t successor = (c == 0 ? v : twins.twin(v, c - 1)) + 1;
        // The last vector has no successor, so the walk starts afresh. With Nemb = 5, going on
        // from vector 4 gives 5, and a new vector is drawn from 0 to 4.
        walk[n] = successor < twins.Nemb ? successor : static_cast<int64_t>(random.below(vectors));
    }
    return walk;
}

std::vector<float> twinSurrogate(const std::vector<float>& x, int ncols, const Twins& twins, uint64_t seed, uint64_t k) {
    if (ncols < 1) throw std::invalid_argument("a surrogate needs at least one column");
    if (x.empty()) throw std::invalid_argument("a surrogate needs at least one data point");
    if (x.size() % static_cast<size_t>(ncols) != 0)
        throw std::invalid_argument("the series holds " + std::to_string(x.size()) + " values, no multiple of its " +
                                    std::to_string(ncols) + " columns");
    const int64_t rows = static_cast<int64_t>(x.size()) / ncols;
    // Walk indices stay below Nemb, so this check keeps the copies below inside x. Fewer vectors
    // than data points are accepted, since embedding shortens the series.
    if (twins.Nemb > rows)
        throw std::invalid_argument("twins of " + std::to_string(twins.Nemb) + " vectors do not belong to a series of " +
                                    std::to_string(rows) + " data points; find the twins of this series");
    std::vector<float> out(x.size());
    const std::vector<int64_t> walk = twinWalk(twins, rows, seed, k);
    for (size_t n = 0; n < walk.size(); ++n)
        std::copy_n(x.begin() + static_cast<std::ptrdiff_t>(walk[n] * ncols), ncols,
                    out.begin() + static_cast<std::ptrdiff_t>(n * static_cast<size_t>(ncols)));
    return out;
}

namespace runs {

std::vector<SignificanceCase> twinSignificance(const recurrence::Parameters& p, const SignificanceSettings& s) {
    checkSettings(p, s);
    const int which = p.kind == tesk::RP ? 0 : 1;
    recurrence::Parameters alone = recurrence::seriesAlone(p, which);
    alone.progress = nullptr;  // progress counts surrogates
    const bool fixed = p.norm == tesk::OP;
    // The loop reads thresholds if there are any and rates otherwise, so the sum is the right
    // number of passes only while one of the two lists is empty.
    const size_t thresholds = fixed ? 1 : s.thresholds.size() + s.rates.size();
    std::vector<SignificanceCase> cases;
    for (size_t i = 0; i < thresholds; ++i) {
        SignificanceSettings one = s;
        float e = 0.001f;
        if (!fixed && !s.thresholds.empty()) {
            one.thresholds = {s.thresholds[i]};
            e = p.kind == tesk::JRP && p.e2 ? *p.e2 : s.thresholds[i];
        } else if (!fixed) {
            one.rates = {s.rates[i]};
            e = recurrence::thresholdForRate(alone, s.rates[i]).e;
        }
        const Twins twins = findTwins(alone, e, s.surrogate.twinDistance);
        recurrence::Parameters q = p;
        if (p.progress) {
            // Joins the passes into one count: at 100 surrogates and 3 thresholds, the 40th of the
            // second pass is reported as 140 of 300.
            const int64_t before = static_cast<int64_t>(i) * s.count, total = static_cast<int64_t>(thresholds) * s.count;
            q.progress = [&p, before, total](int64_t done, int64_t) { p.progress(before + done, total); };
        }
        for (SignificanceCase& c : significanceWith(q, one, [&](uint64_t k) {
                 return twinSurrogate(alone.x, alone.ncols, twins, s.surrogate.seed, k);
             })) {
            // Each pass knows a single threshold, so its cases get their position in the full list
            // here.
            c.threshold = i;
            cases.push_back(std::move(c));
        }
    }
    return cases;
}

}  // namespace runs

}  // namespace surrogates

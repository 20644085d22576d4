// Partial sweeps: any split of the columns, merged in any grouping, finishes
// into the object's result bit for bit; the blob format round-trips and
// refuses what it cannot have written.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "random.h"
#include "result_compare.h"
#include "tesk.h"

namespace {

using recurrence::Parameters;
using recurrence::Partial;
using recurrence::Result;
using resultcompare::bitsOf;
using resultcompare::expectSameResult;
using testrandom::Random;

#ifdef NDEBUG
constexpr int randomCases = 400;
constexpr int largestSeries = 400;
#else
constexpr int randomCases = 60;  // the sanitizer build is much slower
constexpr int largestSeries = 120;
#endif

// Series with what makes lines hard to join: short chaotic lines, periodic
// and constant series whose lines run across every range edge, ties, NaN.
std::vector<float> series(Random& random, int64_t values, int shape) {
    std::vector<float> s(static_cast<size_t>(values));
    float logistic = 0.1f + 0.8f * random.unit();
    const int64_t period = 2 + random.below(9);
    for (int64_t k = 0; k < values; ++k) {
        switch (shape) {
        case 0: logistic = 4.0f * logistic * (1.0f - logistic); s[k] = logistic; break;
        case 1: s[k] = std::sin(6.2831853f * static_cast<float>(k % period) / static_cast<float>(period)); break;
        case 2: s[k] = 0.5f; break;
        case 3: s[k] = static_cast<float>(random.below(4)) * 0.25f; break;  // many ties
        default: s[k] = random.unit(); break;
        }
    }
    if (random.below(6) == 0)
        for (int n = 0; n < 3; ++n) s[random.below(values)] = std::numeric_limits<float>::quiet_NaN();
    return s;
}

struct Case {
    Parameters p;
    float e;
    std::string text;
};

Case randomCase(Random& random) {
    Case c;
    Parameters& p = c.p;
    p.kind = static_cast<tesk::rptype>(random.below(3));
    p.norm = static_cast<tesk::norm>(random.below(4));
    p.ncols = 1 + static_cast<int>(random.below(2));
    p.m = 1 + static_cast<int>(random.below(3));
    p.t = 1 + static_cast<int>(random.below(3));
    const int64_t points = (p.m - 1) * p.t + 2 + random.below(largestSeries);
    const int shape = static_cast<int>(random.below(5));
    p.x = series(random, points * p.ncols, shape);
    if (p.kind != tesk::RP) p.y = series(random, points * p.ncols, static_cast<int>(random.below(5)));
    const int64_t Nemb = recurrence::embeddedVectors(p);
    const int64_t windows[] = {0, 1, -3, 1 + random.below(Nemb), Nemb - 1, Nemb + 5};
    p.w = windows[random.below(6)];
    p.threads = 1 + static_cast<int>(random.below(3));
    const float thresholds[] = {0.0f, 0.05f, 0.2f, 0.6f, 2.0f, std::numeric_limits<float>::infinity()};
    c.e = thresholds[random.below(6)];
    c.text = "kind " + std::to_string(p.kind) + " norm " + std::to_string(p.norm) + " ncols " + std::to_string(p.ncols) +
             " m " + std::to_string(p.m) + " t " + std::to_string(p.t) + " Nemb " + std::to_string(Nemb) + " w " +
             std::to_string(p.w) + " shape " + std::to_string(shape) + " e " + std::to_string(c.e);
    return c;
}

// Random cut points: ranges of any width, 1 .. 64 of them.
std::vector<recurrence::ColumnRange> randomSplit(Random& random, int64_t Nemb) {
    const int64_t count = 1 + random.below(std::min<int64_t>(64, Nemb));
    std::vector<bool> cut(static_cast<size_t>(Nemb), false);
    for (int64_t made = 1; made < count;) {
        const int64_t at = 1 + random.below(Nemb - 1);
        if (!cut[at]) cut[at] = true, ++made;
    }
    std::vector<recurrence::ColumnRange> ranges;
    int64_t first = 0;
    for (int64_t a = 1; a <= Nemb; ++a)
        if (a == Nemb || cut[a]) ranges.push_back({first, a}), first = a;
    return ranges;
}

// Merges neighbours chosen at random until one partial is left: every
// grouping of the merge tree is reachable.
Partial mergeAtRandom(Random& random, std::vector<Partial> parts) {
    while (parts.size() > 1) {
        const size_t k = static_cast<size_t>(random.below(static_cast<int64_t>(parts.size()) - 1));
        parts[k] = recurrence::merge(parts[k], parts[k + 1]);
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    }
    return parts[0];
}

Partial throughBlob(const Partial& partial) {
    const std::vector<uint8_t> blob = recurrence::encode(partial);
    return recurrence::decode(blob.data(), blob.size());
}

TEST(PartialSweep, AnySplitMergedInAnyOrderFinishesIntoTheRun) {
    Random random(0x9e3779b97f4a7c15ull);
    for (int n = 0; n < randomCases; ++n) {
        const Case c = randomCase(random);
        const Result expected = recurrence::run(c.p, c.e);
        const int64_t Nemb = expected.Nemb;
        const auto ranges = randomSplit(random, Nemb);
        std::vector<Partial> parts;
        for (const auto& range : ranges) {
            Partial part = recurrence::sweepRange(c.p, c.e, range.firstColumn, range.endColumn);
            parts.push_back(random.below(2) ? throughBlob(part) : part);
        }
        const std::string where = c.text + ", " + std::to_string(ranges.size()) + " ranges";
        const Partial whole = mergeAtRandom(random, parts);
        expectSameResult(recurrence::finish(whole), expected, where);
        // Associative: another grouping gives the same partial, byte for byte.
        EXPECT_EQ(recurrence::encode(mergeAtRandom(random, parts)), recurrence::encode(whole)) << where;
        if (::testing::Test::HasFailure()) return;
    }
}

TEST(PartialSweep, LongLinesAcrossEveryColumnEdge) {
    // One-column ranges: every line of a constant or periodic series crosses
    // them all, the whole main diagonal among them when w <= 0.
    Random random(7);
    for (int shape : {1, 2})
        for (int64_t w : {0, 1, 3}) {
            Parameters p;
            p.x = series(random, 90, shape);
            p.m = 2;
            p.w = w;
            const Result expected = recurrence::run(p, 0.3f);
            std::vector<Partial> parts;
            for (int64_t a = 0; a < expected.Nemb; ++a) parts.push_back(throughBlob(recurrence::sweepRange(p, 0.3f, a, a + 1)));
            const Result got = recurrence::finish(mergeAtRandom(random, parts));
            expectSameResult(got, expected, "shape " + std::to_string(shape) + " w " + std::to_string(w));
            EXPECT_GT(got.L_max, expected.Nemb / 2);
        }
}

// Later columns cost more (their diagonal pass covers more rows), so the
// ranges narrow along the plot: the last of a fine split of a large plot is
// about half the first's width.
TEST(PartialSweep, SplitNarrowsAlongThePlotAndCoversEveryColumn) {
    for (int64_t Nemb : {1, 2, 7, 64, 1000, 10000019})
        for (int64_t count : {1, 2, 3, 63, 256, 100000}) {
            const auto ranges = recurrence::splitColumns(Nemb, count);
            ASSERT_EQ(static_cast<int64_t>(ranges.size()), std::min(count, Nemb));
            int64_t next = 0, previousWidth = Nemb;
            for (const auto& r : ranges) {
                EXPECT_EQ(r.firstColumn, next);
                const int64_t width = r.endColumn - r.firstColumn;
                EXPECT_GE(width, 1);
                EXPECT_LE(width, previousWidth + 1) << Nemb << " in " << count << " at " << r.firstColumn;
                previousWidth = width;
                next = r.endColumn;
            }
            EXPECT_EQ(next, Nemb);
        }
    const auto fine = recurrence::splitColumns(10000019, 256);
    const double ratio = static_cast<double>(fine.back().endColumn - fine.back().firstColumn) /
                         static_cast<double>(fine.front().endColumn - fine.front().firstColumn);
    EXPECT_NEAR(ratio, 0.5, 0.01);
    EXPECT_THROW(recurrence::splitColumns(0, 4), std::invalid_argument);
    EXPECT_THROW(recurrence::splitColumns(10, 0), std::invalid_argument);
}

TEST(PartialSweep, ProgressCountsTheRangesColumnsOnTheCallingThread) {
    Parameters p;
    Random random(3);
    p.x = series(random, 3000, 0);
    for (int threads : {1, 4}) {
        p.threads = threads;
        std::vector<int64_t> done;
        const auto caller = std::this_thread::get_id();
        bool elsewhere = false;
        p.progress = [&](int64_t d, int64_t total) {
            EXPECT_EQ(total, 2000);
            elsewhere |= std::this_thread::get_id() != caller;
            done.push_back(d);
        };
        recurrence::sweepRange(p, 0.1f, 500, 2500);
        ASSERT_FALSE(done.empty());
        EXPECT_FALSE(elsewhere);
        EXPECT_EQ(done.back(), 2000);
        for (size_t k = 1; k < done.size(); ++k) EXPECT_LT(done[k - 1], done[k]);
    }
}

// Returns the message of the std::invalid_argument that f throws.
template <class F>
std::string refusal(F f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(nothing thrown)";
}

TEST(PartialSweep, RefusesWhatCannotBeSweptMergedOrFinished) {
    Parameters p;
    Random random(11);
    p.x = series(random, 50, 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_NE(refusal([&] { recurrence::sweepRange(p, -1.0f, 0, 10); }).find("0 or more"), std::string::npos);
    EXPECT_NE(refusal([&] { recurrence::sweepRange(p, nan, 0, 10); }).find("0 or more"), std::string::npos);
    for (auto [first, end] : {std::pair<int64_t, int64_t>{-1, 5}, {5, 5}, {6, 5}, {0, 51}})
        EXPECT_NE(refusal([&] { recurrence::sweepRange(p, 0.1f, first, end); }).find("Nemb = 50"), std::string::npos);
    Parameters bad = p;
    bad.m = 0;
    EXPECT_NE(refusal([&] { recurrence::sweepRange(bad, 0.1f, 0, 10); }).find("m = 0"), std::string::npos);
    bad = p;
    bad.kind = tesk::CRP;
    EXPECT_NE(refusal([&] { recurrence::sweepRange(bad, 0.1f, 0, 10); }).find("same length"), std::string::npos);

    const Partial left = recurrence::sweepRange(p, 0.1f, 0, 20), right = recurrence::sweepRange(p, 0.1f, 20, 50);
    EXPECT_NE(refusal([&] { recurrence::merge(right, left); }).find("not adjacent"), std::string::npos);
    EXPECT_NE(refusal([&] { recurrence::finish(left); }).find("not all 50"), std::string::npos);
    // Every parameter of the key: a partial of other parameters does not merge.
    struct Other {
        const char* named;
        Parameters p;
        float e;
    };
    std::vector<Other> others(6, {"", p, 0.1f});
    others[0] = {"thresholds", p, 0.2f};
    others[1].named = "Theiler windows", others[1].p.w = 2;
    others[2].named = "norms", others[2].p.norm = tesk::MAX;
    others[3].named = "embedding delays", others[3].p.t = 2;  // no effect at m = 1, but another key
    others[4].named = "series", others[4].p.x[49] += 1.0f;
    others[5].named = "kinds", others[5].p.kind = tesk::CRP, others[5].p.y = p.x;
    for (const Other& other : others) {
        const Partial mismatched = recurrence::sweepRange(other.p, other.e, 20, 50);
        EXPECT_NE(refusal([&] { recurrence::merge(left, mismatched); }).find(other.named), std::string::npos) << other.named;
    }
}

TEST(PartialBlob, RoundTripsAndRefusesEveryCutFlipAndForeignHeader) {
    Parameters p;
    Random random(5);
    p.x = series(random, 120, 0);
    p.m = 2;
    const Partial part = recurrence::sweepRange(p, 0.2f, 40, 90);
    ASSERT_FALSE(part.earlierLineEnds.empty());
    ASSERT_FALSE(part.openLines.empty());
    const std::vector<uint8_t> blob = recurrence::encode(part);
    const Partial back = recurrence::decode(blob.data(), blob.size());
    EXPECT_TRUE(back.key == part.key);
    EXPECT_EQ(back.firstColumn, part.firstColumn);
    EXPECT_EQ(back.endColumn, part.endColumn);
    EXPECT_EQ(back.nPoints, part.nPoints);
    EXPECT_EQ(back.histL, part.histL);
    EXPECT_EQ(back.histV, part.histV);
    EXPECT_EQ(back.histT1, part.histT1);
    EXPECT_EQ(back.histT2, part.histT2);
    EXPECT_EQ(back.earlierLineEnds, part.earlierLineEnds);
    EXPECT_EQ(back.openLines, part.openLines);

    // Cut copies on the heap, so that the sanitizers see any read past the end.
    for (size_t size = 0; size < blob.size(); ++size) {
        std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(recurrence::decode(cut.data(), cut.size()), std::invalid_argument) << size;
    }
    std::vector<uint8_t> longer = blob;
    longer.push_back(0);
    EXPECT_THROW(recurrence::decode(longer.data(), longer.size()), std::invalid_argument);
    for (size_t k = 0; k < blob.size(); ++k)
        for (uint8_t flip : {0x01, 0x80}) {
            std::vector<uint8_t> changed = blob;
            changed[k] ^= flip;
            EXPECT_THROW(recurrence::decode(changed.data(), changed.size()), std::invalid_argument) << k;
        }
    // With a correct checksum: a later version is refused by its version, and
    // counts that the range's pairs cannot hold are refused too.
    auto sealed = [](std::vector<uint8_t> b) {
        uint64_t h = 14695981039346656037ull;
        for (size_t k = 0; k + 8 < b.size(); ++k) h = (h ^ b[k]) * 1099511628211ull;
        for (int k = 0; k < 8; ++k) b[b.size() - 8 + k] = static_cast<uint8_t>(h >> (8 * k));
        return b;
    };
    std::vector<uint8_t> later = blob;
    later[8] = 3;
    later = sealed(later);
    EXPECT_NE(refusal([&] { recurrence::decode(later.data(), later.size()); }).find("version 3"), std::string::npos);
    std::vector<uint8_t> overfull = blob;
    overfull[85] = 0x40;  // the top byte of nPoints
    overfull = sealed(overfull);
    EXPECT_NE(refusal([&] { recurrence::decode(overfull.data(), overfull.size()); }).find("more points"), std::string::npos);
    const std::string foreign = "GIF89a and then some more bytes of a picture";
    EXPECT_NE(refusal([&] { recurrence::decode(reinterpret_cast<const uint8_t*>(foreign.data()), foreign.size()); })
                  .find("format mark"),
              std::string::npos);
}

// A blob with its checksum made to match, as anyone can.
std::vector<uint8_t> forged(std::vector<uint8_t> b) {
    uint64_t h = 14695981039346656037ull;
    for (size_t k = 0; k + 8 < b.size(); ++k) h = (h ^ b[k]) * 1099511628211ull;
    for (int k = 0; k < 8; ++k) b[b.size() - 8 + k] = static_cast<uint8_t>(h >> (8 * k));
    return b;
}

void put32(std::vector<uint8_t>& blob, size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) blob[at + k] = static_cast<uint8_t>(v >> (8 * k));
}

TEST(PartialBlob, ForgedKeysAreRefusedBeyondTheStatedLimitsAndCountedWithin) {
    Parameters p;
    Random random(17);
    p.x = series(random, 30, 0);
    const Partial whole = recurrence::sweepRange(p, 0.2f, 0, 30);
    const std::vector<uint8_t> blob = recurrence::encode(whole);
    const size_t ncolsAt = 42, mAt = 46, tAt = 50;
    // A huge m or t only lengthens the series the key stands for: its data
    // points are counted, never allocated.
    std::vector<uint8_t> longer = blob;
    put32(longer, mAt, 1u << 30);
    longer = forged(longer);
    const Partial counted = recurrence::decode(longer.data(), longer.size());
    EXPECT_EQ(recurrence::seriesPoints(counted), 30 + (int64_t{1} << 30) - 1);
    EXPECT_EQ(recurrence::finish(counted).nPoints, whole.nPoints);
    // N or N*ncols beyond 2^40 values, and in overflow of 64 bits.
    struct Key {
        uint32_t ncols, m, t;
    };
    for (const Key key : {Key{1u << 11, 1u << 30, 1}, Key{1, 1u << 30, 1u << 11}, Key{INT32_MAX, INT32_MAX, INT32_MAX}}) {
        std::vector<uint8_t> beyond = blob;
        put32(beyond, ncolsAt, key.ncols);
        put32(beyond, mAt, key.m);
        put32(beyond, tAt, key.t);
        beyond = forged(beyond);
        EXPECT_NE(refusal([&] { recurrence::decode(beyond.data(), beyond.size()); }).find("limit of 1099511627776 values"),
                  std::string::npos)
            << key.ncols << " " << key.m << " " << key.t;
    }
    // A partial made by hand past the limits: refused, never a bad_alloc.
    Partial huge = whole;
    huge.key.Nemb = recurrence::maxPartialColumns + 1;
    huge.endColumn = huge.key.Nemb;
    EXPECT_THROW(recurrence::finish(huge), std::invalid_argument);
    EXPECT_THROW(recurrence::seriesPoints(huge), std::invalid_argument);
    EXPECT_THROW(recurrence::merge(huge, huge), std::invalid_argument);
}

TEST(PartialBlob, MergesOfForgedPartialsRoundTripOrAreRefused) {
    Parameters p;
    Random random(19);
    p.x = series(random, 60, 0);
    const Partial real = recurrence::sweepRange(p, 0.2f, 20, 40);
    // Each decodable on its own; together a line would end twice on diagonal
    // 5, once before and once after the edge.
    Partial a = real, b = real;
    a.nPoints = b.nPoints = 0;
    for (Partial* part : {&a, &b}) part->histL = part->histV = part->histT1 = part->histT2 = {};
    a.earlierLineEnds = {{5, 25}};
    a.openLines = {{5, -1}};
    b.firstColumn = 40, b.endColumn = 60;
    b.earlierLineEnds = {{5, 45}};
    b.openLines = {};
    for (const Partial* part : {&a, &b}) EXPECT_NO_THROW(throughBlob(*part));
    EXPECT_NE(refusal([&] { recurrence::merge(a, b); }).find("earlierLineEnds"), std::string::npos);
    // Counts that each range can hold but their union cannot.
    a = real, b = recurrence::sweepRange(p, 0.2f, 40, 60);
    a.histV = {{1, 20 * 60}};
    b.histV = {{1, 20 * 60}};
    b.histL = {{20, 1}};
    Partial merged;
    ASSERT_NO_THROW(merged = recurrence::merge(a, b));
    EXPECT_NO_THROW(throughBlob(merged));
    a.histL = {{1, 2 * 20 * 60}};
    b.histL = {{1, 2 * 20 * 60}};
    EXPECT_NE(refusal([&] { recurrence::merge(a, b); }).find("histL"), std::string::npos);
}

TEST(PartialBlob, SizeGrowsWithTheNonzeroCellsAndEdgeLinesOnly) {
    // A thin range of a long series: a few hundred cells and edge lines, far
    // fewer bytes than Nemb.
    Parameters p;
    Random random(13);
    p.x = series(random, 20000, 0);
    p.m = 3;
    const Partial part = recurrence::sweepRange(p, 0.05f, 10000, 10010);
    const size_t items = part.histL.size() + part.histV.size() + part.histT1.size() + part.histT2.size() +
                         part.earlierLineEnds.size() + part.openLines.size();
    const size_t size = recurrence::encode(part).size();
    EXPECT_LE(size, 154 + 20 * items);
    EXPECT_LT(size, 4 * items + 200);
    EXPECT_LT(size, 20000u);
}

}  // namespace

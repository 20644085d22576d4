// Recurrence networks of one series in ranges: any split of the columns,
// merged in any grouping through blobs, gives the network of one process bit
// for bit; blobs with network counts refuse what they cannot have written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "network.h"
#include "random.h"
#include "result_compare.h"
#include "tesk.h"

namespace {

using recurrence::Network;
using recurrence::NetworkSettings;
using recurrence::Parameters;
using recurrence::Partial;
using testrandom::Random;

#ifdef NDEBUG
constexpr int randomCases = 60;
#else
constexpr int randomCases = 12;  // the sanitizer build is much slower
#endif

// Partials used after this call carry only what the blob holds, so anything the format drops or
// alters shows up in the later comparison.
Partial throughBlob(const Partial& partial) {
    const std::vector<uint8_t> blob = recurrence::encode(partial);
    return recurrence::decode(blob.data(), blob.size());
}

uint64_t bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Both networks need per-node arrays here, as the last vectors are compared whole. No field gets a
// tolerance: a range split must not even change the rounding.
void expectSameNetwork(const Network& got, const Network& want, const std::string& where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(got.nodes, want.nodes);
    EXPECT_EQ(got.edges, want.edges);
    EXPECT_EQ(got.degree_max, want.degree_max);
    EXPECT_EQ(got.triangles, want.triangles);
    EXPECT_EQ(got.triples, want.triples);
    for (auto field : {&Network::density, &Network::degree_mean, &Network::assortativity, &Network::transitivity,
                       &Network::global_clustering, &Network::transitivity_dimension, &Network::path_length_connected,
                       &Network::path_length_all})
        EXPECT_EQ(bits(got.*field), bits(want.*field));
    EXPECT_EQ(got.diameter, want.diameter);
    EXPECT_EQ(got.degreeDistribution, want.degreeDistribution);
    EXPECT_EQ(got.degree, want.degree);
    EXPECT_EQ(got.nodeTriangles, want.nodeTriangles);
    EXPECT_EQ(got.localClustering, want.localClustering);
}

// Partials of adjacent ranges merged in a random grouping: a random pair of
// neighbours at a time, each merge through its blob.
Partial mergedAnyhow(std::vector<Partial> parts, Random& random) {
    while (parts.size() > 1) {
        // The draw stops at size - 2, so that parts[k + 1] exists: with two parts left k can only
        // be 0.
        const size_t k = static_cast<size_t>(random.below(static_cast<int64_t>(parts.size()) - 1));
        // The merged partial takes the left one's place and the right one is erased, which keeps
        // the list in column order. Without that order the next pair drawn might not be adjacent,
        // and merge refuses such pairs. The list must hold at least one partial on entry, since
        // front() is returned.
        parts[k] = throughBlob(recurrence::merge(parts[k], parts[k + 1]));
        parts.erase(parts.begin() + static_cast<std::ptrdiff_t>(k) + 1);
    }
    return parts.front();
}

TEST(NetworkInRanges, AnySplitAndGroupingGivesTheNetworkOfOneProcess) {
    Random random(2028);
    for (int c = 0; c < randomCases; ++c) {
        Parameters p;
        const int64_t values = 20 + random.below(180);
        p.ncols = static_cast<int>(1 + random.below(2));
        p.m = static_cast<int>(1 + random.below(3));
        p.w = random.below(4);
        p.norm = random.pick(std::vector<tesk::norm>{tesk::EUCLIDEAN, tesk::MAX, tesk::MIN, tesk::OP});
        p.kind = random.below(4) == 0 ? tesk::JRP : tesk::RP;
        // One case in three draws its values from 0, 0.25, 0.5 and 0.75 only, so that many points
        // coincide and many distances are equal.
        const bool ties = random.below(3) == 0;
        for (int64_t k = 0; k < values * p.ncols; ++k)
            p.x.push_back(ties ? static_cast<float>(random.below(4)) * 0.25f : random.unit());
        if (p.kind == tesk::JRP)
            for (int64_t k = 0; k < values * p.ncols; ++k) p.y.push_back(random.unit());
        // An order pattern needs at least two components. This must come before embeddedVectors,
        // because a larger m leaves fewer vectors and the cuts below depend on their number.
        if (p.norm == tesk::OP && p.m * p.ncols < 2) p.m = 2;
        const float e = 0.1f + 0.4f * random.unit();
        const int64_t Nemb = recurrence::embeddedVectors(p);
        const std::string where = "case " + std::to_string(c) + ", Nemb " + std::to_string(Nemb);

        NetworkSettings settings;
        settings.perNode = true;
        // Computed before blockRows and threads are changed below, so the reference uses the
        // defaults while the ranges use other panels and thread counts.
        const Network want = recurrence::network(p, e, settings);
        // Random cuts, rows in random panels, one or more threads.
        std::vector<int64_t> cuts{0, Nemb};
        // Up to three inner cuts between 1 and Nemb - 1. Equal cuts are removed after sorting,
        // since a doubled one would make an empty range: 0, 50, 17, 17 becomes 0, 17, 50 and gives
        // the ranges 0 to 17 and 17 to 50, ends excluded.
        for (int64_t n = random.below(4); n > 0; --n) cuts.push_back(1 + random.below(Nemb - 1));
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        settings.blockRows = random.pick(std::vector<int64_t>{0, 13, 64});
        settings.threads = static_cast<int>(1 + random.below(4));
        std::vector<Partial> parts;
        for (size_t k = 0; k + 1 < cuts.size(); ++k)
            parts.push_back(throughBlob(recurrence::networkRange(p, e, cuts[k], cuts[k + 1], settings)));
        const Partial whole = mergedAnyhow(parts, random);
        expectSameNetwork(recurrence::networkOfPartial(whole, true), want, where);
        // The same partial must also finish into the ordinary result, so carrying network counts
        // may not disturb the line counts beside them.
        resultcompare::expectSameResult(recurrence::finish(whole), recurrence::run(p, e), where);
    }
}

// A blob with its checksum made to match, as anyone can.
std::vector<uint8_t> forged(std::vector<uint8_t> b) {
    // The 64-bit FNV-1a hash of all bytes but the last eight, which then receive it with the low
    // byte first. In a blob of 100 bytes, bytes 0 to 91 are hashed and 92 to 99 rewritten. The
    // blob must have at least eight bytes.
    uint64_t h = 14695981039346656037ull;
    for (size_t k = 0; k + 8 < b.size(); ++k) h = (h ^ b[k]) * 1099511628211ull;
    for (int k = 0; k < 8; ++k) b[b.size() - 8 + k] = static_cast<uint8_t>(h >> (8 * k));
    return b;
}

// Gives the message, so that a test can tell which check refused the input. If nothing is thrown
// the returned text contains none of the expected phrases, and an exception of another type passes
// through and fails the test.
std::string refusal(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(NetworkInRanges, BlobsRefuseCutChangedAndForgedNetworkCounts) {
    Parameters p;
    Random random(7);
    for (int k = 0; k < 40; ++k) p.x.push_back(random.unit());
    const Partial part = recurrence::networkRange(p, 0.3f, 10, 25);
    const std::vector<uint8_t> blob = recurrence::encode(part);
    EXPECT_EQ(blob[8], 2);  // the version: 1 without network counts
    EXPECT_EQ(recurrence::encode(recurrence::sweepRange(p, 0.3f, 10, 25))[8], 1);
    for (size_t size = 0; size < blob.size(); ++size) {
        std::vector<uint8_t> cut(blob.begin(), blob.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(recurrence::decode(cut.data(), cut.size()), std::invalid_argument) << size;
        // Cut inside the network counts with the length and checksum made to match.
        if (size > 28 && size > blob.size() - 40) {
            cut.resize(size + 8);
            for (int n = 0; n < 8; ++n) cut[12 + n] = static_cast<uint8_t>(cut.size() >> (8 * n));
            EXPECT_THROW(recurrence::decode(cut.data(), cut.size()), std::invalid_argument) << size;
        }
    }
    for (size_t k = 0; k < blob.size(); ++k) {
        std::vector<uint8_t> changed = blob;
        // One flipped bit is enough: each step of the hash is reversible, so a single changed byte
        // always leads to another checksum, and a flip within the stored checksum no longer
        // matches the data.
        changed[k] ^= 0x01;
        EXPECT_THROW(recurrence::decode(changed.data(), changed.size()), std::invalid_argument) << k;
    }

    // Forged counts, each beyond what its degrees allow, are refused by
    // decode, by merge and by networkOfPartial alike.
    struct Forgery {
        const char* what;
        void (*change)(recurrence::PartialNetwork&);
        // A phrase of the expected message, so that a refusal for some other reason does not
        // count.
        const char* said;
    };
    // Each change breaks a bound that holds in any simple graph. Among 40 nodes a degree is at
    // most 39; a node of degree k has at most k(k - 1)/2 triangles, well under k * k + 1; and each
    // neighbour has degree 1 or more, so their sum cannot be below k.
    const Forgery forgeries[] = {
        {"a degree of Nemb", [](recurrence::PartialNetwork& n) { n.degree[0] = 40; }, "degree outside"},
        {"too many triangles", [](recurrence::PartialNetwork& n) { n.triangles[3] = n.degree[3] * n.degree[3] + 1; }, "triangles"},
        {"neighbour degrees below the degree",
         [](recurrence::PartialNetwork& n) { n.neighbourDegrees[2] = n.degree[2] - 1; }, "neighbour degrees"},
        {"a node missing", [](recurrence::PartialNetwork& n) { n.triangles.pop_back(); }, "one per node"},
    };
    for (const Forgery& f : forgeries) {
        SCOPED_TRACE(f.what);
        // A fresh copy for each forgery, so that the changes do not add up.
        Partial bad = part;
        f.change(*bad.network);
        // Columns 0 to 10 lie directly before the part's 10 to 25, so adjacency gives merge no
        // reason to refuse.
        EXPECT_NE(refusal([&] { recurrence::merge(recurrence::networkRange(p, 0.3f, 0, 10), bad); }).find(f.said),
                  std::string::npos);
    }
    // In the blob: the first node's degree made larger than Nemb permits.
    std::vector<uint8_t> large = blob;
    Partial plain = part;
    plain.network.reset();
    // Without its network the partial encodes to the same leading bytes and then the eight of the
    // checksum, so this is where the network counts begin. The assertion below confirms it; one
    // byte suffices, as degrees stay under 40.
    const size_t countsAt = recurrence::encode(plain).size() - 8;
    ASSERT_EQ(large[countsAt], part.network->degree[0]);
    large[countsAt] = 45;
    // The checksum is recomputed, so that decode gets as far as the degree instead of stopping at
    // a mismatch.
    EXPECT_NE(refusal([&] {
                  const std::vector<uint8_t> b = forged(large);
                  recurrence::decode(b.data(), b.size());
              }).find("degree outside"),
              std::string::npos);

    // Networks merge with networks only, and finish whole.
    EXPECT_NE(refusal([&] { recurrence::merge(recurrence::sweepRange(p, 0.3f, 0, 10), part); }).find("network=True"),
              std::string::npos);
    EXPECT_NE(refusal([&] { recurrence::networkOfPartial(part); }).find("not all 40"), std::string::npos);
    EXPECT_NE(refusal([&] { recurrence::networkOfPartial(recurrence::sweepRange(p, 0.3f, 0, 40)); }).find("no network"),
              std::string::npos);
    // Builds counts that are plausible node by node but not as a whole. Each edge adds 2 to the
    // sum of degrees, so lowering one degree by 1 makes the sum odd.
    Partial odd = recurrence::networkRange(p, 0.3f, 0, 40);
    for (size_t i = 0; i < odd.network->degree.size(); ++i)
        if (const int64_t k = odd.network->degree[i]; k > 0 && odd.network->triangles[i] <= (k - 1) * (k - 2) / 2) {
            // The node was chosen so that its triangles still fit the lower degree: with k = 5, at
            // most 4 * 3 / 2 = 6. Its neighbour degrees are set to the smallest sum allowed, which
            // leaves the parity as the only fault.
            --odd.network->degree[i];
            odd.network->neighbourDegrees[i] = odd.network->degree[i];
            break;
        }
    EXPECT_NE(refusal([&] { recurrence::networkOfPartial(odd); }).find("odd"), std::string::npos);
    EXPECT_NE(refusal([&] {
                  NetworkSettings s;
                  s.clustering = false;
                  recurrence::networkRange(p, 0.3f, 0, 10, s);
              }).find("clustering on"),
              std::string::npos);
}

}  // namespace

// Fuzz target for the merge and finish of partial sweeps.
//
// Byte 0, low bit, picks what the rest is:
//   0  a series and its settings (fuzzed_series.h): swept in three ranges cut
//      where byte 0's upper bits say (with network counts when byte 0 has
//      bit 7 set), merged in both groupings, each partial through its blob;
//      the finished whole must equal one run bit for bit and count the
//      series' data points, and its network that of network();
//   1  two blobs: byte 1 says which to seal (bit 0 the first, bit 1 the
//      second; see partial_fuzz.cpp), bytes 2 and 3 the first one's length
//      (little-endian), then the first blob and the second. Both decoded,
//      merged when they decode: a merge either throws std::invalid_argument
//      or gives a partial whose blob decode reads back into the same blob,
//      and a merged whole finishes as Python finishes it, or is refused.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "fuzzed_series.h"
#include "network.h"
#include "scratch.h"
#include "sealed_blob.h"
#include "tesk.h"

namespace {

using recurrence::Partial;

Partial throughBlob(const Partial& partial) {
    const std::vector<uint8_t> blob = recurrence::encode(partial);
    Partial back;
    try {
        back = recurrence::decode(blob.data(), blob.size());
    } catch (const std::invalid_argument&) {
        fuzzing::fault("decode refuses the blob of a partial that merge or sweepRange made");
    }
    if (recurrence::encode(back) != blob) fuzzing::fault("a blob that does not round-trip");
    return back;
}

void finishAsPython(const Partial& whole) {
    if (whole.firstColumn != 0 || whole.endColumn != whole.key.Nemb || whole.key.Nemb > 100000) return;
    try {
        const recurrence::Result run = recurrence::finish(whole);
        const int64_t points = recurrence::seriesPoints(whole);
        if (run.Nemb != whole.key.Nemb || points < run.Nemb) fuzzing::fault("a finished partial of other sizes");
    } catch (const std::invalid_argument&) {
    }
    try {
        if (whole.network && recurrence::networkOfPartial(whole, true).nodes != whole.key.Nemb)
            fuzzing::fault("a finished network of other sizes");
    } catch (const std::invalid_argument&) {
    }
}

int fromSeries(const uint8_t* data, size_t size) {
    fuzzing::FuzzedRun run;
    if (!fuzzedRun(data + 1, size - 1, 80, run)) return 0;
    const recurrence::Parameters& p = run.p;
    const int64_t Nemb = recurrence::embeddedVectors(p);
    if (Nemb < 3) return 0;
    const int64_t a = 1 + (data[0] >> 1 & 7) * (Nemb - 2) / 7;
    const int64_t b = a + 1 + (data[0] >> 4 & 7) * (Nemb - a - 1) / 7;
    const bool network = data[0] >> 7 && p.kind != tesk::CRP;
    auto sweep = [&](int64_t from, int64_t to) {
        return network ? recurrence::networkRange(p, run.e, from, to) : recurrence::sweepRange(p, run.e, from, to);
    };
    Partial first, middle, last;
    try {
        first = sweep(0, a);
        middle = sweep(a, b);
        last = b < Nemb ? sweep(b, Nemb) : Partial{};
    } catch (const std::invalid_argument&) {
        return 0;
    }
    first = throughBlob(first), middle = throughBlob(middle);
    Partial left = throughBlob(recurrence::merge(first, middle));
    Partial right = middle;
    if (b < Nemb) {
        last = throughBlob(last);
        left = throughBlob(recurrence::merge(left, last));
        right = throughBlob(recurrence::merge(middle, last));
    }
    right = throughBlob(recurrence::merge(first, right));
    if (recurrence::encode(left) != recurrence::encode(right)) fuzzing::fault("merges in two groupings differ");
    const recurrence::Result whole = recurrence::finish(left);
    if (!fuzzing::sameResult(whole, recurrence::run(p, run.e))) fuzzing::fault("finished partials differ from the run");
    if (recurrence::seriesPoints(left) != static_cast<int64_t>(p.x.size()) / p.ncols)
        fuzzing::fault("a partial that counts other data points than its series");
    if (network) {
        recurrence::NetworkSettings settings;
        settings.perNode = true;
        const recurrence::Network one = recurrence::network(p, run.e, settings), merged = recurrence::networkOfPartial(left, true);
        if (merged.edges != one.edges || merged.triangles != one.triangles || merged.degree != one.degree ||
            merged.nodeTriangles != one.nodeTriangles || merged.localClustering != one.localClustering ||
            std::memcmp(&merged.global_clustering, &one.global_clustering, sizeof(double)) != 0 ||
            std::memcmp(&merged.assortativity, &one.assortativity, sizeof(double)) != 0)
            fuzzing::fault("the network of merged partials differs from network()");
    }
    return 0;
}

int fromBlobs(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const size_t length = std::min<size_t>(data[2] | static_cast<size_t>(data[3]) << 8, size - 4);
    std::vector<uint8_t> blobs[2] = {std::vector<uint8_t>(data + 4, data + 4 + length),
                                     std::vector<uint8_t>(data + 4 + length, data + size)};
    Partial parts[2];
    for (int k = 0; k < 2; ++k) {
        if (data[1] >> k & 1) fuzzing::seal(blobs[k]);
        try {
            parts[k] = recurrence::decode(blobs[k].data(), blobs[k].size());
        } catch (const std::invalid_argument&) {
            return 0;
        }
    }
    Partial merged;
    try {
        merged = recurrence::merge(parts[0], parts[1]);
    } catch (const std::invalid_argument&) {
        return 0;
    }
    finishAsPython(throughBlob(merged));
    return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 8192) return 0;
    return data[0] & 1 ? fromBlobs(data, size) : fromSeries(data, size);
}

// Fuzz target for the decoder of partial sweep blobs.
//
// Input: byte 0 says whether the target seals the rest first (odd: it writes
// the true length and checksum into it, so that mutations reach the parts
// behind them), then the blob. A blob is refused with std::invalid_argument
// or decoded, and a decoded blob is one that encode writes again byte for
// byte; a decoded partial of a whole small plot finishes as tesk.finish in
// Python finishes it (the result, then the data points its key stands for;
// with network counts its network as well), or is refused.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "network.h"
#include "sealed_blob.h"
#include "tesk.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> blob(data + 1, data + size);
    if (data[0] & 1) fuzzing::seal(blob);
    recurrence::Partial partial;
    try {
        partial = recurrence::decode(blob.data(), blob.size());
    } catch (const std::invalid_argument&) {
        return 0;
    }
    if (recurrence::encode(partial) != blob) __builtin_trap();
    if (partial.key.Nemb <= 100000) {
        try {
            const recurrence::Result run = recurrence::finish(partial);
            const int64_t points = recurrence::seriesPoints(partial);
            if (run.Nemb != partial.key.Nemb || points < run.Nemb ||
                points > recurrence::maxPartialSeriesValues / partial.key.ncols)
                __builtin_trap();
        } catch (const std::invalid_argument&) {
        }
        try {
            if (partial.network) {
                const recurrence::Network net = recurrence::networkOfPartial(partial, true);
                if (net.nodes != partial.key.Nemb || 2 * net.edges > partial.nPoints) __builtin_trap();
            }
        } catch (const std::invalid_argument&) {
        }
    }
    return 0;
}

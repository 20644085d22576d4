// Fuzz target for the decoder of partial sweep blobs.
//
// Input: byte 0 says whether the target seals the rest first (odd: it writes
// the true length and checksum into it, so that mutations reach the parts
// behind them), then the blob. A blob is refused with std::invalid_argument
// or decoded, and a decoded blob is one that encode writes again byte for
// byte; a decoded partial of a whole small plot finishes as tesk.finish in
// Python finishes it (the result, then the data points its key stands for),
// or is refused.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "tesk.h"

namespace {

// The length field and the checksum as the format defines them (tesk.h).
void seal(std::vector<uint8_t>& blob) {
    if (blob.size() < 28) return;
    const uint64_t length = blob.size();
    for (int k = 0; k < 8; ++k) blob[12 + k] = static_cast<uint8_t>(length >> (8 * k));
    uint64_t h = 14695981039346656037ull;
    for (size_t k = 0; k + 8 < blob.size(); ++k) h = (h ^ blob[k]) * 1099511628211ull;
    for (int k = 0; k < 8; ++k) blob[blob.size() - 8 + k] = static_cast<uint8_t>(h >> (8 * k));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::vector<uint8_t> blob(data + 1, data + size);
    if (data[0] & 1) seal(blob);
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
    }
    return 0;
}

// The length field and the checksum of a partial sweep blob as the format
// defines them (tesk.h), written into a mutated blob so that mutations reach
// the parts behind them.
#ifndef TESK_FUZZ_SEALED_BLOB_H
#define TESK_FUZZ_SEALED_BLOB_H

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fuzzing {

inline void seal(std::vector<uint8_t>& blob) {
    if (blob.size() < 28) return;
    const uint64_t length = blob.size();
    for (int k = 0; k < 8; ++k) blob[12 + k] = static_cast<uint8_t>(length >> (8 * k));
    uint64_t h = 14695981039346656037ull;
    for (size_t k = 0; k + 8 < blob.size(); ++k) h = (h ^ blob[k]) * 1099511628211ull;
    for (int k = 0; k < 8; ++k) blob[blob.size() - 8 + k] = static_cast<uint8_t>(h >> (8 * k));
}

}  // namespace fuzzing

#endif

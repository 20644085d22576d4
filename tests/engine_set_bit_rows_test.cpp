// The rows of set bits that the column pass reads its runs and line ends
// from: every variant the processor has lists exactly the rows a bit-by-bit
// scan finds, in order, for words from empty to full and at every density.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "random.h"
#include "sweep_kernels.h"

namespace {

std::vector<int32_t> rowsByScan(const std::vector<uint64_t>& words, int64_t firstRow) {
    std::vector<int32_t> rows;
    for (size_t k = 0; k < words.size(); ++k)
        for (int bit = 0; bit < 64; ++bit)
            if ((words[k] >> bit) & 1) rows.push_back(static_cast<int32_t>(firstRow + 64 * static_cast<int64_t>(k) + bit));
    return rows;
}

}  // namespace

TEST(SetBitRows, EveryVariantListsTheRowsOfEverySetBitInOrder) {
    std::vector<std::pair<std::string, sweepkernels::SetBitRows>> variants = {{"portable", sweepkernels::setBitRowsPortable}};
#if defined(__x86_64__)
    if (sweepkernels::setBitRowsAvx512Available()) variants.emplace_back("AVX-512", sweepkernels::setBitRowsAvx512);
#endif
    testrandom::Random random(11);
    // Each word a random pattern of the given density; the edge words
    // (none, all, one bit at either end, 16 and 17 bits) among them.
    std::vector<uint64_t> words = {0, ~uint64_t{0}, 1, uint64_t{1} << 63, 0xFFFF, 0x1FFFF, 0x8000000000000001ull};
    for (int density : {1, 3, 8, 20, 32, 50, 63})
        for (int k = 0; k < 40; ++k) {
            uint64_t word = 0;
            for (int bit = 0; bit < 64; ++bit)
                if (random.below(64) < density) word |= uint64_t{1} << bit;
            words.push_back(word);
        }
    const int64_t firstRow = 64 * 1000;
    const std::vector<int32_t> expected = rowsByScan(words, firstRow);
    for (const auto& [name, setBitRows] : variants) {
        // A guard past the room the caller gives (64 beyond the count) shows any write beyond it.
        std::vector<int32_t> rows(expected.size() + 64 + 16, -7);
        const int64_t count = setBitRows(words.data(), static_cast<int64_t>(words.size()), firstRow, rows.data());
        ASSERT_EQ(count, static_cast<int64_t>(expected.size())) << name;
        EXPECT_EQ(std::vector<int32_t>(rows.begin(), rows.begin() + count), expected) << name;
        for (size_t k = expected.size() + 64; k < rows.size(); ++k) EXPECT_EQ(rows[k], -7) << name << " wrote past its room";
    }
}

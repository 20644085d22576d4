// The count tables of the sweep's threads: small ones on the heap, large ones
// mapped, both zero at first and added into a total exactly, whatever pages a
// count reached.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "count_cells.h"
#include "random.h"

TEST(CountCells, StartAtZeroAndAddIntoTheTotalExactly) {
    testrandom::Random random(5);
    for (size_t cells : {size_t{1}, size_t{3}, size_t{5000}, size_t{1} << 17, (size_t{1} << 20) + 3}) {
        CountCells table;
        table.reset(cells);
        ASSERT_EQ(table.size(), cells);
        std::vector<int64_t> expected(cells, 7), total(cells, 7);
        // Counts on a few scattered cells, the first and the last among them,
        // so that most pages of a mapped table stay untouched.
        std::vector<size_t> where = {0, cells - 1};
        for (int k = 0; k < 40; ++k) where.push_back(static_cast<size_t>(random.below(static_cast<int64_t>(cells))));
        for (size_t k : where) {
            table[k] += 3;
            expected[k] += 3;
        }
        table.addInto(total);
        EXPECT_EQ(total, expected) << cells << " cells";
        // Given back and made anew: zero again.
        table.reset(cells);
        std::vector<int64_t> zero(cells, 0);
        table.addInto(zero);
        EXPECT_EQ(zero, std::vector<int64_t>(cells, 0)) << cells << " cells";
    }
}

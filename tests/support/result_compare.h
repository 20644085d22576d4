// Bit-for-bit comparison of run results, shared by the tests that check a
// faster or split form of a run against the run itself.
#ifndef TESK_RESULT_COMPARE_H
#define TESK_RESULT_COMPARE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tesk.h"

namespace resultcompare {

// Bit patterns, every NaN as one (which NaN a sum passes on is the compiler's choice).
inline uint32_t bitsOf(float f) {
    if (std::isnan(f)) return 0x7fc00000u;
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

inline void expectSameResult(const recurrence::Result& a, const recurrence::Result& b, const std::string& where) {
    EXPECT_EQ(bitsOf(a.e), bitsOf(b.e)) << where;
    EXPECT_EQ(a.Nemb, b.Nemb) << where;
    EXPECT_EQ(a.nPoints, b.nPoints) << where;
    EXPECT_EQ(bitsOf(a.RR), bitsOf(b.RR)) << where;
    EXPECT_EQ(a.L_max, b.L_max) << where;
    EXPECT_EQ(a.V_max, b.V_max) << where;
    EXPECT_EQ(bitsOf(a.DIV), bitsOf(b.DIV)) << where;
    EXPECT_EQ(bitsOf(a.T1), bitsOf(b.T1)) << where;
    EXPECT_EQ(bitsOf(a.T2), bitsOf(b.T2)) << where;
    EXPECT_EQ(a.histL, b.histL) << where;
    EXPECT_EQ(a.histV, b.histV) << where;
    EXPECT_EQ(a.histT1, b.histT1) << where;
    EXPECT_EQ(a.histT2, b.histT2) << where;
    EXPECT_EQ(a.cumhistL, b.cumhistL) << where;
}

inline bool sameDouble(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Lag profile rows, every field.
inline void expectRows(const recurrence::LagProfile& got, const std::vector<recurrence::LagRow>& want,
                       const std::string& where) {
    ASSERT_EQ(got.rows.size(), want.size()) << where;
    for (size_t k = 0; k < want.size(); ++k) {
        const recurrence::LagRow &g = got.rows[k], &x = want[k];
        const std::string at = where + " lag " + std::to_string(x.lag);
        EXPECT_EQ(g.lag, x.lag) << at;
        EXPECT_EQ(g.countedPairs, x.countedPairs) << at;
        EXPECT_EQ(g.nPoints, x.nPoints) << at;
        EXPECT_EQ(g.linePoints, x.linePoints) << at;
        EXPECT_EQ(g.lines, x.lines) << at;
        EXPECT_TRUE(sameDouble(g.RR, x.RR) && sameDouble(g.DET, x.DET) && sameDouble(g.L, x.L)) << at;
    }
}

}  // namespace resultcompare

#endif

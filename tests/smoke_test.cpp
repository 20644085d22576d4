/*
 * Builds a five-value plot, which needs tesk's constructor to link and run.
 */
#include <gtest/gtest.h>
#include "tesk.h"

TEST(Build, LibraryLinks) {
    tesk rp({0, 1, 0, 1, 0}, {0, 1, 0, 1, 0}, 1, 1, 1, 0.5f, 1, tesk::RP, tesk::EUCLIDEAN, 1, 1);
    EXPECT_EQ(rp.m, 1);
}

// The pink-noise source of the noise beds.

#include "render/PinkNoise.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Orvanel {
namespace {

// Which row a call renews follows the counters' trailing zeros: the low
// counter picks rows 0..11, and when its 12 bits wrap the high counter picks 12..24.
TEST(PinkNoiseTest, TheCountersChooseTheRenewedRow)
{
    const struct { std::int32_t low, high; int row; } cases[] = {
        {0, 0, 24}, {1, 0, 0}, {2, 0, 1}, {8, 0, 3}, {2048, 0, 11}, {4096, 1, 12}, {0, 4, 14},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "low " << c.low << " high " << c.high);
        PinkNoiseGenerator g;
        g.lowCounter = c.low;
        g.highCounter = c.high;
        g.random = 12345;
        NextPinkSample(g);
        for (int r = 0; r < 25; ++r) EXPECT_EQ(g.rows[r] != 0, r == c.row) << "row " << r;
        EXPECT_EQ(g.sum, g.rows[c.row]);
        EXPECT_EQ(g.lowCounter, c.low + 1);
    }
}

TEST(PinkNoiseTest, StaysBoundedAndTheTwoBedsDiffer)
{
    PinkNoiseGenerator left, right;
    SeedPinkNoise(left);
    SeedPinkNoise(right);
    left.coefficient = right.coefficient = 0.004f;
    int differing = 0;
    for (int i = 0; i < 100000; ++i) {
        const float l = NextPinkSample(left), r = NextPinkSample(right);
        ASSERT_LT(std::abs(l), 13.0f);   // 25 rows of ±0.5 plus the white part
        differing += l != r ? 1 : 0;
    }
    EXPECT_GT(differing, 99000);
}

}  // namespace
}  // namespace Orvanel

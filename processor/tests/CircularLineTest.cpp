#include "dsp/CircularLine.h"

#include <gtest/gtest.h>

#include <limits>

namespace Zentara::dsp {
namespace {

TEST(CircularLineTest, ReadsWholeAndFractionalDelaysBackFromTheNextWrite)
{
    CircularLine line;
    line.allocate(16);
    for (int i = 1; i <= 10; ++i)
        line.write(static_cast<float>(i));  // 10 is one back, 9 two back...
    EXPECT_FLOAT_EQ(line.read(1.0f), 10.0f);
    EXPECT_FLOAT_EQ(line.read(3.0f), 8.0f);
    EXPECT_FLOAT_EQ(line.read(2.25f), 8.75f);
}

TEST(CircularLineTest, ReadsStayInsideTheLine)
{
    CircularLine line;
    line.allocate(8);
    for (int i = 1; i <= 20; ++i)
        line.write(static_cast<float>(i));
    // Oldest sample is 13 (8 back); anything longer, shorter than 1 or NaN stays in range.
    EXPECT_FLOAT_EQ(line.read(1e9f), 14.0f);
    EXPECT_FLOAT_EQ(line.read(7.0f), 14.0f);
    EXPECT_FLOAT_EQ(line.read(-5.0f), 20.0f);
    EXPECT_FLOAT_EQ(line.read(std::numeric_limits<float>::quiet_NaN()), 20.0f);
}

}  // namespace
}  // namespace Zentara::dsp

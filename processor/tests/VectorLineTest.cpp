/*
 * Tests VectorLine, a delay line moved in Vec4 groups of four samples. Lengths round down to a
 * multiple of four within 0..131072, and shortening keeps written data while lengthening clears
 * it.
 */
#include "dsp/VectorLine.h"

#include <gtest/gtest.h>

namespace Zentara::dsp {
namespace {

Vec4 group(float first)
{
    return Vec4{{first, first + 1, first + 2, first + 3}};
}

TEST(VectorLineTest, LengthIsAMultipleOfFourAndAtMost131072)
{
    VectorLine line;
    line.allocate(VectorLine::kMaxLength);
    line.setLength(1000003);
    EXPECT_EQ(line.length(), 131072);
    line.setLength(6598);
    EXPECT_EQ(line.length(), 6596);
    line.setLength(-3);
    EXPECT_EQ(line.length(), 0);
}

TEST(VectorLineTest, LineOfLengthNDelaysByNSamples)
{
    VectorLine line;
    line.allocate(64);
    line.setLength(12);
    for (int g = 0; g < 10; ++g) {
        const Vec4 out = line.read();
        // Length 12 is three groups, so reading before each write returns the group written three
        // steps earlier, whose first sample is 4*(g-3).
        EXPECT_EQ(out.v[0], g >= 3 ? 4.0f * (g - 3) : 0.0f) << "group " << g;
        line.write(group(4.0f * g));
    }
    EXPECT_FLOAT_EQ(line.tap(1), 39.0f) << "the sample written last";
    // tap counts back from the newest sample: group 9 holds 36..39, so tap(1) is 39 and tap(12) is
    // 39 - 11.
    EXPECT_FLOAT_EQ(line.tap(12), 28.0f);
}

TEST(VectorLineTest, LengthZeroDelaysByOneGroup)
{
    VectorLine line;
    line.allocate(64);
    line.setLength(0);
    line.write(group(1.0f));
    EXPECT_EQ(line.read().v[0], 1.0f);
    line.write(group(5.0f));
    EXPECT_EQ(line.read().v[3], 8.0f);
}

TEST(VectorLineTest, GrowingClearsAndShrinkingKeeps)
{
    VectorLine line;
    line.allocate(64);
    line.setLength(8);
    line.write(group(1.0f));
    line.setLength(4);
    EXPECT_EQ(line.read().v[0], 1.0f);
    line.setLength(16);
    EXPECT_EQ(line.read().v[0], 0.0f);
    line.write(group(1.0f));
    line.clear();
    EXPECT_EQ(line.tap(16), 0.0f);
}

}  // namespace
}  // namespace Zentara::dsp

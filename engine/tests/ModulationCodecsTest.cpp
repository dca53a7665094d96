/*
 * Checks the modulation source and destination codecs. BuildModulationCodeMaps fills two 65-entry
 * tables that map a code index back to a step, and each decode reads through those tables. The
 * tests round-trip every step through encode and decode, and check how source numbers follow the
 * step blocks. They also check which step a shared code maps to, and that out-of-range inputs stay
 * within fixed bounds. SetUp rebuilds both tables before every test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "catalogue/ModulationCodecs.h"

namespace {

using namespace Orvanel;

class ModulationCodecsTest : public ::testing::Test {
protected:
    void SetUp() override { BuildModulationCodeMaps(sourceStepOfCode_, destinationStepOfCode_); }
    // Indexed by code 0..64; the destination table leaves codes 32..64 at 0.
    std::int32_t sourceStepOfCode_[65];
    std::int32_t destinationStepOfCode_[65];
};

TEST_F(ModulationCodecsTest, EveryDestinationStepSurvivesTheRoundTrip)
{
    for (int d = 0; d <= 31; ++d) {
        SCOPED_TRACE(d);
        // Destination steps are d/31, so there are 32 of them; EXPECT_EQ demands that the round
        // trip is exact, not merely close.
        const float v = static_cast<float>(d) / 31.0f;
        EXPECT_EQ(DecodeModulationDestination(destinationStepOfCode_, EncodeModulationDestination(v)), v);
    }
}

TEST_F(ModulationCodecsTest, EverySourceStepSurvivesTheRoundTrip)
{
    for (int s = 0; s <= 60; ++s) {
        SCOPED_TRACE(s);
        const float v = static_cast<float>(s) / 60.0f;
        // A source step needs both the code and the number to decode, since several steps share
        // one code.
        const EncodedModulationSource e = EncodeModulationSource(v);
        EXPECT_EQ(DecodeModulationSource(sourceStepOfCode_, e.code, e.number), v);
    }
}

TEST_F(ModulationCodecsTest, SourceNumbersFollowTheStepBlocks)
{
    // Steps 9, 22, 35 and 48 each open a block of 13 steps and carry number 0.
    for (int s : {9, 22, 35, 48})
        EXPECT_EQ(EncodeModulationSource(static_cast<float>(s) / 60.0f).number, 0.0f) << s;
    for (int s = 10; s <= 21; ++s)
        EXPECT_EQ(EncodeModulationSource(static_cast<float>(s) / 60.0f).number,
                  static_cast<float>(s - 9) * 0.0833333358f) << s;
    // Step 60 is the twelfth step after 48, so its number is 12 twelfths, about 1.0.
    const EncodedModulationSource top = EncodeModulationSource(1.0f);
    EXPECT_EQ(top.code, 0.09375f);
    EXPECT_EQ(top.number, 12.0f * 0.0833333358f);
}

TEST_F(ModulationCodecsTest, MapsPointSharedCodesAtTheirFirstStep)
{
    // Codes 3..6 are shared by whole blocks and decode to the block's first step; unused codes 0
    // and 64 decode to step 0.
    EXPECT_EQ(sourceStepOfCode_[3], 9);
    EXPECT_EQ(sourceStepOfCode_[4], 22);
    EXPECT_EQ(sourceStepOfCode_[5], 35);
    EXPECT_EQ(sourceStepOfCode_[6], 48);
    EXPECT_EQ(sourceStepOfCode_[34], 2);
    EXPECT_EQ(sourceStepOfCode_[0], 0);
    EXPECT_EQ(sourceStepOfCode_[64], 0);
    EXPECT_EQ(destinationStepOfCode_[3], 6);
    EXPECT_EQ(destinationStepOfCode_[31], 31);
    for (int code = 32; code <= 64; ++code)
        EXPECT_EQ(destinationStepOfCode_[code], 0) << code;
}

TEST_F(ModulationCodecsTest, OutOfRangeValuesStayInsideTheTables)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Negative, too large, NaN and infinite inputs must keep source codes within 34/64,
    // destination codes within 31/64, decoded sources within 0..1.2 and decoded destinations
    // within 0..1.
    for (float v : {-1.0f, 2.0f, nan, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(v);
        const EncodedModulationSource e = EncodeModulationSource(v);
        EXPECT_GE(e.code, 0.0f);
        EXPECT_LE(e.code, 34.0f / 64.0f);
        const float d = EncodeModulationDestination(v);
        EXPECT_GE(d, 0.0f);
        EXPECT_LE(d, 31.0f / 64.0f);
        const float s = DecodeModulationSource(sourceStepOfCode_, v, v);
        EXPECT_GE(s, 0.0f);
        EXPECT_LE(s, 1.2f);
        const float dd = DecodeModulationDestination(destinationStepOfCode_, v);
        EXPECT_GE(dd, 0.0f);
        EXPECT_LE(dd, 1.0f);
    }
}

}  // namespace

/*
 * Tests the shaping functions. curveP and curveP2 both fix 0 and 1 but bend in opposite
 * directions. saturateS is continuous at its joints 1 and 2, odd, and within 0.01 of tanh.
 * saturateC and saturateT stay within -1 and 1.
 */
#include "dsp/Shaping.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Zentara::dsp {
namespace {

TEST(ShapingTest, CurvesMapZeroToZeroAndOneToOne)
{
    EXPECT_FLOAT_EQ(curveP(0.0f), 0.0f);
    EXPECT_NEAR(curveP(1.0f), 1.0f, 1e-6);
    EXPECT_FLOAT_EQ(curveP2(0.0f), 0.0f);
    EXPECT_NEAR(curveP2(1.0f), 1.0f, 1e-5);
    EXPECT_LT(curveP(0.5f), 0.5f) << "P starts slowly";
    EXPECT_GT(curveP2(0.5f), 0.5f) << "P2 starts fast";
}

TEST(ShapingTest, SaturatorSIsContinuousOddAndCloseToTanh)
{
    for (float joint : {1.0f, 2.0f}) {
        SCOPED_TRACE(joint);
        // nextafter toward 0 and toward 3 gives the floats just below and just above each joint,
        // so a jump there would exceed 1e-6.
        EXPECT_NEAR(saturateS(std::nextafter(joint, 0.0f)), saturateS(std::nextafter(joint, 3.0f)), 1e-6);
    }
    for (float x : {0.1f, 0.7f, 1.5f, 2.5f, 10.0f}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(saturateS(-x), -saturateS(x));
        EXPECT_NEAR(saturateS(x), std::tanh(x), 1e-2);
    }
}

TEST(ShapingTest, SaturatorsTAndCAreBounded)
{
    EXPECT_FLOAT_EQ(saturateC(3.0f), 1.0f);
    EXPECT_FLOAT_EQ(saturateC(-100.0f), -1.0f);
    EXPECT_NEAR(saturateC(0.01f), 0.01f, 1e-5);
    EXPECT_NEAR(saturateT(0.5f), std::tanh(0.5f), 1e-6);
    EXPECT_FLOAT_EQ(saturateT(50.0f), 1.0f);
    EXPECT_FLOAT_EQ(saturateT(-50.0f), -1.0f);
}

}  // namespace
}  // namespace Zentara::dsp

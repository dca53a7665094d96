/*
 * Tests the smoother: its coefficient from smoothing time and sample rate, its snap onto the
 * target, a target equal to the current value, and a NaN target being ignored.
 */
#include "dsp/Smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Zentara::dsp {
namespace {

TEST(SmootherTest, CoefficientFollowsRateAndTime)
{
    Smoother s(0.02f);
    s.setSampleRate(48000.0f);
    // 0.02 s at 48000 Hz is 960 samples, so the coefficient is 1 - exp(-5 / 960).
    EXPECT_NEAR(s.coefficient(), 1.0 - std::exp(-5.0 / 960.0), 1e-7);
    EXPECT_FLOAT_EQ(s.snapThreshold(), 1e-6f);
}

TEST(SmootherTest, MoveEndsExactlyOnTargetAfterAboutTheSmoothingTime)
{
    Smoother s(0.02f);
    s.setSampleRate(48000.0f);
    s.setTarget(1.0f);
    // The threshold is the first step c; the move snaps once (1 - c)^k < c.
    const double c = s.coefficient();
    const int expected = static_cast<int>(std::ceil(std::log(c) / std::log(1.0 - c)));
    int steps = 0;
    while (s.next() != 1.0f && steps < 100000)
        ++steps;
    // steps counts the calls before the one that returned exactly 1, so steps + 1 is the total.
    // That total may be 2 off the closed-form count, and steps may be 10% off 960.
    EXPECT_NEAR(steps + 1, expected, 2);
    EXPECT_NEAR(steps, 0.02 * 48000, 0.1 * 0.02 * 48000) << "about the smoothing time";
}

TEST(SmootherTest, TargetSetToCurrentValueSnapsAtOnce)
{
    Smoother s(0.04f);
    s.setSampleRate(44100.0f);
    s.setTarget(1.0f);
    for (int i = 0; i < 10; ++i)
        s.next();
    const float now = s.current();
    ASSERT_GT(now, 0.0f);
    s.setTarget(now);
    EXPECT_EQ(s.next(), now);
}

TEST(SmootherTest, IgnoresNaNAndLeavesCurrentValueOnTargetChange)
{
    Smoother s(0.02f);
    s.setSampleRate(48000.0f);
    s.snapTo(0.5f);
    // NaN leaves the target at 0.5. A real target then changes current only when next() is called.
    s.setTarget(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(s.target(), 0.5f);
    s.setTarget(0.8f);
    EXPECT_EQ(s.current(), 0.5f);
    EXPECT_GT(s.next(), 0.5f);
}

}  // namespace
}  // namespace Zentara::dsp

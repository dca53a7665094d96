#include "dsp/MirroredLine.h"

#include <gtest/gtest.h>

namespace Zentara::dsp {
namespace {

// A ramp makes every interpolation exact: the value read is the position read.
class MirroredLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        line.allocate(64, 32);
        line.setSampleRate(1000.0f);  // one sample per millisecond
        for (int i = 0; i < 200; ++i)
            line.write(static_cast<float>(i));  // 199 last
    }
    MirroredLine line;
};

TEST_F(MirroredLineTest, InterpolationModes)
{
    struct Case {
        int mode;
        double seconds;
        float expected;
    };
    const Case cases[] = {
        {MirroredLine::kNone, 0.005, 194.0f},       // sample 5 back
        {MirroredLine::kLinear, 0.0055, 193.5f},    // between 5 and 6 back
        {MirroredLine::kLagrange, 0.005, 193.0f},   // weights over 5, 6, 7 back: 6 back at f = 0
        {MirroredLine::kLagrange, 0.0055, 192.5f},  // 6.5 back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        line.setInterpolation(c.mode);
        EXPECT_NEAR(line.read(c.seconds), c.expected, 1e-3);
    }
}

TEST_F(MirroredLineTest, ReadsAreBoundedByTheReachAndClearSilencesThem)
{
    line.setInterpolation(MirroredLine::kNone);
    EXPECT_FLOAT_EQ(line.read(10.0), 199.0f - 29.0f);  // reach 32: at most 29 back (+2 neighbours)
    line.clear();
    for (double s : {0.0, 0.01, 0.029})
        EXPECT_EQ(line.read(s), 0.0f);
}

}  // namespace
}  // namespace Zentara::dsp

#include "dsp/BucketBrigadeLine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Zentara::dsp {
namespace {

// The delay of 32,768 cells is 32768 h samples, i.e. the seconds h was made from. The input is a
// smooth 64-sample bump: with h > 1 the clock runs slower than the rate and would miss an impulse.
TEST(BucketBrigadeLineTest, ImpulseComesOutAfterTheClockedDelay)
{
    struct Case {
        double rate;
        double seconds;
    };
    const Case cases[] = {{48000.0, 0.04822331}, {44100.0, 1.5517767}, {192000.0, 0.04822331}, {96000.0, 0.8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        SCOPED_TRACE(c.seconds);
        BucketBrigadeLine line;
        line.allocate();
        line.setClockStep(static_cast<float>(c.seconds * c.rate / BucketBrigadeLine::kCells));
        const int frames = static_cast<int>(c.seconds * c.rate * 1.2) + 8;
        int peakAt = -1;
        float peak = 0.0f;
        for (int i = 0; i < frames; ++i) {
            const float x = i < 64 ? static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.141592653589793 * i / 64.0)) : 0.0f;
            const float y = line.process(x);
            if (std::fabs(y) > peak) {
                peak = std::fabs(y);
                peakAt = i;
            }
        }
        EXPECT_NEAR(peakAt - 32, c.seconds * c.rate, 2.0 + 1e-4 * c.seconds * c.rate);
    }
}

}  // namespace
}  // namespace Zentara::dsp

#include "dsp/Biquad.h"
#include "dsp/FirstOrderSection.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Zentara::dsp {
namespace {

// The bilinear map sends s = 0 to z = 1 and s = infinity to z = -1, so the digital gains there
// equal the prototype's n0 / d0 and n2 / d2.
TEST(BiquadTest, BilinearKeepsGainsAtDcAndNyquist)
{
    struct Case {
        double n2, n1, n0, d2, d1, d0;
    };
    const Case cases[] = {
        {0.0, 0.0, 1.36, 1.90356485e-9, 4.32e-5, 1.0},
        {2.64e-7, 0.00232, 1.0, 2.64e-7, 0.00452, 1.0},
        {0.0, 0.010027594, 0.0, 2.7594e-7, 0.010027594, 1.0},
    };
    for (double rate : {44100.0, 192000.0}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(rate);
            const auto k = Biquad::fromAnalog(c.n2, c.n1, c.n0, c.d2, c.d1, c.d0, rate);
            const double dc = (k.b0 + k.b1 + k.b2) / (1.0 + k.a1 + k.a2);
            const double nyquist = (k.b0 - k.b1 + k.b2) / (1.0 - k.a1 + k.a2);
            EXPECT_NEAR(dc, c.n0 / c.d0, 1e-3 * std::max(1.0, c.n0));
            EXPECT_NEAR(nyquist, c.n2 / c.d2, 1e-3);
        }
    }
}

TEST(BiquadTest, TransposedDirectFormImpulseResponse)
{
    Biquad b;
    b.setCoefficients({0.5f, 0.25f, 0.125f, -0.5f, 0.25f});
    // y0 = b0; y1 = b1 - a1 y0; y2 = b2 - a1 y1 - a2 y0.
    EXPECT_FLOAT_EQ(b.process(1.0f), 0.5f);
    EXPECT_FLOAT_EQ(b.process(0.0f), 0.25f + 0.5f * 0.5f);
    EXPECT_FLOAT_EQ(b.process(0.0f), 0.125f + 0.5f * 0.5f - 0.25f * 0.5f);
}

TEST(BiquadTest, FirstOrderLowPassHasUnitDcGain)
{
    FirstOrderSection s;
    s.setCoefficients(FirstOrderSection::fromAnalog(0.0, 1.0, 0.01, 1.0, 48000.0));
    float y = 0.0f;
    for (int i = 0; i < 48000; ++i)
        y = s.process(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-4);
}

}  // namespace
}  // namespace Zentara::dsp

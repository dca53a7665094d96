#include "dsp/Biquad.h"

namespace Zentara::dsp {

// Computes biquad coefficients from a second-order analog prototype by the bilinear transform.
Biquad::Coefficients Biquad::fromAnalog(double n2, double n1, double n0, double d2, double d1, double d0,
                                        double sampleRate) noexcept
{
    // Coefficients are formed in double: K^2 reaches 1.5e11 at 192 kHz.
    const double k = 2.0 * sampleRate;
    const double k2 = k * k;
    // Every coefficient is divided by a0, which makes the leading denominator term 1. At 48000 Hz,
    // k is 96000 and k2 is 9.216e9.
    const double a0 = d2 * k2 + d1 * k + d0;
    Coefficients c;
    c.b0 = static_cast<float>((n2 * k2 + n1 * k + n0) / a0);
    c.b1 = static_cast<float>(2.0 * (n0 - n2 * k2) / a0);
    c.b2 = static_cast<float>((n2 * k2 - n1 * k + n0) / a0);
    c.a1 = static_cast<float>(2.0 * (d0 - d2 * k2) / a0);
    c.a2 = static_cast<float>((d2 * k2 - d1 * k + d0) / a0);
    return c;
}

}  // namespace Zentara::dsp

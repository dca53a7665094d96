/*
 * Maps a first-order analog prototype onto the section's coefficients with the bilinear transform.
 */
#include "dsp/FirstOrderSection.h"

namespace Zentara::dsp {

FirstOrderSection::Coefficients FirstOrderSection::fromAnalog(double n1, double n0, double d1, double d0,
                                                              double sampleRate) noexcept
{
    const double k = 2.0 * sampleRate;
    // This is the denominator's constant term; dividing every coefficient by it makes the
    // recursion's leading coefficient 1.
    const double a0 = d1 * k + d0;
    Coefficients c;
    c.b0 = static_cast<float>((n1 * k + n0) / a0);
    c.b1 = static_cast<float>((n0 - n1 * k) / a0);
    c.a1 = static_cast<float>((d0 - d1 * k) / a0);
    return c;
}

}  // namespace Zentara::dsp

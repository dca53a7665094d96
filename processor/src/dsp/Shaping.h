#pragma once

#include <algorithm>

// Shaping curves and saturators shared by the effect modules. The curves map 0 to 0 and 1 to 1
// and turn a linear knob into a musically spaced value; the saturators are odd and bounded.
namespace Zentara::dsp {

// Knob curve P: slow start, used for depths and rates.
inline float curveP(float x) noexcept
{
    return ((((1.92725f * x - 2.4292266f) * x + 1.5810138f) * x - 0.1339677f) * x + 0.054930616f) * x;
}

// Knob curve P2: fast start, used for the dub delay's feedback tone.
inline float curveP2(float x) noexcept
{
    return ((((1.92725f * x - 7.207023f) * x + 11.136607f) * x - 9.306213f) * x + 4.44938f) * x;
}

// Piecewise fit of tanh: cubic up to 1, cubic up to 2, rational beyond; continuous at 1 and 2.
inline float saturateS(float x) noexcept
{
    const float a = x < 0.0f ? -x : x;
    float y;
    if (a <= 1.0f)
        y = a - a * a * (0.10321397f * a + 0.13519187f);
    else if (a <= 2.0f)
        y = ((0.08575832f * a - 0.5605742f) * a + 1.2838478f) * a - 0.04743774f;
    else
        y = (a - 1.5091578f) / (a - 1.4908422f);
    return x < 0.0f ? -y : y;
}

// Pade approximant of tanh (order 7/6), limited to [-1, 1].
inline float saturateT(float x) noexcept
{
    const float x2 = x * x;
    const float x4 = x2 * x2;
    const float x6 = x4 * x2;
    const float y = x * (x6 + 378.0f * x4 + 17325.0f * x2 + 135135.0f)
                    / (28.0f * x6 + 3150.0f * x4 + 62370.0f * x2 + 135135.0f);
    return std::clamp(y, -1.0f, 1.0f);
}

// Cubic soft clipper; reaches 1 at x = 3, limited to [-1, 1].
inline float saturateC(float x) noexcept
{
    const float x2 = x * x;
    return std::clamp(x * (x2 + 27.0f) / (9.0f * x2 + 27.0f), -1.0f, 1.0f);
}

}  // namespace Zentara::dsp

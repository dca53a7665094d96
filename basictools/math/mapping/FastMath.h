#pragma once
// Single-precision exp and log by polynomial approximation (Cephes expf/logf
// coefficients, relative error around 1e-7), branch-light so that block loops
// over them vectorise. Used by the curves' MapBlock forms.

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

namespace Zentara::MappingTools::FastMath {

// Largest |argument| whose exp stays a normal float.
inline constexpr float kExpLimit = 88.37626f;

inline float Exp(float x)
{
    // fmin/fmax (not std::clamp) so a NaN argument becomes a bound, never an
    // undefined float-to-int conversion below.
    x = std::fmin(std::fmax(x, -kExpLimit), kExpLimit);
    const float n = std::floor(x * 1.44269504088896341f + 0.5f);
    x -= n * 0.693359375f;
    x -= n * -2.12194440e-4f;
    const float x2 = x * x;
    float p = 1.9875691500e-4f;
    p = p * x + 1.3981999507e-3f;
    p = p * x + 8.3334519073e-3f;
    p = p * x + 4.1665795894e-2f;
    p = p * x + 1.6666665459e-1f;
    p = p * x + 5.0000001201e-1f;
    const float y = p * x2 + x + 1.0f;
    const std::int32_t e = static_cast<std::int32_t>(n) + 127;
    return y * std::bit_cast<float>(static_cast<std::uint32_t>(e > 0 ? e : 0) << 23);
}

// Natural log for positive normal inputs; 0 gives -inf, negatives and NaN give NaN.
inline float Log(float x)
{
    if (!(x > 0.0f))
        return x == 0.0f ? -std::numeric_limits<float>::infinity() : std::numeric_limits<float>::quiet_NaN();
    if (x == std::numeric_limits<float>::infinity())
        return x;
    float scale = 0.0f;
    if (x < std::numeric_limits<float>::min()) { // subnormal: bring into the normal range
        x *= 8388608.0f;                          // 2^23
        scale = 23.0f;
    }
    std::uint32_t bits = std::bit_cast<std::uint32_t>(x);
    float e = static_cast<float>(static_cast<std::int32_t>((bits >> 23) & 0xFFu) - 126) - scale;
    bits = (bits & 0x807FFFFFu) | 0x3F000000u; // mantissa in [0.5, 1)
    float m = std::bit_cast<float>(bits);
    if (m < 0.707106781186547524f) {
        e -= 1.0f;
        m = m + m - 1.0f;
    } else {
        m = m - 1.0f;
    }
    const float z = m * m;
    float p = 7.0376836292e-2f;
    p = p * m - 1.1514610310e-1f;
    p = p * m + 1.1676998740e-1f;
    p = p * m - 1.2420140846e-1f;
    p = p * m + 1.4249322787e-1f;
    p = p * m - 1.6668057665e-1f;
    p = p * m + 2.0000714765e-1f;
    p = p * m - 2.4999993993e-1f;
    p = p * m + 3.3333331174e-1f;
    float y = p * m * z;
    y += e * -2.12194440e-4f;
    y -= 0.5f * z;
    return m + y + e * 0.693359375f;
}

// x^p as exp(p * ln x); 0 for an input of 0.
inline float Pow(float x, float p)
{
    return x == 0.0f ? 0.0f : Exp(p * Log(x));
}

} // namespace Zentara::MappingTools::FastMath

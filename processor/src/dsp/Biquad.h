#pragma once

namespace Zentara::dsp {

// Second-order section in transposed direct form II:
//   y = b0 x + z1;  z1 = b1 x - a1 y + z2;  z2 = b2 x - a2 y.
class Biquad {
public:
    struct Coefficients {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    // Analog prototype H(s) = (n2 s^2 + n1 s + n0) / (d2 s^2 + d1 s + d0) through the bilinear
    // substitution s = 2 r (1 - 1/z) / (1 + 1/z) (no prewarping), normalised to a0 = 1.
    static Coefficients fromAnalog(double n2, double n1, double n0, double d2, double d1, double d0,
                                   double sampleRate) noexcept;

    void setCoefficients(const Coefficients& c) noexcept { c_ = c; }
    const Coefficients& coefficients() const noexcept { return c_; }
    void reset() noexcept { z1_ = z2_ = 0.0f; }

    float process(float x) noexcept
    {
        const float y = c_.b0 * x + z1_;
        z1_ = c_.b1 * x - c_.a1 * y + z2_;
        z2_ = c_.b2 * x - c_.a2 * y;
        return y;
    }

private:
    Coefficients c_;
    float z1_ = 0.0f;
    float z2_ = 0.0f;
};

}  // namespace Zentara::dsp

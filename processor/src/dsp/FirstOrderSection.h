#pragma once

namespace Zentara::dsp {

// First-order section in transposed direct form II: y = b0 x + z;  z = b1 x - a1 y.
class FirstOrderSection {
public:
    struct Coefficients {
        float b0 = 1.0f, b1 = 0.0f, a1 = 0.0f;
    };

    // Analog prototype H(s) = (n1 s + n0) / (d1 s + d0) through s = 2 r (1 - 1/z) / (1 + 1/z).
    static Coefficients fromAnalog(double n1, double n0, double d1, double d0, double sampleRate) noexcept;

    void setCoefficients(const Coefficients& c) noexcept { c_ = c; }
    const Coefficients& coefficients() const noexcept { return c_; }
    void reset() noexcept { z_ = 0.0f; }

    float process(float x) noexcept
    {
        const float y = c_.b0 * x + z_;
        z_ = c_.b1 * x - c_.a1 * y;
        return y;
    }

private:
    Coefficients c_;
    float z_ = 0.0f;
};

}  // namespace Zentara::dsp

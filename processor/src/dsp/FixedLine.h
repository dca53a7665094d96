#pragma once

#include <vector>

namespace Zentara::dsp {

// 96,000-sample line with integer positions taken modulo its length (about 2 s at 48 kHz).
class FixedLine {
public:
    static constexpr int kLength = 96000;

    // Set-up only.
    void allocate() { buffer_.assign(kLength, 0.0f); }
    // No allocation.
    void clear() noexcept;

    static int wrap(int position) noexcept
    {
        position %= kLength;
        return position < 0 ? position + kLength : position;
    }

    void writeAt(int position, float x) noexcept { buffer_[static_cast<unsigned>(wrap(position))] = x; }
    float at(int position) const noexcept { return buffer_[static_cast<unsigned>(wrap(position))]; }

    // Linear interpolation at base + offset (offset >= 0), between the samples at its whole
    // part and the next one.
    float readLinear(int base, float offset) const noexcept
    {
        const int whole = static_cast<int>(offset);
        const float frac = offset - static_cast<float>(whole);
        const int i0 = wrap(base + whole);
        const int i1 = i0 + 1 == kLength ? 0 : i0 + 1;
        const float s0 = buffer_[static_cast<unsigned>(i0)];
        return s0 + frac * (buffer_[static_cast<unsigned>(i1)] - s0);
    }

private:
    std::vector<float> buffer_;
};

}  // namespace Zentara::dsp

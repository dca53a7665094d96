#pragma once

#include <vector>

namespace Zentara::dsp {

// Plain circular delay line. Delays are counted back from the next write position: delay 1
// is the sample written last, so a line read before its write delays by at least one sample.
class CircularLine {
public:
    // Set-up only: allocates n zeroed samples (n >= 2).
    void allocate(int length);
    // No allocation: zeroes the samples and rewinds the write index.
    void clear() noexcept;

    void write(float x) noexcept
    {
        buffer_[static_cast<unsigned>(writeIndex_)] = x;
        if (++writeIndex_ == length_)
            writeIndex_ = 0;
    }

    // Linear interpolation between the samples floor(d) and floor(d) + 1 back. The delay is
    // bounded to [1, length - 1] (NaN reads at 1), so no read leaves the buffer. Taken in
    // double, so long delays keep a fine fraction.
    float read(double delay) const noexcept
    {
        double d = delay > 1.0 ? delay : 1.0;
        const double maxDelay = length_ - 1;
        d = d < maxDelay ? d : maxDelay;
        const int whole = static_cast<int>(d);
        const float frac = static_cast<float>(d - whole);
        int i0 = writeIndex_ - whole;
        if (i0 < 0)
            i0 += length_;
        int i1 = i0 - 1;
        if (i1 < 0)
            i1 += length_;
        const float s0 = buffer_[static_cast<unsigned>(i0)];
        return s0 + frac * (buffer_[static_cast<unsigned>(i1)] - s0);
    }

    int length() const noexcept { return length_; }

private:
    std::vector<float> buffer_;
    int length_ = 0;
    int writeIndex_ = 0;
};

}  // namespace Zentara::dsp

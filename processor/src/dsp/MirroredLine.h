#pragma once

#include <vector>

namespace Zentara::dsp {

// Delay line of n samples stored twice, n apart, so that every read up to n samples back is
// contiguous. Delays count back from the sample written last (delay 0).
class MirroredLine {
public:
    enum Interpolation { kLinear = 0, kAllPass = 1, kLagrange = 3, kNone = 4 };

    // Set-up only: allocates 2 n zeroed samples. reach (<= n) bounds every read and the part
    // of the line that clear() has to zero.
    void allocate(int length, int reach);
    // No allocation: zeroes the reachable history and puts the write index back at n.
    void clear() noexcept;

    void setSampleRate(double sampleRate) noexcept { sampleRate_ = sampleRate; }
    void setInterpolation(int mode) noexcept { mode_ = mode; }

    void write(float x) noexcept
    {
        buffer_[static_cast<unsigned>(writeIndex_)] = x;
        buffer_[static_cast<unsigned>(writeIndex_ - length_)] = x;
        if (++writeIndex_ == 2 * length_)
            writeIndex_ = length_;
    }

    // Reads delaySeconds back, interpolated by the line's mode; bounded to the reach. The
    // position is formed in double: a float one thousands of samples back resolves only
    // about 1/4000 of a sample.
    float read(double delaySeconds) noexcept;

    int length() const noexcept { return length_; }
    int reach() const noexcept { return reach_; }

private:
    std::vector<float> buffer_;
    int length_ = 0;
    int reach_ = 0;
    int writeIndex_ = 0;
    int mode_ = kLagrange;
    double sampleRate_ = 0.0;
    float allPassState_ = 0.0f;
};

}  // namespace Zentara::dsp

#include "dsp/MirroredLine.h"

#include <algorithm>

namespace Zentara::dsp {

void MirroredLine::allocate(int length, int reach)
{
    length_ = std::max(length, 4);
    reach_ = std::clamp(reach, 4, length_);
    buffer_.assign(2 * static_cast<std::size_t>(length_), 0.0f);
    writeIndex_ = length_;
    allPassState_ = 0.0f;
}

void MirroredLine::clear() noexcept
{
    // After the rewind, reads look at [n - reach, n) until the writes have covered them.
    std::fill(buffer_.begin() + (length_ - reach_), buffer_.begin() + length_, 0.0f);
    writeIndex_ = length_;
    allPassState_ = 0.0f;
}

float MirroredLine::read(double delaySeconds) noexcept
{
    double d = delaySeconds * sampleRate_;
    d = d > 0.0 ? d : 0.0;  // NaN reads at 0
    const double maxDelay = reach_ - 3;
    d = d < maxDelay ? d : maxDelay;
    const int whole = static_cast<int>(d);
    const float f = static_cast<float>(d - whole);
    // x[k] = sample k back from the last written one.
    const float* x = buffer_.data() + (writeIndex_ - 1 - whole);
    const float x0 = x[0];
    const float x1 = x[-1];
    switch (mode_) {
    case kAllPass:
        allPassState_ = (1.0f - f) * (x0 - allPassState_) + x1;
        return allPassState_;
    case kLagrange: {
        const float x2 = x[-2];
        const float f2 = f * f;
        return (f2 - f) * 0.5f * x0 + (1.0f - f2) * x1 + (f2 + f) * 0.5f * x2;
    }
    case kNone:
        return x0;
    default:
        return x0 + f * (x1 - x0);
    }
}

}  // namespace Zentara::dsp

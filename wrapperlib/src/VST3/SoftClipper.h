#pragma once
// The output soft clipper of the plug-in object: identity up to +8 dB, a quadratic
// knee up to 5.4502573, then a ceiling at +12 dB. Audio thread; no allocation.

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <cstdint>

namespace Zentara::WrapperLib {

namespace SoftClipper {
inline constexpr float kLowerKnee = 2.5118864f;    // +8 dB, where the curve leaves the identity
inline constexpr float kUpperKnee = 5.4502573f;    // where the quadratic reaches the ceiling
inline constexpr float kCeiling = 3.9810717f;      // +12 dB
// y = (kA - kB |x|) x - kC sign(x) between the knees: slope 1 and value x at the lower
// knee, slope 0 and value kCeiling at the upper knee.
inline constexpr float kA = 1.8548568f;
inline constexpr float kB = 0.17016234f;
inline constexpr float kC = 1.0736517f;
} // namespace SoftClipper

inline float SoftClipSample(float x)
{
    const float s = x >= 0.0f ? 1.0f : -1.0f;
    const float a = x * s;
    if (a <= SoftClipper::kLowerKnee)
        return x;
    if (a >= SoftClipper::kUpperKnee)
        return s * SoftClipper::kCeiling;
    return (SoftClipper::kA - SoftClipper::kB * a) * x - SoftClipper::kC * s;
}

// In place, `frames` samples of one channel.
void SoftClipChannel(float* samples, std::int32_t frames);

// In place, every channel of every output bus of the block (32-bit samples). Buses
// without a channel array and null channel buffers are skipped.
void SoftClip(Steinberg::Vst::ProcessData& data);

} // namespace Zentara::WrapperLib

#pragma once
// The oscillator core: one run of a voice's one to four oscillators added into
// the mix ring. Carriers read a computed wave table with a phase accumulator or
// a sound file with a 32.32 cursor and a 4-tap interpolator; the modulator
// table phase-modulates both. During a frame splice the current and the next
// frame are mixed with the splice weights. Audio thread only.

#include <cstdint>

#include "voices/Pitch.h"
#include "voices/VoiceRecords.h"

namespace Orvanel {

// The gains of one run of n frames: each moves linearly from its start value
// (before frame 1) to its end value (at frame n).
struct OscillatorRun {
    std::int32_t frames = 0;                     // n, 1..4096
    float left0 = 0.0f, left1 = 0.0f;            // GL
    float right0 = 0.0f, right1 = 0.0f;          // GR
    float modulation0 = 0.0f, modulation1 = 0.0f; // GM (before the table scale S)
    float current0 = 1.0f, current1 = 1.0f;      // wc: weight of the current frame
    float next0 = 0.0f, next1 = 0.0f;            // wn: weight of the next frame
};

// Adds the run into `left` and `right`, which point at the run's first ring
// frame (the run never crosses the ring's end). Reads the voice's partial's
// wave sets at the voice's `frameIndex` and `nextFrameIndex`; the caller has
// checked that both sets exist.
void RenderOscillators(PartialVoice& v, const OscillatorRun& run, float* left, float* right) noexcept;

// 4-tap reads of Catmull-Rom style kernels at a 32.32 cursor: the value between
// data frames n + 1 and n + 2 (n the cursor's integer part).
float ReadMono(const InterpolationKernel& kernel, const float* data, std::uint64_t cursor) noexcept;
float ReadStereoLeft(const InterpolationKernel& kernel, const float* data, std::uint64_t cursor) noexcept;
float ReadStereoRight(const InterpolationKernel& kernel, const float* data, std::uint64_t cursor) noexcept;

}  // namespace Orvanel

#pragma once
// The signal kernels of the sample analysis: a mix-down to mono, a pitch
// detector (difference function with a cumulative-mean normalisation, a rising
// threshold and a parabolic refinement) and a harmonic analyser (one period
// resampled by Catmull-Rom interpolation, ends matched by a half cosine, and a
// DFT of the first harmonics). Worker thread; they allocate.

#include <cstdint>
#include <memory>

namespace Orvanel {

// A sound file's frames as the kernels read them: `samples` holds `frames`
// interleaved frames of `channels` channels.
struct AudioView {
    const float* samples = nullptr;
    std::int64_t frames = 0;
    std::int32_t rate = 0;       // Hz, truncated
    std::int32_t channels = 0;
};

inline constexpr float kNoPitchFrequency = 440.0f;

// One float per frame: one channel copied, two or more averaged; zeros for no
// channels. `level` = half the peak-to-peak span. Null when memory is short.
std::unique_ptr<float[]> MixToMono(const AudioView& view, float& level);

// The fundamental in Hz between `lowestHz` and `highestHz`, measured over a
// window of one period of `windowHz` at `position` (a fraction of the file;
// moved to keep the window inside and written back). 440 when none is found.
// `aperiodicity` is 1 unless a pitch was found. `mono` may be null.
float DetectPitch(const AudioView& view, float lowestHz, float highestHz, float windowHz, float& aperiodicity,
                  float& position, const float* mono);

// Amplitudes of harmonics 1..count of `frequency` over one period at
// `position`, divided by the largest (0 below 0.000125 from the second on);
// `level` = half the peak-to-peak span of that period. All 0 when the file is
// too short. `mono` may be null.
void AnalyseHarmonics(const AudioView& view, float position, float frequency, int count, float* amplitudes,
                      const float* mono, float& level);

}  // namespace Orvanel

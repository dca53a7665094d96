#pragma once
// Values derived from the engine's sample rate r and n = samples per
// millisecond (r * 0.001 in single precision, truncated). Written by
// SetSampleRate on a control thread while no block renders; the renderer reads
// them after it has seen renderReady set.

#include <cstdint>

namespace Orvanel {

// One-pole smoothing coefficient for `frequency` Hz at `rate` Hz: 2*pi*f / (2*pi*f + rate).
inline float OnePoleCoefficientFor(float frequency, float rate)
{
    const float w = 6.2831855f * frequency;
    return w / (w + rate);
}

struct SampleRateBlock {
    float sampleRate = 44100.0f;
    double sampleRateD = 44100.0;
    double phaseScale32D = 4294967296.0 / 44100.0;
    std::int32_t samplesPerMs = 44;
    float samplesPerMsF = 44.0f;
    float msPerSampleF = 1.0f / 44.0f;
    float msTickRateF = (1.0f / 44.0f) * 44100.0f;      // rate of 1 ms ticks, Hz
    double msTickRateD = 44100.0 * (1.0 / 44.0);
    std::int32_t samplesPer5Ms = 220;
    float tick5MsRateF = (1.0f / 220.0f) * 44100.0f;    // rate of 5 ms ticks, Hz
    double tick5MsRateD = 44100.0 * (1.0 / 220.0);
    std::int32_t samplesPer15Ms = 660;
    float smoothing20Hz = OnePoleCoefficientFor(20.0f, 44100.0f);
    float smoothing10Hz = OnePoleCoefficientFor(10.0f, 44100.0f);
    float smoothing10HzAtMsRate = OnePoleCoefficientFor(10.0f, 1000.0f);

    // The lowest rate accepted: below it a millisecond holds no whole sample
    // and every per-millisecond quantity would divide by zero.
    static constexpr float kMinimumRate = 1000.0f;
    static constexpr float kMaximumRate = 192000.0f;

    // The rate actually used for a requested one: 0 or NaN gives 44100, above
    // 192000 gives 192000; below 1000 (and negative) gives 0, which callers refuse.
    static float ClampRate(float requested);
    // Recomputes every member from an accepted rate (>= kMinimumRate).
    void Recompute(float rate);
};

}  // namespace Orvanel

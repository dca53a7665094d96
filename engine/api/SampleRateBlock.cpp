/*
 * Chooses the rate to use for a requested one and fills the derived fields of SampleRateBlock from
 * it; Recompute divides by n, so it must only get rates ClampRate passes through as nonzero.
 */
#include "api/SampleRateBlock.h"

namespace Orvanel {

float SampleRateBlock::ClampRate(float requested)
{
    // The self-comparison is true only for NaN.
    if (requested == 0.0f || requested != requested)
        return 44100.0f;
    if (requested > kMaximumRate)
        return kMaximumRate;
    if (requested < kMinimumRate)
        return 0.0f;
    return requested;
}

void SampleRateBlock::Recompute(float r)
{
    // n truncates: 48000 gives 48, 44100 gives 44 (not 44.1), so msTickRateF is then 44100 / 44,
    // about 1002.3 Hz.
    const std::int32_t n = static_cast<std::int32_t>(r * 0.001f);
    sampleRate = r;
    sampleRateD = r;
    // 2^32 / r turns a frequency into a 32-bit phase step per sample: 440 Hz at 48000 gives about
    // 39,370,534.
    phaseScale32D = 4294967296.0 / static_cast<double>(r);
    samplesPerMs = n;
    samplesPerMsF = static_cast<float>(n);
    msPerSampleF = 1.0f / static_cast<float>(n);
    msTickRateF = (1.0f / static_cast<float>(n)) * r;
    msTickRateD = static_cast<double>(r) * (1.0 / n);
    samplesPer5Ms = 5 * n;
    tick5MsRateF = (1.0f / (static_cast<float>(n) * 5.0f)) * r;
    tick5MsRateD = static_cast<double>(r) * (1.0 / (n * 5.0));
    samplesPer15Ms = 15 * n;
    smoothing20Hz = OnePoleCoefficientFor(20.0f, r);
    smoothing10Hz = OnePoleCoefficientFor(10.0f, r);
}

}  // namespace Orvanel

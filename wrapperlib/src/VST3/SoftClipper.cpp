/*
 * Applies the per-sample soft clip in place to every 32-bit output channel of a processing block,
 * skipping buses and channels that have no buffers.
 */
#include "SoftClipper.h"

namespace Zentara::WrapperLib {

void SoftClipChannel(float* samples, std::int32_t frames)
{
    for (std::int32_t i = 0; i < frames; ++i)
        samples[i] = SoftClipSample(samples[i]);
}

void SoftClip(Steinberg::Vst::ProcessData& data)
{
    // Blocks with no samples, no outputs or 64-bit samples are left untouched.
    if (data.numSamples <= 0 || data.outputs == nullptr ||
        data.symbolicSampleSize != Steinberg::Vst::kSample32)
        return;
    for (Steinberg::int32 bus = 0; bus < data.numOutputs; ++bus) {
        Steinberg::Vst::AudioBusBuffers& out = data.outputs[bus];
        if (out.channelBuffers32 == nullptr)
            continue;
        for (Steinberg::int32 ch = 0; ch < out.numChannels; ++ch)
            if (float* samples = out.channelBuffers32[ch])
                SoftClipChannel(samples, data.numSamples);
    }
}

} // namespace Zentara::WrapperLib

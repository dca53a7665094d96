/*
 * Runs one bucket-brigade channel per side, both given the same parameter snapshot taken once per
 * block; prepare() reads parameters first so each channel's forced first derivation uses current
 * values.
 */
#include "effects/DubDelay.h"

namespace Zentara::dsp {

DubDelay::DubDelay() : Effect(kKeys) {}

DubDelayChannel::Values DubDelay::values() const noexcept
{
    return {params_.value(kDelay), params_.value(kFeedback), params_.value(kRate),
            params_.value(kDepth), params_.value(kTone),     params_.value(kWet)};
}

void DubDelay::prepare(double sampleRate)
{
    // A zero, negative or NaN rate returns before setPreparedRate(), so an effect not yet prepared
    // keeps passing audio through.
    if (!(sampleRate > 0.0))
        return;
    params_.update();
    for (DubDelayChannel& channel : channels_)
        channel.prepare(static_cast<float>(sampleRate), values());
    setPreparedRate(sampleRate);
}

void DubDelay::reset() noexcept
{
    for (DubDelayChannel& channel : channels_)
        channel.reset();
}

void DubDelay::processBlock(float* left, float* right, int frames) noexcept
{
    params_.update();
    const DubDelayChannel::Values v = values();
    for (int i = 0; i < frames; ++i) {
        left[i] = channels_[0].process(left[i], v);
        right[i] = channels_[1].process(right[i], v);
    }
}

}  // namespace Zentara::dsp

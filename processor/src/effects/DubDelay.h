#pragma once

#include "effects/DubDelayChannel.h"
#include "effects/Effect.h"

#include <array>

namespace Zentara::dsp {

// Dub delay (slot type 6): an analog bucket-brigade delay per channel, both channels driven by
// the same parameter values. Keys: "delay", "feedback", "rate", "depth", "fb_tone", "wet".
// "wet" 1 gives only the (phase-inverted) effect signal.
class DubDelay final : public Effect {
public:
    static constexpr const char* kModuleName = "AnalogDelay";
    static constexpr std::array<const char*, 6> kKeys{"delay", "feedback", "rate", "depth", "fb_tone", "wet"};
    enum Key { kDelay, kFeedback, kRate, kDepth, kTone, kWet };

    DubDelay();
    const char* moduleName() const noexcept override { return kModuleName; }
    void prepare(double sampleRate) override;
    void reset() noexcept override;

    const DubDelayChannel& channel(int index) const noexcept { return channels_[index & 1]; }

private:
    void processBlock(float* left, float* right, int frames) noexcept override;
    DubDelayChannel::Values values() const noexcept;

    DubDelayChannel channels_[2];
};

}  // namespace Zentara::dsp

#pragma once

#include "dsp/CircularLine.h"
#include "dsp/Followers.h"
#include "effects/Effect.h"

#include <array>

namespace Zentara::dsp {

// Stereo flanger (slot type 1): a through-zero-free flanger whose two triangle LFOs sit a
// quarter turn apart, with a feedback line per channel and an equal-power wet/dry mix.
// Keys: "delay", "feedback", "rate", "depth", "wet" (all 0..1).
class Flanger final : public Effect {
public:
    static constexpr const char* kModuleName = "FlangerStereo";
    static constexpr std::array<const char*, 5> kKeys{"delay", "feedback", "rate", "depth", "wet"};
    enum Key { kDelay, kFeedback, kRate, kDepth, kWet };

    Flanger();
    const char* moduleName() const noexcept override { return kModuleName; }
    void prepare(double sampleRate) override;
    void reset() noexcept override;

    // Modulation range in samples (0.005 of the rate) and the current feedback coefficient.
    float modulationRange() const noexcept { return range_; }
    float feedbackCoefficient() const noexcept { return feedbackCoefficient_; }

private:
    void processBlock(float* left, float* right, int frames) noexcept override;
    void derive() noexcept;

    float slewStep_ = 0.0f;
    float range_ = 0.0f;
    double inverseRate_ = 0.0;

    CircularLine historyLeft_, historyRight_;
    CircularLine feedbackLeft_, feedbackRight_;

    ExponentialFollower depth_;
    ExponentialFollower delay_;
    SlewFollower feedback_;
    SlewFollower wet_;
    float feedbackCoefficient_ = -0.85f;
    float wetGain_ = 0.0f;
    float dryGain_ = 1.0f;

    // Double: a float phase drifts by up to 1e-4 of a turn over a second of 32-sample steps.
    double phaseLeft_ = 0.0;
    double phaseRight_ = 0.25;
    double phaseIncrement_ = 0.0;
    unsigned sampleCounter_ = 0;
};

}  // namespace Zentara::dsp

#pragma once

#include "dsp/MirroredLine.h"
#include "effects/Effect.h"

#include <array>

namespace Zentara::dsp {

// Stereo chorus (slot type 3) with one, two or three modulated reads per channel, an
// exponential modulation depth and a slower stereo LFO that spreads the two channels.
// Keys: "type", "rate", "amount", "delay", "stereo width", "stereo rate", "dry/wet".
// Runs only with a positive tempo; otherwise passes its input through.
class Chorus final : public Effect {
public:
    static constexpr const char* kModuleName = "vantor-modular-chorus";
    static constexpr std::array<const char*, 7> kKeys{"type", "rate", "amount", "delay",
                                                      "stereo width", "stereo rate", "dry/wet"};
    enum Key { kType, kRate, kAmount, kDelay, kStereoWidth, kStereoRate, kDryWet };

    // Length of each line in samples (1 s at 192 kHz).
    static constexpr int kLineLength = 192000;

    Chorus();
    const char* moduleName() const noexcept override { return kModuleName; }
    void prepare(double sampleRate) override;
    void reset() noexcept override;

    int voices() const noexcept { return voices_; }

    // Modulation factor for an LFO value m times the smoothed amount: about 4^x, read from the
    // process-wide table of 8192 entries built when the module loads.
    static float modulationFactor(float x) noexcept;

private:
    void processBlock(float* left, float* right, int frames) noexcept override;
    void derive() noexcept;

    MirroredLine lineLeft_, lineRight_;
    int voices_ = 1;
    float stereoRate_ = 0.0f;  // Hz
    float amount_ = 0.0f;
    float delaySeconds_ = 0.0f;
    float rate_ = 0.0f;  // Hz
    double smoothing_ = 1.0;

    // Double: in float the smoothed delay stalls up to 7e-5 of its value short of the target.
    double smoothedDelay_ = 0.0;
    double smoothedDryWet_ = 0.0;
    double smoothedAmount_ = 0.0;
    double smoothedWidth_ = 0.0;

    double mainPhase_ = 0.0;
    double secondPhase_ = 0.0;
    double thirdPhase_ = 0.0;
    double stereoPhase_ = 0.0;
    bool derived_ = false;
};

}  // namespace Zentara::dsp

#pragma once

#include "dsp/Smoother.h"
#include "effects/Effect.h"

#include <array>
#include <cstdint>

namespace Zentara::dsp {

// Dual phaser (slot type 2): two chains of five first-order all-passes, each swept by its own
// sine or filtered-noise LFO (free or tempo-synced) with saturating feedback, run in parallel
// (left and right) or in series.
// Keys: "rate1", "rate1synced", "feedback1", "depth1", "type1", "rate2", "rate2synced",
// "feedback2", "depth2", "type2", "midi sync", "dual mode", "stereo", "dry/wet".
// Runs only with a positive tempo; otherwise passes its input through.
class DualPhaser final : public Effect {
public:
    static constexpr const char* kModuleName = "analog-dual-phaser";
    static constexpr std::array<const char*, 14> kKeys{
        "rate1", "rate1synced", "feedback1", "depth1", "type1", "rate2", "rate2synced",
        "feedback2", "depth2", "type2", "midi sync", "dual mode", "stereo", "dry/wet"};
    enum Key {
        kRate1, kRate1Synced, kFeedback1, kDepth1, kType1, kRate2, kRate2Synced,
        kFeedback2, kDepth2, kType2, kMidiSync, kDualMode, kStereo, kDryWet
    };

    DualPhaser();
    const char* moduleName() const noexcept override { return kModuleName; }
    void prepare(double sampleRate) override;
    void reset() noexcept override;

    // Tempo division of a rate value: -15 to -2 (tempo / 60 / |n| Hz), 1 or 2 (tempo / 60 * n Hz).
    static int tempoDivision(float rate) noexcept;
    // Free LFO frequency in Hz of a rate value (0.001 Hz to about 12 Hz).
    static float freeFrequency(float rate) noexcept;
    // 520 Hz shifted by k semitones through the ratio table, limited to 10..16000 Hz.
    static float cutoff(float semitones) noexcept;

    // Frequencies (Hz) and all-pass coefficients p of the last block, per chain.
    float lfoFrequency(int chain) const noexcept { return chains_[chain & 1].frequency; }
    float allPassCoefficient(int chain) const noexcept { return chains_[chain & 1].p; }
    bool seriesRouting() const noexcept { return routing_ > 0.5f; }

private:
    struct Chain {
        float sections[5] = {};
        float storedFeedback = 0.0f;
        double phase = 0.0;
        std::uint32_t generator = 0;
        float noise1 = 0.0f, noise2 = 0.0f;
        float out1 = 0.0f, out2 = 0.0f;
        float freeFrequency = 0.0f;
        int division = 0;
        float frequency = 0.0f;
        float p = 1.0f;
        float u = 0.0f;
        float depth = 0.0f;     // block follower, 1 % per block
        float feedback = 0.0f;  // block follower, 25 % per block
    };

    void processBlock(float* left, float* right, int frames) noexcept override;
    void derive() noexcept;
    float randomLfo(Chain& chain) const noexcept;
    static float runChain(Chain& chain, float x, float fadeGain) noexcept;

    Chain chains_[2];
    float stereo_ = 0.0f;
    float routing_ = 0.0f;
    float complement_ = 1.0f;
    float fade_ = 0.0f;  // feedback fade-in gain J; starts at 0 with the object, kept across resets
    Smoother dryWet_{0.04f};
    bool derived_ = false;
};

}  // namespace Zentara::dsp

#pragma once

#include "dsp/Smoother.h"
#include "dsp/VectorLine.h"
#include "effects/Effect.h"

#include <array>

namespace Zentara::dsp {

// Plate reverb (slot type 5) after Dattorro's figure-of-eight plate (1997): band-limited mono
// input, a pre-delay with feedback and feed-forward, four combs, four input diffusers and a
// two-sided tank of all-passes and delays with damping, read by Dattorro's output taps. Line
// lengths are Dattorro's scaled from 29,761 Hz to 44,100 Hz and fixed in samples at every
// rate. Processes four samples at a time: a block should be a multiple of 4 frames (the
// processor's 32); a remainder passes through dry.
// Keys: "in gain", "damping", "brightness", "diffusion", "decay", "feedback", "time", "dry/wet".
// Runs only with a positive tempo; otherwise passes its input through.
class PlateReverb final : public Effect {
public:
    static constexpr const char* kModuleName = "dattoro-reverb";
    static constexpr std::array<const char*, 8> kKeys{"in gain", "damping",  "brightness", "diffusion",
                                                      "decay",   "feedback", "time",       "dry/wet"};
    enum Key { kInGain, kDamping, kBrightness, kDiffusion, kDecay, kFeedback, kTime, kDryWet };

    // Lines in the order P (pre-delay), A to D (combs), L0 to L11 (diffusers and tank).
    enum Line { kP, kA, kB, kC, kD, kL0, kL1, kL2, kL3, kL4, kL5, kL6, kL7, kL8, kL9, kL10, kL11, kLineCount };

    PlateReverb();
    const char* moduleName() const noexcept override { return kModuleName; }
    void prepare(double sampleRate) override;
    void reset() noexcept override;

    int lineLength(int line) const noexcept { return lines_[line].length(); }

private:
    void processBlock(float* left, float* right, int frames) noexcept override;
    void mapParameters() noexcept;
    void setUpLines() noexcept;

    VectorLine lines_[kLineCount];
    float decay_ = 0.0f;         // tank gain, 0.65 * "decay"
    float time_ = 0.0f;          // pre-delay share of 131,072 samples, "time" squared
    float feedback_ = 0.0f;      // pre-delay feedback, 0.729 * "feedback" cubed
    float feedForward_ = 0.0f;   // pre-delay feed-forward, "diffusion" cubed
    float outputGain_ = 0.0f;    // follows "in gain", 5 % per block
    float inputState_ = 0.0f;
    float dampLeft_ = 0.0f;
    float dampRight_ = 0.0f;
    Vec4 previousL10_{};         // vector written to L10 in the previous group
    Smoother dryWet_{0.02f};
};

}  // namespace Zentara::dsp

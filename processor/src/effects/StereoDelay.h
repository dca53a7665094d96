#pragma once

#include "dsp/FixedLine.h"
#include "dsp/Smoother.h"
#include "effects/Effect.h"

#include <array>

namespace Zentara::dsp {

// Stereo delay (slot type 4): two lines with gliding times (free, or synced to the tempo), a
// state-variable damping filter and a soft clipper in each feedback path, ping-pong mode and
// a channel link.
// Keys: "time1", "time1sync", "feedback1", "time2", "time2sync", "feedback2", "damping",
// "midi sync", "ping pong", "link", "phase inv", "dry/wet".
// Runs only with a positive tempo; otherwise passes its input through.
class StereoDelay final : public Effect {
public:
    static constexpr const char* kModuleName = "delay";
    static constexpr std::array<const char*, 12> kKeys{"time1", "time1sync", "feedback1", "time2",
                                                       "time2sync", "feedback2", "damping", "midi sync",
                                                       "ping pong", "link", "phase inv", "dry/wet"};
    enum Key {
        kTime1, kTime1Sync, kFeedback1, kTime2, kTime2Sync, kFeedback2, kDamping,
        kMidiSync, kPingPong, kLink, kPhaseInv, kDryWet
    };

    StereoDelay();
    const char* moduleName() const noexcept override { return kModuleName; }
    void prepare(double sampleRate) override;
    void reset() noexcept override;

    // Free delay in samples of a time value: 400 to 44,100 samples whatever the rate.
    static float freeDelay(float time) noexcept;
    // Repeats per beat of a time value in sync mode (32 down to 0.25).
    static float tempoFactor(float time) noexcept;

    // Current (gliding) delay of line 0 or 1, in samples.
    float currentDelay(int line) const noexcept { return lines_[line & 1].delay; }
    float targetDelay(int line) const noexcept { return lines_[line & 1].target; }

private:
    struct Line {
        FixedLine samples;
        int readBase = 0;
        float readOffset = 0.0f;  // fractional read position relative to readBase
        float delay = 0.0f;       // samples
        float target = 0.0f;
        float freeDelay = 400.0f;
        float factor = 32.0f;
        float feedback = 0.0f;
        float lastGain = 0.0f;  // feedback gain of the last block
        float band = 0.0f, low = 0.0f;
    };

    void processBlock(float* left, float* right, int frames) noexcept override;
    void derive() noexcept;

    Line lines_[2];
    int writePosition_ = 0;
    float previousPre2_ = 0.0f;
    float tempoStage1_ = -1.0f;
    float tempoStage2_ = -1.0f;
    Smoother dryWet_{0.02f};
    bool derived_ = false;
};

}  // namespace Zentara::dsp

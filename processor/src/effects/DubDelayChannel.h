#pragma once

#include "dsp/Biquad.h"
#include "dsp/BucketBrigadeLine.h"
#include "dsp/CircularLine.h"
#include "dsp/FirstOrderSection.h"
#include "dsp/Followers.h"

namespace Zentara::dsp {

// One channel of the dub delay: band-limited, companded input into a clocked bucket-brigade
// line whose clock follows the delay time, a short modulated line for wow, tone-shaped and
// saturated feedback. The stereo DubDelay owns two of these, fed the same parameter values.
class DubDelayChannel {
public:
    struct Values {
        float delay = 0.0f, feedback = 0.0f, rate = 0.0f, depth = 0.0f, tone = 0.0f, wet = 0.0f;
    };

    // Set-up only: filter coefficients for the rate, line sizes, then reset and a forced derivation.
    void prepare(float sampleRate, const Values& values);
    // No allocation.
    void reset() noexcept;
    // One sample; derives on the first of every 32 samples (always on the first after a reset).
    float process(float x, const Values& values) noexcept;

    // Delay of the clocked line in seconds for a delay follower value d: 1.5035534 d + 0.04822331.
    static float clockedSeconds(float delay) noexcept { return 1.5035534f * delay + 0.04822331f; }
    float clockStep() const noexcept { return line_.clockStep(); }

private:
    void derive(const Values& values) noexcept;
    void setTone(float tone) noexcept;

    float rate_ = 0.0f;
    SlewFollower delay_, feedback_, tone_, wet_;
    ExponentialFollower lfoRate_, lfoDepth_;
    unsigned counter_ = 0;
    bool force_ = true;

    BucketBrigadeLine line_;
    CircularLine modulation_;
    Biquad h1_, h2_, h3_, h5_, h6_, h8_;
    Biquad::Coefficients h8Unit_;  // feedback band-pass at gain 1, scaled by the feedback follower
    FirstOrderSection h4_, h7_, envelope1_, envelope2_;
    double lfoPhase_ = 0.0;  // turns; double so the wow does not drift
    float feedbackSignal_ = 0.0f;
};

}  // namespace Zentara::dsp

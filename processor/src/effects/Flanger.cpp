/*
 * Runs a stereo flanger: each sample reads a dry tap from an input history and a wet tap from a
 * feedback line modulated by triangle LFOs a quarter turn apart, then mixes them with equal-power
 * gains. Parameters are read once per block, and every 32 samples derive() moves the follower
 * targets and recomputes the feedback and mix coefficients.
 */
#include "effects/Flanger.h"

#include "dsp/Shaping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Zentara::dsp {

namespace {
constexpr unsigned kUpdateMask = 31;  // followers and coefficients move every 32 samples

// Maps phase 0..1 to a triangle from -1 at 0 up to 1 at 0.5 and back down; 0.25 and 0.75 both give
// 0.
float triangle(double phase) noexcept
{
    return static_cast<float>(phase < 0.5 ? 4.0 * phase - 1.0 : 3.0 - 4.0 * phase);
}
}  // namespace

Flanger::Flanger() : Effect(kKeys) {}

void Flanger::prepare(double sampleRate)
{
    const float r = static_cast<float>(sampleRate);
    if (!(r > 0.0f))
        return;
    range_ = 0.005f * r;
    slewStep_ = 10.0f / r * 32.0f;
    inverseRate_ = 1.0 / sampleRate;
    depth_.setSampleRate(r);
    delay_.setSampleRate(r);
    feedback_.setStep(slewStep_);
    wet_.setStep(slewStep_);
    // The longest reads are 0.005 r + 1 (dry) and 0.01 r + 1 (wet) samples, plus the 0.1 %
    // settling overshoot of the followers and the interpolation neighbour.
    historyLeft_.allocate(static_cast<int>(std::ceil(0.0051f * r)) + 3);
    historyRight_.allocate(historyLeft_.length());
    feedbackLeft_.allocate(static_cast<int>(std::ceil(0.0101f * r)) + 3);
    feedbackRight_.allocate(feedbackLeft_.length());
    setPreparedRate(sampleRate);
    reset();
    params_.update();
    derive();
}

void Flanger::reset() noexcept
{
    historyLeft_.clear();
    historyRight_.clear();
    feedbackLeft_.clear();
    feedbackRight_.clear();
    depth_.setState(0.0f);
    delay_.setState(0.0f);
    feedback_.setState(0.0f);
    wet_.setState(0.0f);
    phaseLeft_ = 0.0;
    phaseRight_ = 0.25;
    sampleCounter_ = 0;  // the next sample re-derives the coefficients from the reset followers
}

void Flanger::derive() noexcept
{
    depth_.setTarget(curveP(params_.value(kDepth)));
    delay_.setTarget(params_.value(kDelay));
    phaseIncrement_ = (1.95 * curveP(params_.value(kRate)) + 0.05) * inverseRate_;  // 0.05 to 2 Hz
    const float fb = feedback_.moveToward(params_.value(kFeedback));
    // A feedback value of 0 gives -0.85, 0.5 gives 0 and 1 gives 0.85.
    feedbackCoefficient_ = 1.7f * fb - 0.85f;
    // Wet 0 gives angle 0 (dry gain 1, wet gain 0), and wet 1 gives pi/4 (both about 0.707), so
    // sin² plus cos² keeps the summed power at 1.
    const float w = wet_.moveToward(params_.value(kWet)) * (std::numbers::pi_v<float> / 4.0f);
    wetGain_ = std::sin(w);
    dryGain_ = std::cos(w);
}

void Flanger::processBlock(float* left, float* right, int frames) noexcept
{
    params_.update();
    for (int i = 0; i < frames; ++i) {
        if ((sampleCounter_++ & kUpdateMask) == 0)
            derive();
        const float depth = std::min(depth_.next(), 1.0f);
        const float delay = delay_.next();
        const float f = depth * range_;
        const float base = delay * f + 1.0f;
        const float dryL = historyLeft_.read(base);
        const float dryR = historyRight_.read(base);

        phaseLeft_ += phaseIncrement_;
        if (phaseLeft_ >= 1.0)
            phaseLeft_ -= 1.0;
        phaseRight_ += phaseIncrement_;
        if (phaseRight_ >= 1.0)
            phaseRight_ -= 1.0;
        // The wet delay runs from 1 sample at triangle -1 to 2f + 1 at triangle 1; at 48 kHz and
        // depth 1, f is 240, so it runs from 1 to 481 samples.
        const float wetL = feedbackLeft_.read(triangle(phaseLeft_) * f + f + 1.0f);
        const float wetR = feedbackRight_.read(triangle(phaseRight_) * f + f + 1.0f);

        const float inL = left[i];
        const float inR = right[i];
        left[i] = wetL * wetGain_ + dryL * dryGain_;
        right[i] = wetR * wetGain_ + dryR * dryGain_;
        // The writes follow both reads, so the smallest offset of 1 reaches the previous sample
        // and never the current input.
        historyLeft_.write(inL);
        historyRight_.write(inR);
        // The wet tap is fed back into the line, so the coefficient's sign decides whether the
        // recirculating echoes invert.
        feedbackLeft_.write(inL + feedbackCoefficient_ * wetL);
        feedbackRight_.write(inR + feedbackCoefficient_ * wetR);
    }
}

}  // namespace Zentara::dsp

/*
 * Runs the stereo chorus. Each sample is written to a left and a right mirrored line, then read
 * back at one to three LFO-modulated delays plus a stereo offset, and mixed with the dry input.
 * derive() recomputes the voice count, rates, depth and base delay only when update() reports a
 * change or after reset(). Delay, depth, mix and width are smoothed per sample by a one-pole step
 * with a 20 ms time constant, so knob moves glide. prepare() must run first, since it sizes the
 * lines and records the rate.
 */
#include "effects/Chorus.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Zentara::dsp {

namespace {

constexpr int kTableSize = 8192;
// This is (8192 - 1) / 2, so x = -1 maps to index 0 and x = 1 to index 8191.
constexpr float kTableCentre = 4095.5f;

// 4^(i / 4095.5 - 1): the modulation factor for LFO values from -1 to 1 (4^-1 to 4^1).
struct FactorTable {
    float values[kTableSize];
    FactorTable() noexcept
    {
        // Entry 0 is 4^-1 = 0.25 and entry 8191 is 4^1 = 4.
        for (int i = 0; i < kTableSize; ++i)
            values[i] = static_cast<float>(std::pow(4.0, i / 4095.5 - 1.0));
    }
};

// Built when the module loads, never written afterwards: the audio thread only reads it.
const FactorTable kFactorTable;

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Longest read: a factor of 4^0.4 on 0.025 s plus a stereo offset of 2 * 0.05 s, with values
// up to 1; a margin for the followers' settling.
constexpr double kLongestReadSeconds = 1.7411 * 0.025 + 0.1 + 0.005;

inline void advance(double& phase, double increment) noexcept
{
    phase += increment;
    // Subtracting whole turns brings the phase back into [0, 2π) even when an increment exceeds
    // one turn.
    if (phase >= kTwoPi)
        phase -= kTwoPi * std::floor(phase / kTwoPi);
}

}  // namespace

Chorus::Chorus() : Effect(kKeys) {}

float Chorus::modulationFactor(float x) noexcept
{
    // For example, x = 0 gives index 4095.5, midway between two entries that are both about 4^0 =
    // 1.
    float index = (x + 1.0f) * kTableCentre;
    index = index > 0.0f ? index : 0.0f;
    index = index < static_cast<float>(kTableSize - 1) ? index : static_cast<float>(kTableSize - 1);
    // whole is capped at 8190 so whole + 1 stays in the table; at index 8191, frac becomes 1 and
    // the result is the last entry.
    const int whole = std::min(static_cast<int>(index), kTableSize - 2);
    const float frac = index - static_cast<float>(whole);
    const float a = kFactorTable.values[whole];
    return a + frac * (kFactorTable.values[whole + 1] - a);
}

void Chorus::prepare(double sampleRate)
{
    // A zero, negative or NaN rate returns before anything is set, leaving the module as it was.
    if (!(sampleRate > 0.0))
        return;
    // The reach is the longest read in samples plus 4, capped at the line length; at 48 kHz,
    // 0.1485275 s gives ceil(7129.32) + 4 = 7134.
    const int reach = std::min(kLineLength, static_cast<int>(std::ceil(kLongestReadSeconds * sampleRate)) + 4);
    // Reallocation happens only when the reach changes, so re-preparing at the same rate just
    // clears the lines.
    if (lineLeft_.length() != kLineLength || lineLeft_.reach() != reach) {
        lineLeft_.allocate(kLineLength, reach);
        lineRight_.allocate(kLineLength, reach);
    }
    for (MirroredLine* line : {&lineLeft_, &lineRight_}) {
        line->setSampleRate(sampleRate);
        line->setInterpolation(MirroredLine::kLagrange);
    }
    setPreparedRate(sampleRate);
    // reset() comes after the rate is stored, so derive() reruns on the next block and rebuilds
    // smoothing_ for the new rate.
    reset();
}

void Chorus::reset() noexcept
{
    lineLeft_.clear();
    lineRight_.clear();
    // Only dry/wet restarts at 0, so the wet signal fades in; the other smoothed values and all
    // LFO phases carry over.
    smoothedDryWet_ = 0.0;
    derived_ = false;
}

void Chorus::derive() noexcept
{
    const float type = params_.value(kType);
    // Type values are compared exactly: 0 gives one voice, 0.5 gives two, and any other value,
    // such as 0.4, gives three.
    voices_ = type == 0.0f ? 1 : (type == 0.5f ? 2 : 3);
    stereoRate_ = params_.value(kStereoRate) * 1.5f;
    // A 0.4 limit keeps the modulation factor between 4^-0.4 ≈ 0.57 and 4^0.4 ≈ 1.74 times the
    // base delay of up to 25 ms.
    amount_ = params_.value(kAmount) * 0.4f;
    delaySeconds_ = params_.value(kDelay) * 0.025f;
    rate_ = params_.value(kRate);
    // This is a per-sample one-pole coefficient; at 48 kHz, 1 - exp(-1/960) ≈ 0.00104.
    smoothing_ = 1.0 - std::exp(-1.0 / (0.02 * sampleRate()));
}

void Chorus::processBlock(float* left, float* right, int frames) noexcept
{
    if (!(tempo() > 0.0f))
        return;
    // derived_ is false after reset(), which forces one derive() even when no parameter changed.
    if (params_.update() || !derived_) {
        derive();
        derived_ = true;
    }
    const double r = sampleRate();
    const double mainStep = kTwoPi * rate_ / r;
    // The second and third voices turn at rate / √2 and rate / (2√2); 1 Hz gives about 0.707 Hz
    // and 0.354 Hz.
    const double secondStep = mainStep / std::numbers::sqrt2;
    const double thirdStep = mainStep / (2.0 * std::numbers::sqrt2);
    const double stereoStep = kTwoPi * stereoRate_ / r;
    // Dry/wet and width are read raw each block and reach the audio only through the per-sample
    // smoothing below.
    const float dryWetValue = params_.value(kDryWet);
    const float widthValue = params_.value(kStereoWidth);

    for (int i = 0; i < frames; ++i) {
        smoothedDelay_ += smoothing_ * (delaySeconds_ - smoothedDelay_);
        smoothedDryWet_ += smoothing_ * (dryWetValue - smoothedDryWet_);
        smoothedAmount_ += smoothing_ * (amount_ - smoothedAmount_);
        smoothedWidth_ += smoothing_ * (widthValue - smoothedWidth_);

        advance(stereoPhase_, stereoStep);
        const float h = static_cast<float>(std::sin(stereoPhase_));

        const float inL = left[i];
        const float inR = right[i];
        // Writing before reading lets a delay of 0 return the current input sample.
        lineLeft_.write(inL);
        lineRight_.write(inR);

        const float amount = static_cast<float>(smoothedAmount_);
        const double delay = smoothedDelay_;
        const float mix = static_cast<float>(smoothedDryWet_);
        // The offsets move in opposite directions and always sum to 0.1 × width seconds; at h = 1,
        // left gets 0.1 × width and right gets 0.
        const double offsetL = (h + 1.0) * smoothedWidth_ * 0.05;
        const double offsetR = (1.0 - h) * smoothedWidth_ * 0.05;

        advance(mainPhase_, mainStep);
        double g = modulationFactor(static_cast<float>(std::sin(mainPhase_)) * amount);
        // MirroredLine::read takes seconds and converts them with the rate set in prepare().
        float sumL = lineLeft_.read(g * delay + offsetL);
        float sumR = lineRight_.read(g * delay + offsetR);
        if (voices_ > 1) {
            advance(secondPhase_, secondStep);
            g = modulationFactor(static_cast<float>(std::sin(secondPhase_)) * amount);
            sumL += lineLeft_.read(g * delay + offsetL);
            sumR += lineRight_.read(g * delay + offsetR);
        }
        if (voices_ > 2) {
            advance(thirdPhase_, thirdStep);
            g = modulationFactor(static_cast<float>(std::sin(thirdPhase_)) * amount);
            sumL += lineLeft_.read(g * delay + offsetL);
            sumR += lineRight_.read(g * delay + offsetR);
        }
        // This is a linear crossfade; the voices are summed without scaling, so full wet with
        // three voices can reach three times one read's level.
        left[i] = (1.0f - mix) * inL + mix * sumL;
        right[i] = (1.0f - mix) * inR + mix * sumR;
    }
}

}  // namespace Zentara::dsp

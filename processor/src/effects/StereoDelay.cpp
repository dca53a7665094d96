/*
 * Runs two feedback delay lines that share one write position. derive turns the parameters into
 * each line's free delay, tempo factor and feedback. processBlock reads both lines, mixes in the
 * feedback (crossed over in ping-pong mode), filters and clips it, writes it back and glides each
 * read toward its target delay. prepare allocates the lines and ends in reset, which clears
 * derived_ so the next block derives again and jumps the delays instead of gliding. Each read
 * position is a whole base plus a fraction, re-anchored to the write position after every block.
 */
#include "effects/StereoDelay.h"

#include "dsp/Shaping.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace Zentara::dsp {

namespace {
// Nine corners for freeDelay; the result doubles them, so 200 and 22,050 give the 400 and 44,100
// sample ends.
constexpr float kPoints[9] = {200.0f, 400.0f, 800.0f, 1600.0f, 3200.0f, 6400.0f, 12800.0f, 17000.0f, 22050.0f};
constexpr float kFactors[16] = {16.0f, 12.0f, 8.0f, 6.0f, 4.0f, 3.0f, 2.6666667f, 2.0f,
                                1.5f,  1.3333334f, 1.0f, 0.75f, 0.6666667f, 0.5f, 0.33333334f, 0.25f};
constexpr float kMinDelay = 65.0f;
}  // namespace

StereoDelay::StereoDelay() : Effect(kKeys) {}

float StereoDelay::freeDelay(float time) noexcept
{
    if (time >= 1.0f)
        return 44100.0f;
    if (!(time >= 0.0f))
        return 400.0f;
    // Piecewise-linear over eight equal segments: time 0.3 gives scaled 2.4, k 2 and f 0.4, so 2 ×
    // (0.6 × 800 + 0.4 × 1600) = 2,240 samples; the min keeps k + 1 at most 8.
    const float scaled = 8.0f * time;
    const int k = std::min(static_cast<int>(scaled), 7);
    const float f = scaled - static_cast<float>(k);
    return 2.0f * ((1.0f - f) * kPoints[k] + f * kPoints[k + 1]);
}

float StereoDelay::tempoFactor(float time) noexcept
{
    // Zero, negative and NaN times give 32; time 0.3 gives index 4 and factor 4, and 0.9375 to 1
    // give 0.25.
    if (!(time > 0.0f))
        return 32.0f;
    return kFactors[std::min(static_cast<int>(time / 0.0625f), 15)];
}

void StereoDelay::prepare(double sampleRate)
{
    if (!(sampleRate > 0.0))
        return;
    for (Line& line : lines_)
        line.samples.allocate();
    dryWet_.setSampleRate(static_cast<float>(sampleRate));
    setPreparedRate(sampleRate);
    reset();
}

void StereoDelay::reset() noexcept
{
    for (Line& line : lines_) {
        line.samples.clear();
        line.band = line.low = 0.0f;
        line.readOffset = 0.0f;
        line.lastGain = 0.0f;
    }
    previousPre2_ = 0.0f;
    // A negative stage marks the tempo as unset, so the next block snaps to the current tempo
    // instead of smoothing from zero.
    tempoStage1_ = tempoStage2_ = -1.0f;
    dryWet_.snapTo(params_.value(kDryWet));
    derived_ = false;
}

void StereoDelay::derive() noexcept
{
    const bool link = params_.value(kLink) > 0.0f;
    const float times[2] = {params_.value(kTime1), params_.value(link ? kTime1 : kTime2)};
    const float feedbacks[2] = {params_.value(kFeedback1), params_.value(link ? kFeedback1 : kFeedback2)};
    for (int k = 0; k < 2; ++k) {
        Line& line = lines_[k];
        line.freeDelay = freeDelay(times[k]);
        line.factor = tempoFactor(times[k]);
        line.feedback = feedbacks[k];
        if (!derived_) {
            // After a reset the delay jumps instead of gliding, and reading starts there.
            line.delay = std::clamp(line.freeDelay, kMinDelay, static_cast<float>(FixedLine::kLength));
            line.readBase = FixedLine::wrap(writePosition_ - static_cast<int>(line.delay));
            line.readOffset = 0.0f;
        }
    }
    dryWet_.setTarget(params_.value(kDryWet));
    derived_ = true;
}

void StereoDelay::processBlock(float* left, float* right, int frames) noexcept
{
    if (!(tempo() > 0.0f))
        return;
    // derive also runs on the first block after a reset, when derived_ is false, so the delays get
    // their jump.
    if (params_.update() || !derived_)
        derive();

    if (tempoStage1_ < 0.0f) {
        tempoStage1_ = tempoStage2_ = tempo();
    } else {
        // Two cascaded one-pole followers, each closing 0.1 % of the gap per block, so the synced
        // delay follows a tempo change slowly and smoothly.
        tempoStage1_ += 0.001f * (tempo() - tempoStage1_);
        tempoStage2_ += 0.001f * (tempoStage1_ - tempoStage2_);
    }

    const float r = sampleRate();
    const float n = static_cast<float>(frames);
    const float maxDelay = static_cast<float>(FixedLine::kLength) - n;
    const bool sync = params_.value(kMidiSync) > 0.0f;
    float gainStep[2];
    float gain[2];
    for (int k = 0; k < 2; ++k) {
        Line& line = lines_[k];
        // In sync mode the delay is one repeat period: tempo 120 and factor 4 give 8 Hz, so 48,000
        // / 8 = 6,000 samples at 48 kHz; the 2,000 Hz cap bounds the rate before kMinDelay clamps
        // the result.
        const float target = sync ? r / std::min(tempoStage2_ * line.factor / 60.0f, 2000.0f) : line.freeDelay;
        line.target = std::clamp(target, kMinDelay, maxDelay);
        const float newGain = line.feedback * 1.6f;
        gain[k] = line.lastGain;
        // Feedback gain ramps from the last block's value by a 32nd of the change per frame, so a
        // 32-frame block ends exactly on the new gain.
        gainStep[k] = (newGain - line.lastGain) / 32.0f;
        line.lastGain = newGain;
    }

    const bool pingPong = params_.value(kPingPong) > 0.0f;
    const float c = pingPong ? 0.0375f : 0.25f;
    // State-variable filter tuning for 300 Hz: 2 sin(π × 300 / 48,000) ≈ 0.0393 at 48 kHz.
    const float q = 2.0f * std::sin(300.0f * std::numbers::pi_v<float> / r);
    const float damping = params_.value(kDamping);
    const bool invert = params_.value(kPhaseInv) >= 0.5f;
    // Glide limits keep each read moving forward and never more than about twice as fast.
    const float minDelta = frames > 0 ? n / (2.0f * n - 1.0f) - 1.0f : 0.0f;
    const float maxDelta = frames > 0 ? (2.0f * n - 1.0f) / n - 1.0f : 0.0f;
    Line& l1 = lines_[0];
    Line& l2 = lines_[1];

    for (int i = 0; i < frames; ++i) {
        gain[0] += gainStep[0];
        gain[1] += gainStep[1];
        const float d1 = l1.samples.readLinear(l1.readBase, l1.readOffset);
        const float d2 = l2.samples.readLinear(l2.readBase, l2.readOffset);
        const float inL = left[i];
        const float inR = right[i];

        float x[2];
        if (pingPong) {
            const float pre1 = 0.6f * (inL + inR + gain[0] * d1);
            const float pre2 = 0.6f * gain[1] * d2;
            x[0] = 0.6f * previousPre2_;
            x[1] = 0.6f * pre1;
            previousPre2_ = pre2;
        } else {
            const float pre1 = 0.6f * (inL + gain[0] * d1);
            const float pre2 = 0.6f * (inR + gain[1] * d2);
            x[0] = 0.5f * pre1;
            x[1] = 0.5f * pre2;
            previousPre2_ = pre2;
        }

        for (int k = 0; k < 2; ++k) {
            Line& line = lines_[k];
            line.low += q * line.band;
            const float high = x[k] - line.band - line.low;
            line.band += q * high;
            const float y = saturateC(c * ((1.0f - damping) * x[k] + 0.9f * damping * (0.5f * x[k] + line.band)));
            line.samples.writeAt(writePosition_ + i, y * 2.0f / c);
        }

        const float v = dryWet_.next();
        left[i] = (1.0f - v) * inL + v * d1;
        right[i] = (1.0f - v) * inR + v * (invert ? -d2 : d2);

        for (Line* line : {&l1, &l2}) {
            // A delay above its target gives a positive delta, so reading speeds up and the delay
            // shrinks; going from 1,000 toward 2,000 the raw delta is -5, clamped to about -0.49
            // per frame.
            const float delta = std::clamp(0.005f * (line->delay - line->target), minDelta, maxDelta);
            line->readOffset += 1.0f + delta;
            line->delay -= delta;
        }
    }

    writePosition_ = FixedLine::wrap(writePosition_ + frames);
    for (Line& line : lines_) {
        line.readOffset -= std::floor(line.readOffset);
        // Each read is re-anchored to the new write position less the whole delay, keeping only
        // the fractional part of its offset.
        line.readBase = FixedLine::wrap(writePosition_ - static_cast<int>(line.delay));
    }
}

}  // namespace Zentara::dsp

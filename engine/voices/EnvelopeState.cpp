/*
 * Runs the control-rate envelope: each StepEnvelope call moves the state machine through delay,
 * attack, hold, initial decay, sustain and final decay and sets up one linear step (countdown,
 * increment, target), which AdvanceEnvelope then walks sample by sample. A decay is drawn either
 * as a one-pole approach, in linear chunks along the exponential's slope, or as a parabola whose
 * slope is taken at the middle of each step. ConfigureEnvelope and SetEnvelopeReleaseTime
 * precompute slopes, curves and coefficients, and RestartEnvelope sets the step interval and
 * starts at the delay. EnterFinalDecay, CutEnvelope, RetimeFinalDecay and GlideToNewSustain
 * rewrite the running segment from the current level.
 */
#include "voices/EnvelopeState.h"

#include <algorithm>
#include <cmath>

#include "voices/ModulationMatrix.h"
#include "voices/VoiceMath.h"

namespace Orvanel {

using VoiceMath::SaturateToInt32;
using VoiceMath::SaturateToUInt32;

namespace {

// Once the one-pole distance to the end drops below this, StepOnePoleDecay stops taking chunks and
// covers the rest in one interval.
constexpr float kOnePoleEndDistance = 0.0001f;  // closer than this, one last step lands on the end
constexpr int kQuadraticStepIntervals = 5;      // a quadratic decay step lasts 5 ms

// Intervals per one-pole update: one plus one two-hundredth of the segment's interval count, e.g.
// 220500 samples at 44 per interval is 5011 intervals, giving 1 + 25 = 26.
std::int32_t ChunksFor(float samples, float step) noexcept
{
    return 1 + SaturateToInt32(std::floor(samples * step / 200.0f));
}

// Leaves the level where it is with no step due, so AdvanceEnvelope skips it until a new step is
// started.
void Rest(EnvelopeState& e) noexcept
{
    e.countdown = kEndlessCountdown;
    e.increment = 0.0f;
    e.active = 0;
}

// Holds the current level for n samples.
void Hold(EnvelopeState& e, std::int32_t n) noexcept
{
    e.increment = 0.0f;
    e.active = 1;
    e.countdown = n;
}

// Samples left before a pending re-attack falls due (at least 1).
std::int32_t ReattackRemaining(const EnvelopeState& e) noexcept
{
    // Clamped so that a step is never zero-length and never equals the endless marker that
    // AdvanceEnvelope treats as resting.
    const std::int64_t left = static_cast<std::int64_t>(e.delaySamples) - e.reattackElapsed;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(left, 1, kEndlessCountdown - 1));
}

// Attack; returns false when the initial decay has started and must be stepped.
bool StepAttack(EnvelopeState& e) noexcept
{
    // Reads target rather than value because StepEnvelope has just copied target into value, so
    // both hold the level the previous step ended on.
    const float x = e.target;
    const float peak = e.peakLevel;
    if (x < peak) {
        e.active = 1;
        e.increment = e.attackSlope;
        e.target = peak;
        // The floor can leave the level short of the peak; the next StepEnvelope snaps value to
        // target, so the attack still ends exactly on the peak.
        std::int32_t n = SaturateToInt32(std::floor((peak - x) / e.attackSlope));
        n = std::clamp(n, 1, kEndlessCountdown - 1);
        e.countdown = n;
        // Whole intervals the attack spans, rounded up: n = 100 at 44 per interval gives 3 steps
        // and holdSamples 32.
        e.attackSteps = (n + e.interval - 1) / e.interval;
        e.holdSamples = e.attackSteps * e.interval - n;  // the rest of the last step
        return true;
    }
    // Reached with the level at or above the peak; when it already equals the sustain level there
    // is no decay to run.
    if (x == e.sustainLevel) {
        Rest(e);
        e.value = e.sustainLevel;
        e.state = kEnvelopeSustain;
        return true;
    }
    // Runs once per attack: attackSteps and peakReached are reset by StepEnvelope before each
    // attack or re-attack.
    if (!e.peakReached) {
        e.peakReached = 1;
        if (e.onePoleDecay) {
            e.holdSamples = 0;
        } else if (e.attackSteps == 0) {
            // An attack that took no steps (starting at or above the peak) holds for five full
            // intervals.
            e.holdSamples = 5 * e.interval;
        } else {
            // Attack and hold together last a whole multiple of 5 steps.
            const std::int32_t r = e.attackSteps % 5;
            if (r != 0)
                e.holdSamples += (5 - r) * e.interval;
        }
        e.position = 0;
    }
    // position was zeroed when the peak was reached; after the hold step it equals holdSamples, so
    // the next call falls through to the decay.
    if (e.position < static_cast<std::uint32_t>(std::max(e.holdSamples, 0))) {
        Hold(e, static_cast<std::int32_t>(static_cast<std::uint32_t>(e.holdSamples) - e.position));
        e.position = static_cast<std::uint32_t>(e.holdSamples);
        return true;
    }
    // The initial decay starts from the reached level and uses the configured decay values;
    // position now counts samples into the decay.
    e.segmentStart = x;
    e.segmentSamples = e.decaySamples;
    e.segmentEnd = e.sustainLevel;
    e.segmentCurve = e.decayCurve;
    e.segmentCoefficient = e.decayCoefficient;
    e.segmentChunks = ChunksFor(e.decaySamples, e.step);
    e.position = 0;
    e.reattackPending = 0;
    e.state = kEnvelopeInitialDecay;
    // False tells StepEnvelope to call StepDecay at once, so no empty step lies between hold and
    // decay.
    return false;
}

// r is the remaining distance to the segment end, negative for a falling decay.
void StepOnePoleDecay(EnvelopeState& e, float r) noexcept
{
    const float b = e.segmentEnd;
    if (std::fabs(r) >= kOnePoleEndDistance) {
        std::int32_t n = std::max(e.segmentChunks, 1);
        if (e.reattackPending) {
            const std::int32_t left = ReattackRemaining(e);
            // With a re-attack waiting, the chunk is cut to end no later than the interval in
            // which the re-attack falls due.
            n = std::min(n, (left + e.interval - 1) / e.interval);
            e.reattackElapsed += static_cast<std::uint32_t>(n * e.interval);
        }
        e.countdown = n * e.interval;
        // fraction is the share of the remaining distance the chunk would cover at the one-pole
        // rate.
        const float fraction = e.segmentCoefficient * static_cast<float>(e.countdown);
        if (fraction >= 1.0f) {
            // A decay shorter than its update chunk would overshoot its end and
            // oscillate: land on the end instead.
            e.increment = r / static_cast<float>(e.countdown);
            e.target = b;
        } else {
            // Moves along the tangent of the exponential: e.g. coefficient 0.0001 over 1144
            // samples covers 11.4% of r.
            e.increment = r * e.segmentCoefficient;
            e.target = e.value + static_cast<float>(e.countdown) * e.increment;
        }
    } else {
        // Covers the small remainder in one interval and lands exactly on the end.
        e.increment = r * e.step;
        e.countdown = e.interval;
        e.target = b;
        if (e.reattackPending)
            e.reattackElapsed += static_cast<std::uint32_t>(e.interval);
    }
}

void StepQuadraticDecay(EnvelopeState& e) noexcept
{
    const float x = e.value;
    const float b = e.segmentEnd;
    // The same height ConfigureEnvelope uses for the attack slope, so the parabola spans the full
    // height over the segment time.
    const float height = std::max({e.peakLevel, e.sustainLevel, e.floorHeight});
    std::int32_t n = kQuadraticStepIntervals * e.interval;
    if (e.reattackPending)
        n = std::min(n, ReattackRemaining(e));

    // The slope of the parabola taken at the middle of the step, so that the
    // steps add up to the full height exactly at the decay time.
    const float middle = static_cast<float>(e.position) + 0.5f * static_cast<float>(n);
    // Kept at 1% or more of the segment length so the slope does not vanish near or past the
    // segment's end.
    const float remaining = std::max(std::fabs(e.segmentSamples - middle), e.segmentSamples * 0.01f);
    // segmentCurve is 2/T², so this is the parabola's slope 2·height·(T − t)/T², whose sum over
    // the whole segment equals height.
    float increment = -remaining * height * e.segmentCurve;
    if (b >= e.segmentStart)
        increment = -increment;  // a decay that rises

    const float end = x + static_cast<float>(n) * increment;
    // A step that would reach or cross the end is shortened: x = 0.3, b = 0.25, increment −0.001
    // crosses within 220 samples, so n becomes 50.
    const bool passes = increment < 0.0f ? end <= b : end >= b;
    if (passes) {
        // Recomputing the increment from the shortened n makes the step land exactly on b.
        const double exact = increment != 0.0f ? (static_cast<double>(b) - x) / increment : 1.0;
        n = std::clamp(SaturateToInt32(std::ceil(exact)), 1, n);
        e.increment = (b - x) / static_cast<float>(n);
        e.target = b;
    } else {
        e.increment = increment;
        e.target = end;
    }
    e.countdown = n;
    // position moves ahead by the whole step when it starts; RetimeRunningDecayToRelease and
    // EnvelopeDisplay subtract the pending countdown to get elapsed samples.
    e.position += static_cast<std::uint32_t>(n);
    if (e.reattackPending)
        e.reattackElapsed += static_cast<std::uint32_t>(n);
}

void StepDecay(EnvelopeState& e) noexcept
{
    // At the segment end, or not yet, judged by the level the last step ended on.
    const float x = e.target;
    const float b = e.segmentEnd;
    e.active = 1;
    if (x != b) {
        if (e.onePoleDecay)
            StepOnePoleDecay(e, b - x);
        else
            StepQuadraticDecay(e);
        return;
    }
    e.increment = 0.0f;
    // At the end with a re-attack waiting, the level holds until the re-attack is due; setting
    // reattackElapsed to the delay makes the next StepEnvelope start it.
    if (e.reattackPending) {
        e.countdown = ReattackRemaining(e);
        e.reattackElapsed = static_cast<std::uint32_t>(std::max(e.delaySamples, 0));
        return;
    }
    Rest(e);
    // An initial decay ending becomes sustain; a final decay ending switches off.
    e.state = e.state == kEnvelopeInitialDecay ? kEnvelopeSustain : kEnvelopeOff;
}

// Release values into the running segment (shared by the release entries).
void TakeReleaseSegment(EnvelopeState& e) noexcept
{
    e.segmentSamples = e.releaseSamples;
    e.segmentCurve = e.releaseCurve;
    e.segmentCoefficient = e.releaseCoefficient;
    e.segmentChunks = ChunksFor(e.releaseSamples, e.step);
    e.state = kEnvelopeFinalDecay;
    e.active = 1;
}

// A running decay goes on along its own curve, retimed to the release length.
void RetimeRunningDecayToRelease(EnvelopeState& e) noexcept
{
    // Samples actually elapsed: the step's countdown was added to the position
    // when it started. One-pole decays keep no position: their elapsed time is 0.
    const std::uint32_t pending = static_cast<std::uint32_t>(std::max(e.countdown, 0));
    // Example: a 1000-sample segment 250 samples in, retimed to a 4000-sample release, continues
    // at position 1000 of the release; segmentStart and segmentEnd are kept.
    const std::uint32_t elapsed = e.position >= pending ? e.position - pending : 0;
    const float length = std::max(e.segmentSamples, 1.0f);
    e.position = SaturateToUInt32(std::floor(static_cast<double>(elapsed) / length * e.releaseSamples));
    StopEnvelopeStep(e);
    TakeReleaseSegment(e);
}

}  // namespace

EnvelopeState::EnvelopeState() noexcept
{
    // Matches the defaults: OnePole(1/decay) for the 5 s default decay at 44100 samples per
    // second.
    const float coefficient = VoiceMath::OnePole(0.2f, 44100.0f);
    decayCoefficient = coefficient;
    releaseCoefficient = coefficient;
    segmentCoefficient = coefficient;
}

void ConfigureEnvelope(EnvelopeState& e, const EnvelopeSettings& s, float sampleRate) noexcept
{
    e.peakLevel = s.peak;
    e.sustainLevel = s.sustain;
    e.attackTime = s.attack;
    e.delaySamples = std::max(SaturateToInt32(std::floor(static_cast<double>(s.delay) * sampleRate)), 0);
    e.onePoleDecay = s.onePoleDecay ? 1 : 0;

    // The attack slope is the rise of this full height over the attack time, so reaching a lower
    // peak takes a part of it: peak 0.5 under height 0.8 takes 5/8 of the attack.
    const float height = e.onePoleDecay ? e.peakLevel : std::max({e.peakLevel, e.sustainLevel, e.floorHeight});
    e.attackSlope = height / std::max(s.attack * sampleRate, 1.0f);

    float decay = s.initialDecay;
    // An initial decay of 1 ms or less with peak equal to sustain borrows the attack time instead.
    if (decay <= 0.001f && e.peakLevel == e.sustainLevel)
        decay = s.attack;
    decay = std::max(decay, kShortestEnvelopeTime);
    e.decayTime = decay;
    e.decaySamples = std::max(decay * sampleRate, 1.0f);
    // The quadratic curve factor 2/T² that StepQuadraticDecay turns into its slope.
    e.decayCurve = 2.0f / (e.decaySamples * e.decaySamples);
    e.decayCoefficient = VoiceMath::OnePole(1.0f / decay, sampleRate);
    e.releaseTime = e.decayTime;
    e.releaseSamples = e.decaySamples;
    e.releaseCurve = e.decayCurve;
    e.releaseCoefficient = e.decayCoefficient;
}

void SetEnvelopeReleaseTime(EnvelopeState& e, float seconds, bool onePole, float sampleRate) noexcept
{
    seconds = std::max(seconds, kShortestEnvelopeTime);
    // onePoleDecay is shared by both decays, so this also changes the shape of any later initial
    // decay.
    e.onePoleDecay = onePole ? 1 : 0;
    e.releaseTime = seconds;
    e.releaseSamples = std::max(seconds * sampleRate, 1.0f);
    e.releaseCurve = 2.0f / (e.releaseSamples * e.releaseSamples);
    e.releaseCoefficient = VoiceMath::OnePole(1.0f / seconds, sampleRate);
}

void RestartEnvelope(EnvelopeState& e, std::int32_t samplesPerMs) noexcept
{
    // Countdown 0 and target 0 make the next StepEnvelope start from level 0 at once.
    e.countdown = 0;
    e.target = 0.0f;
    e.interval = std::max(samplesPerMs, 1);
    e.intervalF = static_cast<float>(e.interval);
    e.step = 1.0f / e.intervalF;
    e.active = 1;
    e.state = kEnvelopeDelay;
    e.position = 0;
    e.reattackPending = 0;
    e.reattackElapsed = 0;
}

void StepEnvelope(EnvelopeState& e) noexcept
{
    // Snapping value to target removes any float drift left by AdvanceEnvelope, so every stage
    // starts from the exact planned level.
    e.value = e.target;
    switch (e.state) {
    case kEnvelopeDelay:
        if (e.position < static_cast<std::uint32_t>(std::max(e.delaySamples, 0))) {
            e.increment = 0.0f;
            e.target = 0.0f;  // the attack after the delay starts from 0
            e.active = 1;
            // A single step holds 0 for the rest of the delay; position then equals delaySamples,
            // so the next call starts the attack.
            e.countdown = static_cast<std::int32_t>(static_cast<std::uint32_t>(e.delaySamples) - e.position);
            e.position = static_cast<std::uint32_t>(e.delaySamples);
            return;
        }
        e.attackSteps = 0;
        e.peakReached = 0;
        e.state = kEnvelopeAttack;
        [[fallthrough]];
    case kEnvelopeAttack:
        if (StepAttack(e))
            return;
        StepDecay(e);
        return;
    case kEnvelopeInitialDecay:
    case kEnvelopeFinalDecay:
        // A re-attack falls due only once reattackElapsed, advanced by each decay step, reaches
        // the delay.
        if (e.reattackPending && e.reattackElapsed >= static_cast<std::uint32_t>(std::max(e.delaySamples, 0))) {
            // The re-attack starts from the current level.
            e.reattackPending = 0;
            e.attackSteps = 0;
            e.peakReached = 0;
            e.state = kEnvelopeAttack;
            // When the level is already at or above the peak and the hold is over, StepAttack
            // returns false and the decay goes on.
            if (StepAttack(e))
                return;
        }
        StepDecay(e);
        return;
    case kEnvelopeSustain:
        // A sustained envelope keeps resting, however long its countdown ran.
        Rest(e);
        return;
    default:
        Rest(e);
        return;
    }
}

void SwitchEnvelopeOff(EnvelopeState& e) noexcept
{
    e.countdown = kEndlessCountdown;
    e.value = 0.0f;
    e.increment = 0.0f;
    e.target = 0.0f;
    e.active = 0;
    e.state = kEnvelopeOff;
}

void CutEnvelope(EnvelopeState& e) noexcept
{
    StopEnvelopeStep(e);
    const float level = e.value;
    if (level == 0.0f) {
        e.state = kEnvelopeOff;
        Rest(e);
        return;
    }
    // A linear fade of the current level to 0 over three intervals.
    e.countdown = 3 * e.interval;
    e.increment = -level * e.step / 3.0f;
    e.target = 0.0f;
    e.segmentStart = level;
    e.segmentEnd = 0.0f;
    e.segmentSamples = static_cast<float>(3 * e.interval);
    // Set as though the fade step had started, matching how decay steps advance position.
    e.position = static_cast<std::uint32_t>(3 * e.interval);
    e.segmentChunks = 3;
    e.segmentCurve = e.decayCurve;
    e.segmentCoefficient = e.decayCoefficient;
    e.active = 1;
    e.reattackPending = 0;
    e.state = kEnvelopeFinalDecay;
}

FinalDecayEntry EnterFinalDecay(EnvelopeState& e) noexcept
{
    switch (e.state) {
    case kEnvelopeDelay:
        return FinalDecayEntry::InDelay;
    case kEnvelopeOff:
        return FinalDecayEntry::Off;
    case kEnvelopeInitialDecay:
        // A decay already heading to 0 keeps its curve and is only retimed to the release length.
        if (e.segmentEnd == 0.0f) {
            e.reattackPending = 0;
            RetimeRunningDecayToRelease(e);
            return FinalDecayEntry::Entered;
        }
        [[fallthrough]];
    case kEnvelopeAttack:
    case kEnvelopeSustain:
        e.reattackPending = 0;
        StopEnvelopeStep(e);
        // StopEnvelopeStep has set target to value, so the release starts from the current level
        // and the next StepEnvelope starts its first step.
        e.segmentStart = e.target;
        e.segmentEnd = 0.0f;
        e.position = 0;
        TakeReleaseSegment(e);
        return FinalDecayEntry::Entered;
    case kEnvelopeFinalDecay:
        e.reattackPending = 0;
        // A running release is only ever shortened; a longer release time leaves it Unchanged.
        if (e.releaseSamples < e.segmentSamples) {
            RetimeRunningDecayToRelease(e);
            return FinalDecayEntry::Entered;
        }
        return FinalDecayEntry::Unchanged;
    default:
        return FinalDecayEntry::Off;
    }
}

void RetimeFinalDecay(EnvelopeState& e, float oldReleaseSamples) noexcept
{
    const float r1 = e.releaseSamples;
    e.segmentSamples = r1;
    e.segmentCurve = e.releaseCurve;
    e.segmentCoefficient = e.releaseCoefficient;
    e.segmentChunks = ChunksFor(r1, e.step);
    // The running step keeps its old increment; the new values apply from the next step. Example:
    // position 500 of 1000, new length 3000, gives 1500; a position past the old length goes to
    // the new end.
    if (static_cast<float>(e.position) < oldReleaseSamples && oldReleaseSamples > 0.0f)
        e.position = SaturateToUInt32(std::floor(static_cast<double>(e.position) / oldReleaseSamples * r1));
    else
        e.position = SaturateToUInt32(std::floor(r1));
}

void GlideToNewSustain(EnvelopeState& e, float sampleRate, float coefficient20Hz) noexcept
{
    // value while a step or rest is under way; target when the countdown has just reached 0.
    const float level = e.countdown != 0 ? e.value : e.target;
    if (level == e.sustainLevel)
        return;
    e.countdown = 0;
    e.value = level;
    e.target = level;
    e.decayTime = 0.05f;
    e.decaySamples = std::max(0.05f * sampleRate, 1.0f);
    e.segmentSamples = e.decaySamples;
    e.decayCurve = 2.0f / (e.decaySamples * e.decaySamples);
    e.segmentCurve = e.decayCurve;
    e.decayCoefficient = coefficient20Hz;
    e.segmentCoefficient = coefficient20Hz;
    // Overwrites the configured peak and decay values; they stay replaced until ConfigureEnvelope
    // runs again.
    e.peakLevel = level;
    e.segmentStart = level;
    e.segmentEnd = e.sustainLevel;
    e.segmentChunks = ChunksFor(e.decaySamples, e.step);
    e.position = 0;
    e.reattackPending = 0;
    e.active = 1;
    e.state = kEnvelopeInitialDecay;
}

EnvelopeDisplayPair EnvelopeDisplay(const EnvelopeState& e) noexcept
{
    auto segmentProgress = [&e]() {
        const float span = e.segmentEnd - e.segmentStart;
        if (span == 0.0f)
            return 1.0f;
        // Share of the way from segmentStart to segmentEnd: start 1, end 0.2, value 0.6 gives 0.5;
        // values outside the segment show as 1.
        const float ratio = (e.segmentEnd - e.value) / span;
        return ratio >= 0.0f && ratio < 1.0f ? 1.0f - ratio : 1.0f;
    };
    switch (e.state) {
    case kEnvelopeDelay: {
        if (e.delaySamples <= 0)
            return {1.0f / 6.0f, 0.0f};
        const std::uint32_t pending = static_cast<std::uint32_t>(std::max(e.countdown, 0));
        const std::uint32_t done = e.position - pending;  // unsigned, as the position runs ahead
        // position is delaySamples during the delay step, so done is the samples elapsed of the
        // delay.
        const float progress = static_cast<float>(done) / static_cast<float>(e.delaySamples);
        return {1.0f / 6.0f, std::min(progress, 1.0f)};
    }
    case kEnvelopeAttack:
        if (e.peakLevel == 0.0f)
            return {1.0f / 3.0f, 0.0f};
        return {1.0f / 3.0f, std::min(e.value / e.peakLevel, 1.0f)};
    case kEnvelopeInitialDecay: return {0.5f, segmentProgress()};
    case kEnvelopeFinalDecay: return {5.0f / 6.0f, segmentProgress()};
    case kEnvelopeSustain: return {2.0f / 3.0f, 0.0f};
    case kEnvelopeOff: return {1.0f, 0.0f};
    default: return {0.0f, 0.0f};
    }
}

}  // namespace Orvanel

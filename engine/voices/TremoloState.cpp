/*
 * Runs a partial voice's tremolo as a control-rate LFO: configuring derives per-step phase and
 * attack increments, starting picks the first phase and targets, and each StepTremolo advances
 * phase and attack, evaluates the wave a step ahead and sets per-sample slopes so both channel
 * gains reach their targets by the step's end. RewindTremolo takes back the unplayed part of a
 * running step.
 */
#include "voices/TremoloState.h"

#include <algorithm>
#include <cmath>

namespace Orvanel {

namespace {

// A full swing of a gain from 1 to 0 therefore takes at least 50 steps.
constexpr float kMaxGainMovePerStep = 0.02f;

// Wave value in 0..1: sine raised by 1 and halved, triangle peaking at 32768, or square 0 then 1
// per half cycle.
float WaveValue(std::int32_t wave, double a) noexcept
{
    switch (wave) {
    case 0: return static_cast<float>((VoiceMath::SineAtIndex(static_cast<std::int32_t>(a + 0.5)) + 1.0) * 0.5);
    case 1: return static_cast<float>(a < 32768.0 ? a / 32768.0 : (65536.0 - a) / 32768.0);
    case 2: return a >= 32768.0 ? 1.0f : 0.0f;
    default: return 0.0f;
    }
}

void AdvanceAttack(TremoloState& t) noexcept
{
    if (t.attackProgress >= 1.0f)
        return;
    t.attackProgress += t.attackIncrement;
    if (t.attackProgress >= 1.0f) {
        t.attackProgress = 1.0f;
        t.attackGain = 1.0f;
    } else {
        t.attackGain = t.curve ? VoiceMath::SmoothStep(t.attackProgress) : t.attackProgress;
    }
}

// Moves one side's gain towards its target by at most 0.02 per step.
void MoveSide(float start, float target, float step, float intervalF, float& slope, float& gain) noexcept
{
    const float d = target - start;
    if (std::fabs(d) > kMaxGainMovePerStep) {
        // Slope is per sample: start 1, target 0.5, interval 44 gives slope −0.02/44 and an end
        // gain of 0.98.
        slope = (d > 0.0f ? kMaxGainMovePerStep : -kMaxGainMovePerStep) * step;
        gain = start + slope * intervalF;
    } else {
        slope = d * step;
        gain = target;
    }
}

void Rest(TremoloState& t) noexcept
{
    t.countdown = kEndlessCountdown;
    t.leftSlope = 0.0f;
    t.rightSlope = 0.0f;
    t.running = 0;
}

}  // namespace

void ConfigureTremolo(TremoloState& t, const TremoloSettings& s, const ControlTiming& timing) noexcept
{
    t.wave = s.wave;
    t.attackTime = s.attack;
    t.rate = s.rate;
    t.depth = s.depth;
    t.stereoPhase = s.stereoPhase;
    t.invert = s.invert;
    t.sharedPhase = s.sharedPhase;
    t.alternate = s.alternate;
    t.curve = s.curve;
    t.interval = timing.samplesPerMs;
    t.intervalF = static_cast<float>(t.interval);
    t.step = 1.0f / t.intervalF;
    t.stepDouble = 1.0 / t.interval;
    t.stepsPerSecond = timing.msTickRate;
    // With about 1002 steps per second, a 0.5 s attack advances about 0.002 per step and a 5 Hz
    // rate gives about 327 phase per step; no attack completes in one step.
    t.attackIncrementStep = s.attack > 0.0f ? static_cast<float>(1.0 / (t.stepsPerSecond * s.attack)) : 1.0f;
    t.phaseIncrement = static_cast<double>(s.rate) * 65536.0 / t.stepsPerSecond;
}

void StartTremolo(TremoloState& t, const TremoloSettings& s, const ControlTiming& timing, double& retainedPhase) noexcept
{
    t.active = 1;
    t.countdown = 0;
    ConfigureTremolo(t, s, timing);
    // A shared phase reuses the retained value; otherwise the wave's start phase is written back
    // for the partial's other voices.
    if (t.sharedPhase && retainedPhase != kRetainedValueNotSet) {
        t.phase = VoiceMath::WrapPhase(retainedPhase);
    } else {
        if (t.wave == 0)
            t.phase = 0x4000;
        else if (t.wave == 1)
            t.phase = 0x8000;
        else if (t.wave == 2)
            t.phase = 0.0;
        retainedPhase = t.phase;
    }
    t.attackIncrement = 0.0f;  // the first step leaves the attack where it is
    // With an attack, targets and output start neutral and StepTremolo evaluates the wave first;
    // without one, the wave is evaluated now at full strength.
    if (s.attack > 0.0f) {
        t.attackProgress = 0.0f;
        t.attackGain = 0.0f;
        t.leftTarget = 1.0f;
        t.rightTarget = 1.0f;
        t.output = 0.5f;
    } else {
        t.attackProgress = 1.0f;
        t.attackGain = 1.0f;
        bool changed = false;
        ComputeTremoloWave(t, t.phase, changed);
    }
    t.running = 1;
}

void ParkTremolo(TremoloState& t) noexcept
{
    t.active = 0;
    t.countdown = kEndlessCountdown;
    t.running = 0;
    t.leftStart = t.leftGain = t.leftTarget = 1.0f;
    t.rightStart = t.rightGain = t.rightTarget = 1.0f;
    t.leftSlope = t.rightSlope = 0.0f;
    t.output = 0.5f;
}

void ComputeTremoloWave(TremoloState& t, double phase, bool& changed) noexcept
{
    const double left = VoiceMath::WrapPhase(phase);
    const double right = VoiceMath::WrapPhase(static_cast<double>(t.stereoPhase) * 65536.0 + phase);
    const float f = WaveValue(t.wave, left);
    const float r = WaveValue(t.wave, right);
    // E.g. depth 0.6 at wave value 1 and full attack gives a target of 0.4; invert uses 1 − value.
    const float leftTarget = 1.0f - t.depth * (t.invert ? 1.0f - f : f) * t.attackGain;
    const float rightTarget = 1.0f - t.depth * (t.invert ? 1.0f - r : r) * t.attackGain;
    const float output = t.attackGain * (t.invert ? 0.5f - f : f - 0.5f) + 0.5f;
    if (leftTarget != t.leftTarget || rightTarget != t.rightTarget || output != t.output) {
        t.leftTarget = leftTarget;
        t.rightTarget = rightTarget;
        t.output = output;
        changed = true;
    }
}

void StepTremolo(TremoloState& t, float volumeLevel, bool& changed) noexcept
{
    t.leftStart = t.leftGain;
    t.rightStart = t.rightGain;
    // Inactive: one last linear step carries the gains to their targets, then the next call rests.
    if (!t.active) {
        if (t.leftGain == t.leftTarget && t.rightGain == t.rightTarget) {
            Rest(t);
            return;
        }
        t.countdown = t.interval;
        t.leftSlope = (t.leftTarget - t.leftStart) * t.step;
        t.rightSlope = (t.rightTarget - t.rightStart) * t.step;
        t.leftGain = t.leftTarget;
        t.rightGain = t.rightTarget;
        t.running = 1;
        return;
    }

    AdvanceAttack(t);
    const double next = VoiceMath::WrapPhase(t.phase + t.phaseIncrement);
    ComputeTremoloWave(t, next, changed);
    if (volumeLevel == 0.0f && t.wave == 2) {
        // Silent and square: the gains jump.
        t.leftStart = t.leftTarget;
        t.rightStart = t.rightTarget;
    }

    t.running = 1;
    t.attackIncrement = t.attackIncrementStep;
    if (t.leftTarget != t.leftStart || t.rightTarget != t.rightStart) {
        MoveSide(t.leftStart, t.leftTarget, t.step, t.intervalF, t.leftSlope, t.leftGain);
        MoveSide(t.rightStart, t.rightTarget, t.step, t.intervalF, t.rightSlope, t.rightGain);
        t.phase = next;
        t.countdown = t.interval;
        return;
    }

    t.leftGain = t.leftTarget;
    t.rightGain = t.rightTarget;
    t.leftSlope = 0.0f;
    t.rightSlope = 0.0f;
    // A zero rate makes the wave constant, so once the attack is done nothing can change.
    if (t.rate == 0.0f) {
        if (t.attackProgress >= 1.0f) {
            Rest(t);
            return;
        }
        t.phase = next;
        t.countdown = t.interval;
        return;
    }
    if (t.wave != 2 || t.phaseIncrement <= 0.0) {
        t.phase = next;
        t.countdown = t.interval;
        return;
    }
    // Square: the next step ends on the nearer edge of either channel.
    const double right = VoiceMath::WrapPhase(static_cast<double>(t.stereoPhase) * 65536.0 + t.phase);
    const double toEdge = std::min(32768.0 - std::fmod(t.phase, 32768.0), 32768.0 - std::fmod(right, 32768.0));
    // Samples to that edge, rounded, at least 1: 1000 phase left at 327 per 44-sample step gives
    // 134.6, so 135.
    std::int32_t n = static_cast<std::int32_t>(std::floor(toEdge * t.intervalF / t.phaseIncrement + 0.5));
    n = std::max(n, 1);
    // While the attack runs, steps stay one interval long so the attack keeps its per-step pace.
    if (t.attackProgress < 1.0f && n >= t.interval) {
        t.phase = next;
        t.countdown = t.interval;
        return;
    }
    t.phase = VoiceMath::WrapPhase(t.phase + n * t.phaseIncrement * t.stepDouble);
    t.countdown = n;
    t.attackIncrement = static_cast<float>(n) * t.attackIncrementStep * t.step;
}

void RewindTremolo(TremoloState& t) noexcept
{
    const std::int32_t c = t.countdown;
    if (c != 0) {
        if (c != kEndlessCountdown) {
            // countdown is the unplayed part of the step, already counted in phase and attack: 11
            // samples at 327 per 44-sample step move the phase back 81.75.
            t.phase -= c * t.phaseIncrement * t.stepDouble;
            if (t.phase < 0.0)
                t.phase += 65536.0;
            if (t.attackProgress != 1.0f)
                t.attackIncrement -= static_cast<float>(c) * t.attackIncrementStep * t.step;
        }
        t.countdown = 0;
        // Gains return to the step's start values and countdown 0 marks a step as due.
        t.leftGain = t.leftStart;
        t.rightGain = t.rightStart;
    }
    t.running = 1;
}

}  // namespace Orvanel

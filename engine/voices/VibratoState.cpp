/*
 * Runs a voice's vibrato as a control-rate LFO whose wave value becomes carrier and modulator
 * pitch factors, or whole-key offsets when quantising, plus a 0..1 modulation output. Configuring
 * picks 1-ms or 5-ms steps and derives per-step phase and attack increments; starting sets the
 * wave's start phase; each StepVibrato advances phase and attack, re-evaluates, and shortens steps
 * to land on the edges at multiples of 32768, which include every jump of waves 2 to 5. Random
 * draws all advance the record's one seed.
 */
#include "voices/VibratoState.h"

#include <cmath>

namespace Orvanel {

using VoiceMath::NextRandom;

namespace {

constexpr float kSampleHoldMinDistance = 13107.2f;  // 20 % of the full scale of 65536
constexpr float kQuantiseRounding = 42.666668f;     // half a semitone in pitch units
constexpr std::uint32_t kIntonationChance = 50;     // of 1024, for each direction
constexpr float kIntonationDeviation = 2.0f;        // pitch units

std::uint32_t Advance(VibratoState& v) noexcept
{
    const std::uint32_t x = NextRandom(static_cast<std::uint32_t>(v.randomSeed));
    v.randomSeed = static_cast<std::int32_t>(x);
    return x;
}

// A new sample-and-hold value, never within 20 % of the previous one.
void DrawRandomValue(VibratoState& v) noexcept
{
    for (;;) {
        // Low 16 bits recentred to −32768..32767; redraws until the candidate lies more than
        // 13107.2 from the held value.
        const float candidate = static_cast<float>(static_cast<std::int32_t>(Advance(v) & 0xFFFF) - 32768);
        if (std::fabs(candidate - v.randomValue) > kSampleHoldMinDistance) {
            v.randomValue = candidate;
            return;
        }
    }
}

float IntonationDeviation(VibratoState& v) noexcept
{
    // r is 0..1023: 0..49 gives +2, 50..99 gives −2, the rest 0.
    const std::uint32_t r = Advance(v) & 1023u;
    if (r < kIntonationChance)
        return kIntonationDeviation;
    if (r < 2 * kIntonationChance)
        return -kIntonationDeviation;
    return 0.0f;
}

std::int32_t QuantiseToKeys(float offset) noexcept
{
    // Rounds to the nearest semitone (85.33 units), halves away from zero: 50 → (50 +
    // 42.67)·12/1024 ≈ 1.09 → 1 key, 40 → 0.97 → 0, −50 → −1.
    const float shifted = offset >= 0.0f ? offset + kQuantiseRounding : offset - kQuantiseRounding;
    return static_cast<std::int32_t>(shifted * 12.0f / 1024.0f);
}

void FullStep(VibratoState& v) noexcept
{
    v.countdown = v.interval;
    v.phaseStep = v.phaseIncrement;
    v.attackIncrement = v.attackIncrementStep;
}

}  // namespace

VibratoState::VibratoState() noexcept
{
    // A per-record seed: the low bits of the seed word's own address, advanced six steps.
    std::uint32_t x = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&randomSeed));
    for (int i = 0; i < 6; ++i)
        x = NextRandom(x);
    randomSeed = static_cast<std::int32_t>(x);
    randomValue = static_cast<float>(static_cast<std::int32_t>(x % 65536u) - 32768);
}

bool VibratoNeedsFastSteps(const VibratoSettings& s) noexcept
{
    // Short attacks, fast rates or depths over a semitone get 1-ms steps; all else gets 5-ms
    // steps.
    return (s.attack > 0.0f && s.attack < 0.05f) || s.rate > 10.0f || s.carrierDepth > kSemitonePitch ||
           s.modulatorDepth > kSemitonePitch;
}

void ConfigureVibrato(VibratoState& v, const VibratoSettings& s, const ControlTiming& timing) noexcept
{
    v.wave = s.wave;
    v.attackTime = s.attack;
    v.rate = s.rate;
    v.carrierDepth = s.carrierDepth;
    v.modulatorDepth = s.modulatorDepth;
    v.invert = s.invert;
    v.quantize = s.quantize;
    v.bias = s.bias;
    v.curve = s.curve;
    if (VibratoNeedsFastSteps(s)) {
        v.interval = timing.samplesPerMs;
        v.stepsPerSecond = timing.msTickRate;
    } else {
        v.interval = timing.samplesPer5Ms;
        v.stepsPerSecond = timing.tick5MsRate;
    }
    v.intervalF = static_cast<float>(v.interval);
    v.step = 1.0f / v.intervalF;
    v.stepDouble = 1.0 / v.interval;
    v.attackIncrementStep = s.attack > 0.0f ? static_cast<float>(1.0 / (v.stepsPerSecond * s.attack)) : 1.0f;
    v.phaseIncrement = static_cast<double>(s.rate) * 65536.0 / v.stepsPerSecond;
    // Half a sample's worth of phase, so the wave is read half a sample past the step's phase.
    v.halfSamplePhase = static_cast<float>(v.phaseIncrement * 0.5 * v.step);
}

void StartVibrato(VibratoState& v, const VibratoSettings& s, const ControlTiming& timing, bool intonation) noexcept
{
    v.active = 1;
    v.attackProgress = 0.0f;
    v.carrierFactor = 1.0f;
    v.modulatorFactor = 1.0f;
    v.output = 0.5f;
    ConfigureVibrato(v, s, timing);

    v.phase = 0.0;
    // Wave 5 draws a held value; unbiased triangle and ramps start where w is about 0, so pitch
    // starts unshifted; biased sine and square get their own starts.
    if (v.wave == 5) {
        DrawRandomValue(v);
    } else if (v.bias) {
        if (v.wave == 0)
            v.phase = 0xC000;
        else if (v.wave == 4)
            v.phase = 0x8000;
    } else {
        if (v.wave == 1)
            v.phase = 0x4000;
        else if (v.wave == 2 || v.wave == 3)
            v.phase = 0x8000;
    }
    // Above any wrapped phase, so wave 5's first evaluation sees a new cycle and draws again.
    v.previousRandomPhase = 65536.0f;
    FullStep(v);

    if (s.attack > 0.0f) {
        v.attackGain = 0.0f;  // starts from silence
        v.running = 1;
        return;
    }
    v.attackProgress = 1.0f;
    v.attackGain = 1.0f;
    bool changed = false;
    ComputeVibratoWave(v, changed, intonation);
    // With no attack and a zero rate the wave never moves, so the vibrato does not run.
    v.running = v.rate != 0.0f ? 1 : 0;
}

void StopVibrato(VibratoState& v) noexcept
{
    v.active = 0;
    v.running = 0;
    v.countdown = kEndlessCountdown;
    v.carrierFactor = 1.0f;
    v.modulatorFactor = 1.0f;
    v.output = 0.5f;
}

bool ComputeVibratoWave(VibratoState& v, bool& changed, bool intonation) noexcept
{
    const double p = VoiceMath::WrapPhase(v.phase + v.halfSamplePhase);
    float w = 0.0f;
    switch (v.wave) {
    case 0: w = static_cast<float>(VoiceMath::SineAtIndex(static_cast<std::int32_t>(p))); break;
    case 1: w = static_cast<float>(p < 32768.0 ? p / 16384.0 - 1.0 : (65536.0 - p) / 16384.0 - 1.0); break;
    // Waves 2 and 3 ramp −1→1 and 1→−1 over a cycle; 4 is −1 then +1; 5 holds a random value
    // scaled to about ±1.
    case 2: w = static_cast<float>(p / 32768.0 - 1.0); break;
    case 3: w = static_cast<float>(1.0 - p / 32768.0); break;
    case 4: w = p >= 32768.0 ? 1.0f : -1.0f; break;
    case 5:
        if (p < v.previousRandomPhase)
            DrawRandomValue(v);  // a new cycle
        v.previousRandomPhase = static_cast<float>(p);
        w = v.randomValue / 32768.0f;
        break;
    default: break;
    }
    // Bias lifts w to 0..2 (−2..0 when inverted), so the pitch moves one way only.
    if (v.invert)
        w = v.bias ? -(w + 1.0f) : -w;
    else if (v.bias)
        w = w + 1.0f;

    float f = w * v.carrierDepth * v.attackGain;
    float g = w * v.modulatorDepth * v.attackGain;
    if (intonation && v.phaseIncrement > 0.0) {
        if (f != 0.0f)
            f += IntonationDeviation(v);
        if (g != 0.0f)
            g += IntonationDeviation(v);
    }
    const float output = (v.attackGain * w + 1.0f) * 0.5f;
    const bool outputChanged = output != v.output;
    v.output = output;

    // Quantised: whole-key offsets replace the factors, which keep their last values, and
    // `changed` follows only the output; the function then returns true.
    if (v.quantize) {
        v.keyOffsetCarrier = QuantiseToKeys(f);
        v.keyOffsetModulator = QuantiseToKeys(g);
        changed = changed || outputChanged;
        return true;
    }
    // Factors are 2^(offset/1024): a semitone offset of 85.33 gives about 1.0595.
    const float carrier = VoiceMath::PowerOfTwoApprox(f / 1024.0f);
    const float modulator = VoiceMath::PowerOfTwoApprox(g / 1024.0f);
    if (carrier != v.carrierFactor || modulator != v.modulatorFactor || outputChanged)
        changed = true;
    v.carrierFactor = carrier;
    v.modulatorFactor = modulator;
    return false;
}

bool StepVibrato(VibratoState& v, bool& changed, bool intonation) noexcept
{
    v.phase = VoiceMath::WrapPhase(v.phase + v.phaseStep);
    if (v.attackProgress < 1.0f) {
        v.attackProgress += v.attackIncrement;
        if (v.attackProgress >= 1.0f) {
            v.attackProgress = 1.0f;
            v.attackGain = 1.0f;
        } else {
            v.attackGain = v.curve ? VoiceMath::SmoothStep(v.attackProgress) : v.attackProgress;
        }
    }
    bool quantised = ComputeVibratoWave(v, changed, intonation);

    if (v.wave >= 2 && v.wave <= 5 && v.rate > 0.0f && v.phaseIncrement > 0.0) {
        // Align the next step with the wave's half-cycle edge, where it jumps.
        const double toEdge = 32768.0 - std::fmod(v.phase, 32768.0);
        // Samples to the edge, rounded: 300 phase left at 1000 per 220-sample step gives n = 66,
        // and phaseStep then covers exactly 300.
        const std::int32_t n = static_cast<std::int32_t>(std::floor(toEdge * v.intervalF / v.phaseIncrement + 0.5));
        // Edge within half a sample: step one sample past it, re-evaluate, and run the next step
        // one sample longer with the attack increment scaled to match.
        if (n <= 0) {
            v.phase = VoiceMath::WrapPhase(v.phase + v.phaseIncrement * v.stepDouble);
            quantised = ComputeVibratoWave(v, changed, intonation);
            v.countdown = v.interval + 1;
            v.phaseStep = v.phaseIncrement;
            v.attackIncrement = v.attackIncrementStep * (1.0f + v.step);
            return quantised;
        }
        // Only steps shorter than an interval are cut; otherwise a full step follows.
        if (n < v.interval) {
            v.countdown = n;
            v.phaseStep = n * v.phaseIncrement * v.stepDouble;
            v.attackIncrement = static_cast<float>(n) * v.attackIncrementStep * v.step;
            return quantised;
        }
    }
    FullStep(v);
    return quantised;
}

}  // namespace Orvanel

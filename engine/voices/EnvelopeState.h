#pragma once
// The envelope generator of a partial voice (one for the volume, one for the FM
// index). It works at control rate: `StepEnvelope` starts a step of `countdown`
// samples in which the renderer adds `increment` to `value` per sample. Levels
// are linear 0..1, times are seconds unless the name says samples.
//
// Everything here runs on the audio thread and never allocates.

#include <cstdint>

#include "voices/VoiceMath.h"

namespace Orvanel {

enum EnvelopeStage : std::int32_t {
    kEnvelopeDelay = 0,
    kEnvelopeAttack = 1,
    kEnvelopeInitialDecay = 2,
    kEnvelopeSustain = 3,
    kEnvelopeFinalDecay = 4,
    kEnvelopeOff = 5,
};

inline constexpr float kVolumeEnvelopeFloor = 0.16f;
inline constexpr float kIndexEnvelopeFloor = 0.02f;

struct EnvelopeState {
    std::int32_t countdown = 0;        // samples left in the step; kEndlessCountdown when none is due
    std::int32_t interval = 44;        // samples per step (one millisecond)
    float intervalF = 44.0f;
    float step = 1.0f / 44.0f;         // 1/interval
    std::uint8_t active = 0;           // a step is running
    std::uint8_t reattackPending = 0;  // a delayed re-attack waits for reattackElapsed to reach delaySamples
    std::uint8_t peakReached = 0;
    std::uint8_t onePoleDecay = 0;     // decays approach their end exponentially; else quadratic
    float value = 0.0f;                // current level
    float increment = 0.0f;            // level change per sample during the step
    float target = 0.0f;               // level at the end of the step
    std::int32_t state = kEnvelopeDelay;
    std::uint32_t position = 0;        // samples since the stage began
    std::uint32_t reattackElapsed = 0;
    std::int32_t attackSteps = 0;
    std::int32_t delaySamples = 0;
    std::int32_t holdSamples = 0;
    float attackTime = 0.0f;
    float attackSlope = 7.558579e-9f;  // level rise per sample
    float peakLevel = 1.0f;
    float decayTime = 5.0f;
    float decaySamples = 220500.0f;
    float decayCurve = 2.0f / (220500.0f * 220500.0f);
    float decayCoefficient = 0.0f;     // set by the constructor below
    float sustainLevel = 0.0f;
    float releaseTime = 5.0f;
    float releaseSamples = 220500.0f;
    float releaseCurve = 2.0f / (220500.0f * 220500.0f);
    float releaseCoefficient = 0.0f;
    float segmentStart = 1.0f;         // level where the running decay began
    float segmentEnd = 0.0f;           // level the running decay approaches
    float segmentCoefficient = 0.0f;
    float segmentSamples = 220500.0f;
    std::int32_t segmentChunks = 5000; // steps per update of a one-pole decay
    float segmentCurve = 2.0f / (220500.0f * 220500.0f);
    float floorHeight = 0.0f;          // 0.16 volume, 0.02 index

    EnvelopeState() noexcept;
};

// Stage times and levels after modulation; what `ConfigureEnvelope` turns into
// the generator's slopes and segment values.
struct EnvelopeSettings {
    float delay = 0.0f;         // s
    float attack = 0.00065f;    // s
    float initialDecay = 0.00065f;
    float peak = 1.0f;
    float sustain = 1.0f;
    bool onePoleDecay = false;
};

// Applies settings to an envelope (sounding or not): peak, sustain, delay,
// attack slope and the initial-decay values; the final-decay values get the
// initial decay's until `SetEnvelopeReleaseTime` sets their own.
void ConfigureEnvelope(EnvelopeState& e, const EnvelopeSettings& s, float sampleRate) noexcept;

// Final-decay time in seconds; `onePole` is the decay shape.
void SetEnvelopeReleaseTime(EnvelopeState& e, float seconds, bool onePole, float sampleRate) noexcept;

// Restarts an envelope from silence at its delay: the first step starts at 0.
void RestartEnvelope(EnvelopeState& e, std::int32_t samplesPerMs) noexcept;

// Starts the next step; the caller reads the new countdown, increment and state.
void StepEnvelope(EnvelopeState& e) noexcept;

// Fades to 0 over three steps (off at once when already silent).
void CutEnvelope(EnvelopeState& e) noexcept;

// Stops a running step where it is.
inline void StopEnvelopeStep(EnvelopeState& e) noexcept
{
    e.countdown = 0;
    e.target = e.value;
}

// Switches an envelope off: no step due, level 0.
void SwitchEnvelopeOff(EnvelopeState& e) noexcept;

enum class FinalDecayEntry { Entered, Unchanged, InDelay, Off };
// Moves an envelope into its final decay from its current level (a release).
// InDelay and Off tell the caller that the envelope had not started or was off:
// nothing was changed.
FinalDecayEntry EnterFinalDecay(EnvelopeState& e) noexcept;

// Sets the running final decay to new release values: the position keeps its
// proportion of the old length (`oldReleaseSamples`).
void RetimeFinalDecay(EnvelopeState& e, float oldReleaseSamples) noexcept;

// Moves a sustaining envelope to a changed sustain level along a 50 ms initial
// decay; `coefficient20Hz` is the engine's one-pole coefficient of 20 Hz.
// Nothing happens when the level already equals the sustain level.
void GlideToNewSustain(EnvelopeState& e, float sampleRate, float coefficient20Hz) noexcept;

// Advances a running step by n rendered samples (the renderer's run); n never
// exceeds the countdown. A resting envelope (endless countdown) stays resting.
inline void AdvanceEnvelope(EnvelopeState& e, std::int32_t n) noexcept
{
    if (e.countdown == kEndlessCountdown)
        return;
    e.value += e.increment * static_cast<float>(n);
    e.countdown -= n;
}

struct EnvelopeDisplayPair {
    float stage;     // 1/6 delay, 1/3 attack, 1/2 initial decay, 2/3 sustain, 5/6 final decay, 1 off
    float progress;  // 0..1 inside the stage
};
EnvelopeDisplayPair EnvelopeDisplay(const EnvelopeState& e) noexcept;

}  // namespace Orvanel

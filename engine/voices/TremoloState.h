#pragma once
// The tremolo of a partial voice: a control-rate LFO (1-ms steps) that gives
// left and right gain multipliers, moving at most 0.02 per step, and its output
// as modulation source 3. Phase runs 0..65536 per cycle. Audio thread only.

#include <cstdint>

#include "voices/VoiceMath.h"

namespace Orvanel {

// The marker in a partial's retained voice value that says "no shared phase yet".
inline constexpr double kRetainedValueNotSet = static_cast<double>(1.9e20f);

struct TremoloState {
    std::uint8_t active = 0;
    std::int32_t countdown = kEndlessCountdown;
    std::int32_t interval = 44;
    float intervalF = 44.0f;
    float step = 1.0f / 44.0f;
    double stepDouble = 1.0 / 44.0;
    double stepsPerSecond = 44100.0 / 44.0;
    std::uint8_t running = 0;
    std::int32_t wave = 0;          // 0 sine, 1 triangle, 2 square
    float attackTime = 1.0f;        // s
    float rate = 5.0f;              // Hz
    float depth = 0.0f;             // 0..1
    float stereoPhase = 0.5f;       // right channel's phase offset, fraction of a cycle
    std::uint8_t invert = 0;
    std::uint8_t sharedPhase = 0;   // all voices of the partial move together
    std::uint8_t alternate = 0;     // every other note inverts
    std::uint8_t curve = 1;
    float attackProgress = 0.0f;
    float attackGain = 0.0f;
    float attackIncrementStep = 1.0f;
    float attackIncrement = 0.0f;
    double phaseIncrement = 0.0;    // phase per step
    double phase = 0.0;
    float leftStart = 1.0f, leftSlope = 0.0f, leftGain = 1.0f, leftTarget = 1.0f;
    float rightStart = 1.0f, rightSlope = 0.0f, rightGain = 1.0f, rightTarget = 1.0f;
    float output = 0.5f;            // source 3, 0..1 with centre 0.5
};

// The tremolo's shape after modulation (and after the per-note alternation of `invert`).
struct TremoloSettings {
    std::int32_t wave = 0;
    float attack = 0.0f;  // s; 0 = none
    float rate = 5.0f;    // Hz
    float depth = 0.0f;
    float stereoPhase = 0.5f;
    bool invert = false;
    bool sharedPhase = false;
    bool alternate = false;
    bool curve = true;
};

void ConfigureTremolo(TremoloState& t, const TremoloSettings& s, const ControlTiming& timing) noexcept;
// Starts the tremolo; `retainedPhase` is the partial's retained voice value,
// read for a shared phase and written with the starting phase otherwise.
void StartTremolo(TremoloState& t, const TremoloSettings& s, const ControlTiming& timing, double& retainedPhase) noexcept;
// Leaves the tremolo unused: gains 1, output 0.5, resting.
void ParkTremolo(TremoloState& t) noexcept;
// Evaluates the wave at `phase`; sets `changed` when a gain target or the output changed.
void ComputeTremoloWave(TremoloState& t, double phase, bool& changed) noexcept;
// One control step; `volumeLevel` is the voice's volume-envelope value.
// Sets `changed` when a gain target or the output changed.
void StepTremolo(TremoloState& t, float volumeLevel, bool& changed) noexcept;
// Moves a tremolo that runs a step ahead back to the current frame before it is changed.
void RewindTremolo(TremoloState& t) noexcept;

}  // namespace Orvanel

#pragma once
// The vibrato of a partial voice: a control-rate LFO (steps of 1 or 5 ms) that
// gives frequency factors for the carrier and modulator oscillators and its
// output as modulation source 2. Phase runs 0..65536 per cycle; depths are in
// pitch units (1/1024 octave). Audio thread only.

#include <cstdint>

#include "voices/VoiceMath.h"

namespace Orvanel {

inline constexpr float kSemitonePitch = 85.333336f;  // 1024/12

struct VibratoState {
    std::uint8_t active = 0;
    std::int32_t countdown = 0;
    std::int32_t interval = 44;          // samples per step: 1 or 5 ms
    float intervalF = 44.0f;
    float step = 1.0f / 44.0f;
    double stepDouble = 1.0 / 44.0;
    double stepsPerSecond = 44100.0 / 44.0;
    std::uint8_t running = 0;            // the vibrato moves
    std::int32_t keyOffsetCarrier = 0;   // quantised offsets, whole keys
    std::int32_t keyOffsetModulator = 0;
    float randomValue = 0.0f;            // sample-and-hold value, -32768..32767
    std::int32_t wave = 0;               // 0 sine, 1 triangle, 2 ramp up, 3 ramp down, 4 square, 5 sample and hold
    float attackTime = 1.0f;             // s
    float rate = 5.0f;                   // Hz
    float carrierDepth = kSemitonePitch; // pitch units
    float modulatorDepth = kSemitonePitch;
    std::uint8_t invert = 0;
    std::uint8_t quantize = 0;
    std::uint8_t bias = 0;
    std::uint8_t curve = 1;
    float attackProgress = 0.0f;
    float attackGain = 0.0f;
    float attackIncrementStep = 1.0f;
    float attackIncrement = 0.0f;
    double phaseIncrement = 0.0;         // phase per full step
    double phaseStep = 0.0;              // phase of the running step
    double phase = 0.0;
    float halfSamplePhase = 0.0f;
    float previousRandomPhase = 65536.0f;
    float carrierFactor = 1.0f;          // frequency multipliers
    float modulatorFactor = 1.0f;
    float output = 0.5f;                 // source 2, 0..1 with centre 0.5
    std::int32_t randomSeed = 0;

    VibratoState() noexcept;
};

// The vibrato's shape after modulation.
struct VibratoSettings {
    std::int32_t wave = 0;
    float attack = 0.0f;        // s; 0 = none
    float rate = 5.0f;          // Hz
    float carrierDepth = 0.0f;  // pitch units
    float modulatorDepth = 0.0f;
    bool invert = false;
    bool quantize = false;
    bool bias = false;
    bool curve = true;
};

// True when the settings need 1-ms steps (else 5 ms): an attack below 50 ms,
// a rate above 10 Hz or a depth above one semitone.
bool VibratoNeedsFastSteps(const VibratoSettings& s) noexcept;

void ConfigureVibrato(VibratoState& v, const VibratoSettings& s, const ControlTiming& timing) noexcept;
void StartVibrato(VibratoState& v, const VibratoSettings& s, const ControlTiming& timing, bool intonation) noexcept;
// Stops a vibrato: no motion, factors 1, output 0.5.
void StopVibrato(VibratoState& v) noexcept;

// One control step. Returns true when the quantised form is in use (the caller
// turns changed key offsets into factors); `changed` is set when a factor or the
// output changed.
bool StepVibrato(VibratoState& v, bool& changed, bool intonation) noexcept;
// Evaluates the wave at the current phase; result and `changed` as StepVibrato.
bool ComputeVibratoWave(VibratoState& v, bool& changed, bool intonation) noexcept;

}  // namespace Orvanel

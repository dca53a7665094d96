#pragma once
// The segment generators shared by notes, voices and the engine's noise beds:
// GlideState (pitch glide) and GainRamp (a gain approached in straight segments),
// with their step functions and the two noise-bed loops.

#include <climits>
#include <cstdint>

namespace Orvanel {

// One-pole coefficients of the construction values (2π as the float 6.2831855).
inline constexpr float kRampCoefficient10HzAt44100 = (6.2831855f * 10.0f) / (6.2831855f * 10.0f + 44100.0f);
inline constexpr float kGlideCoefficientAt5MsTicks = (6.2831855f * 0.25f) / (6.2831855f * 0.25f + 200.45454f);
inline constexpr int kMixRingSize = 4096;  // the engine's output ring; a power of two

struct GlideState {
    std::int32_t countdown = 0;          // samples to the next step; INT_MAX when idle
    std::int32_t interval = 220;         // samples per step
    float step = 1.0f / 220.0f;
    std::uint8_t active = 0;
    std::int32_t exponential = 0;        // 1 exponential steps, 0 linear steps
    float current = 4864.0f;             // pitch units
    float target = 4864.0f;              // pitch units
    float increment = 0.0f;              // linear step, pitch units
    float coefficient = kGlideCoefficientAt5MsTicks;  // exponential step factor
};

struct GainRamp {
    std::int32_t countdown = INT_MAX;    // samples left in the running segment
    std::int32_t interval = 220;         // samples per segment
    float intervalF = 220.0f;
    float step = 1.0f / 220.0f;
    float coefficient = kRampCoefficient10HzAt44100;
    std::uint8_t active = 0;
    float value = 0.0f;                  // current gain
    float increment = 0.0f;              // per sample
    float target = 0.0f;                 // end of the running segment
    float nextTarget = 0.0f;             // final target
};

// One glide step: exponential approach (snaps within 0.01) or linear increment;
// reaching the target clears `active`.
void StepGlide(GlideState& glide) noexcept;

// Starts the next segment of a gain ramp from its running segment's end.
void NextNoiseRampSegment(GainRamp& ramp) noexcept;

// Adds `count` samples of next() × the ramp's constant value into a
// kMixRingSize ring, starting at writeIndex and wrapping.
template <typename NextSample>
void AddNoise(const GainRamp& ramp, NextSample&& next, float* ring, int writeIndex, int count) noexcept
{
    const float gain = ramp.value;
    for (int k = 0; k < count; ++k) ring[(writeIndex + k) & (kMixRingSize - 1)] += next() * gain;
}

// Adds noise while the ramp moves, cutting the block at its segment ends; stops
// early once the ramp rests at 0.
template <typename NextSample>
void AddRampedNoise(GainRamp& ramp, NextSample&& next, float* ring, int writeIndex, int count) noexcept
{
    int position = writeIndex;
    int remaining = count;
    while (remaining > 0) {
        if (ramp.countdown == 0) {
            NextNoiseRampSegment(ramp);
            if (ramp.value == 0.0f && ramp.increment == 0.0f) return;
        }
        const int piece = ramp.countdown < remaining ? ramp.countdown : remaining;
        for (int k = 0; k < piece; ++k)
            ring[(position + k) & (kMixRingSize - 1)] += next() * (ramp.value + static_cast<float>(k) * ramp.increment);
        ramp.value += static_cast<float>(piece) * ramp.increment;
        if (ramp.countdown != INT_MAX) ramp.countdown -= piece;
        position += piece;
        remaining -= piece;
    }
}

}  // namespace Orvanel

#pragma once
// The pink-noise source of the engine's two noise beds: Voss-McCartney with 25
// rows (12 on a low counter, 13 on a high one), a 30 Hz one-pole smoother and a
// small white component. Audio thread; no allocation.

#include <cstdint>

namespace Orvanel {

struct PinkNoiseGenerator {
    std::int32_t highCounter = 0;
    std::int32_t lowCounter = 0;
    std::int32_t rows[25] = {};
    std::int32_t sum = 0;
    float state = 0.0f;
    float coefficient = 0.0f;  // one-pole coefficient of 30 Hz at the sample rate; set by SetSampleRate
    std::uint32_t random = 0;  // linear congruential state, seeded per instance
};

// Seeds a generator from its own address, so that the left and right beds differ.
void SeedPinkNoise(PinkNoiseGenerator& generator) noexcept;

// The next noise value (about ±0.5 at most; the row sum is scaled by 2^-24).
float NextPinkSample(PinkNoiseGenerator& generator) noexcept;

}  // namespace Orvanel

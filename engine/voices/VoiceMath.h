#pragma once
// Small numeric helpers of the voice code.

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "voices/Pitch.h"

namespace Orvanel {
// A countdown that never falls due: the generator rests.
inline constexpr std::int32_t kEndlessCountdown = INT32_MAX;
}  // namespace Orvanel

namespace Orvanel::VoiceMath {

// One-pole smoothing coefficient ω/(ω + rate), ω = 2πf.
inline float OnePole(float frequency, float sampleRate) noexcept { return OnePoleCoefficient(frequency, sampleRate); }

// Float to int32 with saturation: never undefined for huge or NaN inputs (NaN gives 0).
inline std::int32_t SaturateToInt32(double x) noexcept
{
    if (!(x > -2147483648.0))
        return x != x ? 0 : INT32_MIN;
    if (x >= 2147483647.0)
        return INT32_MAX;
    return static_cast<std::int32_t>(x);
}

inline std::uint32_t SaturateToUInt32(double x) noexcept
{
    if (!(x > 0.0))
        return 0;
    if (x >= 4294967295.0)
        return UINT32_MAX;
    return static_cast<std::uint32_t>(x);
}

}  // namespace Orvanel::VoiceMath

namespace Orvanel::VoiceMath {

// 2^x through the engine's tables, and the 65536-step sine table at an index (wrapped).
inline float PowerOfTwoApprox(float x) noexcept { return PowerOfTwo(x); }
inline double SineAtIndex(std::int32_t i) noexcept { return PitchTables::kSine[static_cast<std::size_t>(i & 0xFFFF)]; }

// The engine's linear congruential generator (mod 2^32).
inline std::uint32_t NextRandom(std::uint32_t x) noexcept { return x * 196314165u + 907633515u; }

// Attack shaping: the smoothstep 2p², 1 − 2(1 − p)².
inline float SmoothStep(float p) noexcept { return p <= 0.5f ? 2.0f * p * p : 1.0f - 2.0f * (1.0f - p) * (1.0f - p); }

inline double WrapPhase(double p) noexcept
{
    p = std::fmod(p, 65536.0);
    return p < 0.0 ? p + 65536.0 : p;
}

}  // namespace Orvanel::VoiceMath

namespace Orvanel {

// The control-rate figures of the engine's sample-rate block that the voice
// generators step by.
struct ControlTiming {
    float sampleRate = 44100.0f;
    std::int32_t samplesPerMs = 44;
    std::int32_t samplesPer5Ms = 220;
    double msTickRate = 44100.0 / 44.0;     // one-millisecond steps per second
    double tick5MsRate = 44100.0 / 220.0;   // five-millisecond steps per second

    // From a sample rate, as the sample-rate block derives them.
    static ControlTiming ForRate(float rate) noexcept
    {
        ControlTiming t;
        t.sampleRate = rate;
        t.samplesPerMs = static_cast<std::int32_t>(rate * 0.001f);
        if (t.samplesPerMs < 1)
            t.samplesPerMs = 1;
        t.samplesPer5Ms = 5 * t.samplesPerMs;
        t.msTickRate = static_cast<double>(rate) * (1.0 / t.samplesPerMs);
        t.tick5MsRate = static_cast<double>(rate) * (1.0 / t.samplesPer5Ms);
        return t;
    }
};

}  // namespace Orvanel

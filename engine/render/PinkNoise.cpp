/*
 * Makes pink noise by the Voss-McCartney method. Each call replaces one of 25 random rows and
 * keeps their running sum, smooths that sum with a one-pole filter and adds a small white term.
 * The row is picked by the trailing zeros of a counter, so row k changes every 2^(k+1) calls.
 */
#include "render/PinkNoise.h"

#include <array>
#include <cstdint>

namespace Orvanel {

namespace {

// Trailing zero bits of n for n = 1..4095; entry 0 is 12 (the counter's 12 low
// bits wrapped: the row choice moves on to the high counter).
constexpr std::array<std::int32_t, 4096> MakeTrailingZeros()
{
    std::array<std::int32_t, 4096> t{};
    t[0] = 12;
    for (int n = 1; n < 4096; ++n) {
        // Counts trailing zero bits; for example n = 12 (binary 1100) gives 2.
        int z = 0;
        while (((n >> z) & 1) == 0) ++z;
        t[static_cast<std::size_t>(n)] = z;
    }
    return t;
}

constexpr std::array<std::int32_t, 4096> kTrailingZeros = MakeTrailingZeros();

inline std::uint32_t NextRandom(std::uint32_t x) noexcept { return x * 196314165u + 907633515u; }

inline std::int32_t Centred24(std::uint32_t x) noexcept
{
    return static_cast<std::int32_t>(x & 0xFFFFFFu) - 0x800000;
}

}  // namespace

void SeedPinkNoise(PinkNoiseGenerator& g) noexcept
{
    std::uint32_t x = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(&g) >> 4);
    for (int i = 0; i < 3; ++i) x = NextRandom(x);
    g.random = x;
}

float NextPinkSample(PinkNoiseGenerator& g) noexcept
{
    // Low counter 6 (binary 110) picks row 1. When its 12 low bits are all zero, the table gives
    // 12 and the high counter picks a row from 12 to 24.
    std::int32_t i = kTrailingZeros[static_cast<std::uint32_t>(g.lowCounter) & 4095u];
    g.lowCounter += 1;
    if (i == 12) {
        i = kTrailingZeros[static_cast<std::uint32_t>(g.highCounter) & 4095u] + 12;
        g.highCounter += 1;
    }
    // Subtracting the old row and adding the new one keeps `sum` equal to the total of all rows
    // without summing 25 values on each call.
    g.sum -= g.rows[i];
    g.random = NextRandom(g.random);
    g.rows[i] = Centred24(g.random);
    g.sum += g.rows[i];
    constexpr float kScale = 1.0f / 16777216.0f;
    // One-pole step: state moves toward the scaled sum by `coefficient` times the gap.
    g.state = (static_cast<float>(g.sum) * kScale - g.state) * g.coefficient + g.state;
    g.random = NextRandom(g.random);
    // The white term is a fresh value at 1/25 of one row's range.
    return g.state + static_cast<float>(Centred24(g.random)) * kScale / 25.0f;
}

}  // namespace Orvanel

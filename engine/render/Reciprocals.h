#pragma once
// The reciprocal table of the renderer: entry 0 is 1 and entry n is 1/n for
// n = 1..4096. Every linear ramp over a run of n frames steps by
// (end − start) × Reciprocal(n), so no per-run division is needed.

#include <array>
#include <cstdint>

namespace Orvanel {

inline constexpr int kReciprocalCount = 4097;
extern const std::array<float, kReciprocalCount> kReciprocalTable;

// n in 0..4096.
inline float Reciprocal(std::int32_t n) noexcept { return kReciprocalTable[static_cast<std::size_t>(n)]; }

}  // namespace Orvanel

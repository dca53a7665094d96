/*
 * Builds the reciprocal table at compile time. Entry 0 is 1, so Reciprocal(0) stays finite.
 */
#include "render/Reciprocals.h"

namespace Orvanel {

namespace {

constexpr std::array<float, kReciprocalCount> MakeReciprocals()
{
    std::array<float, kReciprocalCount> table{};
    table[0] = 1.0f;
    for (int n = 1; n < kReciprocalCount; ++n)
        table[static_cast<std::size_t>(n)] = 1.0f / static_cast<float>(n);
    return table;
}

}  // namespace

constinit const std::array<float, kReciprocalCount> kReciprocalTable = MakeReciprocals();

}  // namespace Orvanel

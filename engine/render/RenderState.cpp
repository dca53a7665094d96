#include "render/RenderState.h"

namespace Orvanel {

namespace {

std::array<float, kMixRingSize + 1> MakeReciprocals() noexcept
{
    std::array<float, kMixRingSize + 1> t{};
    t[0] = 1.0f;
    for (int n = 1; n <= kMixRingSize; ++n)
        t[static_cast<std::size_t>(n)] = 1.0f / static_cast<float>(n);
    return t;
}

}  // namespace

const std::array<float, kMixRingSize + 1> kReciprocalTable = MakeReciprocals();

RenderState::RenderState() noexcept
{
    freeSnapshots.MakeHead();
    freeRoutes.MakeHead();
    for (PinkNoiseGenerator& generator : noiseGenerators)
        SeedPinkNoise(generator);
}

}  // namespace Orvanel

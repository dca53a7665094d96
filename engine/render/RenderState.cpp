/*
 * Makes the free snapshot and free route lists empty heads and seeds both pink-noise generators
 * before the first block.
 */
#include "render/RenderState.h"

namespace Orvanel {

RenderState::RenderState() noexcept
{
    freeSnapshots.MakeHead();
    freeRoutes.MakeHead();
    for (PinkNoiseGenerator& generator : noiseGenerators)
        SeedPinkNoise(generator);
}

}  // namespace Orvanel

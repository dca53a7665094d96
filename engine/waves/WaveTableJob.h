#pragma once
// The partial wave-table job: on the worker thread, compares what each partial
// needs with the wave sets it plays, builds at most one new set per run and hands
// it to the audio thread through the partial's ready byte.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;

// Bit depth and table size exponent of the wave sets, from the timbre's values
// when they are above 0, else from the preferences (normalised values 0..1).
struct WaveGeometry {
    std::int32_t bitDepth = 8;
    std::int32_t sizeExponent = 14;
};
WaveGeometry ChooseWaveGeometry(float timbreBitDepth, float timbreOversample, float defaultBitDepth,
                                float defaultOversample);

// Frees the job's resources of an engine that leaves the worker thread: every
// partial's wave sets, the free list of wave sets and the wave record cache.
void ReleaseWaveResources(COrvanelWorker& engine);

}  // namespace Orvanel

#pragma once
// Wave-set exchange: the audio thread takes over the wave sets that the
// worker's wave-table job published in a partial's hand-over fields, at the
// start of a block (the renderer's request phase). Nothing here allocates or
// frees: a replaced set goes back to the worker through retiredWaveSet.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;
struct Partial;

// Installs the partial's waiting carrier set: table geometry, loop settings,
// the intrinsic-loop report; then the voices adopt it.
void ExchangeCarrierWaveSet(COrvanelWorker& engine, Partial& partial) noexcept;
// Installs the partial's waiting modulator set; then the voices adopt it.
void ExchangeModulatorWaveSet(COrvanelWorker& engine, Partial& partial) noexcept;
// Every voice of the partial takes over the partial's installed sets.
void ApplyWaveSetToVoices(COrvanelWorker& engine, Partial& partial, bool carrier) noexcept;

// The request phase's step for one partial whose newWaveSetReady is set: an
// exchange at once when nothing sounds from the partial, else a wave-set fade
// over at least 1,000 frames (the curve for this block of `frames` frames is
// filled) and the exchange in the first block that finds the fade complete.
void RunPartialWaveStep(COrvanelWorker& engine, int partialIndex, std::int32_t frames) noexcept;

}  // namespace Orvanel

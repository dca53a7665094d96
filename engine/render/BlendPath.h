#pragma once
// The blend path: the general per-frame oscillator loop a voice renders
// through while one of three things moves inside a run: a wave-set fade (the
// partial's new carrier or modulator set faded in over the old one), a
// file-gain ramp, or a file-increment change. Slower than the fast loops and
// used only while a cause lasts. Audio thread; no allocation, lock or log.

#include <cstdint>

#include "render/Oscillator.h"

namespace Orvanel {

class COrvanelWorker;

// Adds one run of the voice into `left`/`right` (the run's first ring frame at
// ring position `ringPosition`), then steps the file-gain ramp and takes a
// changed file increment; the voice leaves the blend path when no cause is left.
void RenderBlendPath(COrvanelWorker& engine, PartialVoice& v, const OscillatorRun& run, std::int32_t ringPosition,
                     float* left, float* right) noexcept;

}  // namespace Orvanel

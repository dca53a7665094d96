#pragma once
// The test tone: a 440 Hz sine from the 65,536-point sine table, switched by
// "OrvanelTestTone", fading in and out over 1,000 frames. Its controls live in
// the command state (params/CommandState.h); this is the renderer's side.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;

// The request-phase step (audio thread): adds one block into the mix ring from
// mixWriteIndex while the tone is active; clears it once faded out.
void RenderTestTone(COrvanelWorker& engine, std::int32_t frames) noexcept;

}  // namespace Orvanel

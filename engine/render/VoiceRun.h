#pragma once
// Voice runs: a partial voice renders its share of a note's sub-chunk as runs
// between control events (gain ramps, glide, tremolo, vibrato, envelopes, frame
// splices), adding its oscillators' output into the engine's mix ring. Audio
// thread; no allocation.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;
struct PartialVoice;

// Adds `frames` frames of the voice into render.mixLeft/mixRight from
// `ringPosition` on, wrapping at the ring's end (runs never cross it). A voice
// whose volume envelope finishes moves itself to the front of its note's
// idleVoices and renders nothing more in this sub-chunk.
void RenderVoice(COrvanelWorker& engine, PartialVoice& voice, std::int32_t frames, std::int32_t ringPosition) noexcept;

}  // namespace Orvanel

#pragma once
// Voice refresh: before a partial voice renders a sub-chunk of its note, its
// derived values (gain targets, pitch, envelopes, vibrato, tremolo, frame
// targets) are brought up to date from the parameters that changed in this
// block (its partial's blockChangeFlags, when the block's change bits are not
// 0) and from the modulation sources that changed (the voice's own bits and
// the note's bits), running the five voice stages in the installed order.
// Audio thread; no allocation.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;
struct PartialVoice;

// `noteBits` is the note's bits of this sub-chunk (its exchanged dirty word OR
// the block's source bits). Leaves the voice's bits at 0.
void RefreshVoice(COrvanelWorker& engine, PartialVoice& voice, std::uint32_t noteBits) noexcept;

}  // namespace Orvanel

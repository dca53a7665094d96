#pragma once
// Voice refresh: before a partial voice renders a sub-chunk, its derived values
// (gain targets, pitch, envelope segments, vibrato, tremolo, frame targets) are
// brought up to date from the parameters that changed in this block and from
// the modulation sources that feed it, and its five voice stages run in the
// installed routing's stage order. Audio thread only.

#include <cstdint>

#include "voices/VoiceRecords.h"

namespace Orvanel {

class COrvanelWorker;

// `noteBits`: the note's change bits of this sub-chunk (its exchanged `dirty`
// OR the block's source bits). `blockBits`: the block's change bits (0 when no
// parameter changed in this block; the partial's `blockChangeFlags` hold the rest).
void RefreshVoice(COrvanelWorker& w, PartialVoice& v, std::uint32_t noteBits, std::uint32_t blockBits) noexcept;

// The parameter-change column for the bits of `partialBits` (a partial's
// `blockChangeFlags`), and the modulation-change column for the voice bits.
// Sources they publish add what they feed to `voiceBits`.
void ApplyParameterChanges(COrvanelWorker& w, PartialVoice& v, std::uint32_t partialBits,
                           std::uint32_t& voiceBits) noexcept;
void ApplyModulationChanges(COrvanelWorker& w, PartialVoice& v, std::uint32_t& voiceBits) noexcept;

// The frame refresh of a parameter change (re-timing, then frame edits).
void RefreshFrames(COrvanelWorker& w, PartialVoice& v) noexcept;

}  // namespace Orvanel

#pragma once
// Voice runs: a partial voice renders its share of a note's sub-chunk as runs
// inside which every gain moves linearly and every oscillator advances by
// constant increments. A run ends at the sub-chunk's end, at the mix ring's end,
// or where a segment generator (gain ramps, glide, tremolo, vibrato, envelopes,
// frame walk) ends its segment. Audio thread only; no allocation, lock or log.

#include <cstdint>

#include "voices/VoiceRecords.h"

namespace Orvanel {

class COrvanelWorker;

// Renders `frames` frames of voice `v` into the mix ring (`mixLeft`, `mixRight`,
// kMixRingSize frames each) from ring position `position`, wrapping at the
// ring's end. Returns false when the voice's volume envelope has finished: the
// voice has then been moved to the front of its note's `idleVoices` (the caller
// walking `voices` takes the next node before the call).
bool RunVoice(COrvanelWorker& w, PartialVoice& v, std::int32_t frames, std::int32_t position, float* mixLeft,
              float* mixRight) noexcept;

// What the note pass does for each voice of a note's `voices` list:
// RefreshVoice (voice refresh) and then RunVoice.
bool RenderVoice(COrvanelWorker& w, PartialVoice& v, std::uint32_t noteBits, std::uint32_t blockBits,
                 std::int32_t frames, std::int32_t position, float* mixLeft, float* mixRight) noexcept;

// Advances a voice's oscillators by n frames without sound (phases, cursors,
// file-gain ramp, pending file-increment change). `modulationGainEnd` is the
// modulation gain at the run's end.
void AdvanceVoiceSilently(PartialVoice& v, std::int32_t n, float modulationGainEnd) noexcept;

}  // namespace Orvanel

#pragma once
// The arpeggio clock of the renderer's note pass: with the timbre's arpeggiate
// switch on, the held keys sound one after another at the repeat rate in one of
// six patterns (0 order of pressing, 1 up, 2 down, 3 up-down repeating the
// turning notes, 4 up-down without repeating them, 5 random). The clock is a
// phase accumulator in sample-rate units, so each step falls on an exact frame;
// at most one step happens per block. Audio thread; nothing allocates.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;
struct KeyboardState;
struct NoteVoice;

// The chunk of the note pass for `remaining` frames: performs a due step (the
// chunk stays `remaining`) or shortens the chunk to the frames before the next.
std::int32_t RunArpeggioClock(COrvanelWorker& engine, std::int32_t remaining) noexcept;

// Change bit 0x10 of a block: restarts a stopped arpeggio whose leader's timbre
// has both repeat and arpeggiate on, with its first step due at once.
void RestartArpeggio(COrvanelWorker& engine) noexcept;

// The note that sounds after the keyboard's leader under `pattern` (may change
// the direction byte, stamps and, for pattern 5, the order of the held list).
// Null when nothing can follow.
NoteVoice* ChooseNextArpeggioNote(KeyboardState& keyboard, int pattern) noexcept;

}  // namespace Orvanel

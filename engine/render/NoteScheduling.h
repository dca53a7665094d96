#pragma once
// Note scheduling: renders one note for one chunk of a block. The note's timers
// (glide, repeat, delayed voice starts and releases) split the chunk at the
// exact frames where they fire; each piece renders every sounding voice. A
// released note is freed once none of its voices sounds. Audio thread.

#include <cstdint>

namespace Orvanel {

class COrvanelWorker;
struct NoteVoice;

// Renders `frames` frames of the note into the mix ring from `ringPosition`
// (wrapping). `sourceBits` are the block's source bits. Returns false when the
// note was freed (it is then unlinked from activeNotes).
bool RenderNote(COrvanelWorker& engine, NoteVoice& note, std::int32_t frames, std::int32_t ringPosition,
                std::uint32_t sourceBits) noexcept;

}  // namespace Orvanel

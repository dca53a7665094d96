#pragma once
// The engine's fixed pools of note voices and partial voices. Records are built
// in place when their array is made; lists only link records of these arrays.

#include <cstdint>

#include "voices/VoiceRecords.h"

namespace Orvanel {

class COrvanelWorker;

// Makes an array of kPartialVoiceBlock partial voices in their initial state;
// null when memory is exhausted. Worker thread and construction only.
PartialVoice* MakePartialVoiceBlock();

// Returns a partial voice to the state of a free record.
void ResetPartialVoice(PartialVoice& voice);

// Takes a note out of activeNotes and returns it and its partial voices to the
// free lists. Audio thread, or a control thread while no block renders.
void FreeNoteVoice(COrvanelWorker& engine, NoteVoice& note);
// The same for every active note.
void FreeAllNotes(COrvanelWorker& engine);

// Links a block published by the worker at the front of freePartials.
void LinkPartialVoiceBlock(COrvanelWorker& engine, PartialVoice* block);

}  // namespace Orvanel

#pragma once
// Allocation and life cycle of note voices and partial voices: start, strike
// again, move to another note, release and free. Every note voice and partial
// voice comes from the engine's pools; nothing here allocates, locks or waits.
// Audio thread (or a control thread while no block renders).

#include <cstdint>

#include "voices/VoiceRecords.h"

namespace Orvanel {

class COrvanelWorker;

// Takes the first free note voice and prepares it as a held note of `key`,
// linked into the keyboard's lists and activeNotes. Null when none is free.
// The caller sets monoNote and legatoNote.
NoteVoice* AllocateNoteVoice(COrvanelWorker& w, KeyboardState& kb, Timbre& timbre, int key, int velocity) noexcept;
// Start bookkeeping of a new note; true when a running arpeggio absorbs it
// (its partial voices are then created silent).
bool StartNote(COrvanelWorker& w, NoteVoice& n) noexcept;
// Start bookkeeping of a note that is struck again; the pitch is kept.
void RenewNote(COrvanelWorker& w, NoteVoice& n) noexcept;
// RenewNote, then RetriggerPartialVoices.
void RestartNote(COrvanelWorker& w, NoteVoice& n, std::uint32_t mask, bool hard) noexcept;
// One partial voice per partial that sounds or is read as a source; silent
// voices wait in idleVoices with their volume envelope off.
void AllocatePartialVoices(COrvanelWorker& w, NoteVoice& n, bool silent) noexcept;
// Initialises a partial voice from its partial (`full` starts vibrato and tremolo).
void StartPartialVoice(COrvanelWorker& w, PartialVoice& v, bool full) noexcept;
// Strikes the note's voices again: silent or finished voices start anew,
// sounding ones keep sounding, released ones re-attack or fade and restart.
void RetriggerPartialVoices(COrvanelWorker& w, NoteVoice& n, std::uint32_t mask, bool hard) noexcept;
// Moves every partial voice of `from` to `to`, keeping their envelope stages.
void TransferPartialVoices(COrvanelWorker& w, NoteVoice& to, std::uint32_t mask, NoteVoice& from) noexcept;
// Releases a note (`fast` limits the release to 0.25 s).
void ReleaseNote(COrvanelWorker& w, NoteVoice& n, bool fast) noexcept;
// Puts the note's voices into their final decay; `all` also stops sample loops.
void ReleasePartialVoices(COrvanelWorker& w, NoteVoice& n, bool fast, bool all) noexcept;
// Makes a held note sound again after the monophonic return.
void ResumeNote(COrvanelWorker& w, NoteVoice& n) noexcept;
// The note's pitch and glide towards it.
void UpdateNotePitch(COrvanelWorker& w, NoteVoice& n) noexcept;
void UpdateRepeatRate(COrvanelWorker& w, NoteVoice& n) noexcept;
void StartRepeat(COrvanelWorker& w, NoteVoice& n) noexcept;
void StartArpeggio(COrvanelWorker& w, NoteVoice& n) noexcept;
// Schedules one repeat strike of the note's voices (called by the renderer).
void ScheduleRestrike(COrvanelWorker& w, NoteVoice& n) noexcept;
// Runs the five voice stages in the installed order with `bits` as the voice-bit word.
void RunVoiceStages(COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept;
// When n leads the arpeggio or repeat group, leadership passes to the next held
// note (wrapping), or the arpeggio stops when none is left.
void PassLeadership(COrvanelWorker& w, NoteVoice& n) noexcept;
// Pushes a note-off for a note whose MIDI-out note-on is outstanding.
void PushMidiOutNoteOff(COrvanelWorker& w, NoteVoice& n) noexcept;

}  // namespace Orvanel

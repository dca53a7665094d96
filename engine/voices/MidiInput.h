#pragma once
// MIDI channel messages into the engine: note starts and releases under the four
// polyphony modes, the global controller sources of the modulation matrix
// (pitch bend, channel pressure, 42 controllers), poly pressure and the sustain
// that defers note-offs. Everything here runs on the audio thread between blocks
// and neither allocates nor locks. The channel is ignored; the one part is 0.

#include <array>
#include <cstdint>

namespace Orvanel {

class COrvanelWorker;
struct NoteVoice;

// Effective polyphony modes of a note-on.
enum PolyphonyMode : std::int32_t { Poly = 0, PolyReuse = 1, Mono = 2, MonoLegato = 3 };

// Controller number 0..119 → the source it drives; 0 ignored; -1 the least
// significant part of controller n - 32.
extern const std::array<std::int32_t, 120> kControllerMap;

// One channel message: `size` bytes from the status byte on. A message shorter
// than its status needs, or without a status byte, is ignored.
void HandleMidiEvent(COrvanelWorker& engine, std::int32_t size, const std::uint8_t* bytes);

void NoteOn(COrvanelWorker& engine, std::int32_t part, std::int32_t key, std::int32_t velocity);
void NoteOff(COrvanelWorker& engine, std::int32_t part, std::int32_t key, std::int32_t velocity);
// Releases the newest held note of a key (a note-off that sustain does not defer).
void ReleaseKey(COrvanelWorker& engine, std::int32_t part, std::int32_t key, std::int32_t velocity);

void PolyPressure(COrvanelWorker& engine, std::int32_t part, std::int32_t key, std::int32_t value);
void ControlChange(COrvanelWorker& engine, std::int32_t part, std::int32_t controller, std::int32_t value);
void ChannelPressure(COrvanelWorker& engine, std::int32_t part, std::int32_t value);
void PitchBend(COrvanelWorker& engine, std::int32_t part, std::int32_t lsb, std::int32_t msb);

// Puts every global source back to rest (pitch bend 0.5, the others 0). With
// `publish` the mod wheel keeps its value and the changes reach the renderer.
void ResetControllers(COrvanelWorker& engine, bool publish);

// Evaluates sustain from the timbre's Sustain routing; when it is off, performs
// the note-offs it deferred. The renderer calls it when sustain may have changed.
void UpdateSustain(COrvanelWorker& engine);

// Appends one record to the MIDI-out list; dropped when the list is full.
void PushMidiOutEvent(COrvanelWorker& engine, std::int32_t byteCount, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2, std::uint8_t data3);

// MIDI-out mirror of the note an arpeggio sounds.
void SendArpeggioNoteOn(COrvanelWorker& engine, NoteVoice& note);
void SendArpeggioNoteOff(COrvanelWorker& engine, NoteVoice& note);

}  // namespace Orvanel

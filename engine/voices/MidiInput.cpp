/*
 * Turns incoming MIDI channel messages into modulation-source values and note events, and sends
 * arpeggio notes out. HandleMidiEvent checks the status and length and dispatches by message kind.
 * Controller, bend and pressure handlers write shared or per-note source values and post dirty
 * bits for the renderer. NoteOn, NoteOff and ReleaseKey work on the keyboard's lists (notes per
 * key, held notes, deferred releases) and, by polyphony mode, choose between a new note, a
 * restrike or a hand-over of voices. While sustain is on, note-offs wait in pendingReleases until
 * UpdateSustain releases them.
 */
#include "voices/MidiInput.h"

#include <atomic>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "voices/ModulationRoutes.h"
#include "voices/VoiceAllocation.h"
#include "voices/VoicePools.h"

namespace Orvanel {

namespace {

constexpr std::int32_t kKeyCount = 128;
// ControlChange rejects controllers 120 and above, the channel-mode messages.
constexpr std::int32_t kControllerCount = 120;
// 127 × 128: a least-significant controller value adds at most one step of 1/127.
constexpr float kLsbScale = 16256.0f;

// Entries above 0 are source indices, -1 marks a least-significant controller whose partner is 32
// below, and 0 means ignored. CC 1 maps to source 14, CC 64 to 33, and CC 33 to -1 and so to
// source 14. CCs 20 to 31 stay 0.
std::array<std::int32_t, kControllerCount> BuildControllerMap() {
    std::array<std::int32_t, kControllerCount> map{};
    for (int c = 0; c <= 19; ++c) map[c] = 13 + c;       // bank select .. general purpose 4
    for (int c = 32; c <= 63; ++c) map[c] = -1;          // least-significant parts
    for (int c = 64; c <= 79; ++c) map[c] = 33 + c - 64; // sustain .. sound 10
    map[84] = 49;                                        // portamento control
    for (int c = 91; c <= 95; ++c) map[c] = 50 + c - 91; // effects 1..5
    return map;
}

// ---- Note input -------------------------------------------------------------------

KeyboardState& Keyboard(COrvanelWorker& engine, std::int32_t /*part*/) { return engine.voice.keyboard; }

const RenderConfigSnapshot& Config(const COrvanelWorker& engine) { return *engine.voice.config; }

std::uint32_t SourceMask(const COrvanelWorker& engine, int source) { return Config(engine).sourceMask[source]; }

// A global source changed: publish it to the renderer after the value.
void PostSourceBits(COrvanelWorker& engine, std::uint32_t bits) {
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // fetch_or adds to bits the renderer has not yet taken instead of replacing them.
    engine.sourceDirty.fetch_or(bits);
}

void PostNoteBits(NoteVoice& note, std::uint32_t bits) { note.dirty.fetch_or(bits); }

// A note is current when it was made for the timbre's present oscillator layout.
bool IsCurrent(const COrvanelWorker& engine, const NoteVoice& note) {
    // A note made for an older layout cannot take over voices; CanTakeOver also refuses null and
    // orphaned notes.
    return note.oscillatorLayout == engine.timbre.oscillatorLayout.Load();
}
bool CanTakeOver(const COrvanelWorker& engine, const NoteVoice* note) {
    return note != nullptr && IsCurrent(engine, *note) && note->orphaned == 0;
}

std::int32_t EffectiveMode(const COrvanelWorker& engine) {
    const std::int32_t timbreMode = engine.timbre.polyphonyMode.Load();
    // A timbre mode of 0 defers to the overall setting; any other is shifted down by one, so
    // timbre mode 2 means mode 1.
    return timbreMode != 0 ? timbreMode - 1 : engine.overallSettings->polyphonyMode.Load();
}

bool ArpeggioMidiWanted(const COrvanelWorker& engine) {
    return engine.overallSettings->arpeggioMidiSend.Load() != 0 && engine.timbre.arpeggiateOn.Load() != 0;
}

// Velocity of a re-struck note; returns the source bits that changed.
std::uint32_t UpdateStrikeVelocity(const COrvanelWorker& engine, NoteVoice& note, std::int32_t velocity) {
    std::uint32_t mask = 0;
    // Velocity 0..127 maps to 0..1. Bits are returned only for sources whose values change, and a
    // restruck note's release value goes back to 0.
    const float v = static_cast<float>(velocity) / 127.0f;
    if (v != note.velocitySource()) {
        note.velocitySource() = v;
        mask = SourceMask(engine, ModSource::kVelocity);
    }
    if (note.releaseSource() != 0.0f) {
        note.releaseSource() = 0.0f;
        mask |= SourceMask(engine, ModSource::kRelease);
    }
    return mask;
}

// The source bits that differ between a note that hands its voices over and the one that takes them.
std::uint32_t HandOverMask(const COrvanelWorker& engine, const NoteVoice& from, NoteVoice& to) {
    std::uint32_t mask = 0;
    if (from.sourceSlots[ModSource::kNoteNumber] != to.keySource()) mask |= SourceMask(engine, ModSource::kNoteNumber);
    if (from.sourceSlots[ModSource::kVelocity] != to.velocitySource()) mask |= SourceMask(engine, ModSource::kVelocity);
    if (from.sourceSlots[ModSource::kRelease] != to.releaseSource()) mask |= SourceMask(engine, ModSource::kRelease);
    // A poly-pressure difference also marks the total-pressure source.
    if (from.sourceSlots[ModSource::kPolyPressure] != to.polyPressure()) {
        mask |= SourceMask(engine, ModSource::kPolyPressure) | SourceMask(engine, ModSource::kTotalPressure);
    }
    return mask;
}

void HoldAgain(KeyboardState& kb, NoteVoice& note) {
    note.state = kNoteHeld;
    // The note goes to the front of heldNotes, the list ReleaseKey reads when the current mono
    // note is let go.
    kb.heldNotes.InsertFront(&note.heldNode);
    kb.heldCount += 1;
}

NoteVoice* FirstHeldNote(KeyboardState& kb, std::int32_t key) {
    // Released notes on the key are skipped; the first held one wins.
    for (ListNode* n = kb.keyNotes[key].next; n != &kb.keyNotes[key]; n = n->next) {
        auto* note = n->OwnerAs<NoteVoice>();
        if (note->state == kNoteHeld) return note;
    }
    return nullptr;
}

void EvaluateSustain(COrvanelWorker& engine) {
    const RenderConfigSnapshot& config = Config(engine);
    float x = 0.0f;
    // Sustain comes only from global routes to the sustain destination, summed over the shared
    // source values. Without a route it stays off, and a sum of 0.5 or more turns it on.
    if (config.timbreRouted[ModDest::kSustain] != 0) {
        x = ModulationSum(engine.voice.sourceValues, nullptr, nullptr, config.globalRoutes[ModDest::kSustain], 0.0f,
                          1.0f, 1.0f, kModulationDestinations[ModDest::kSustain].raw);
    }
    engine.sustainOn = x >= 0.5f ? 1 : 0;
}

// Mode 1: strikes again a note that still exists on the key. False when none qualifies.
bool RestrikeOnKey(COrvanelWorker& engine, KeyboardState& kb, std::int32_t key, std::int32_t velocity) {
    NoteVoice* found = nullptr;
    for (ListNode* n = kb.keyNotes[key].next; n != &kb.keyNotes[key]; n = n->next) {
        auto* note = n->OwnerAs<NoteVoice>();
        // Only the first note that either doesn't use alternation or sits in the other phase is
        // tried. If CanTakeOver refuses it, no other note is tried and NoteOn makes a new note.
        if (note->alternationUsed == 0 || note->alternationPhase != kb.alternation) {
            found = note;
            break;
        }
    }
    if (!CanTakeOver(engine, found)) return false;
    NoteVoice& note = *found;
    const std::uint32_t mask = UpdateStrikeVelocity(engine, note, velocity);
    if (note.state != kNoteHeld) HoldAgain(kb, note);
    kb.alternation ^= 1;
    // While an arpeggio runs, the note isn't restarted; its arpeggioStamp is lowered instead.
    if (kb.arpeggioRunning == 0) {
        RestartNote(engine, note, mask, false);
    } else {
        note.arpeggioStamp -= 1;
    }
    PostNoteBits(note, mask | Config(engine).noteMask);
    return true;
}

// Modes 2 and 3 on the key that already sounds.
void StrikeSoundingKeyAgain(COrvanelWorker& engine, KeyboardState& kb, NoteVoice& sounding, std::int32_t velocity,
                            bool legato) {
    if (legato) {
        if (sounding.state != kNoteReleased) return;  // the held key pressed again: nothing happens
        // A released legato note is held again with the new velocity, then restarted.
        sounding.velocity = velocity;
        HoldAgain(kb, sounding);
    } else if (sounding.state == kNoteHeld) {
        ReleasePartialVoices(engine, sounding, false, false);
    } else {
        HoldAgain(kb, sounding);
    }
    const std::uint32_t mask = UpdateStrikeVelocity(engine, sounding, velocity);
    RestartNote(engine, sounding, mask, !legato);
    PostNoteBits(sounding, mask | Config(engine).noteMask);
}

// Modes 2 and 3 on another key: a new note takes over the sounding voices.
void MoveToNewKey(COrvanelWorker& engine, KeyboardState& kb, NoteVoice& sounding, std::int32_t key,
                  std::int32_t velocity, bool legato) {
    // The new note is allocated before the sounding one is touched, so an arpeggio that absorbs it
    // leaves the old note and currentNote as they were.
    NoteVoice& note = *AllocateNoteVoice(engine, kb, engine.timbre, key, velocity);
    note.monoNote = 1;
    note.legatoNote = legato ? 1 : 0;
    if (StartNote(engine, note)) return;  // an arpeggio absorbed it
    if (legato) {
        // Legato only stops the old note's outgoing MIDI note; otherwise a still-held old note has
        // its voices released.
        if (sounding.midiOutSent != 0) SendArpeggioNoteOff(engine, sounding);
    } else if (sounding.state == kNoteHeld) {
        ReleasePartialVoices(engine, sounding, false, false);
    }
    // The mask is taken before the transfer, while the old note's source slots still hold its
    // values.
    const std::uint32_t mask = HandOverMask(engine, sounding, note);
    TransferPartialVoices(engine, note, mask, sounding);
    if (legato) {
        note.repeatCountdown = sounding.repeatCountdown;
        // While the old key is held the voices glide on without a new strike.
        if (sounding.state == kNoteReleased) RetriggerPartialVoices(engine, note, mask, false);
    } else {
        RetriggerPartialVoices(engine, note, mask, true);
    }
    PostNoteBits(note, mask | Config(engine).noteMask);
    kb.currentNote = &note;
    if (legato && ArpeggioMidiWanted(engine) && note.midiOutSent == 0) SendArpeggioNoteOn(engine, note);
    // The old note stays in heldNotes without voices, so that releasing the new
    // key can return to it.
}

}  // namespace

void COrvanelWorker::ProcessMidiEvent(std::int32_t size, const std::uint8_t* bytes) { HandleMidiEvent(*this, size, bytes); }

// Built once at static initialisation.
const std::array<std::int32_t, 120> kControllerMap = BuildControllerMap();

void PushMidiOutEvent(COrvanelWorker& engine, std::int32_t byteCount, std::uint8_t status, std::uint8_t data1,
                      std::uint8_t data2, std::uint8_t data3) {
    // The count is a public field: a caller's bad store must not index outside the list.
    const std::int32_t count = engine.midiOutCount.load(std::memory_order_relaxed);
    if (count < 0 || count >= static_cast<std::int32_t>(std::size(engine.midiOutRecords))) return;
    MidiOutRecord& record = engine.midiOutRecords[count];
    record.byteCount = byteCount;
    record.bytes[0] = status;
    record.bytes[1] = data1;
    record.bytes[2] = data2;
    record.bytes[3] = data3;
    // The record is written before the count is stored with release ordering, so a reader that
    // loads the count with acquire ordering sees the bytes. A full list drops the event.
    engine.midiOutCount.store(count + 1, std::memory_order_release);
}

void HandleMidiEvent(COrvanelWorker& engine, std::int32_t size, const std::uint8_t* bytes) {
    if (bytes == nullptr || size < 1) return;
    const std::uint8_t status = bytes[0];
    if (status < 0x80 || status >= 0xF0) return;  // no running status; system messages ignored
    // Masking off the low nibble drops the channel, so every channel reaches part 0.
    const std::uint8_t kind = status & 0xF0;
    // Program change and channel pressure carry one data byte; the other kinds carry two.
    const std::int32_t needed = kind == 0xC0 || kind == 0xD0 ? 2 : 3;
    if (size < needed) return;  // a short message carries no valid data bytes
    const std::int32_t d1 = bytes[1] & 0x7F;
    const std::int32_t d2 = needed == 3 ? bytes[2] & 0x7F : 0;
    switch (kind) {
    case 0x80: NoteOff(engine, 0, d1, d2); break;
    case 0x90:
        // A note-on with velocity 0 acts as a note-off with release velocity 0.
        if (d2 > 0) {
            NoteOn(engine, 0, d1, d2);
        } else {
            NoteOff(engine, 0, d1, 0);
        }
        break;
    case 0xA0: PolyPressure(engine, 0, d1, d2); break;
    case 0xB0: ControlChange(engine, 0, d1, d2); break;
    case 0xD0: ChannelPressure(engine, 0, d1); break;
    case 0xE0: PitchBend(engine, 0, d1, d2); break;
    default: break;  // program change
    }
}

void ControlChange(COrvanelWorker& engine, std::int32_t /*part*/, std::int32_t controller, std::int32_t value) {
    if (controller < 0 || controller >= kControllerCount) return;
    VoiceEngineState& v = engine.voice;
    const std::int32_t entry = kControllerMap[controller];
    std::int32_t source = 0;
    // A most-significant value combines with the stored least-significant part: 64 with 64 gives
    // 64/127 + 64/16256 ≈ 0.5079. A value of 127 pins the result to 1.0 whatever the LSB.
    if (entry > 0) {
        source = entry;
        v.sourceMsb[source] = value;
        v.sourceValues[source] = value == 127 ? 1.0f
                                              : static_cast<float>(value) / 127.0f +
                                                    static_cast<float>(v.sourceLsb[source]) / kLsbScale;
    } else if (entry == -1) {
        // The partner source is the one mapped 32 below. CCs 52 to 63 point at the unmapped 20 to
        // 31 and are dropped.
        source = kControllerMap[controller - 32];
        if (source == 0) return;
        v.sourceLsb[source] = value;
        // A new most-significant value keeps the stored least-significant one.
        v.sourceValues[source] = v.sourceMsb[source] == 127
                                     ? 1.0f
                                     : static_cast<float>(v.sourceMsb[source]) / 127.0f +
                                           static_cast<float>(value) / kLsbScale;
    } else {
        return;
    }
    PostSourceBits(engine, SourceMask(engine, source));
}

void PitchBend(COrvanelWorker& engine, std::int32_t /*part*/, std::int32_t lsb, std::int32_t msb) {
    // A 14-bit bend centred on 0: msb 64 with lsb 0 gives 0 steps and the value 0.5.
    std::int32_t steps = msb * 128 + lsb - 8192;
    if (steps == -8192) steps = -8191;  // symmetric range around the centre
    // 8193 / 2^27 per step: 0.5 at rest, 0.5 ∓ (2^26 - 1)/2^27 at the ends
    // (in double, so the lowest value stays above 0).
    engine.voice.sourceValues[ModSource::kPitchBend] =
        static_cast<float>(static_cast<double>(steps) * 8193.0 / 134217728.0 + 0.5);
    PostSourceBits(engine, SourceMask(engine, ModSource::kPitchBend));
}

void ChannelPressure(COrvanelWorker& engine, std::int32_t /*part*/, std::int32_t value) {
    engine.voice.sourceValues[ModSource::kChannelPressure] = static_cast<float>(value) / 127.0f;
    // Channel pressure also feeds the total-pressure source, so both masks are posted.
    PostSourceBits(engine, SourceMask(engine, ModSource::kChannelPressure) |
                               SourceMask(engine, ModSource::kTotalPressure));
}

void PolyPressure(COrvanelWorker& engine, std::int32_t part, std::int32_t key, std::int32_t value) {
    if (key < 0 || key >= kKeyCount) return;
    // Only the first held note on the key takes the pressure, and an unchanged value posts
    // nothing.
    NoteVoice* note = FirstHeldNote(Keyboard(engine, part), key);
    if (note == nullptr) return;
    const float v = static_cast<float>(value) / 127.0f;
    if (v == note->polyPressure()) return;
    note->polyPressure() = v;
    PostNoteBits(*note, SourceMask(engine, ModSource::kPolyPressure) | SourceMask(engine, ModSource::kTotalPressure));
}

void ResetControllers(COrvanelWorker& engine, bool publish) {
    VoiceEngineState& v = engine.voice;
    std::uint32_t bits = 0;
    // Pitch bend rests at 0.5 and every other source at 0; bits gather only for changed values.
    // Without publish, the mod wheel is reset too and nothing is posted.
    for (int source = 0; source < kModulationSourceCount; ++source) {
        if (publish && source == ModSource::kModWheel) continue;  // the wheel stays where it is
        const float rest = source == ModSource::kPitchBend ? 0.5f : 0.0f;
        if (v.sourceValues[source] != rest) bits |= SourceMask(engine, source);
        v.sourceValues[source] = rest;
        v.sourceMsb[source] = 0;
        v.sourceLsb[source] = 0;
    }
    if (publish) PostSourceBits(engine, bits);
}

void NoteOn(COrvanelWorker& engine, std::int32_t part, std::int32_t key, std::int32_t velocity) {
    if (key < 0 || key >= kKeyCount) return;
    KeyboardState& kb = Keyboard(engine, part);
    // A new note-on cancels the note-off that sustain deferred.
    if (kb.pendingRelease[key].link.IsLinked()) kb.pendingRelease[key].link.Unlink();
    // The note-on is dropped when either volume gain is 0 or no free note record is left. By then
    // the deferred release has already been cancelled.
    if (engine.overallSettings->volumeGain.Load() == 0.0f || engine.timbre.volumeGain.Load() == 0.0f ||
        engine.freeNotes.IsEmpty()) {
        return;
    }
    const std::int32_t mode = EffectiveMode(engine);

    // Notes still held on this key.
    ListNode& onKey = kb.keyNotes[key];
    // For each held note on the key: a background mono note is freed. While an arpeggio runs, the
    // press only bumps arpeggioCounter and ends the note-on. Otherwise the note is released,
    // unless MonoLegato can hand it over.
    for (ListNode* n = onKey.next; n != &onKey;) {
        auto* held = n->OwnerAs<NoteVoice>();
        n = n->next;  // the note may leave the list
        if (held->state != kNoteHeld) continue;
        if (held->monoNote != 0 && held != kb.currentNote) {
            FreeNoteVoice(engine, *held);
        } else if (kb.arpeggioRunning != 0) {
            kb.arpeggioCounter += 1;
            return;
        } else if (!(mode == MonoLegato && CanTakeOver(engine, held))) {
            held->state = kNoteReleased;
            ReleaseNote(engine, *held, false);
        }
    }

    // A failed restrike falls through to a new note.
    if (mode == PolyReuse && RestrikeOnKey(engine, kb, key, velocity)) return;
    if (mode == Mono || mode == MonoLegato) {
        NoteVoice* sounding = kb.currentNote;
        // The mono modes reuse the current note when they can: the same key strikes it again, and
        // another key moves its voices to a new note.
        if (CanTakeOver(engine, sounding)) {
            if (sounding->key == key) {
                StrikeSoundingKeyAgain(engine, kb, *sounding, velocity, mode == MonoLegato);
            } else {
                MoveToNewKey(engine, kb, *sounding, key, velocity, mode == MonoLegato);
            }
            return;
        }
    }

    NoteVoice& note = *AllocateNoteVoice(engine, kb, engine.timbre, key, velocity);
    note.monoNote = mode == Mono || mode == MonoLegato ? 1 : 0;
    note.legatoNote = mode == MonoLegato ? 1 : 0;
    // absorbed (an arpeggio took the note) is passed on to AllocatePartialVoices and suppresses
    // the outgoing MIDI note-on.
    const bool absorbed = StartNote(engine, note);
    AllocatePartialVoices(engine, note, absorbed);
    kb.currentNote = &note;
    if (ArpeggioMidiWanted(engine) && !absorbed && note.midiOutSent == 0) SendArpeggioNoteOn(engine, note);
}

void NoteOff(COrvanelWorker& engine, std::int32_t part, std::int32_t key, std::int32_t velocity) {
    if (key < 0 || key >= kKeyCount) return;
    // A sustain change the renderer hasn't yet taken is evaluated first, so the deferral below
    // sees the new pedal state.
    if ((engine.pendingChangeBits.load() & ChangeBit::kSustain) != 0) EvaluateSustain(engine);
    if (engine.sustainOn != 0) {
        // Each key has one record, so a repeated sustained note-off only overwrites the velocity
        // and part.
        PendingRelease& pending = Keyboard(engine, part).pendingRelease[key];
        if (!pending.link.IsLinked()) Keyboard(engine, part).pendingReleases.InsertFront(&pending.link);
        pending.velocity = velocity;
        pending.part = part;
        return;
    }
    ReleaseKey(engine, part, key, velocity);
}

void ReleaseKey(COrvanelWorker& engine, std::int32_t part, std::int32_t key, std::int32_t velocity) {
    if (key < 0 || key >= kKeyCount) return;
    KeyboardState& kb = Keyboard(engine, part);
    NoteVoice* note = FirstHeldNote(kb, key);
    if (note == nullptr) return;

    if (note->monoNote != 0) {
        if (note != kb.currentNote) {
            FreeNoteVoice(engine, *note);  // a key held in the background
            return;
        }
        // Takes the held note after this one, wrapping to the front of heldNotes when this is the
        // last: with held list X, C and C current, X gets the sound. When C is the only held note,
        // back equals note and is rejected.
        ListNode* after = note->heldNode.next == &kb.heldNotes ? kb.heldNotes.next : note->heldNode.next;
        NoteVoice* back = after == &kb.heldNotes ? nullptr : after->OwnerAs<NoteVoice>();
        if (back != nullptr && back != note && CanTakeOver(engine, back)) {
            // The sound returns to the newest key still held, without a new strike.
            ResumeNote(engine, *back);
            const std::uint32_t mask = HandOverMask(engine, *note, *back);
            TransferPartialVoices(engine, *back, mask, *note);
            if (back->legatoNote != 0) back->repeatCountdown = note->repeatCountdown;
            PostNoteBits(*back, mask | Config(engine).noteMask);
            kb.currentNote = back;
            FreeNoteVoice(engine, *note);
            if (ArpeggioMidiWanted(engine) && back->midiOutSent == 0) SendArpeggioNoteOn(engine, *back);
            return;
        }
    }

    // Release velocity and poly pressure are updated before the release, posting bits only on
    // change.
    const float release = static_cast<float>(velocity) / 127.0f;
    if (release != note->releaseSource()) {
        note->releaseSource() = release;
        PostNoteBits(*note, SourceMask(engine, ModSource::kRelease));
    }
    if (note->polyPressure() != 0.0f) {
        note->polyPressure() = 0.0f;
        PostNoteBits(*note, SourceMask(engine, ModSource::kPolyPressure) | SourceMask(engine, ModSource::kTotalPressure));
    }
    note->state = kNoteReleased;
    note->velocity = velocity;  // the note-off velocity replaces the note-on one
    ReleaseNote(engine, *note, false);
}

void UpdateSustain(COrvanelWorker& engine) {
    EvaluateSustain(engine);
    // Nothing is released while sustain stays on.
    if (engine.sustainOn != 0) return;
    KeyboardState& kb = Keyboard(engine, 0);
    // The sounding monophonic note is released after the keys held behind it.
    PendingRelease* last = nullptr;
    while (!kb.pendingReleases.IsEmpty()) {
        auto* pending = kb.pendingReleases.next->OwnerAs<PendingRelease>();
        pending->link.Unlink();
        const ListNode& onKey = Keyboard(engine, pending->part).keyNotes[pending->key];
        const NoteVoice* first = onKey.IsEmpty() ? nullptr : onKey.next->OwnerAs<NoteVoice>();
        // At most one entry matches, since the current note sits on one key and each key has one
        // pending record.
        if (first != nullptr && first->monoNote != 0 && first == Keyboard(engine, pending->part).currentNote) {
            last = pending;
        } else {
            ReleaseKey(engine, pending->part, pending->key, pending->velocity);
        }
    }
    if (last != nullptr) ReleaseKey(engine, last->part, last->key, last->velocity);
}

void SendArpeggioNoteOn(COrvanelWorker& engine, NoteVoice& note) {
    KeyboardState& kb = Keyboard(engine, 0);
    // Only one outgoing note sounds at a time, so the previous one gets its note-off first.
    if (NoteVoice* previous = kb.midiOutNote) {
        PushMidiOutEvent(engine, 3, 0x80, static_cast<std::uint8_t>(previous->key),
                         static_cast<std::uint8_t>(previous->velocity), 0);
        previous->midiOutSent = 0;
    }
    PushMidiOutEvent(engine, 3, 0x90, static_cast<std::uint8_t>(note.key), static_cast<std::uint8_t>(note.velocity), 0);
    note.midiOutSent = 1;
    kb.midiOutNote = &note;
}

void SendArpeggioNoteOff(COrvanelWorker& engine, NoteVoice& note) {
    PushMidiOutEvent(engine, 3, 0x80, static_cast<std::uint8_t>(note.key), static_cast<std::uint8_t>(note.velocity), 0);
    note.midiOutSent = 0;
    // midiOutNote is cleared whichever note is passed.
    Keyboard(engine, 0).midiOutNote = nullptr;
}

}  // namespace Orvanel

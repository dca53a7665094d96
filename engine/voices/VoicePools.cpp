/*
 * Builds, resets and recycles pool records. A block of partial voices is allocated without
 * throwing, and each record is reset to its resting state. Freeing a note clears every engine and
 * keyboard pointer and list that names it, resets its partial voices back onto freePartials, and
 * moves the note to freeNotes. freePartialCount is raised atomically whenever records join
 * freePartials, so it follows that list's length.
 */
#include "voices/VoicePools.h"

#include <algorithm>
#include <iterator>
#include <new>

#include "api/COrvanelWorker.h"
#include "voices/VoiceAllocation.h"
#include "voices/VoiceOperations.h"

namespace Orvanel {

PartialVoice* MakePartialVoiceBlock()
{
    // The nothrow form yields null instead of throwing, so the caller learns of exhausted memory
    // from the null return.
    auto* block = new (std::nothrow) PartialVoice[kPartialVoiceBlock];
    if (block == nullptr)
        return nullptr;
    for (std::int32_t i = 0; i < kPartialVoiceBlock; ++i)
        ResetPartialVoice(block[i]);
    return block;
}

void ResetPartialVoice(PartialVoice& voice)
{
    // Vibrato and tremolo (sources 2 and 3) rest at the 0.5 centre; the zones and the envelopes
    // rest at 0.
    static constexpr float kRestingSources[6] = {0.0f, 0.0f, 0.5f, 0.5f, 0.0f, 0.0f};
    std::copy(std::begin(kRestingSources), std::end(kRestingSources), voice.sourceOutputs);
    voice.note = nullptr;
    voice.settings = nullptr;
    voice.timbre = nullptr;
    voice.partial = nullptr;
    voice.partialIndex = 0;
    voice.capture = 0;
    voice.startPending = 0;
    voice.releasePending = 0;
    // Bounded by both oscillatorCount and the array size of 4. The pitch-offset pointers are
    // cleared before the voice lets go of each oscillator.
    for (std::int32_t i = 0; i < voice.oscillatorCount && i < 4; ++i) {
        if (voice.oscillators[i] != nullptr) {
            voice.oscillators[i]->pitchOffsetA = nullptr;
            voice.oscillators[i]->pitchOffsetB = nullptr;
        }
        voice.oscillators[i] = nullptr;
    }
    voice.oscillatorCount = 0;
    voice.oscillatorGain = 1.0f;
    voice.sampleIncrementScale = 0.0f;
    voice.sampleFmScale = 0.0f;
    voice.sampleGain = 1.0f;
    voice.sampleGainIncrement = 0.0f;
    voice.fileIncrementChanged = voice.sampleGainRamping = voice.waveSetFade = voice.blendPath = 0;
    voice.loopOn = voice.loopFlag2 = voice.loopCrossfade = 0;
    voice.loopEnd = 0;
    voice.loopLength = 0;
    // Runs last so that anyRampActive is recomputed from the cleared capture flag and the reset
    // state.
    UpdateAnyRampActive(voice);
}

namespace {

void FreeVoicesOf(COrvanelWorker& engine, ListNode& list)
{
    // Takes nodes from the front until only the head is left. Each node is unlinked before it
    // joins freePartials, because a node can be in only one list.
    while (!list.IsEmpty()) {
        ListNode* node = list.next;
        node->Unlink();
        ResetPartialVoice(*node->OwnerAs<PartialVoice>());
        engine.freePartials.InsertFront(node);
        engine.freePartialCount.fetch_add(1);
    }
}

}  // namespace

void FreeNoteVoice(COrvanelWorker& engine, NoteVoice& note)
{
    if (engine.mostRecentNote == &note)
        engine.mostRecentNote = nullptr;
    if (KeyboardState* kb = note.keyboard) {
        if (kb->currentNote == &note)
            kb->currentNote = nullptr;
        // Runs while note.keyboard still links the note, before the keyboard pointers and lists
        // are cleared below.
        PassLeadership(engine, note);
        if (note.midiOutSent)
            PushMidiOutNoteOff(engine, note);
        if (kb->midiOutNote == &note)
            kb->midiOutNote = nullptr;
        // heldCount drops only when the note was actually linked into heldNotes, so the count
        // keeps matching that list.
        if (note.heldNode.IsLinked()) {
            note.heldNode.Unlink();
            kb->heldCount -= 1;
        }
    }
    note.allNode.Unlink();
    note.keyNode.Unlink();
    FreeVoicesOf(engine, note.voices);
    FreeVoicesOf(engine, note.idleVoices);
    // These slots named voices that were just returned to the pool.
    std::fill(std::begin(note.partialVoices), std::end(note.partialVoices), nullptr);
    note.link.Unlink();
    engine.freeNotes.InsertFront(&note.link);
    note.state = kNoteFree;
    note.timbre = nullptr;
    note.keyboard = nullptr;
    note.isMostRecent = 0;
    note.capture = 0;
}

void FreeAllNotes(COrvanelWorker& engine)
{
    // Ends because FreeNoteVoice moves note.link from activeNotes to freeNotes.
    while (!engine.activeNotes.IsEmpty())
        FreeNoteVoice(engine, *engine.activeNotes.next->OwnerAs<NoteVoice>());
}

void LinkPartialVoiceBlock(COrvanelWorker& engine, PartialVoice* block)
{
    for (std::int32_t i = 0; i < kPartialVoiceBlock; ++i)
        engine.freePartials.InsertFront(&block[i].link);
    // Raised once for the whole block after every record has been linked.
    engine.freePartialCount.fetch_add(kPartialVoiceBlock);
}

}  // namespace Orvanel

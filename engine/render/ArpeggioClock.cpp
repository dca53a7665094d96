/*
 * Drives the arpeggio from the renderer's note pass. RunArpeggioClock is called once per chunk and
 * advances a countdown by repeatRate per frame. Once the countdown reaches repeatPhase,
 * ChooseNextArpeggioNote picks the note after the leader and PerformStep sounds it, either
 * restriking it or handing the sounding mono note's partial voices over to it. Notes played in a
 * pass carry arpeggioCounter as their stamp, and choosing an already stamped note ends the
 * arpeggio unless repeat is on. Steps need both w.render.arpeggioClockOn and kb.arpeggioRunning
 * set; StopArpeggio clears both and RestartArpeggio sets both again.
 */
#include "render/ArpeggioClock.h"

#include <algorithm>
#include <cmath>

#include "api/COrvanelWorker.h"
#include "render/RenderConfigSnapshot.h"
#include "voices/MidiInput.h"
#include "voices/ModulationMatrix.h"
#include "voices/VoiceAllocation.h"
#include "voices/VoiceOperations.h"

namespace Orvanel {

namespace {

NoteVoice* NoteOf(ListNode* node) noexcept { return node->OwnerAs<NoteVoice>(); }

// The next newer held note (the entry before `c`); before the first comes the last.
NoteVoice* EntryBefore(KeyboardState& kb, NoteVoice& c) noexcept
{
    // With nothing held the result is null, which RunArpeggioClock treats as the end of the
    // arpeggio.
    if (kb.heldNotes.IsEmpty())
        return nullptr;
    // A leader that is not linked into the held list continues from the list's last entry.
    if (!c.heldNode.IsLinked())
        return NoteOf(kb.heldNotes.previous);
    ListNode* before = c.heldNode.previous;
    // Stepping back onto the list head wraps round to the last entry, so pattern 0 cycles through
    // the list.
    if (before == &kb.heldNotes)
        before = kb.heldNotes.previous;
    return NoteOf(before);
}

// The held note with the smallest key above `key` (or the largest below).
NoteVoice* NearestAbove(KeyboardState& kb, int key) noexcept
{
    NoteVoice* best = nullptr;
    // Linear scan over every held note; when two notes share a key, the first one found is kept
    // because the comparison is strict.
    for (ListNode* n = kb.heldNotes.next; n != &kb.heldNotes; n = n->next) {
        NoteVoice* note = NoteOf(n);
        if (note->key > key && (best == nullptr || note->key < best->key))
            best = note;
    }
    return best;
}

NoteVoice* NearestBelow(KeyboardState& kb, int key) noexcept
{
    NoteVoice* best = nullptr;
    for (ListNode* n = kb.heldNotes.next; n != &kb.heldNotes; n = n->next) {
        NoteVoice* note = NoteOf(n);
        if (note->key < key && (best == nullptr || note->key > best->key))
            best = note;
    }
    return best;
}

// The bounds -1 and 128 make these searches return the lowest and highest held key for keys in
// 0..127, and null when nothing is held.
NoteVoice* Lowest(KeyboardState& kb) noexcept { return NearestAbove(kb, -1); }
NoteVoice* Highest(KeyboardState& kb) noexcept { return NearestBelow(kb, 128); }

std::int32_t NextRandom(std::int32_t& seed) noexcept
{
    // The arithmetic is done in uint32 so the wrap-around is defined; the new state is also the
    // returned value.
    seed = static_cast<std::int32_t>(static_cast<std::uint32_t>(seed) * 196314165u + 907633515u);
    return seed;
}

// Takes every entry out and puts them back one by one at the front, each
// chosen at random from the ones left.
void ShuffleHeldNotes(KeyboardState& kb) noexcept
{
    ListNode remaining;
    remaining.MakeHead();
    std::int32_t count = 0;
    while (!kb.heldNotes.IsEmpty()) {
        ListNode* node = kb.heldNotes.next;
        node->Unlink();
        remaining.InsertBack(node);
        ++count;
    }
    for (std::int32_t n = count; n > 0; --n) {
        ListNode* node = remaining.next;
        if (n > 1) {
            // r keeps the low 20 bits, so skip = n·r / 2^20 lies in 0..n-1. For example, n = 4 and
            // r = 0x80000 (half of 2^20) gives skip 2, which is the third node left.
            const std::uint32_t r = static_cast<std::uint32_t>(NextRandom(kb.randomSeed)) & 0xFFFFFu;
            const auto skip = static_cast<std::int32_t>((static_cast<std::uint64_t>(n) * r) >> 20);
            for (std::int32_t i = 0; i < skip; ++i)
                node = node->next;
        }
        node->Unlink();
        // Each pick goes to the front, so the last pick ends up first and the first pick ends up
        // last.
        kb.heldNotes.InsertFront(node);
    }
}

// The per-note source bits in which two notes differ.
std::uint32_t HandOverBits(const COrvanelWorker& w, const NoteVoice& from, const NoteVoice& to) noexcept
{
    const RenderConfigSnapshot& config = VoiceConfig(w);
    std::uint32_t bits = 0;
    // Example: the same key with a new velocity sets only the velocity mask, so only sources
    // reading velocity are flagged on the handed-over voices.
    if (from.sourceSlots[ModSource::kNoteNumber] != to.sourceSlots[ModSource::kNoteNumber])
        bits |= config.sourceMask[ModSource::kNoteNumber];
    if (from.sourceSlots[ModSource::kVelocity] != to.sourceSlots[ModSource::kVelocity])
        bits |= config.sourceMask[ModSource::kVelocity];
    if (from.sourceSlots[ModSource::kRelease] != to.sourceSlots[ModSource::kRelease])
        bits |= config.sourceMask[ModSource::kRelease];
    if (from.sourceSlots[ModSource::kPolyPressure] != to.sourceSlots[ModSource::kPolyPressure])
        bits |= config.sourceMask[ModSource::kPolyPressure] | config.sourceMask[ModSource::kTotalPressure];
    return bits;
}

void PerformStep(COrvanelWorker& w, KeyboardState& kb, NoteVoice& n, int pattern) noexcept
{
    // The stepped note becomes the leader that ChooseNextArpeggioNote starts from on the next
    // step.
    kb.leaderNote = &n;
    if (n.midiOutSent != 0)
        SendArpeggioNoteOff(w, n);
    // A non-mono note, or the mono note already sounding, is struck again. Otherwise the sounding
    // mono note m hands its partial voices over to n.
    if (n.monoNote == 0 || kb.currentNote == &n) {
        ScheduleRestrike(w, n);
    } else if (NoteVoice* m = kb.currentNote; m != nullptr) {
        if (m->midiOutSent != 0)
            SendArpeggioNoteOff(w, *m);
        ResumeNote(w, n);
        const std::uint32_t bits = HandOverBits(w, *m, n);
        TransferPartialVoices(w, n, bits, *m);
        // Without legato the handed-over voices are restruck. With legato only the MIDI note-on is
        // sent, and only when arpeggio MIDI output is on and none is out yet.
        if (n.legatoNote == 0)
            ScheduleRestrike(w, n);
        else if (w.overallSettings->arpeggioMidiSend != 0 && n.midiOutSent == 0)
            SendArpeggioNoteOn(w, n);
        // The differing source bits plus the config's note mask are marked dirty so the voices
        // take up the new note's values.
        n.dirty.fetch_or(bits | VoiceConfig(w).noteMask);
        kb.currentNote = &n;
    }
    // Up-down patterns leave ascending steps unstamped. Only a stamp equal to arpeggioCounter
    // counts as already played when RunArpeggioClock decides whether to stop.
    if (!((pattern == 3 || pattern == 4) && kb.arpeggioDescending == 0))
        n.arpeggioStamp = kb.arpeggioCounter;
}

void StopArpeggio(COrvanelWorker& w, KeyboardState& kb) noexcept
{
    w.render.arpeggioClockOn = 0;
    kb.arpeggioRunning = 0;
}

}  // namespace

NoteVoice* ChooseNextArpeggioNote(KeyboardState& kb, int pattern) noexcept
{
    NoteVoice* c = kb.leaderNote;
    if (c == nullptr)
        return nullptr;
    const int k = c->key;
    const bool none = kb.heldNotes.IsEmpty();
    switch (pattern) {
    // Pattern 0 walks the held list backwards, wrapping round at the head.
    case 0: return EntryBefore(kb, *c);
    case 1:
        // With nothing held, the leader plays again.
        if (none)
            return c;
        // Up takes the next higher held key and wraps to the lowest; case 2 mirrors this going
        // down.
        if (NoteVoice* n = NearestAbove(kb, k))
            return n;
        return Lowest(kb);
    case 2:
        if (none)
            return c;
        if (NoteVoice* n = NearestBelow(kb, k))
            return n;
        return Highest(kb);
    case 3:
    case 4: {
        if (none)
            return c;
        // On the ascending leg, reaching the top flips the direction byte. Pattern 4 turns
        // straight to the next lower key and stamps the top note as played; pattern 3 returns c,
        // so the top note plays again.
        if (kb.arpeggioDescending == 0) {
            if (NoteVoice* n = NearestAbove(kb, k))
                return n;
            kb.arpeggioDescending = 1;
            NoteVoice* below = pattern == 4 ? NearestBelow(kb, k) : nullptr;
            if (below != nullptr) {
                c->arpeggioStamp = kb.arpeggioCounter;
                return below;
            }
            return c;
        }
        // On the descending leg, reaching the bottom flips the direction back. Pattern 4 goes
        // straight up, while pattern 3 repeats the bottom note.
        if (NoteVoice* n = NearestBelow(kb, k))
            return n;
        kb.arpeggioDescending = 0;
        if (pattern == 4)
            if (NoteVoice* n = NearestAbove(kb, k))
                return n;
        return c;
    }
    case 5: {
        NoteVoice* n = EntryBefore(kb, *c);
        if (n == nullptr)
            return nullptr;
        // An entry already stamped this pass means the list is used up: it is reshuffled and play
        // restarts from its last entry. With repeat off the counter stays the same, so that
        // entry's stamp can end the arpeggio.
        if (n->arpeggioStamp == kb.arpeggioCounter && kb.heldCount >= 2) {
            ShuffleHeldNotes(kb);
            if (kb.arpeggioRepeat != 0)
                kb.arpeggioCounter += 1;
            n = NoteOf(kb.heldNotes.previous);
            // With more than two notes held, the shuffle's last entry is skipped when it is the
            // leader so no note plays twice in a row; with exactly two it may repeat.
            if (kb.heldCount > 2 && n == c)
                n = NoteOf(n->heldNode.previous);
        }
        return n;
    }
    default: return nullptr;
    }
}

std::int32_t RunArpeggioClock(COrvanelWorker& w, std::int32_t remaining) noexcept
{
    KeyboardState& kb = w.voice.keyboard;
    RenderState& rs = w.render;
    // The start flag in w.voice is consumed once and switches the clock on.
    if (w.voice.arpeggioStarted != 0) {
        w.voice.arpeggioStarted = 0;
        rs.arpeggioClockOn = 1;
    }
    if (rs.arpeggioClockOn == 0)
        return remaining;
    // The clock switches itself off once the keyboard's arpeggio no longer runs.
    if (kb.arpeggioRunning == 0) {
        rs.arpeggioClockOn = 0;
        return remaining;
    }
    if (kb.leaderNote == nullptr) {
        StopArpeggio(w, kb);
        return remaining;
    }
    const double SR = w.rates.sampleRateD;
    // A due step takes the whole chunk. The countdown loses one SR and gains the chunk's advance,
    // so any overshoot carries into the timing of the next step.
    if (kb.arpeggioCountdown >= kb.repeatPhase) {
        // A leader without a timbre plays pattern 0.
        const int pattern = kb.leaderNote->timbre != nullptr ? kb.leaderNote->timbre->arpeggioPattern.Load() : 0;
        NoteVoice* next = ChooseNextArpeggioNote(kb, pattern);
        // The arpeggio ends when nothing follows, or when the next note already carries this
        // pass's stamp and repeat is off.
        if (next == nullptr || (next->arpeggioStamp == kb.arpeggioCounter && kb.arpeggioRepeat == 0)) {
            StopArpeggio(w, kb);
            return remaining;
        }
        PerformStep(w, kb, *next, pattern);
        kb.arpeggioCountdown = kb.arpeggioCountdown - SR + static_cast<double>(remaining) * kb.repeatRate;
        return remaining;
    }
    // A zero, negative or NaN rate never advances the clock, and the chunk is left whole.
    if (!(kb.repeatRate > 0.0))
        return remaining;
    // These are the frames until the countdown reaches SR, rounded up by adding just under one
    // before truncating. For example, 10.2 becomes trunc(11.199999999) = 11, while exactly 10
    // stays 10.
    const double frames = std::trunc((SR - kb.arpeggioCountdown) * kb.repeatPeriod + 0.999999999);
    // The chunk is at least one frame so the note loop keeps progressing, and at most remaining.
    const auto chunk = static_cast<std::int32_t>(std::min(static_cast<double>(remaining), std::max(1.0, frames)));
    kb.arpeggioCountdown += static_cast<double>(chunk) * kb.repeatRate;
    return chunk;
}

void RestartArpeggio(COrvanelWorker& w) noexcept
{
    KeyboardState& kb = w.voice.keyboard;
    RenderState& rs = w.render;
    NoteVoice* leader = kb.leaderNote;
    if (rs.arpeggioClockOn != 0 || kb.arpeggioRunning != 0 || leader == nullptr || leader->timbre == nullptr)
        return;
    if (leader->timbre->repeatOn == 0 || leader->timbre->arpeggiateOn == 0)
        return;
    rs.arpeggioClockOn = 1;
    kb.arpeggioRunning = 1;
    kb.arpeggioCountdown = kb.repeatPhase;
    // Moving the counter off the last pass's value means notes stamped in that pass no longer read
    // as already played.
    kb.arpeggioCounter -= 1;
}

}  // namespace Orvanel

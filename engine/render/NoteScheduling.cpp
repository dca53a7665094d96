/*
 * Renders one note through a block in sub-chunks that end at the note's next timer event.
 * RenderNote merges the note's dirty bits with the caller's bits, applies block-level changes
 * (pitch, repeat and arpeggio settings, capture flag) and a modulated repeat rate. It then loops:
 * while needsControl is set, RunTimers steps glide, repeat, pending voice starts and pending
 * releases, and each can shorten the chunk. Every playing voice then renders the chunk into the
 * mix ring at the current position. needsControl is the OR of four pending states and is
 * recomputed whenever one of them changes; a released note with no playing voices is freed and
 * reported with false.
 */
#include "render/NoteScheduling.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "api/COrvanelWorker.h"
#include "render/VoiceRun.h"
#include "voices/MidiInput.h"
#include "voices/ModulationMatrix.h"
#include "voices/VoiceAllocation.h"
#include "voices/VoiceOperations.h"
#include "voices/VoicePools.h"

namespace Orvanel {

namespace {

// Visits the voices of a list; the next link is taken first, so the visit may
// move the voice to another list.
template <typename F>
void ForEachVoice(ListNode& list, F visit) noexcept
{
    for (ListNode* node = list.next; node != &list;) {
        ListNode* next = node->next;
        visit(*node->OwnerAs<PartialVoice>());
        node = next;
    }
}

void RecomputeNeedsControl(NoteVoice& n) noexcept
{
    // Every path that clears a pending state calls this, so the timer pass in RenderNote stops
    // once nothing is pending.
    n.needsControl = (n.restrikeDelayPending | n.restrikeFadePending | n.repeatActive | n.glide.active) != 0 ? 1 : 0;
}

bool RepeatRouteWithOffset(const COrvanelWorker& w) noexcept
{
    // A routed offset on the repeat rate keeps repeat running even when the repeat value itself is
    // 0.
    return VoiceConfig(w).timbreRoutedOffset[ModDest::kRepeatRate] != 0;
}

// Repeat and arpeggio follow a changed repeat setting (block bit 0x10, held notes).
void FollowRepeatSettings(COrvanelWorker& w, NoteVoice& n) noexcept
{
    const Timbre& t = *n.timbre;
    KeyboardState& kb = *n.keyboard;
    const double rate = w.rates.sampleRateD;
    // Plain repeat runs only when arpeggio is off; arpeggio takes over the note's repeating.
    if (t.repeatOn != 0 && t.arpeggiateOn == 0 && (t.repeatValue != 0.0f || RepeatRouteWithOffset(w))) {
        if (n.repeatActive != 0) {
            UpdateRepeatRate(w, n);
        } else {
            StartRepeat(w, n);
            n.repeatCountdown = rate;  // the first repeat is due at once
        }
    } else if (n.repeatActive != 0) {
        n.repeatActive = 0;
        RecomputeNeedsControl(n);
    }
    if (t.arpeggiateOn != 0) {
        // Only the leading note of a running arpeggio retunes the shared rate; a rate rising from
        // 0 makes the next step due at once, as with repeatCountdown above.
        if (kb.leaderNote == &n && kb.arpeggioRunning != 0) {
            const double before = kb.repeatRate;
            UpdateRepeatRate(w, n);
            if (before == 0.0 && kb.repeatRate != 0.0)
                kb.arpeggioCountdown = rate;
        }
        kb.arpeggioRepeat = t.repeatOn;
    } else if (kb.arpeggioRunning != 0) {
        // When arpeggio is switched off mid-run, the leader moves to the previous held note,
        // wrapping from the list's front to its last entry.
        if (kb.leaderNote != nullptr && kb.leaderNote->heldNode.IsLinked()) {
            ListNode* before = kb.leaderNote->heldNode.previous;
            if (before == &kb.heldNotes)
                before = kb.heldNotes.previous;
            kb.leaderNote = before->OwnerAs<NoteVoice>();
        }
        kb.arpeggioRunning = 0;
        w.render.arpeggioClockOn = 0;
    }
}

void ApplyBlockChanges(COrvanelWorker& w, NoteVoice& n, std::uint32_t blockBits) noexcept
{
    if ((blockBits & 0x8u) != 0)
        UpdateNotePitch(w, n);
    // Repeat settings are followed only by notes still held; released notes keep what they had.
    if ((blockBits & 0x10u) != 0 && n.state == kNoteHeld)
        FollowRepeatSettings(w, n);
    if ((blockBits & 0x40u) != 0) {
        // Only the most recent note is captured, and only while the display feeds are on. The flag
        // is copied to playing and idle voices alike, because Captured checks each voice's own
        // copy.
        const std::uint8_t capture = (n.isMostRecent != 0 && w.dataChangeFlags[1].load() != 0) ? 1 : 0;
        if (capture != n.capture) {
            n.capture = capture;
            auto copy = [&](PartialVoice& v) {
                v.capture = capture;
                UpdateAnyRampActive(v);
            };
            ForEachVoice(n.voices, copy);
            ForEachVoice(n.idleVoices, copy);
        }
    }
}

// A modulated repeat rate (note bits 0x10 from the routing).
void FollowRepeatRate(COrvanelWorker& w, NoteVoice& n) noexcept
{
    KeyboardState& kb = *n.keyboard;
    const double rate = w.rates.sampleRateD;
    if (kb.leaderNote == &n && kb.arpeggioRunning != 0) {
        const double before = kb.repeatRate;
        UpdateRepeatRate(w, n);
        if (before == 0.0 && kb.repeatRate != 0.0)
            kb.arpeggioCountdown = rate;
    }
    if (n.repeatActive != 0) {
        const double before = n.repeatRate;
        UpdateRepeatRate(w, n);
        if (before == 0.0 && n.repeatRate != 0.0)
            n.repeatCountdown = rate;
    }
}

std::int32_t StepGlideTimer(COrvanelWorker& w, NoteVoice& n, std::int32_t r) noexcept
{
    GlideState& g = n.glide;
    // A glide with no playing voices does not advance, and the chunk stays as long as it was.
    if (g.active == 0 || n.voices.IsEmpty())
        return r;
    // A countdown of 0 means a glide step is due at the start of this chunk.
    if (g.countdown == 0) {
        StepGlide(g);
        if (g.active == 0)
            RecomputeNeedsControl(n);
        KeyboardState& kb = *n.keyboard;
        if (n.isMostRecent != 0 || kb.currentNote == &n)
            kb.lastPitch = g.current;
        ForEachVoice(n.voices, [&](PartialVoice& v) {
            UpdatePartialPitch(w, v);
            // A voice whose own glide has ended snaps to its target frequency.
            if (v.glide.active == 0) {
                v.glide.current = v.glide.target;
                UpdateOscillatorFrequencies(w, v);
            }
        });
    }
    // The chunk ends at the next glide step: with r 512 and countdown 100, r becomes 100 and the
    // countdown reaches 0, so the step happens in the next chunk.
    r = std::min(r, g.countdown);
    if (g.active != 0)
        g.countdown -= r;
    return r;
}

std::int32_t StepRepeatTimer(COrvanelWorker& w, NoteVoice& n, std::int32_t r) noexcept
{
    if (n.repeatActive == 0)
        return r;
    const double rate = w.rates.sampleRateD;
    // A mono note that is not the keyboard's current note does not restrike, but its countdown
    // still drops by one period.
    if (n.repeatCountdown >= n.repeatPhase) {
        if (!(n.monoNote != 0 && n.keyboard->currentNote != &n))
            ScheduleRestrike(w, n);
        n.repeatCountdown -= rate;
    } else if (n.repeatRate > 0.0) {
        // Frames until the countdown reaches rate, rounded up with a small tolerance and kept
        // between 1 and INT_MAX: rate 48000, countdown 47000 and period 0.5 give 500 frames.
        const double frames = std::trunc((rate - n.repeatCountdown) * n.repeatPeriod + 0.999999999);
        r = std::min(r, static_cast<std::int32_t>(std::max(1.0, std::min(frames, static_cast<double>(INT_MAX)))));
    }
    return r;
}

std::int32_t FireStarts(COrvanelWorker& w, NoteVoice& n, std::int32_t r) noexcept
{
    // The flag is set again below only while some voice still waits, so it clears itself once
    // every start has fired.
    n.restrikeFadePending = 0;
    auto wait = [&](const PartialVoice& v) {
        n.restrikeFadePending = 1;
        r = std::min(r, v.startTime - n.noteClock);
    };
    ForEachVoice(n.idleVoices, [&](PartialVoice& v) {
        if (v.startPending == 0)
            return;
        if (n.noteClock < v.startTime) {
            wait(v);
            return;
        }
        // A due idle voice moves to the front of the playing list, and the second pass below
        // starts it in the same call.
        v.releasePending = 0;
        v.link.Unlink();
        n.voices.InsertFront(&v.link);
    });
    ForEachVoice(n.voices, [&](PartialVoice& v) {
        if (v.startPending == 0)
            return;
        if (n.noteClock < v.startTime) {
            wait(v);
            return;
        }
        StartPartialVoice(w, v, v.needsStart != 0);
        v.startPending = 0;
        v.volumeEnvState.delaySamples = 0;
        // The arpeggio MIDI note-on is sent at most once per note, guarded by midiOutSent.
        if (w.overallSettings->arpeggioMidiSend != 0 && n.timbre->arpeggiateOn != 0 && n.midiOutSent == 0)
            SendArpeggioNoteOn(w, n);
    });
    return r;
}

std::int32_t FireReleases(COrvanelWorker& w, NoteVoice& n, std::int32_t r) noexcept
{
    n.restrikeDelayPending = 0;
    // A released voice restarts 5 ms later; at 48 samples per ms that is 240 frames.
    const std::int32_t fiveMs = 5 * w.rates.samplesPerMs;
    ForEachVoice(n.voices, [&](PartialVoice& v) {
        if (v.releasePending == 0)
            return;
        if (n.noteClock < v.releaseTime) {
            n.restrikeDelayPending = 1;
            r = std::min(r, v.releaseTime - n.noteClock);
            return;
        }
        EnvelopeState& e = v.volumeEnvState;
        // A voice still in its envelope delay is simply switched off, because it has made no sound
        // that needs cutting.
        if (e.state == kEnvelopeDelay)
            e.state = kEnvelopeOff;
        else if (e.state != kEnvelopeOff)
            CutEnvelope(e);
        v.releasePending = 0;
        // The release turns into a pending start, which FireStarts fires once noteClock reaches
        // startTime.
        v.startPending = 1;
        n.restrikeFadePending = 1;
        v.startTime = n.noteClock + fiveMs;
        r = std::min(r, fiveMs);
    });
    return r;
}

// The note's timers for one sub-chunk of at most r frames; returns its length.
std::int32_t RunTimers(COrvanelWorker& w, NoteVoice& n, std::int32_t r) noexcept
{
    r = StepGlideTimer(w, n, r);
    r = StepRepeatTimer(w, n, r);
    // noteClock moves on only while starts or releases are scheduled, because it is read only
    // against their start and release times.
    const bool scheduled = n.restrikeFadePending != 0 || n.restrikeDelayPending != 0;
    if (scheduled) {
        if (n.restrikeFadePending != 0)
            r = FireStarts(w, n, r);
        if (n.restrikeDelayPending != 0)
            r = FireReleases(w, n, r);
        n.noteClock += r;
        RecomputeNeedsControl(n);
    }
    if (n.repeatActive != 0)
        n.repeatCountdown += static_cast<double>(r) * n.repeatRate;
    return r;
}

}  // namespace

bool RenderNote(COrvanelWorker& w, NoteVoice& n, std::int32_t frames, std::int32_t position,
                std::uint32_t sourceBits) noexcept
{
    // The exchange reads and clears the note's dirty bits at once, so bits set later are kept for
    // the next block.
    const std::uint32_t bits = n.dirty.exchange(0) | sourceBits;
    const std::uint32_t blockBits = w.render.blockChangeBits;
    // Orphaned notes skip block-level changes.
    if (blockBits != 0 && n.orphaned == 0)
        ApplyBlockChanges(w, n, blockBits);
    // The repeat rate is followed only when bit 0x10 is set and also falls within the configured
    // global flags.
    if (bits != 0 && n.orphaned == 0 && (bits & static_cast<std::uint32_t>(VoiceConfig(w).globalFlags)) != 0 &&
        (bits & 0x10u) != 0)
        FollowRepeatRate(w, n);

    std::int32_t remaining = frames;
    while (remaining > 0) {
        std::int32_t r = remaining;
        if (n.needsControl != 0)
            r = std::max(RunTimers(w, n, r), 0);
        // The check sits inside the loop, so a note whose last voice ends during a timer step is
        // freed before it renders again.
        if (n.state == kNoteReleased && n.voices.IsEmpty()) {
            FreeNoteVoice(w, n);
            return false;
        }
        if (r <= 0)
            r = remaining;  // a timer already due fires at the start of the next piece
        RenderState& rs = w.render;
        ForEachVoice(n.voices, [&](PartialVoice& v) {
            RenderVoice(w, v, bits, blockBits, r, position, rs.mixLeft, rs.mixRight);
        });
        remaining -= r;
        // The mask wraps the position in the mix ring, which needs kMixRingSize to be a power of
        // two: with a ring of 1024, position 1000 plus 100 wraps to 76.
        position = (position + r) & (kMixRingSize - 1);
    }
    return true;
}

}  // namespace Orvanel

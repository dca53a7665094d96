/*
 * Runs the life cycle of note voices and their partial voices, using only the worker's free lists
 * and intrusive lists. A note is linked into its keyboard's allNotes, heldNotes and per-key list
 * and into activeNotes; its partial voices sit in its voices list while sounding, or in idleVoices
 * while silent. AllocateNoteVoice and then StartNote (or RenewNote for a note struck again) set up
 * the note, its place in the keyboard's arpeggio or repeat group, and its glide.
 * AllocatePartialVoices takes one partial voice per needed partial, and StartPartialVoice sets up
 * its ramps, envelopes, pitch and oscillators. RetriggerPartialVoices, TransferPartialVoices,
 * ScheduleRestrike and ReleaseNote strike, move, repeat or release voices that already exist, and
 * changes that routes must see are ORed into the voices' and notes' dirty words.
 */
#include "voices/VoiceAllocation.h"

#include <algorithm>
#include <climits>

#include "api/COrvanelWorker.h"
#include "model/OverallSettings.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "render/SampleCursor.h"
#include "voices/FrameSequencing.h"
#include "voices/MidiInput.h"
#include "voices/ModulationRoutes.h"
#include "voices/Pitch.h"
#include "voices/VoiceOperations.h"
#include "voices/VoicePools.h"

namespace Orvanel {

namespace {

// Bit 20 + p of a voice-bit word marks partial p; for example p = 2 gives 0x400000.
constexpr std::uint32_t PartialBit(int p) { return 0x100000u << p; }

// Visits the voices of a list; the next link is taken before the visit, so the
// visit may move the voice to another list.
template <typename F>
void ForEachVoice(ListNode& list, F visit)
{
    // The lists are circular with the list head as sentinel, so the walk ends when it comes back
    // to the head.
    for (ListNode* node = list.next; node != &list;) {
        ListNode* next = node->next;
        visit(*node->OwnerAs<PartialVoice>());
        node = next;
    }
}

void MoveToFront(ListNode& list, PartialVoice& v) noexcept
{
    // Unlinking first lets the voice come from any list, including the one it is put back into.
    v.link.Unlink();
    list.InsertFront(&v.link);
}

void UpdateNeedsControl(NoteVoice& n) noexcept
{
    // The flags are ORed bitwise, so needsControl is 1 while any restrike, repeat or glide is
    // still pending, and 0 otherwise.
    n.needsControl = (n.restrikeDelayPending | n.restrikeFadePending | n.repeatActive | n.glide.active) != 0 ? 1 : 0;
}

void MakeMostRecent(COrvanelWorker& w, NoteVoice& n) noexcept
{
    // Only one note at a time has isMostRecent set; the previous holder also loses its capture.
    if (w.mostRecentNote != nullptr && w.mostRecentNote != &n) {
        w.mostRecentNote->isMostRecent = 0;
        w.mostRecentNote->capture = 0;
    }
    w.mostRecentNote = &n;
    n.isMostRecent = 1;
    n.capture = w.voice.capture;
}

bool RepeatWanted(const COrvanelWorker& w, const Timbre& t) noexcept
{
    // Repeat is off while the arpeggiator runs the timbre. A zero repeat value still counts when a
    // route drives the repeat rate, because modulation can make it nonzero.
    return t.repeatOn != 0 && t.arpeggiateOn == 0 &&
           (t.repeatValue != 0.0f || VoiceConfig(w).timbreRouted[ModDest::kRepeatRate] != 0);
}

// The arpeggiator absorbs a note into its running group.
void AbsorbIntoArpeggio(NoteVoice& n, KeyboardState& kb, const Timbre& t) noexcept
{
    // An absorbed note's stamp ends up one below the group's counter. With exactly two held notes
    // and pattern 3 or 4, the leader's stamp is lowered too.
    n.arpeggioStamp -= 1;
    const int pattern = t.arpeggioPattern;
    if (kb.heldCount == 2 && (pattern == 3 || pattern == 4) && kb.leaderNote != nullptr)
        kb.leaderNote->arpeggioStamp -= 1;
}

// Leadership of the arpeggio or repeat group passes on when its leader goes.
void HandOverLeader(COrvanelWorker& w, NoteVoice& n) noexcept
{
    KeyboardState& kb = *n.keyboard;
    // Only the leader's departure changes anything; other notes leave the group as they are.
    if (kb.leaderNote != &n)
        return;
    NoteVoice* next = nullptr;
    // While n is still held, the next held note after it takes over. The walk skips the list head,
    // so it wraps to the first note, and it finds none when n is the only held note.
    if (n.heldNode.IsLinked()) {
        ListNode* node = n.heldNode.next;
        if (node == &kb.heldNotes)
            node = kb.heldNotes.next;
        if (node != &n.heldNode)
            next = node->OwnerAs<NoteVoice>();
    } else if (!kb.heldNotes.IsEmpty()) {
        next = kb.heldNotes.next->OwnerAs<NoteVoice>();
    }
    kb.leaderNote = next;
    // No held note is left, so the arpeggio stops.
    if (next == nullptr) {
        kb.arpeggioRunning = 0;
        return;
    }
    // A running arpeggio takes its rate from the new leader.
    if (kb.arpeggioRunning)
        UpdateRepeatRate(w, *next);
}

void LeaveHeldNotes(NoteVoice& n) noexcept
{
    // The check keeps heldCount from being lowered twice when a note leaves more than once.
    if (n.heldNode.IsLinked()) {
        n.heldNode.Unlink();
        n.keyboard->heldCount -= 1;
    }
}

void StartRamp(GainRamp& r, const SampleRateBlock& rates) noexcept
{
    // With countdown 0 the ramp starts a new segment on its next run, in 1-ms steps smoothed at 10
    // Hz.
    r.countdown = 0;
    r.interval = rates.samplesPerMs;
    r.intervalF = rates.samplesPerMsF;
    r.step = 1.0f / rates.samplesPerMsF;
    r.coefficient = rates.smoothing10Hz;
    r.active = 1;
}

// Stops a running ramp segment at the present gain, so that the next run starts
// a new segment towards the ramp's final target.
void RestartRamp(GainRamp& r) noexcept
{
    if (r.countdown != 0) {
        r.countdown = 0;
        r.target = r.value;
    }
    r.active = 1;
}

// While a step is running, the level is the current value; once it has finished, it is the target
// it reached.
float EnvelopeLevelNow(const EnvelopeState& e) noexcept { return e.countdown > 0 ? e.value : e.target; }

bool SamplePlayedOut(const PartialVoice& v) noexcept
{
    // Only voices whose carrier plays from a file can be played out; a voice with no oscillators
    // counts as still playing.
    if (!v.partial->playback.carrierIsFile || v.oscillatorCount == 0)
        return false;
    // One oscillator still short of its sample end is enough to keep the voice playing.
    for (int i = 0; i < v.oscillatorCount; ++i)
        if (v.oscillators[i]->samplePosition < v.oscillators[i]->sampleEnd)
            return false;
    return true;
}

// Voice bits for a struck or moved voice: the stages run when some route reads
// a stage's output, otherwise a pending crossfade change is taken at once.
void ApplyVoiceBits(COrvanelWorker& w, NoteVoice& n, PartialVoice& v, std::uint32_t mask) noexcept
{
    std::uint32_t bits = mask;
    const RenderConfigSnapshot& config = VoiceConfig(w);
    // Running the stages recomputes the crossfade along with everything else; otherwise only the
    // crossfade bit is handled here.
    if (config.anyStageModulated) {
        RunVoiceStages(w, v, bits);
    } else if ((bits & 0x4000u) != 0 && (bits & PartialBit(v.partialIndex)) != 0) {
        bits &= ~0x4000u;
        const float crossfade = UpdateCrossfade(w, v);
        // The crossfade source's route bits are added only when its value really changed.
        if (crossfade != v.sourceOutputs[ModSource::kCrossfade]) {
            v.sourceOutputs[ModSource::kCrossfade] = crossfade;
            bits |= config.sourceMask[ModSource::kCrossfade];
        }
    }
    v.dirty.fetch_or(bits);
    // Only bits 0x08 and 0x10 that the stages added beyond the caller's mask are passed on to the
    // note.
    const std::uint32_t noteBits = bits & ~mask & 0x18u;
    if (noteBits != 0)
        n.dirty.fetch_or(noteBits);
}

// Makes n the most recent note, the leader when the keyboard has none, and
// stamps it with the keyboard's arpeggio count.
void JoinKeyboardGroup(COrvanelWorker& w, KeyboardState& kb, NoteVoice& n) noexcept
{
    MakeMostRecent(w, n);
    // The counter goes up only when a new group gets a leader, so the notes that join a running
    // group share its stamp.
    if (kb.leaderNote == nullptr) {
        kb.arpeggioCounter += 1;
        kb.leaderNote = &n;
    }
    n.arpeggioStamp = kb.arpeggioCounter;
}

}  // namespace

void PassLeadership(COrvanelWorker& w, NoteVoice& n) noexcept
{
    // Notes without a keyboard belong to no group.
    if (n.keyboard != nullptr)
        HandOverLeader(w, n);
}

void PushMidiOutNoteOff(COrvanelWorker& w, NoteVoice& n) noexcept
{
    // Key and velocity are masked to 7 bits for the note-off (status 0x80).
    PushMidiOutEvent(w, 3, 0x80, static_cast<std::uint8_t>(n.key & 0x7F), static_cast<std::uint8_t>(n.velocity & 0x7F), 0);
    n.midiOutSent = 0;
    if (n.keyboard != nullptr)
        n.keyboard->midiOutNote = nullptr;
}

void RunVoiceStages(COrvanelWorker& w, PartialVoice& v, std::uint32_t& bits) noexcept
{
    const RenderConfigSnapshot& config = VoiceConfig(w);
    // bits is passed by reference, so each stage sees the bits that earlier stages set or cleared;
    // stage numbers other than 1 to 5 are skipped.
    for (int stage : config.stageOrder) {
        switch (stage) {
        case 1:
            // Same condition as in ApplyVoiceBits: the crossfade is recomputed only when the
            // crossfade bit and this partial's bit are both set.
            if ((bits & PartialBit(v.partialIndex)) != 0 && (bits & 0x4000u) != 0) {
                bits &= ~0x4000u;
                PublishVoiceSourceShort(w, v, ModSource::kCrossfade, UpdateCrossfade(w, v), bits);
            }
            break;
        case 2: VibratoStage(w, v, bits); break;
        case 3: TremoloStage(w, v, bits); break;
        case 4: VolumeEnvelopeStage(w, v, bits); break;
        case 5: IndexEnvelopeStage(w, v, bits); break;
        default: break;
        }
    }
}

NoteVoice* AllocateNoteVoice(COrvanelWorker& w, KeyboardState& kb, Timbre& timbre, int key, int velocity) noexcept
{
    // A key outside 0..127 would index past keyNotes, so it gets no voice, just as when the pool
    // is empty.
    if (w.freeNotes.IsEmpty() || key < 0 || key > 127)
        return nullptr;
    ListNode* node = w.freeNotes.next;
    node->Unlink();
    NoteVoice& n = *node->OwnerAs<NoteVoice>();
    n.state = kNoteHeld;
    // Successive notes on a keyboard get alternating phases 0 and 1.
    n.alternationPhase = kb.alternation;
    n.alternationUsed = 0;
    n.key = key;
    n.velocity = velocity;
    n.oscillatorLayout = timbre.oscillatorLayout;
    n.keyboard = &kb;
    n.timbre = &timbre;
    n.orphaned = 0;
    kb.alternation ^= 1;
    // Every modulation source slot is cleared, then key and velocity are scaled to 0..1; key 64
    // gives about 0.504.
    std::fill(std::begin(n.sourceSlots), std::end(n.sourceSlots), 0.0f);
    n.keySource() = static_cast<float>(key) / 127.0f;
    n.velocitySource() = static_cast<float>(velocity) / 127.0f;
    // Dirty bits left over from the voice's earlier use are dropped.
    n.dirty.exchange(0);
    kb.allNotes.InsertFront(&n.allNode);
    kb.heldNotes.InsertFront(&n.heldNode);
    kb.keyNotes[key].InsertFront(&n.keyNode);
    w.activeNotes.InsertFront(&n.link);
    kb.heldCount += 1;
    return &n;
}

bool StartNote(COrvanelWorker& w, NoteVoice& n) noexcept
{
    KeyboardState& kb = *n.keyboard;
    const Timbre& t = *n.timbre;
    // The group is joined before repeat and arpeggio start, so the stamp and leader are in place
    // when they read them.
    JoinKeyboardGroup(w, kb, n);
    n.restrikeFadePending = 0;
    n.restrikeDelayPending = 0;
    n.repeatActive = 0;
    n.noteClock = 0;
    if (RepeatWanted(w, t))
        StartRepeat(w, n);

    bool absorbed = false;
    if (t.arpeggiateOn != 0) {
        // The first note of a group starts the arpeggio; later notes are absorbed while it runs.
        if (!kb.arpeggioRunning) {
            StartArpeggio(w, n);
        } else {
            AbsorbIntoArpeggio(n, kb, t);
            absorbed = true;
        }
    }
    // The glide starts from the keyboard's last pitch. When no glide runs, UpdateNotePitch sets
    // current to the target; otherwise current is still the starting pitch.
    n.glide.current = kb.lastPitch;
    UpdateNotePitch(w, n);
    // An absorbed note leaves the keyboard's last pitch unchanged.
    if (!absorbed)
        kb.lastPitch = n.glide.current;
    return absorbed;
}

void RenewNote(COrvanelWorker& w, NoteVoice& n) noexcept
{
    KeyboardState& kb = *n.keyboard;
    const Timbre& t = *n.timbre;
    JoinKeyboardGroup(w, kb, n);
    // StartRepeat sets needsControl itself; the else branch must refresh it, because clearing
    // repeatActive may leave nothing to control.
    if (RepeatWanted(w, t)) {
        StartRepeat(w, n);
    } else {
        n.repeatActive = 0;
        UpdateNeedsControl(n);
    }
    // A running arpeggio absorbs the note before its pitch is recorded, so lastPitch stays as it
    // was.
    if (t.arpeggiateOn != 0 && kb.arpeggioRunning) {
        AbsorbIntoArpeggio(n, kb, t);
        return;
    }
    if (t.arpeggiateOn != 0)
        StartArpeggio(w, n);
    kb.lastPitch = n.glide.current;
}

void RestartNote(COrvanelWorker& w, NoteVoice& n, std::uint32_t mask, bool hard) noexcept
{
    RenewNote(w, n);
    RetriggerPartialVoices(w, n, mask, hard);
}

void UpdateNotePitch(COrvanelWorker& w, NoteVoice& n) noexcept
{
    const Timbre& t = *n.timbre;
    const RenderConfigSnapshot& config = VoiceConfig(w);
    GlideState& g = n.glide;
    g.target = TunedKeyPitch(VoiceSettings(w), t, n.key);
    const int mode = t.portamentoMode;
    const float time = t.portamentoTime;
    // A glide runs only when the pitch changes, a portamento mode is set, and a time is set or a
    // route can supply one.
    if (g.target != g.current && mode != 0 && (time != 0.0f || config.timbreRoutedOffset[ModDest::kPortRate] != 0)) {
        float seconds = time;
        float rate = t.portamentoRate;
        if (config.timbreRouted[ModDest::kPortRate]) {
            // A routed time replaces both the seconds and the rate, with rate = 1/seconds (1 when
            // the modulated time is 0).
            seconds = TimbreModulation(w, &n, ModDest::kPortRate, time);
            rate = seconds != 0.0f ? 1.0f / seconds : 1.0f;
        }
        // Glides under 1 ms jump straight to the target.
        if (seconds < 0.001f) {
            g.current = g.target;
            g.active = 0;
            g.countdown = INT_MAX;
        } else {
            const SampleRateBlock& r = w.rates;
            int interval;
            // Short glides use shorter steps. The rate is scaled by the step length over 5 ms (1,
            // 2 or 4 ms gives 0.2, 0.4 or 0.8), so the per-step increment matches the step length.
            if (seconds < 0.01f) {
                interval = r.samplesPerMs;
                rate *= 0.2f;
            } else if (seconds < 0.02f) {
                interval = 2 * r.samplesPerMs;
                rate *= 0.4f;
            } else if (seconds < 0.04f) {
                interval = 4 * r.samplesPerMs;
                rate *= 0.8f;
            } else {
                interval = r.samplesPer5Ms;
            }
            g.interval = interval;
            g.step = 1.0f / static_cast<float>(interval);
            if (mode == 2) {
                g.exponential = 1;
                g.coefficient = OnePoleCoefficient(rate * 0.5f, 200.0f);
            } else {
                g.exponential = 0;
                // Linear glide: each step adds (target − current) × step seconds × rate. At rate
                // 10 with 5-ms steps that is 1/20 of the distance per step, so 20 steps cover 0.1
                // s.
                g.increment = (g.target - g.current) * 0.005f * rate;
            }
            g.active = 1;
            // The first step comes one interval from now.
            g.countdown = interval;
        }
    } else {
        g.current = g.target;
        g.active = 0;
        // INT_MAX keeps an idle glide from counting down.
        g.countdown = INT_MAX;
    }
    UpdateNeedsControl(n);
}

void UpdateRepeatRate(COrvanelWorker& w, NoteVoice& n) noexcept
{
    const Timbre& t = *n.timbre;
    float rate = t.repeatValue;
    // With sync on, the repeat value is scaled by the current beats per second.
    if (t.repeatSync != 0)
        rate *= w.beatsPerSecond.load(std::memory_order_relaxed);
    if (VoiceConfig(w).timbreRouted[ModDest::kRepeatRate])
        rate = TimbreModulation(w, &n, ModDest::kRepeatRate, rate);
    n.repeatRate = rate;
    // A zero rate gets a period of 1 instead of a division by zero.
    n.repeatPeriod = rate != 0.0f ? 1.0 / rate : 1.0;
    n.repeatPhase = w.rates.sampleRateD - rate * 0.5;
    // The group's shared repeat timing follows the note that was last updated.
    if (n.keyboard != nullptr) {
        n.keyboard->repeatRate = n.repeatRate;
        n.keyboard->repeatPeriod = n.repeatPeriod;
        n.keyboard->repeatPhase = n.repeatPhase;
    }
}

void StartRepeat(COrvanelWorker& w, NoteVoice& n) noexcept
{
    UpdateRepeatRate(w, n);
    n.repeatActive = 1;
    // The first countdown is five milliseconds of samples times the rate; with samplesPerMs 44 and
    // rate 4 that gives 44 × 5 × 4 = 880.
    n.repeatCountdown = w.rates.samplesPerMs * 5.0 * n.repeatRate;
    n.needsControl = 1;
}

void StartArpeggio(COrvanelWorker& w, NoteVoice& n) noexcept
{
    KeyboardState& kb = *n.keyboard;
    UpdateRepeatRate(w, n);
    kb.leaderNote = &n;
    // A legato note starts the arpeggio with no wait.
    kb.arpeggioCountdown = n.legatoNote ? 0.0 : w.rates.samplesPerMs * 5.0 * n.repeatRate;
    kb.arpeggioRunning = 1;
    kb.arpeggioRepeat = n.timbre->repeatOn;
    kb.arpeggioDescending = 0;
    w.voice.arpeggioStarted = 1;
}

void AllocatePartialVoices(COrvanelWorker& w, NoteVoice& n, bool silent) noexcept
{
    Timbre& t = *n.timbre;
    const RenderConfigSnapshot& config = VoiceConfig(w);
    for (int p = 0; p < kVoicePartialCount; ++p) {
        Partial& partial = t.partials[p];
        // Partials that are neither audible nor read as a source get no voice; when the pool runs
        // empty, the remaining partials get none either.
        if ((!partial.audible && !config.sourcePartialUsed[p]) || w.freePartials.IsEmpty())
            continue;
        ListNode* node = w.freePartials.next;
        node->Unlink();
        w.freePartialCount.fetch_sub(1);
        PartialVoice& v = *node->OwnerAs<PartialVoice>();
        v.note = &n;
        v.settings = &VoiceSettings(w);
        v.timbre = &t;
        v.partial = &partial;
        v.partialIndex = p;
        v.capture = n.capture;
        n.partialVoices[p] = &v;

        // Oscillators: the timbre's and the partial's chorus detune each double them.
        auto use = [&v](int i, const RelaxedValue<float>* a, const RelaxedValue<float>* b) {
            OscillatorState& o = v.oscillatorStates[i];
            o.pitchOffsetA = a;
            o.pitchOffsetB = b;
            v.oscillators[i] = &o;
        };
        use(0, &t.secondChorusPitch, &partial.secondChorusPitch);
        // The timbre's chorus doubles the oscillators and a nonzero partial chorus doubles them
        // again, giving 1, 2 or 4 oscillators. The gain is 1/count, so the summed level stays the
        // same.
        if (t.chorusPitch != 0.0f) {
            use(1, &t.chorusPitch, &partial.secondChorusPitch);
            if (partial.chorusPitch != 0.0f) {
                use(2, &t.secondChorusPitch, &partial.chorusPitch);
                use(3, &t.chorusPitch, &partial.chorusPitch);
                v.oscillatorCount = 4;
                v.oscillatorGain = 0.25f;
            } else {
                v.oscillatorCount = 2;
                v.oscillatorGain = 0.5f;
            }
        } else if (partial.chorusPitch == 0.0f && config.routedOffset[p][ModDest::kChorus] == 0) {
            v.oscillatorCount = 1;
            v.oscillatorGain = 1.0f;
        } else {
            use(1, &t.secondChorusPitch, &partial.chorusPitch);
            v.oscillatorCount = 2;
            v.oscillatorGain = 0.5f;
        }

        // Silent voices are not started here; RetriggerPartialVoices later finds them with the
        // envelope off and starts them.
        if (silent) {
            v.volumeEnvState.state = kEnvelopeOff;
            n.idleVoices.InsertFront(&v.link);
        } else {
            n.voices.InsertFront(&v.link);
        }
    }
    // Only the sounding voices are started; idle ones are left as they are.
    ForEachVoice(n.voices, [&](PartialVoice& v) { StartPartialVoice(w, v, true); });
}

void StartPartialVoice(COrvanelWorker& w, PartialVoice& v, bool full) noexcept
{
    const SampleRateBlock& rates = w.rates;
    const Partial& partial = *v.partial;
    // A voice without a note is set up as key 60.
    const int key = v.note != nullptr ? v.note->key : 60;

    StartRamp(v.leftRamp, rates);
    StartRamp(v.rightRamp, rates);
    StartRamp(v.indexRamp, rates);
    v.glide.countdown = 0;
    v.glide.interval = rates.samplesPerMs;
    v.glide.step = 1.0f / rates.samplesPerMsF;
    v.glide.active = 0;
    v.glide.exponential = 1;
    v.glide.coefficient = rates.smoothing10HzAtMsRate;

    v.indexKeyAdjust = partial.indexEnvelopeAdjust;
    v.indexKeyFactor = v.indexKeyAdjust != 0.0f ? IndexKeyFactor(v.indexKeyAdjust, key) : 1.0f;
    v.sourceOutputs[ModSource::kVolumeEnvelope] = 0.0f;
    v.sourceOutputs[ModSource::kIndexEnvelope] = 0.0f;
    // A restarted voice refreshes again: a fast release is over.
    v.quickRelease = 0;

    // The key zone must be known before SetupVoiceStages and UpdateVoiceGains read it.
    v.sourceOutputs[ModSource::kKeyZone] = UpdateKeyZone(v);
    SetupVoiceStages(w, v, full);

    UpdateVoiceGains(w, v);
    // Each ramp's target is set to its next target, so the voice begins at its computed gains.
    v.leftRamp.target = v.leftRamp.nextTarget;
    v.rightRamp.target = v.rightRamp.nextTarget;
    v.indexRamp.target = v.indexRamp.nextTarget;

    // The envelopes are restarted before ConfigureVolumeEnvelope and ConfigureIndexEnvelope load
    // the new times and key factors.
    RestartEnvelope(v.volumeEnvState, rates.samplesPerMs);
    RestartEnvelope(v.indexEnvState, rates.samplesPerMs);
    v.decayKeyAdjust = partial.volumeEnvelopeAdjust;
    v.decayKeyFactor = v.decayKeyAdjust != 0.0f ? DecayKeyFactor(v.decayKeyAdjust, key) : 1.0f;
    ConfigureVolumeEnvelope(w, v);
    ConfigureIndexEnvelope(w, v);

    UpdatePartialPitch(w, v);
    // Key offsets of a quantised vibrato are relative to this pitch: their
    // factors are taken now that it is known.
    RefreshQuantisedVibrato(w, v);

    const SamplePlayback& playback = partial.playback;
    v.sampleIncrementScale = playback.fileIncrement;
    // Converts the file increment into the oscillator table's 2^32 phase units. A zero table
    // increment gives 0 instead of a division by zero.
    v.sampleFmScale = playback.carrierTableIncrement != 0.0f
                          ? v.sampleIncrementScale * 4294967296.0f / playback.carrierTableIncrement
                          : 0.0f;
    v.sampleGain = partial.fileGain;
    v.sampleGainIncrement = 0.0f;
    v.sampleGainRamping = 0;
    v.fileIncrementChanged = 0;
    for (int i = 0; i < v.oscillatorCount; ++i) {
        OscillatorState& o = *v.oscillators[i];
        o.carrierLength = playback.carrierTableSize;
        o.modulatorLength = playback.modulatorTableSize;
        o.carrierLengthF = static_cast<float>(o.carrierLength);
        o.modulatorLengthF = static_cast<float>(o.modulatorLength);
        o.carrierLengthInverse = 1.0f / o.carrierLengthF;
        o.modulatorLengthInverse = 1.0f / o.modulatorLengthF;
        // Frequencies are in entries of a 65536 table: scale them to the installed sets.
        o.carrierGain = playback.carrierSizeOver65536;
        o.modulatorGain = playback.modulatorSizeOver65536;
        // Every oscillator restarts at phase 0 and at the start of the sample.
        o.carrierPhase = 0.0f;
        o.modulatorPhase = 0.0f;
        o.samplePosition = 0;
        o.samplePosition2 = 0;
    }
    StartSampleCursors(v);

    // UpdatePartialPitch has set the target; the new voice starts right at its pitch, with no
    // glide.
    v.glide.current = v.glide.target;
    StartFrameWalk(w, v);
    UpdateOscillatorFrequencies(w, v);
    UpdateAnyRampActive(v);
}

void RetriggerPartialVoices(COrvanelWorker& w, NoteVoice& n, std::uint32_t mask, bool hard) noexcept
{
    // Idle voices are moved into voices with their envelope off, so the loop below starts them
    // fresh.
    ForEachVoice(n.idleVoices, [&](PartialVoice& v) {
        v.volumeEnvState.state = kEnvelopeOff;
        MoveToFront(n.voices, v);
    });
    ForEachVoice(n.voices, [&](PartialVoice& v) {
        v.startPending = 0;
        v.releasePending = 0;
        v.capture = n.capture;
        EnvelopeState& vol = v.volumeEnvState;
        const int state = vol.state;
        // Voices still in their delay, switched off, or silent in final decay (level 0 or sample
        // played out) are started fresh.
        if (state == kEnvelopeDelay || state == kEnvelopeOff ||
            (state == kEnvelopeFinalDecay && (EnvelopeLevelNow(vol) == 0.0f || SamplePlayedOut(v)))) {
            StartPartialVoice(w, v, true);
            return;
        }
        if (state != kEnvelopeFinalDecay)
            return;  // attack, decay or sustain: the voice keeps sounding

        // A released voice that still sounds picks up the note's bits and key factors before it is
        // struck again.
        ApplyVoiceBits(w, n, v, mask);
        v.decayKeyAdjust = v.partial->volumeEnvelopeAdjust;
        v.decayKeyFactor = v.decayKeyAdjust != 0.0f ? DecayKeyFactor(v.decayKeyAdjust, n.key) : 1.0f;
        ConfigureVolumeEnvelope(w, v);
        ConfigureIndexEnvelope(w, v);

        EnvelopeState& idx = v.indexEnvState;
        // A short attack (under 0.1 s), or a hard strike, fades the voice for 5 ms and then starts
        // it anew; a longer attack re-attacks from the current level instead.
        if (vol.attackTime < 0.1f || hard) {
            // Fade for 5 ms and start again (after the delay when there is one).
            if (vol.delaySamples > 0) {
                n.restrikeDelayPending = 1;
                v.releasePending = 1;
                v.releaseTime = n.noteClock + vol.delaySamples;
            } else {
                CutEnvelope(vol);
            }
            n.restrikeFadePending = 1;
            v.startPending = 1;
            v.needsStart = 1;
            // The restart comes 5 ms plus the delay after the note clock; with samplesPerMs 48 and
            // no delay that is noteClock + 240.
            v.startTime = n.noteClock + 5 * w.rates.samplesPerMs + vol.delaySamples;
            UpdateNeedsControl(n);
            return;
        }

        // Attack again from the current level.
        auto restartIndexFromDelay = [&idx] {
            StopEnvelopeStep(idx);
            idx.active = 1;
            idx.state = kEnvelopeDelay;
            idx.position = 0;
            idx.target = 0.0f;
        };
        if (vol.delaySamples == 0) {
            StopEnvelopeStep(vol);
            vol.active = 1;
            vol.attackSteps = 0;
            vol.peakReached = 0;
            vol.state = kEnvelopeAttack;
            // The index envelope re-attacks along with the volume only when it has no delay of its
            // own; otherwise it restarts from its delay when off, or waits for its delay when
            // still sounding.
            if (idx.delaySamples == 0) {
                StopEnvelopeStep(idx);
                idx.active = 1;
                idx.attackSteps = 0;
                idx.peakReached = 0;
                idx.state = kEnvelopeAttack;
            } else if (idx.state == kEnvelopeOff) {
                restartIndexFromDelay();
            } else {
                idx.reattackElapsed = 0;
                idx.reattackPending = 1;
            }
        } else {
            // The release goes on until the delay has passed, then the attack starts.
            vol.reattackElapsed = 0;
            vol.reattackPending = 1;
            // The index envelope's delay is extended by the volume delay, so both re-attacks start
            // together.
            idx.delaySamples += vol.delaySamples;  // until its next configuration
            if (idx.state == kEnvelopeOff) {
                restartIndexFromDelay();
            } else {
                idx.reattackElapsed = 0;
                idx.reattackPending = 1;
            }
        }
    });
}

void TransferPartialVoices(COrvanelWorker& w, NoteVoice& to, std::uint32_t mask, NoteVoice& from) noexcept
{
    // Both notes' partialVoices arrays are updated, so each voice belongs to exactly one of the
    // two notes.
    auto adopt = [&](PartialVoice& v) {
        v.note = &to;
        from.partialVoices[v.partialIndex] = nullptr;
        to.partialVoices[v.partialIndex] = &v;
    };
    ForEachVoice(from.idleVoices, [&](PartialVoice& v) {
        MoveToFront(to.idleVoices, v);
        adopt(v);
    });
    ForEachVoice(from.voices, [&](PartialVoice& v) {
        MoveToFront(to.voices, v);
        adopt(v);
    });

    // Voices keep their envelope stages; only the key-dependent values are recomputed for the new
    // key.
    const RenderConfigSnapshot& config = VoiceConfig(w);
    ForEachVoice(to.voices, [&](PartialVoice& v) {
        if (v.note != &to)
            return;
        const std::uint32_t partialBit = PartialBit(v.partialIndex);
        const float zone = UpdateKeyZone(v);
        if (zone != v.sourceOutputs[ModSource::kKeyZone]) {
            v.sourceOutputs[ModSource::kKeyZone] = zone;
            v.dirty.fetch_or(config.sourceMask[ModSource::kKeyZone]);
        }
        ApplyVoiceBits(w, to, v, mask);
        UpdatePartialPitch(w, v);
        if (!v.glide.active) {
            v.glide.current = v.glide.target;
            // The frequency update is skipped when the mask carries 0x200 together with this
            // partial's bit.
            if (!((mask & 0x200u) != 0 && (mask & partialBit) != 0))
                UpdateOscillatorFrequencies(w, v);
        }
        if (v.indexKeyAdjust != 0.0f) {
            v.indexKeyFactor = IndexKeyFactor(v.indexKeyAdjust, to.key);
            // Gains are recomputed for the new index key factor, but the left and right next
            // targets are put back, so only the index ramp moves, starting a new segment from its
            // present gain.
            if (!((mask & 0x100u) != 0 && (mask & partialBit) != 0)) {
                const float left = v.leftRamp.nextTarget, right = v.rightRamp.nextTarget;
                UpdateVoiceGains(w, v);
                v.leftRamp.nextTarget = left;
                v.rightRamp.nextTarget = right;
                RestartRamp(v.indexRamp);
            }
        }
        if (v.decayKeyAdjust != 0.0f)
            v.decayKeyFactor = DecayKeyFactor(v.decayKeyAdjust, to.key);
        UpdateAnyRampActive(v);
    });

    // Pending restrike work and the note clock move with the voices; the old note is left with no
    // pending work and its glide finished.
    to.restrikeFadePending = from.restrikeFadePending;
    to.restrikeDelayPending = from.restrikeDelayPending;
    to.noteClock = from.noteClock;
    from.restrikeFadePending = 0;
    from.restrikeDelayPending = 0;
    if (from.glide.active) {
        from.glide.current = from.glide.target;
        from.glide.active = 0;
        from.glide.countdown = INT_MAX;
    }
    UpdateNeedsControl(to);
    UpdateNeedsControl(from);
}

void ReleaseNote(COrvanelWorker& w, NoteVoice& n, bool fast) noexcept
{
    // Leadership is handed over while n is still in the held list, since HandOverLeader uses its
    // place there to find the next note.
    PassLeadership(w, n);
    LeaveHeldNotes(n);
    n.restrikeFadePending = 0;
    n.restrikeDelayPending = 0;
    n.repeatActive = 0;
    // With restrike and repeat cleared, only a running glide still needs control steps.
    n.needsControl = n.glide.active;
    ReleasePartialVoices(w, n, fast, true);
}

void ReleasePartialVoices(COrvanelWorker& w, NoteVoice& n, bool fast, bool all) noexcept
{
    // A note-off is sent first for an outstanding MIDI-out note-on.
    if (n.midiOutSent)
        PushMidiOutNoteOff(w, n);
    ForEachVoice(n.voices, [&](PartialVoice& v) {
        v.startPending = 0;
        v.releasePending = 0;
        ComputeReleaseTimes(w, v, fast);
        // When the loop has no decay, the sample plays on to its end. Oscillators already inside a
        // loop crossfade keep looping until it ends.
        if (all && v.loopOn && v.partial->values[PartialIndex::FileLoopDecay].Load() == 0.0f) {
            // The sample plays on to its end instead of looping.
            v.loopOn = 0;
            v.loopFlag2 = 0;
            v.loopCrossfade = 0;
            v.loopEnd = v.partial->playback.loopPositions[0];   // the play end
            v.loopLength = 0;
            for (int i = 0; i < v.oscillatorCount; ++i) {
                OscillatorState& o = *v.oscillators[i];
                if (!o.inLoopCrossfade) {
                    o.looping = 0;
                    o.sampleEnd = v.loopEnd;
                }
            }
        }
        if (all && v.blendPath)
            ReleaseSecondaryCursors(w, v);
        const FinalDecayEntry volume = EnterFinalDecay(v.volumeEnvState);
        // A voice whose volume envelope was still in its delay, or already off, never sounded, so
        // it goes back to the idle list.
        if (volume == FinalDecayEntry::InDelay || volume == FinalDecayEntry::Off) {
            MoveToFront(n.idleVoices, v);
            return;
        }
        // An index envelope still in its delay is switched off rather than released.
        if (EnterFinalDecay(v.indexEnvState) == FinalDecayEntry::InDelay)
            SwitchEnvelopeOff(v.indexEnvState);
    });
}

void ResumeNote(COrvanelWorker& w, NoteVoice& n) noexcept
{
    MakeMostRecent(w, n);
    KeyboardState& kb = *n.keyboard;
    // The note glides again from the keyboard's last pitch, which then becomes the note's current
    // pitch.
    n.glide.current = kb.lastPitch;
    UpdateNotePitch(w, n);
    kb.lastPitch = n.glide.current;
}

void ScheduleRestrike(COrvanelWorker& w, NoteVoice& n) noexcept
{
    const int fiveMs = 5 * w.rates.samplesPerMs;
    auto delayOf = [&](const PartialVoice& v) {
        const float delay = v.partial->volumeEnvelope[EnvDelay];
        // A delay that is zero, negative or NaN counts as none.
        if (!(delay > 0.0f))
            return 0;
        float d = delay;
        if (PartialRouted(w, v.partialIndex, ModDest::kVEnvDelay))
            d = VoiceModulation(w, v, ModDest::kVEnvDelay, delay);
        // Seconds are turned into whole samples and clamped at 0; 0.01 s at 48000 Hz gives 480.
        return std::max(static_cast<int>(d * w.rates.sampleRate), 0);
    };
    auto schedule = [&](PartialVoice& v, int d) {
        n.restrikeFadePending = 1;
        v.startPending = 1;
        v.needsStart = 1;
        // Each start is 5 ms plus the voice's delay after the note clock.
        v.startTime = fiveMs + n.noteClock + d;
    };
    ForEachVoice(n.idleVoices, [&](PartialVoice& v) { schedule(v, delayOf(v)); });
    ForEachVoice(n.voices, [&](PartialVoice& v) {
        const int d = delayOf(v);
        v.startPending = 0;
        const int state = v.volumeEnvState.state;
        // Voices still in their delay or off are reset, moved to idle, and scheduled like the idle
        // ones.
        if (state == kEnvelopeDelay || state == kEnvelopeOff) {
            v.volumeEnvState.state = kEnvelopeOff;
            MoveToFront(n.idleVoices, v);
            schedule(v, d);
            return;
        }
        // A voice with a delay keeps sounding until releaseTime and is not marked for a start.
        if (d > 0) {
            n.restrikeDelayPending = 1;
            v.releasePending = 1;
            v.needsStart = 0;
            v.releaseTime = d + n.noteClock;
            return;
        }
        // Without a delay, the envelope is cut now and the start is scheduled, but needsStart,
        // which schedule set, is cleared again for this once-sounding voice.
        CutEnvelope(v.volumeEnvState);
        schedule(v, d);
        v.needsStart = 0;
    });
    // needsControl is refreshed last, once every voice has set its pending flags.
    UpdateNeedsControl(n);
}

}  // namespace Orvanel

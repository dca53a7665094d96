/*
 * Tests for note and partial voice allocation on a live COrvanelWorker at 44100 Hz. Notes are
 * taken from fixed pools with AllocateNoteVoice, started with StartNote and given partial voices
 * with AllocatePartialVoices. They are then released, retriggered, transferred or freed. The tests
 * drive envelopes by hand with StepEnvelope and AdvanceEnvelope instead of rendering, and check
 * list lengths, pool counts, envelope states, glides and gains. The worker thread is observed only
 * through the pending pool it prepares, which a RenderBlock call takes over.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "voices/ModulationRoutes.h"
#include "voices/Pitch.h"
#include "voices/VoiceAllocation.h"
#include "voices/VoiceOperations.h"
#include "voices/VoicePools.h"

namespace Orvanel {
namespace {

// Counts the nodes of a circular list whose head is a sentinel. An empty list has head.next ==
// &head and gives 0.
int Length(const ListNode& head)
{
    int n = 0;
    for (const ListNode* node = head.next; node != &head; node = node->next)
        ++n;
    return n;
}

class VoiceAllocationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<COrvanelWorker>();
        // Every test needs the worker, so a failed start ends the test at once.
        ASSERT_FALSE(engine->WorkerStartFailed());
        engine->SetSampleRate(44100.0f);
        RenderBlock();  // takes the voice reset that a new sample rate requests
        timbre = std::make_unique<Timbre>();
    }

    void TearDown() override
    {
        engine->Detach();
        engine.reset();
    }

    void MakeAudible(int partials)
    {
        // Full volume makes each of the first partials audible. UpdatePartial refreshes the fields
        // derived from that value.
        for (int p = 0; p < partials; ++p) {
            timbre->partials[p].values[PartialIndex::Volume] = 1.0f;
            UpdatePartial(timbre->partials[p]);
        }
    }

    void RenderBlock()
    {
        float left[32], right[32];
        engine->Render(left, right, 32);
    }

    NoteVoice* Play(int key, int velocity = 100)
    {
        // Mirrors a note-on. Null means no note record was handed out. StartNote's result says
        // whether the note was absorbed, and that decides how its partial voices are set up.
        NoteVoice* n = AllocateNoteVoice(*engine, engine->voice.keyboard, *timbre, key, velocity);
        if (n == nullptr)
            return nullptr;
        const bool absorbed = StartNote(*engine, *n);
        AllocatePartialVoices(*engine, *n, absorbed);
        return n;
    }

    void Free(NoteVoice& n)
    {
        // The note is taken off its active list before its records go back to the free pools.
        n.link.Unlink();
        FreeNoteVoice(*engine, n);
    }

    // Steps a voice's volume envelope as the renderer would, for `samples` samples.
    static void RunVolumeEnvelope(PartialVoice& v, int samples)
    {
        EnvelopeState& e = v.volumeEnvState;
        for (int i = 0; i < samples; ++i) {
            // A stage may last zero samples, so up to 8 stage steps may run before each one-sample
            // advance. The guard stops an envelope that never sets a countdown from looping
            // forever.
            for (int guard = 0; e.active && e.countdown == 0 && guard < 8; ++guard)
                StepEnvelope(e);
            AdvanceEnvelope(e, 1);
        }
    }

    std::unique_ptr<COrvanelWorker> engine;
    std::unique_ptr<Timbre> timbre;
};

TEST_F(VoiceAllocationTest, ThousandNotesFitTheThousandAndFirstIsRefusedAndFreeingRestoresThePools)
{
    MakeAudible(1);
    std::vector<NoteVoice*> notes;
    for (int i = 0; i < 1000; ++i) {
        // i % 128 keeps keys in MIDI range, so each key is struck several times and duplicate keys
        // are allowed.
        NoteVoice* n = Play(i % 128);
        ASSERT_NE(n, nullptr) << i;
        notes.push_back(n);
    }
    // 1000 notes with one audible partial each use up both pools, so note 1001 is refused.
    EXPECT_EQ(Play(60), nullptr);
    EXPECT_EQ(Length(engine->freeNotes), 0);
    EXPECT_EQ(Length(engine->activeNotes), 1000);
    EXPECT_EQ(engine->freePartialCount.load(), 0);
    EXPECT_EQ(engine->voice.keyboard.heldCount, 1000);

    // Freeing every note must refill both free lists to 1000, clear the held count and the key
    // list, and reset the most-recent-note pointer.
    for (NoteVoice* n : notes)
        Free(*n);
    EXPECT_EQ(Length(engine->freeNotes), 1000);
    EXPECT_EQ(Length(engine->freePartials), 1000);
    EXPECT_EQ(engine->freePartialCount.load(), 1000);
    EXPECT_EQ(engine->voice.keyboard.heldCount, 0);
    EXPECT_TRUE(engine->voice.keyboard.allNotes.IsEmpty());
    EXPECT_EQ(engine->mostRecentNote, nullptr);
    // The next note-on succeeds again.
    EXPECT_NE(Play(60), nullptr);
}

TEST_F(VoiceAllocationTest, FirstRecordsTakenAreTheLastBuilt)
{
    MakeAudible(1);
    NoteVoice* n = Play(60);
    ASSERT_NE(n, nullptr);
    // The first note record and partial record handed out are element 999 of their pools, so each
    // free list has its last-built record at the front.
    EXPECT_EQ(n, &engine->notePool[999]);
    EXPECT_EQ(n->partialVoices[0], &engine->partialPool[999]);
}

TEST_F(VoiceAllocationTest, WorkerRefillsOnceWhenFewerThanFiveHundredAreFree)
{
    MakeAudible(1);
    // 501 plays leave 499 free partial records, one below the threshold of 500.
    for (int i = 0; i < 501; ++i)
        ASSERT_NE(Play(i % 128), nullptr);
    ASSERT_EQ(engine->freePartialCount.load(), 499);

    // Waits up to 5 s, polling every millisecond, for the worker thread to publish a pending pool.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (engine->pendingPartialPool.load() == nullptr && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_NE(engine->pendingPartialPool.load(), nullptr);
    // Several more polls of the worker: nothing more while the block waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Exactly one extra pool exists and the free count has not grown, because the pool is only
    // spliced in by a render block.
    EXPECT_EQ(engine->extraPartialPools.size(), 1u);
    EXPECT_EQ(engine->freePartialCount.load(), 499);

    RenderBlock();
    EXPECT_EQ(engine->pendingPartialPool.load(), nullptr);
    // The render block splices in the pending pool of 1000: 499 + 1000 = 1499, confirmed both by
    // the counter and by walking the list.
    EXPECT_EQ(engine->freePartialCount.load(), 1499);
    EXPECT_EQ(Length(engine->freePartials), 1499);
}

TEST_F(VoiceAllocationTest, SilentPartialsGetNoVoiceAndAbsorbedNotesWaitSilently)
{
    MakeAudible(3);
    NoteVoice* n = Play(60);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(Length(n->voices), 3);
    // partialVoices has 12 slots, and only the three audible partials get one.
    for (int p = 0; p < 12; ++p)
        EXPECT_EQ(n->partialVoices[p] != nullptr, p < 3) << p;
    EXPECT_EQ(engine->freePartialCount.load(), 997);

    // This note skips StartNote and is passed absorbed = true, so its three voices wait on
    // idleVoices with their volume envelopes off.
    NoteVoice* silent = AllocateNoteVoice(*engine, engine->voice.keyboard, *timbre, 62, 100);
    AllocatePartialVoices(*engine, *silent, true);
    EXPECT_EQ(Length(silent->voices), 0);
    EXPECT_EQ(Length(silent->idleVoices), 3);
    EXPECT_EQ(silent->partialVoices[0]->volumeEnvState.state, kEnvelopeOff);

    // A fresh timbre has every partial at volume 0, so the note gets no voices, active or idle.
    timbre = std::make_unique<Timbre>();  // nothing audible
    NoteVoice* none = Play(64);
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->voices.IsEmpty());
    EXPECT_TRUE(none->idleVoices.IsEmpty());
}

TEST_F(VoiceAllocationTest, ChorusSettingsGiveOneTwoOrFourOscillators)
{
    struct Case {
        const char* name;
        float timbreChorus, partialChorus;  // normalised coarse values; 0.0625 is ratio 1 (no detune)
        int oscillators;
        float gain;
    };
    // A coarse chorus of 0.0625 means no detune. Any other value, on the timbre or on the partial,
    // doubles the oscillators, and oscillatorGain is 1 divided by their count.
    const Case cases[] = {
        {"no chorus", 0.0625f, 0.0625f, 1, 1.0f},
        {"partial chorus", 0.0625f, 0.07f, 2, 0.5f},
        {"timbre chorus", 0.07f, 0.0625f, 2, 0.5f},
        {"both", 0.07f, 0.07f, 4, 0.25f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timbre = std::make_unique<Timbre>();
        MakeAudible(1);
        timbre->values[TimbreIndex::ChorusC] = c.timbreChorus;
        UpdateTimbreTuning(*timbre);
        timbre->partials[0].values[PartialIndex::ChorusC] = c.partialChorus;
        UpdatePartialPitch(timbre->partials[0]);
        NoteVoice* n = Play(60);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->partialVoices[0]->oscillatorCount, c.oscillators);
        EXPECT_EQ(n->partialVoices[0]->oscillatorGain, c.gain);
        // Each row frees its note, so the next row starts with full pools.
        Free(*n);
    }
}

TEST_F(VoiceAllocationTest, NotePitchFollowsTheKeyAndGlidesWithPortamento)
{
    MakeAudible(1);
    NoteVoice* a = Play(69);
    ASSERT_NE(a, nullptr);
    // Key 69 maps to pitch 4864 and plays without a glide because portamento is off.
    EXPECT_FLOAT_EQ(a->glide.target, 4864.0f);
    EXPECT_FLOAT_EQ(a->glide.current, 4864.0f);
    EXPECT_EQ(a->glide.active, 0);
    EXPECT_FLOAT_EQ(a->partialVoices[0]->glide.target, 4864.0f + timbre->partials[0].pitchOffset);

    // Linear portamento of 0.1 s: 5-ms steps, each 0.005 × rate of the distance.
    timbre->values[TimbreIndex::PortOnOff] = 1.0f;
    UpdateTimbrePerformance(*timbre);
    ASSERT_EQ(timbre->portamentoMode.Load(), 1);
    ASSERT_NEAR(timbre->portamentoTime.Load(), 0.1f, 1e-6f);
    NoteVoice* b = Play(81);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->glide.active, 1);
    // 220 samples is 5 ms. Key 81 is 12 keys above 69, or 1024 units, so each step covers 1024 ×
    // 0.005 × 10 = 51.2 units and 20 steps span the 0.1 s.
    EXPECT_EQ(b->glide.interval, 220);
    EXPECT_FLOAT_EQ(b->glide.current, 4864.0f);
    EXPECT_FLOAT_EQ(b->glide.target, 4864.0f + 1024.0f);
    EXPECT_NEAR(b->glide.increment, 1024.0f * 0.005f * 10.0f, 1e-3f);
    // The gliding note asks for control updates.
    EXPECT_EQ(b->needsControl, 1);
}

TEST_F(VoiceAllocationTest, StrikingAgainKeepsSoundingVoicesAndReattacksOrRestartsReleasedOnes)
{
    MakeAudible(1);
    Partial& partial = timbre->partials[0];
    NoteVoice* n = Play(60);
    PartialVoice& v = *n->partialVoices[0];
    RunVolumeEnvelope(v, 400);  // the 3.65-ms attack, then sustain at the peak
    ASSERT_EQ(v.volumeEnvState.state, kEnvelopeSustain);

    // Sounding: nothing changes.
    RetriggerPartialVoices(*engine, *n, 0, false);
    EXPECT_EQ(v.volumeEnvState.state, kEnvelopeSustain);
    EXPECT_EQ(v.startPending, 0);

    // Released with the default 3-ms attack: fade and start again 5 ms later.
    n->state = kNoteReleased;
    ReleaseNote(*engine, *n, false);
    ASSERT_EQ(v.volumeEnvState.state, kEnvelopeFinalDecay);
    RunVolumeEnvelope(v, 200);
    // A fixed note clock makes the restart time checkable: 1000 plus 5 ms, which is 220 samples.
    n->noteClock = 1000;
    RetriggerPartialVoices(*engine, *n, 0, false);
    EXPECT_EQ(v.volumeEnvState.state, kEnvelopeFinalDecay);
    EXPECT_EQ(v.volumeEnvState.countdown, 3 * 44);  // the cut: three steps to 0
    EXPECT_EQ(v.startPending, 1);
    EXPECT_EQ(v.startTime, 1000 + 5 * 44);
    // The note records the pending fade and asks for control updates.
    EXPECT_EQ(n->restrikeFadePending, 1);
    EXPECT_EQ(n->needsControl, 1);

    // Released with an attack of 0.1 s or more: attack again from the level reached.
    partial.values[PartialIndex::VEnvAttack] = 0.5f;  // 0.5 s
    UpdatePartialVolumeEnvelope(partial);
    NoteVoice* m = Play(64);
    PartialVoice& u = *m->partialVoices[0];
    // 30000 samples, about 0.68 s, runs past the 0.5-s attack before the release.
    RunVolumeEnvelope(u, 30000);
    ReleaseNote(*engine, *m, false);
    RunVolumeEnvelope(u, 300);
    const float level = u.volumeEnvState.value;
    ASSERT_GT(level, 0.0f);
    RetriggerPartialVoices(*engine, *m, 0, false);
    EXPECT_EQ(u.volumeEnvState.state, kEnvelopeAttack);
    // No cut happens here. The attack's target equals the level reached, the first step holds the
    // value at that level with a positive increment, and no delayed start is scheduled.
    EXPECT_EQ(u.volumeEnvState.target, level);
    EXPECT_EQ(u.startPending, 0);
    StepEnvelope(u.volumeEnvState);
    EXPECT_EQ(u.volumeEnvState.value, level);
    EXPECT_GT(u.volumeEnvState.increment, 0.0f);
}

// Mode 3: pressing B while A is held moves A's voices to B without striking
// them; releasing B moves them back to A. Envelope stages and positions stay.
TEST_F(VoiceAllocationTest, LegatoTransfersKeepEnvelopeStages)
{
    MakeAudible(2);
    KeyboardState& kb = engine->voice.keyboard;
    NoteVoice* a = Play(60);
    // A is marked as the held mono legato note and made current before the second key arrives.
    a->monoNote = a->legatoNote = 1;
    kb.currentNote = a;
    PartialVoice* v0 = a->partialVoices[0];
    PartialVoice* v1 = a->partialVoices[1];
    RunVolumeEnvelope(*v0, 20);  // still in its attack
    RunVolumeEnvelope(*v1, 120);  // holding its peak
    const EnvelopeState before0 = v0->volumeEnvState;
    const EnvelopeState before1 = v1->volumeEnvState;

    NoteVoice* b = AllocateNoteVoice(*engine, kb, *timbre, 64, 90);
    b->monoNote = b->legatoNote = 1;
    // StartNote returns false for B, so B is not absorbed; its voices come from A by transfer.
    ASSERT_FALSE(StartNote(*engine, *b));
    TransferPartialVoices(*engine, *b, 0, *a);
    kb.currentNote = b;

    EXPECT_TRUE(a->voices.IsEmpty());
    EXPECT_EQ(a->partialVoices[0], nullptr);
    EXPECT_EQ(b->partialVoices[0], v0);
    EXPECT_EQ(b->partialVoices[1], v1);
    EXPECT_EQ(v0->note, b);
    // Stage, position, countdown and value must be identical after the move, for both the
    // attacking voice and the one at its peak.
    for (const auto& [voice, before] : {std::pair{v0, &before0}, std::pair{v1, &before1}}) {
        EXPECT_EQ(voice->volumeEnvState.state, before->state);
        EXPECT_EQ(voice->volumeEnvState.position, before->position);
        EXPECT_EQ(voice->volumeEnvState.countdown, before->countdown);
        EXPECT_EQ(voice->volumeEnvState.value, before->value);
    }
    // The pitch moved to the new key.
    EXPECT_FLOAT_EQ(v0->glide.target, TunedKeyPitch(VoiceSettings(*engine), *timbre, 64) + timbre->partials[0].pitchOffset);
    // Both keys still count as held.
    EXPECT_EQ(kb.heldCount, 2);

    // Releasing B returns the sound to A, which is still held.
    ResumeNote(*engine, *a);
    // A is resumed before the voices move back. B is then unlinked and freed, as a released key
    // would be.
    TransferPartialVoices(*engine, *a, 0, *b);
    kb.currentNote = a;
    b->link.Unlink();
    FreeNoteVoice(*engine, *b);
    EXPECT_EQ(a->partialVoices[0], v0);
    EXPECT_EQ(v0->volumeEnvState.state, before0.state);
    EXPECT_EQ(v0->volumeEnvState.position, before0.position);
    EXPECT_EQ(kb.heldCount, 1);
    EXPECT_FLOAT_EQ(v0->glide.target, TunedKeyPitch(VoiceSettings(*engine), *timbre, 60) + timbre->partials[0].pitchOffset);

    // Releasing A then releases the sound.
    a->state = kNoteReleased;
    ReleaseNote(*engine, *a, false);
    EXPECT_EQ(v0->volumeEnvState.state, kEnvelopeFinalDecay);
    EXPECT_EQ(v1->volumeEnvState.state, kEnvelopeFinalDecay);
    // Releasing the last held note clears the held count and the leader.
    EXPECT_EQ(kb.heldCount, 0);
    EXPECT_EQ(kb.leaderNote, nullptr);
}

TEST_F(VoiceAllocationTest, ReleaseDuringDelayParksTheVoice)
{
    MakeAudible(1);
    // A delay of 0.5 keeps the voice in its delay stage after 10 samples.
    timbre->partials[0].values[PartialIndex::VEnvDelay] = 0.5f;
    UpdatePartialVolumeEnvelope(timbre->partials[0]);
    NoteVoice* n = Play(60);
    PartialVoice* v = n->partialVoices[0];
    RunVolumeEnvelope(*v, 10);
    ASSERT_EQ(v->volumeEnvState.state, kEnvelopeDelay);
    ReleaseNote(*engine, *n, false);
    EXPECT_TRUE(n->voices.IsEmpty());
    // The parked voice is moved to the front of idleVoices.
    EXPECT_EQ(n->idleVoices.next, &v->link);
}

TEST_F(VoiceAllocationTest, FastReleaseLimitsTheVolumeReleaseToAQuarterSecond)
{
    MakeAudible(1);
    timbre->partials[0].values[PartialIndex::VEnvFDecay] = 0.9f;  // several seconds
    timbre->partials[0].values[PartialIndex::IEnvFDecay] = 0.9f;
    UpdatePartialIndexEnvelope(timbre->partials[0]);
    UpdatePartialVolumeEnvelope(timbre->partials[0]);
    NoteVoice* n = Play(60);
    PartialVoice* v = n->partialVoices[0];
    RunVolumeEnvelope(*v, 500);
    ReleaseNote(*engine, *n, true);
    // A fast release caps only the volume release, at 0.25 s, and marks the voice as a quick
    // release. The index envelope keeps its longer release.
    EXPECT_FLOAT_EQ(v->volumeEnvState.releaseTime, 0.25f);
    EXPECT_EQ(v->quickRelease, 1);
    EXPECT_GT(v->indexEnvState.releaseTime, 0.25f);
}

}  // namespace
}  // namespace Orvanel

namespace Orvanel {
namespace {

TEST_F(VoiceAllocationTest, StartedVoiceTakesTheGainsOfItsPartial)
{
    // Partial at full volume (0 dB), overall -6 dB, timbre -10 dB, centred:
    // each side 10^(-16/20) × cos(π/4).
    MakeAudible(1);
    NoteVoice* n = Play(69);
    const PartialVoice& v = *n->partialVoices[0];
    // 0.50118723 is -6 dB, 0.31622777 is -10 dB and 0.70710678 is cos(π/4). Their product is about
    // 0.11207.
    const float expected = 0.50118723f * 0.31622777f * 0.70710678f;
    EXPECT_NEAR(v.leftRamp.nextTarget, expected, 1e-5f);
    EXPECT_NEAR(v.rightRamp.nextTarget, expected, 1e-5f);
    // The ramps start with target already equal to nextTarget and step every 44 samples (1 ms).
    EXPECT_EQ(v.leftRamp.target, v.leftRamp.nextTarget);
    EXPECT_EQ(v.leftRamp.active, 1);
    EXPECT_EQ(v.leftRamp.interval, 44);
    EXPECT_EQ(v.volumeEnvState.state, kEnvelopeDelay);
    EXPECT_EQ(v.volumeEnvState.active, 1);
    // The envelope begins in its delay stage with a zero countdown, so the next StepEnvelope call
    // acts at once.
    EXPECT_EQ(v.volumeEnvState.countdown, 0);
    EXPECT_EQ(v.sourceOutputs[ModSource::kKeyZone], 1.0f);
    // The oscillator runs at the key's frequency (historic intonation at A4).
    EXPECT_NEAR(v.oscillators[0]->carrierFrequency * 44100.0f / 65536.0f, 439.99f, 0.01f);
}

TEST_F(VoiceAllocationTest, AlternatingTremoloInvertsEveryOtherNote)
{
    MakeAudible(1);
    Partial& partial = timbre->partials[0];
    // Full depth, alternation on and a square wave, so consecutive notes get opposite polarity.
    partial.values[PartialIndex::TremoloDepth] = 1.0f;
    partial.values[PartialIndex::TremoloAlt] = 1.0f;
    partial.values[PartialIndex::TremoloWave] = 1.0f;  // square
    UpdatePartialTremolo(partial);
    NoteVoice* first = Play(60);
    NoteVoice* second = Play(62);
    const TremoloState& a = first->partialVoices[0]->tremolo;
    const TremoloState& b = second->partialVoices[0]->tremolo;
    EXPECT_EQ(a.active, 1);
    EXPECT_EQ(first->alternationUsed, 1);
    EXPECT_EQ(second->alternationUsed, 1);
    EXPECT_NE(a.invert, b.invert);
    // Opposite polarity: one starts where the square is high, the other where it is low.
    EXPECT_NEAR(a.output + b.output, 1.0f, 1e-6f);
    // Opposite polarity also gives the two voices different starting left targets.
    EXPECT_NE(a.leftTarget, b.leftTarget);
}

TEST_F(VoiceAllocationTest, VibratoStartsOnlyWhenWantedAndStepsByItsRule)
{
    MakeAudible(2);
    Partial& deep = timbre->partials[1];
    deep.values[PartialIndex::VibratoCDepth] = 0.6f;  // 1.6 semitones: 1-ms steps
    UpdatePartialVibrato(deep);
    NoteVoice* n = Play(60);
    const PartialVoice& still = *n->partialVoices[0];
    const PartialVoice& moving = *n->partialVoices[1];
    EXPECT_EQ(still.vibrato.active, 0);
    EXPECT_EQ(still.vibrato.carrierFactor, 1.0f);
    // A partial without vibrato leaves its state inactive, its factor at 1 and its vibrato source
    // output at 0.5.
    EXPECT_EQ(still.sourceOutputs[ModSource::kVibrato], 0.5f);
    EXPECT_EQ(moving.vibrato.active, 1);
    // The 1-ms steps come from the depth being above a semitone.
    EXPECT_EQ(moving.vibrato.interval, 44);
    EXPECT_EQ(moving.vibrato.running, 1);
}

}  // namespace
}  // namespace Orvanel

namespace Orvanel {
namespace {

TEST_F(VoiceAllocationTest, RepeatStrikeCutsSoundingVoicesOrWaitsOutTheirDelay)
{
    MakeAudible(2);
    Partial& delayed = timbre->partials[1];
    delayed.values[PartialIndex::VEnvDelay] = 0.25f;  // kTimeCurve at 312: 0.075 s
    UpdatePartialVolumeEnvelope(delayed);
    // The delay in samples is about 0.075 × 44100 ≈ 3307.
    const int delay = static_cast<int>(delayed.volumeEnvelope[EnvDelay].Load() * 44100.0f);
    ASSERT_GT(delay, 0);
    NoteVoice* n = Play(60);
    PartialVoice& plain = *n->partialVoices[0];
    PartialVoice& waiting = *n->partialVoices[1];
    RunVolumeEnvelope(plain, 400);
    RunVolumeEnvelope(waiting, delay + 100);  // inside its 161-sample attack
    ASSERT_EQ(plain.volumeEnvState.state, kEnvelopeSustain);
    ASSERT_EQ(waiting.volumeEnvState.state, kEnvelopeAttack);
    // A fixed note clock makes the scheduled times checkable.
    n->noteClock = 5000;

    // The sounding voice is cut and restarts 220 samples (5 ms) later. The voice still inside its
    // attack is not cut; it gets a release at 5000 + delay and stays in its attack until then.
    ScheduleRestrike(*engine, *n);
    EXPECT_EQ(plain.volumeEnvState.state, kEnvelopeFinalDecay);  // cut: three steps to 0
    EXPECT_EQ(plain.startPending, 1);
    EXPECT_EQ(plain.needsStart, 0);
    EXPECT_EQ(plain.startTime, 5000 + 220);
    EXPECT_EQ(waiting.releasePending, 1);
    EXPECT_EQ(waiting.releaseTime, 5000 + delay);
    EXPECT_EQ(waiting.volumeEnvState.state, kEnvelopeAttack);
    // Both pending flags are raised on the note, along with needsControl.
    EXPECT_EQ(n->restrikeFadePending, 1);
    EXPECT_EQ(n->restrikeDelayPending, 1);
    EXPECT_EQ(n->needsControl, 1);
}

TEST_F(VoiceAllocationTest, QuantisedVibratoTurnsKeyOffsetsIntoFactors)
{
    MakeAudible(1);
    Partial& partial = timbre->partials[0];
    partial.values[PartialIndex::VibratoCDepth] = 0.6f;
    partial.values[PartialIndex::VibratoQuant] = 1.0f;
    partial.values[PartialIndex::VibratoWave] = 0.8f;  // square
    UpdatePartialVibrato(partial);
    NoteVoice* n = Play(69);
    PartialVoice& v = *n->partialVoices[0];
    ASSERT_EQ(v.vibrato.quantize, 1);
    const int offset = v.vibrato.keyOffsetCarrier;
    ASSERT_NE(offset, 0);
    // Right after the start, the cached key equals the current carrier offset.
    EXPECT_EQ(v.vibratoCarrierKeyCache, offset);
    // The factor is the distance to the tuned pitch of the key `offset` keys away.
    const float expected = std::pow(2.0f, offset / 12.0f);
    // For an offset of 2, for example, the factor is 2^(2/12) ≈ 1.1225.
    EXPECT_NEAR(v.vibrato.carrierFactor, expected, 1e-3f);
}

}  // namespace
}  // namespace Orvanel

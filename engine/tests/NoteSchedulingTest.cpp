/*
 * Drives RenderNote on a real engine running at 48 kHz and checks how pending starts, releases and
 * repeats split a render chunk. SetUp plays note 60 with partial 1 audible, takes the first active
 * note and its first partial voice, and puts that voice past its delay into sustain. Each test
 * sets flags and times on the note and voice, renders a number of frames, and then checks the
 * flags, the note clock and which list each voice is in. Render always starts at offset 0.
 */
#include "render/NoteScheduling.h"

#include <gtest/gtest.h>

#include "api/COrvanelWorker.h"
#include "support/RenderTestEngine.h"

namespace Orvanel {
namespace {

class NoteSchedulingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Valid());
        engine->SetSampleRate(48000.0f);
        engine.Set("PartialVolume 1", 1.0f);
        ASSERT_TRUE(engine.Settle());
        // MIDI note-on: status 0x90, key 60, velocity 100.
        engine.Midi({0x90, 60, 100});
        ASSERT_FALSE(engine->activeNotes.IsEmpty());
        // OwnerAs turns the intrusive list link back into the note that holds it.
        note = engine->activeNotes.next->OwnerAs<NoteVoice>();
        ASSERT_FALSE(note->voices.IsEmpty());
        voice = note->voices.next->OwnerAs<PartialVoice>();
        // Past its delay: the voice sounds.
        voice->volumeEnvState.state = kEnvelopeSustain;
    }

    bool Render(std::int32_t frames) { return RenderNote(*engine, *note, frames, 0, 0); }

    RenderTestEngine engine;
    NoteVoice* note = nullptr;
    PartialVoice* voice = nullptr;
};

TEST_F(NoteSchedulingTest, DelayedStartSplitsTheChunkAtItsFrame)
{
    // Moving the voice to the idle list keeps it silent until its scheduled start moves it back.
    voice->link.Unlink();
    note->idleVoices.InsertFront(&voice->link);
    voice->startPending = 1;
    voice->needsStart = 1;
    voice->startTime = note->noteClock + 3;
    note->restrikeFadePending = 1;
    note->needsControl = 1;
    const std::int32_t clock = note->noteClock;
    // Frames 0..2 render without the voice; it starts with frame 3.
    ASSERT_TRUE(Render(3));
    // The start at clock + 3 lies just outside the first three frames, so it is still pending
    // while the clock advances by exactly 3.
    EXPECT_EQ(voice->startPending, 1);
    EXPECT_EQ(note->noteClock, clock + 3);
    // The next 29 frames include the start frame, so 3 + 29 = 32 frames in all have run.
    ASSERT_TRUE(Render(29));
    EXPECT_EQ(voice->startPending, 0);
    EXPECT_EQ(note->voices.next, &voice->link);
    EXPECT_EQ(note->restrikeFadePending, 0);
    // The clock ran through the piece in which the start was still pending.
    EXPECT_EQ(note->noteClock, clock + 32);
    EXPECT_EQ(note->needsControl, 0);
}

TEST_F(NoteSchedulingTest, ReleaseTimeCutsAndRestartsFiveMillisecondsLater)
{
    // Release at clock + 10 falls inside the 32 frames; it ends the voice and schedules a restart
    // 5 ms later, measured in samples.
    voice->releasePending = 1;
    voice->releaseTime = note->noteClock + 10;
    note->restrikeDelayPending = 1;
    note->needsControl = 1;
    const std::int32_t release = voice->releaseTime;
    ASSERT_TRUE(Render(32));
    EXPECT_EQ(voice->releasePending, 0);
    EXPECT_EQ(voice->startPending, 1);
    EXPECT_EQ(voice->startTime - release, 5 * engine->rates.samplesPerMs);
    EXPECT_EQ(note->restrikeFadePending, 1);
    // The release was at clock + 10, so clock + 32 equals release + 22.
    EXPECT_EQ(note->noteClock, release + 22);
    // The restart comes exactly at its time.
    ASSERT_TRUE(Render(voice->startTime - note->noteClock + 1));
    EXPECT_EQ(voice->startPending, 0);
}

TEST_F(NoteSchedulingTest, ReleasedNoteIsFreedWhenNothingSounds)
{
    const std::int32_t freeBefore = engine->freePartialCount.load();
    ListNode* v = note->voices.next;
    // The next pointer is saved before Unlink, because moving the link changes its neighbours.
    while (v != &note->voices) {
        ListNode* next = v->next;
        v->Unlink();
        note->idleVoices.InsertFront(v);
        v = next;
    }
    note->state = kNoteReleased;
    // A released note with no sounding voice makes RenderNote return false; the note leaves the
    // active list and its partials return to the free count.
    EXPECT_FALSE(Render(32));
    EXPECT_TRUE(engine->activeNotes.IsEmpty());
    EXPECT_GT(engine->freePartialCount.load(), freeBefore);
}

TEST_F(NoteSchedulingTest, HeldNoteWithoutSoundingVoicesStays)
{
    voice->link.Unlink();
    note->idleVoices.InsertFront(&voice->link);
    // While the note is still held it stays active even though no voice sounds.
    EXPECT_TRUE(Render(32));
    EXPECT_FALSE(engine->activeNotes.IsEmpty());
}

TEST_F(NoteSchedulingTest, RepeatWithoutRateNeverShortensOrFires)
{
    // Repeat is on with rate 0 and the countdown already at 0: after 4096 frames the clock has not
    // moved, no restrike fade is pending and the countdown stays 0.
    note->repeatActive = 1;
    note->repeatRate = 0.0;
    note->repeatPhase = engine->rates.sampleRateD;
    note->repeatCountdown = 0.0;
    note->needsControl = 1;
    const std::int32_t clock = note->noteClock;
    ASSERT_TRUE(Render(4096));
    EXPECT_EQ(note->noteClock, clock);
    EXPECT_EQ(note->restrikeFadePending, 0);
    EXPECT_EQ(note->repeatCountdown, 0.0);
}

}  // namespace
}  // namespace Orvanel

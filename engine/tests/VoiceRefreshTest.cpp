/*
 * Drives a full worker at 48 kHz in 32-frame blocks to check that parameter and frame edits reach
 * a note that is already sounding: volume, vibrato depth, transposition, the resting frame's level
 * and a running splice's time. SetUp builds the worker and gives partial 1 full volume and
 * sustain. Play waits for partial 1's wave sets, strikes A4 and returns the first partial voice of
 * the first active note, and each test reads that voice's fields after more blocks. Frame edits go
 * through MarkPartialFramesChanged and PostPendingChangeBits, and they reach the voice only on the
 * next rendered block.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "render/VoiceRefresh.h"
#include "waves/WaveSet.h"

namespace Orvanel {
namespace {

// At 48 kHz a 32-frame block is 2/3 ms, so 75 blocks are 50 ms, 150 blocks are 0.1 s and 1500
// blocks are 1 s.
constexpr int kBlock = 32;

// One sounding note of partial 1 at 48 kHz, refreshed by the renderer's blocks.
class VoiceRefreshTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<COrvanelWorker>();
        ASSERT_FALSE(engine->WorkerStartFailed());
        engine->SetSampleRate(48000.0f);
        Set("PartialVolume 1", 1.0f);
        // Full sustain holds the note at a steady level, so later gain and ramp reads are not
        // mixed with envelope movement.
        Set("PartialVEnvSust 1", 1.0f);
    }

    void TearDown() override
    {
        engine->Detach();
        engine.reset();
    }

    void Set(const char* name, float value)
    {
        const std::int32_t index = engine->GetParameterIndex(name);
        // An index of 0 or less fails the test, but an ASSERT in a void helper only returns from
        // the helper, so the calling test body keeps running.
        ASSERT_GT(index, 0) << name;
        engine->SetParameterValue(index, value);
    }

    void Blocks(int count)
    {
        // The output is scratch; the tests read the voice state that rendering changes, not the
        // samples.
        float l[kBlock], r[kBlock];
        for (int i = 0; i < count; ++i)
            engine->Render(l, r, kBlock);
    }

    bool WaitForWaveSets()
    {
        int quiet = 0;
        // There are up to 5000 polls, each one block plus a 1 ms sleep, and any unsettled poll
        // resets the run, so true means 30 settled polls in a row.
        for (int i = 0; i < 5000 && quiet < 30; ++i) {
            Blocks(1);
            const SamplePlayback& p = engine->timbre.partials[0].playback;
            // Settled means no wave job is wanted, no partial wave request is pending and partial
            // 0 has both its carrier and modulator sets.
            const bool settled = !engine->waveJob.Wanted() && engine->partialWaveRequest.load() == 0 &&
                                 p.carrierWaveSet != nullptr && p.modulatorWaveSet != nullptr;
            quiet = settled ? quiet + 1 : 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return quiet >= 30;
    }

    PartialVoice& Play()
    {
        EXPECT_TRUE(WaitForWaveSets());
        const std::uint8_t on[3] = {0x90, 69, 100};
        // This is a note-on on channel 1 for key 69 (A4) at velocity 100.
        engine->ProcessMidiEvent(3, on);
        Blocks(150);  // 0.1 s
        // Both list heads are used without an emptiness check, so the note and its voice must
        // still be active after the 0.1 s render.
        NoteVoice& note = *engine->activeNotes.next->OwnerAs<NoteVoice>();
        return *note.voices.next->OwnerAs<PartialVoice>();
    }

    Partial& partial() { return engine->timbre.partials[0]; }

    std::unique_ptr<COrvanelWorker> engine;
};

TEST_F(VoiceRefreshTest, VolumeChangeRampsTheSoundingVoiceToItsNewGain)
{
    PartialVoice& v = Play();
    const float before = v.leftRamp.value;
    ASSERT_GT(before, 0.0f);
    Set("PartialVolume 1", 0.8f);
    Blocks(1);
    // Within one block the new, lower gain becomes nextTarget, while value still holds the old
    // level.
    const float target = v.leftRamp.nextTarget;
    EXPECT_LT(target, before);
    EXPECT_EQ(v.rightRamp.nextTarget, target) << "centred";
    EXPECT_GT(v.leftRamp.value, target) << "the gain moves in steps, not at once";
    Blocks(1500);  // 1 s
    // After 1 s the ramp has reached the target and marked itself inactive.
    EXPECT_NEAR(v.leftRamp.value, target, 1e-6f);
    EXPECT_EQ(v.leftRamp.active, 0);
}

TEST_F(VoiceRefreshTest, VibratoSetToZeroDepthLeavesTheRatesAlone)
{
    Set("PartialVibratoCDepth 1", 0.5f);
    Set("PartialVibratoMDepth 1", 0.5f);
    PartialVoice& v = Play();
    ASSERT_EQ(v.vibrato.active, 1);
    // A factor other than 1 shows the vibrato is already modulating before its depth is removed.
    ASSERT_NE(v.vibrato.carrierFactor, 1.0f);
    Set("PartialVibratoCDepth 1", 0.0f);
    Set("PartialVibratoMDepth 1", 0.0f);
    Blocks(15);  // 10 ms: the next vibrato steps see no depth
    // The default timbre routes the mod wheel to VibDepth, so the vibrato stays
    // configured; without depth both ratios are 1.
    EXPECT_EQ(v.vibrato.carrierFactor, 1.0f);
    EXPECT_EQ(v.vibrato.modulatorFactor, 1.0f);
    const OscillatorState& o = *v.oscillators[0];
    // With both factors at 1, each increment equals its unmodulated frequency exactly.
    EXPECT_EQ(o.carrierIncrement, o.carrierFrequency);
    EXPECT_EQ(o.modulatorIncrement, o.modulatorFrequency);
}

TEST_F(VoiceRefreshTest, PitchChangeGlidesTheOscillatorsToTheNewPitch)
{
    PartialVoice& v = Play();
    const float before = v.oscillators[0]->carrierIncrement;
    Set("PartialTran 1", 36.0f / 48.0f);  // +12 of -24..24 semitones
    Blocks(1);
    const float early = v.oscillators[0]->carrierIncrement / before;
    // After one block the increment has risen but not yet doubled, so the pitch change is a glide
    // rather than a jump.
    EXPECT_GT(early, 1.0f);
    EXPECT_LT(early, 2.0f);
    Blocks(1500);  // 1 s
    // A rise of 12 semitones doubles the increment; after 1 s the ratio must be within 0.1 % of 2.
    EXPECT_NEAR(v.oscillators[0]->carrierIncrement / before, 2.0f, 2e-3f);
}

TEST_F(VoiceRefreshTest, EditOfTheRestingFrameGlidesOverFiftyMilliseconds)
{
    PartialVoice& v = Play();
    ASSERT_EQ(v.frames.active, 0) << "frame 0 alone: the walk has ended";
    ASSERT_EQ(v.frameIndex, 0);
    // Selecting frame 0 makes this edit one of the frame the voice rests on.
    engine->params.selection.selectedFrame = 0;
    partial().frames[0].values[FrameIndex::Volume] = 0.8f;  // kLevelCurve: 0.5
    MarkPartialFramesChanged(partial());
    PostPendingChangeBits(*engine, ChangeBit::kModelChanged);
    Blocks(1);
    EXPECT_EQ(v.frames.active, 1);
    EXPECT_EQ(v.frames.state, 5u);
    EXPECT_FLOAT_EQ(v.frames.carrierGainTarget, 0.5f);
    // After one block the gain is still above its 0.5 target, which shows it moves gradually.
    EXPECT_GT(v.frames.carrierGain, 0.5f);
    Blocks(75);  // 50 ms
    EXPECT_FLOAT_EQ(v.frames.carrierGain, 0.5f);
    // Two more blocks after the 50 ms glide let the frame walk mark itself inactive.
    Blocks(2);
    EXPECT_EQ(v.frames.active, 0);
}

TEST_F(VoiceRefreshTest, SpliceTimeEditRetimesTheRunningSplice)
{
    Frame& f1 = partial().frames[1];
    // Frame 1 starts as a copy of frame 0, so only its delay, splice time and enable differ.
    f1 = partial().frames[0];
    f1.values[FrameIndex::Delay] = 0.0f;
    f1.values[FrameIndex::SpliceTime] = 750.0f / 1250.0f;  // 1 s
    f1.values[FrameIndex::Enable] = 1.0f;
    UpdatePartialFrameLoop(partial());
    BumpPartialRevision(partial());
    // The change is posted before Play, and Play's wait covers the worker's rebuild of the tables.
    PostPendingChangeBits(*engine, ChangeBit::kSampleJob);
    PartialVoice& v = Play();
    ASSERT_EQ(v.frames.state, 4u);
    const float t = v.frames.splicePosition;
    ASSERT_GT(t, 0.05f);
    // After Play's 0.1 s render of a 1 s splice, the position should be near 0.1.
    ASSERT_LT(t, 0.15f);
    engine->params.selection.selectedFrame = 5;  // the edit is not of the frame the voice rests on
    f1.values[FrameIndex::SpliceTime] = 850.0f / 1250.0f;  // 2 s
    MarkPartialFramesChanged(partial());
    PostPendingChangeBits(*engine, ChangeBit::kModelChanged);
    Blocks(1);
    // The rest of the splice now takes (1 − t) of the new length.
    EXPECT_NEAR(v.frames.spliceRate, 1.0f / 96000.0f, 1e-9f);
    EXPECT_NEAR(static_cast<float>(v.frames.countdown), (1.0f - t) * 96000.0f, 64.0f);
}

}  // namespace
}  // namespace Orvanel

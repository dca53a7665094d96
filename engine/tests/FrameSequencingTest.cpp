/*
 * Tests the frame walk that moves a partial voice through its enabled frames. StartFrameWalk
 * begins the walk. Each AdvanceFrame call, made once the countdown reaches zero, picks the next
 * frame and enters a delay (state 3) or a splice (state 4); state 6, with active 0 and stopped 1,
 * ends the walk. StepSplice moves the crossfade weights, gain and pitch through a splice. The
 * fixture builds a worker at 48 kHz, a timbre, a held note and a voice bound to partial 0 with two
 * wave sets. UpdatePartialFrameLoop must run after frame enables or loop settings change.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "api/COrvanelWorker.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "voices/FrameSequencing.h"
#include "waves/WaveSet.h"

namespace Orvanel {
namespace {

constexpr float kRate = 48000.0f;
// 48 samples per millisecond, so a 1 s time is 48000 samples and 5 ms is 240.
constexpr int kMs = 48;  // samples per millisecond at 48 kHz

// Normalised value that reads entry `index` of a curve with `steps` + 1 entries.
float At(int index, int steps) { return static_cast<float>(index) / static_cast<float>(steps); }

class FrameSequencingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The worker must start, and its sample rate is set before any frame time is turned into
        // samples.
        engine = std::make_unique<COrvanelWorker>();
        ASSERT_FALSE(engine->WorkerStartFailed());
        engine->SetSampleRate(kRate);
        timbre = std::make_unique<Timbre>();
        note = std::make_unique<NoteVoice>();
        // Release-dependent choices read the note's state, so it starts as held.
        note->state = kNoteHeld;
        note->timbre = timbre.get();
        // Both wave sets are given because a walk with either one missing ends at its first
        // advance.
        partial().playback.carrierWaveSet = &carriers;
        partial().playback.modulatorWaveSet = &modulators;
        voice.note = note.get();
        voice.timbre = timbre.get();
        voice.partial = &partial();
        voice.partialIndex = 0;
    }

    void TearDown() override
    {
        partial().playback.carrierWaveSet = nullptr;
        partial().playback.modulatorWaveSet = nullptr;
        engine->Detach();
        engine.reset();
    }

    Partial& partial() { return timbre->partials[0]; }
    Frame& frame(int f) { return partial().frames[f]; }

    void EnableFrames(int count)
    {
        // Frames beyond count keep whatever values they already hold. In the release test the
        // fixture is reused across cases, so earlier settings carry over.
        for (int f = 0; f < count; ++f)
            frame(f).values[FrameIndex::Enable] = 1.0f;
        UpdatePartialFrameLoop(partial());
    }

    void Start() { StartFrameWalk(*engine, voice); }

    // Runs the walk as the renderer would, recording every frame a splice heads
    // for; stops after `count` splices or when the walk ends.
    std::vector<int> Walk(int count)
    {
        // Each round forces the countdown to 0, as if the renderer had run out the current delay
        // or splice. It then advances until a splice (state 4) starts and records that splice's
        // target frame. The walk stops early if it ends.
        std::vector<int> order;
        for (int i = 0; i < count && voice.frames.active; ++i) {
            voice.frames.countdown = 0;
            AdvanceFrame(*engine, voice);  // chooses and starts the delay or the splice
            while (voice.frames.active && voice.frames.state != 4) {
                voice.frames.countdown = 0;
                AdvanceFrame(*engine, voice);
            }
            if (!voice.frames.active)
                break;
            order.push_back(voice.nextFrameIndex);
        }
        return order;
    }

    std::unique_ptr<COrvanelWorker> engine;
    std::unique_ptr<Timbre> timbre;
    std::unique_ptr<NoteVoice> note;
    WaveSet carriers, modulators;
    PartialVoice voice;
};

TEST_F(FrameSequencingTest, OnlyFrameZeroEndsTheWalkAtOnce)
{
    EnableFrames(1);
    Start();
    // Right after the start, state 1 with a zero countdown asks for an immediate advance.
    EXPECT_EQ(voice.frames.state, 1u);
    EXPECT_EQ(voice.frames.countdown, 0);
    AdvanceFrame(*engine, voice);
    EXPECT_EQ(voice.frames.state, 6u);
    EXPECT_EQ(voice.frames.active, 0);
    EXPECT_EQ(voice.frames.stopped, 1);
    // An ended walk rests with the endless countdown, so the renderer never asks it to advance
    // again.
    EXPECT_EQ(voice.frames.countdown, kEndlessCountdown);
    EXPECT_EQ(voice.frameIndex, 0);
}

TEST_F(FrameSequencingTest, FirstFrameDisabledGivesANeutralRestingWalk)
{
    EnableFrames(3);
    // With frame 0 disabled the walk never starts. Gains stay at a neutral 1 and pitch at 0,
    // whatever frame 0's volume is.
    frame(0).values[FrameIndex::Enable] = 0.0f;
    frame(0).values[FrameIndex::Volume] = 0.5f;
    UpdatePartialFrameLoop(partial());
    Start();
    EXPECT_EQ(voice.frames.active, 0);
    EXPECT_EQ(voice.frames.state, 0u);
    EXPECT_EQ(voice.frames.carrierGain, 1.0f);
    EXPECT_EQ(voice.frames.modulatorGain, 1.0f);
    EXPECT_EQ(voice.frames.pitch, 0.0f);
}

TEST_F(FrameSequencingTest, WalkWithoutWaveSetsEnds)
{
    EnableFrames(4);
    partial().playback.modulatorWaveSet = nullptr;
    Start();
    AdvanceFrame(*engine, voice);
    EXPECT_EQ(voice.frames.stopped, 1);
    EXPECT_EQ(voice.frameIndex, 0);
}

TEST_F(FrameSequencingTest, PlainWalkSkipsDisabledFramesAndEndsAfterTheLast)
{
    EnableFrames(6);
    frame(2).values[FrameIndex::Enable] = 0.0f;
    Start();
    // Frame 2 is skipped. The walk ends after frame 5 because no frame beyond it is enabled.
    EXPECT_EQ(Walk(20), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(voice.frames.stopped, 1);
    EXPECT_EQ(voice.frameIndex, 5);
}

TEST_F(FrameSequencingTest, StopFrameEndsTheWalk)
{
    EnableFrames(8);
    frame(3).values[FrameIndex::Stop] = 1.0f;
    Start();
    EXPECT_EQ(Walk(20), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(voice.frameIndex, 3);
    EXPECT_EQ(voice.frames.stopped, 1);
}

TEST_F(FrameSequencingTest, BackAndForthLoopWalksBetweenItsEnds)
{
    EnableFrames(10);
    // Direction 1 makes frame 7 a back-and-forth loop. LoopFrame At(3, 99) reads entry 3, so the
    // walk bounces between frames 7 and 3.
    frame(7).values[FrameIndex::Loop] = 1.0f;
    frame(7).values[FrameIndex::LoopDirection] = 1.0f;
    frame(7).values[FrameIndex::LoopFrame] = At(3, 99);
    Start();
    EXPECT_EQ(Walk(19), (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 4, 5, 6, 7, 6, 5, 4, 3}));
}

TEST_F(FrameSequencingTest, ReleaseLeavesTheLoopUnlessLoopReleaseIsOn)
{
    struct Case {
        float loopRelease;
        std::vector<int> afterRelease;
    };
    // Without loop release, the walk leaves the loop and goes on to frames 8 and 9. With it, the
    // walk keeps bouncing between 7 and 3.
    const Case cases[] = {{0.0f, {8, 9}}, {1.0f, {6, 5, 4, 3, 4, 5}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loopRelease);
        EnableFrames(10);
        frame(7).values[FrameIndex::Loop] = 1.0f;
        frame(7).values[FrameIndex::LoopDirection] = 1.0f;
        frame(7).values[FrameIndex::LoopFrame] = At(3, 99);
        partial().values[PartialIndex::FrameLoopRelease] = c.loopRelease;
        note->state = kNoteHeld;
        Start();
        ASSERT_EQ(Walk(7).back(), 7);
        // Released while splicing into frame 7: the choice made there sees the release.
        note->state = kNoteReleased;
        // The release comes during the splice into frame 7, so the advance that chooses frame 7's
        // successor sees the note as released.
        voice.frames.countdown = 0;
        AdvanceFrame(*engine, voice);
        std::vector<int> order;
        order.push_back(voice.nextFrameIndex);
        // The first expected frame comes from nextFrameIndex above, so one splice fewer is walked.
        const std::vector<int> rest = Walk(static_cast<int>(c.afterRelease.size()) - 1);
        order.insert(order.end(), rest.begin(), rest.end());
        EXPECT_EQ(order, c.afterRelease);
    }
}

TEST_F(FrameSequencingTest, ForwardLoopJumpsBackWithoutDelay)
{
    EnableFrames(8);
    // Every frame is given a 1 s delay, so the test below can show that the loop jump skips it.
    for (int f = 0; f < 8; ++f)
        frame(f).values[FrameIndex::Delay] = At(750, 1250);  // 1 s
    frame(5).values[FrameIndex::Loop] = 1.0f;
    frame(5).values[FrameIndex::LoopFrame] = At(2, 99);
    Start();
    EXPECT_EQ(Walk(10), (std::vector<int>{1, 2, 3, 4, 5, 2, 3, 4, 5, 2}));

    // At frame 5 the jump to 2 takes no delay and a one-millisecond splice.
    EnableFrames(8);
    // Five splices bring the walk to the splice into frame 5. The next advance lands on frame 5
    // and jumps to frame 2 at once, with no delay and a splice of 48 samples (1 ms).
    Start();
    Walk(5);
    voice.frames.countdown = 0;
    AdvanceFrame(*engine, voice);
    ASSERT_EQ(voice.frameIndex, 5);
    EXPECT_EQ(voice.nextFrameIndex, 2);
    EXPECT_EQ(voice.frames.state, 4u);
    EXPECT_EQ(voice.frames.delaySamples, 0);
    EXPECT_EQ(voice.frames.countdown, kMs);
}

TEST_F(FrameSequencingTest, PartialLoopBackAndForthUsesItsStartAndEnd)
{
    EnableFrames(10);
    // The loop starts at entry 2 and ends at entry 5, so the walk climbs to frame 5 and then
    // bounces between frames 2 and 5.
    partial().values[PartialIndex::FrameLoopMode] = 0.5f;  // display 1: back and forth
    partial().values[PartialIndex::FrameLoopStart] = At(2, 99);
    partial().values[PartialIndex::FrameLoopEnd] = At(5, 99);
    UpdatePartialFrameLoop(partial());
    Start();
    EXPECT_EQ(Walk(11), (std::vector<int>{1, 2, 3, 4, 5, 4, 3, 2, 3, 4, 5}));
}

TEST_F(FrameSequencingTest, SoloFramePlaysAlone)
{
    EnableFrames(10);
    // At(5, 100) selects frame 4. The walk starts there and ends at its first advance.
    partial().values[PartialIndex::FrameSolo] = At(5, 100);  // frame 4
    UpdatePartialFrameLoop(partial());
    Start();
    EXPECT_EQ(voice.frameIndex, 4);
    AdvanceFrame(*engine, voice);
    EXPECT_EQ(voice.frames.stopped, 1);
    EXPECT_EQ(voice.frameIndex, 4);
}

TEST_F(FrameSequencingTest, FrameTimesFollowTheSpeedsAndWholeMilliseconds)
{
    struct Case {
        const char* name;
        int partialSpeed, timbreSpeed;  // steps of 250
        int delayIndex, spliceIndex;    // kTimeCurve entries
        int delaySamples, spliceSamples;
        std::uint32_t controlInterval;
        bool frozen;
    };
    // Speeds are in steps of 250, with 100 as normal. A 1 s delay is 48000 samples and a 0.05 s
    // splice is 2400. Speed 33 exactly triples them to 144000 and 7200, and 50 doubles them. A
    // zero splice still lasts 48 samples. Speed 0 freezes both at 48000000 samples (1000 s). The
    // control interval is 240 samples, or 48 when there is no splice.
    const Case cases[] = {
        {"normal: 1 s delay, 0.05 s splice", 100, 100, 750, 250, 48000, 2400, 5 * kMs, false},
        {"33 %: exactly three times", 33, 100, 750, 250, 144000, 7200, 5 * kMs, false},
        {"50 %: twice", 50, 100, 750, 250, 96000, 4800, 5 * kMs, false},
        {"no splice lasts one millisecond", 100, 100, 0, 0, 0, kMs, kMs, false},
        {"0 % freezes", 0, 100, 750, 250, 48000000, 48000000, 5 * kMs, true},
    };
    EnableFrames(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        partial().values[PartialIndex::FrameSpeed] = At(c.partialSpeed, 250);
        timbre->values[TimbreIndex::FrameSpeed] = At(c.timbreSpeed, 250);
        frame(1).values[FrameIndex::Delay] = At(c.delayIndex, 1250);
        frame(1).values[FrameIndex::SpliceTime] = At(c.spliceIndex, 1250);
        FrameTimes(*engine, voice, 1, 0.0f, false, false);
        EXPECT_EQ(voice.frames.delaySamples, c.delaySamples);
        EXPECT_EQ(voice.frames.spliceSamples, c.spliceSamples);
        EXPECT_EQ(voice.frames.controlInterval, c.controlInterval);
        EXPECT_EQ(voice.frames.frozen != 0, c.frozen);
    }
}

TEST_F(FrameSequencingTest, FrozenWalkDoesNotSplice)
{
    EnableFrames(3);
    partial().values[PartialIndex::FrameSpeed] = 0.0f;
    Start();
    AdvanceFrame(*engine, voice);
    // The frozen walk sits in a 1000 s delay. Forcing the countdown to 0 moves it on into a
    // splice.
    ASSERT_EQ(voice.frames.state, 3u);  // a frozen walk waits 1000 s
    EXPECT_EQ(voice.frames.countdown, 48000000);
    voice.frames.countdown = 0;
    AdvanceFrame(*engine, voice);
    ASSERT_EQ(voice.frames.state, 4u);
    // The splice rate is 0, so even 1000 steps leave the new frame's weight at 0 and the frame
    // never takes over.
    EXPECT_EQ(voice.frames.spliceRate, 0.0f);
    StepSplice(voice.frames, 1000);
    EXPECT_EQ(voice.frames.newWeight, 0.0f);
}

TEST_F(FrameSequencingTest, FramePitchReadsVolumeModulationTuningAndTranspose)
{
    EnableFrames(2);
    frame(1).values[FrameIndex::Volume] = 1.0f;
    frame(1).values[FrameIndex::Modulation] = 0.0f;
    // Twelve semitones count as 1024 pitch units and 120 cents as a tenth of that, so the target
    // is 1024 + 102.4 = 1126.4. Volume 1 and modulation 0 become gain targets of 1 and 0.
    frame(1).values[FrameIndex::Transpose] = At(60, 96);  // +12 semitones
    frame(1).values[FrameIndex::Tuning] = At(1250 + 1200, 2500);  // +120 cents
    FramePitch(*engine, voice, 1);
    EXPECT_FLOAT_EQ(voice.frames.carrierGainTarget, 1.0f);
    EXPECT_FLOAT_EQ(voice.frames.modulatorGainTarget, 0.0f);
    EXPECT_NEAR(voice.frames.pitchTarget, 1024.0f + 0.1f * 1024.0f, 0.01f);
}

TEST_F(FrameSequencingTest, SpliceMovesWeightsAndValues)
{
    struct Case {
        bool sCurve;
        float position;
        float newWeight;
    };
    // A linear splice's weight equals its position. The s-curve points 0.125 at 0.25 and 0.875 at
    // 0.75 fit 2x² below half and 1 − 2(1 − x)² above it.
    const Case cases[] = {{false, 0.25f, 0.25f}, {false, 0.5f, 0.5f}, {true, 0.25f, 0.125f}, {true, 0.75f, 0.875f},
                          {true, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        FrameState f;
        ResetFrameState(f);
        f.sCurve = c.sCurve ? 1 : 0;
        f.countdown = 1000;
        f.spliceRate = 1.0f / 1000.0f;
        f.carrierGainStart = 0.2f;
        f.carrierGainTarget = 1.0f;
        f.pitchStart = 0.0f;
        f.pitchTarget = 1024.0f;
        // n samples are run out of 1000. Gain moves as 0.2 + 0.8w and pitch as 1024w; for example,
        // linear 0.25 gives a gain of 0.4 and a pitch of 256.
        const int n = static_cast<int>(c.position * 1000.0f);
        const float gain = StepSplice(f, n);
        EXPECT_EQ(f.countdown, 1000 - n);
        EXPECT_NEAR(f.newWeight, c.newWeight, 1e-5f);
        EXPECT_NEAR(f.oldWeight, 1.0f - c.newWeight, 1e-5f);
        EXPECT_NEAR(gain, 0.2f + 0.8f * c.newWeight, 1e-5f);
        EXPECT_NEAR(f.pitch, 1024.0f * c.newWeight, 1e-2f);
        EXPECT_EQ(f.previousNewWeight, 0.0f);
    }
}

TEST_F(FrameSequencingTest, SpliceEndTakesTheNextFrame)
{
    EnableFrames(2);
    frame(1).values[FrameIndex::Volume] = 0.5f;
    // A 1 s splice is 48000 samples at 48 kHz.
    frame(1).values[FrameIndex::SpliceTime] = At(750, 1250);  // 1 s
    Start();
    AdvanceFrame(*engine, voice);
    ASSERT_EQ(voice.frames.state, 4u);
    ASSERT_EQ(voice.frames.countdown, 48000);
    // Running the whole splice brings the countdown to 0. The next advance lands on frame 1 and
    // ends the walk, since only two frames are enabled, with the gain snapped to its target.
    StepSplice(voice.frames, 48000);
    EXPECT_EQ(voice.frames.countdown, 0);
    AdvanceFrame(*engine, voice);
    EXPECT_EQ(voice.frameIndex, 1);
    EXPECT_EQ(voice.frames.stopped, 1);
    EXPECT_EQ(voice.frames.carrierGain, voice.frames.carrierGainTarget);
    EXPECT_EQ(voice.frames.oldWeight, 1.0f);
}

TEST_F(FrameSequencingTest, BeatLockedFramesCarryTheirFractions)
{
    // A tempo whose beat is not a whole number of samples (26460.26 at 44.1 kHz).
    engine->SetSampleRate(44100.0f);
    // At 99.999 beats per minute one beat is 60 / 99.999 × 44100 ≈ 26460.26 samples, which is not
    // a whole number.
    engine->SetTempo(99.999f);
    const double beat = 60.0 / 99.999 * 44100.0;
    struct Case {
        int spliceIndex;  // kTimeCurve entry: 0 (a one-millisecond splice) or 750 (one beat)
        double beatsPerFrame;
    };
    // With entry 0, the one-beat delay and the 1 ms splice together fill one beat. With entry 750
    // the splice is a beat itself, so each frame takes two beats.
    for (const Case c : {Case{0, 1.0}, Case{750, 2.0}}) {
        SCOPED_TRACE(c.spliceIndex);
        EnableFrames(9);
        partial().values[PartialIndex::FrameSync] = 1.0f;
        for (int f = 1; f < 9; ++f) {
            frame(f).values[FrameIndex::Delay] = At(750, 1250);  // 1 beat
            frame(f).values[FrameIndex::SpliceTime] = At(c.spliceIndex, 1250);
        }
        Start();
        std::int64_t whole = 0;
        for (int f = 1; f < 9; ++f) {
            voice.frames.countdown = 0;
            AdvanceFrame(*engine, voice);
            // Each frame first enters its delay. The second advance starts its splice.
            ASSERT_EQ(voice.frames.state, 3u);
            // Over eight frames the summed whole-sample lengths must stay within one sample of the
            // beat grid. Dropping the 0.26 of every beat would lose about 2 samples, so fractions
            // must carry from frame to frame.
            whole += voice.frames.delaySamples + voice.frames.spliceSamples;
            voice.frames.countdown = 0;
            AdvanceFrame(*engine, voice);
        }
        // Delay and splice together stay within a sample of the beat grid.
        EXPECT_NEAR(static_cast<double>(whole), 8 * c.beatsPerFrame * beat, 1.0);
    }
}

}  // namespace
}  // namespace Orvanel

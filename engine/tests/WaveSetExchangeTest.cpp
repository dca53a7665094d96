/*
 * Checks how partial 1's playback takes a wave set waiting in newWaveSet when RunPartialWaveStep
 * renders one 32-frame block. Publish fills the waiting slot and raises newWaveSetReady, Step
 * renders the block, and each test then reads what the step installed: the set pointer, the table
 * geometry copied from the set, the intrinsic loop value and the retired set. With no set
 * installed yet, the exchange happens in the same step. With a voice sounding, the step first
 * fades for 1,000 frames and exchanges only after the fade reaches 1.
 */
#include "render/WaveSetExchange.h"

#include <gtest/gtest.h>

#include "api/COrvanelWorker.h"
#include "support/RenderTestEngine.h"
#include "waves/WaveSet.h"

namespace Orvanel {
namespace {

// Sets and records owned by the test, handed to partial 1 by hand. No block is
// rendered, so the worker's wave-table job never runs for this engine.
class WaveSetExchangeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(engine.Valid());
        for (int i = 0; i < 4; ++i) {
            // Sets 0 and 2 get exponent 12 (4096 entries) and sets 1 and 3 get exponent 13 (8192).
            // The first two take offset 0 and peak -1 as carriers; the last two take offset 1 and
            // peak 1 as modulators.
            sets[i].SetGeometry(16, 12 + i % 2, i < 2 ? 0.0f : 1.0f, i < 2 ? -1.0f : 1.0f);
            sets[i].sampleRate = 48000.0f;
            // Frame 0 of each set points at its own record, which IntrinsicLoopIsReported edits to
            // switch between a table and a file.
            sets[i].frames[0] = &records[i];
        }
    }

    void TearDown() override
    {
        // The sets are the test's: the engine must not release them.
        SamplePlayback& pb = Playback();
        pb.carrierWaveSet = nullptr;
        pb.modulatorWaveSet = nullptr;
        pb.newWaveSet.store(nullptr);
        pb.retiredWaveSet.store(nullptr);
    }

    SamplePlayback& Playback() { return engine->timbre.partials[0].playback; }

    void Publish(WaveSet& set, bool carrier)
    {
        SamplePlayback& pb = Playback();
        // Exactly one kind flag is 1. The set pointer is stored before the ready flag, so a step
        // that sees ready also finds the set.
        pb.newWaveSetIsCarrier = carrier ? 1 : 0;
        pb.newWaveSetIsModulator = carrier ? 0 : 1;
        pb.newWaveSet.store(&set);
        pb.newWaveSetReady.store(1);
    }

    // Renders one block of 32 frames for the partial at index 0 only.
    void Step() { RunPartialWaveStep(*engine, 0, 32); }

    RenderTestEngine engine;
    WaveRecord records[4];
    WaveSet sets[4];  // carriers of 4096 and 8192 entries, modulators of 4096 and 8192
};

TEST_F(WaveSetExchangeTest, FirstSetsInstallAtOnceWithTheirGeometry)
{
    Publish(sets[0], true);
    Step();
    const SamplePlayback& pb = Playback();
    EXPECT_EQ(pb.carrierWaveSet, &sets[0]);
    // No set was installed before, so nothing is retired and the ready flag is cleared in the same
    // step.
    EXPECT_EQ(pb.retiredWaveSet.load(), nullptr);
    EXPECT_EQ(pb.newWaveSetReady.load(), 0);
    EXPECT_EQ(pb.carrierTableSize, 4096);
    // The increment scales with table size: 4096 × 3.90625 = 16000.
    EXPECT_EQ(pb.carrierTableIncrement, 4096.0f * 3.90625f);
    EXPECT_EQ(pb.tableLinear, 1);  // 4,096 entries for 65,536 amplitude steps
    EXPECT_EQ(pb.carrierIsFile, 0);
    EXPECT_DOUBLE_EQ(pb.carrierRateRatio, 48000.0 / 440.0);
    EXPECT_EQ(pb.carrierSampleRate.Load(), 48000.0f);

    // A modulator exchange fills the other slot and leaves the carrier from the first step in
    // place.
    Publish(sets[3], false);
    Step();
    EXPECT_EQ(pb.modulatorWaveSet, &sets[3]);
    EXPECT_EQ(pb.modulatorTableSize, 8192);
    EXPECT_EQ(pb.retiredWaveSet.load(), nullptr);
}

TEST_F(WaveSetExchangeTest, IntrinsicLoopIsReported)
{
    struct Case {
        const char* name;
        bool file;
        std::int64_t loopEnd, loopLength;
        float expected;
    };
    const Case cases[] = {
        {"table", false, 0, 0, 1.0f},
        {"file without loop", true, 0, 0, 1.0f},
        {"file with loop", true, 1000, 250, 0.75f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // TearDown empties the slots, so each case installs as a first carrier with no fade.
        TearDown();
        Partial& partial = engine->timbre.partials[0];
        // Starting from 0.3, which no case expects, makes the write and its change mark
        // observable.
        partial.values[PartialIndex::IntrinsicFileLoop] = 0.3f;
        partial.changedValues[1].store(0);
        engine->valueChangeFlags[0].store(0);
        records[0].isFile = c.file ? 1 : 0;
        records[0].loopEnd = c.loopEnd;
        records[0].loopLength = c.loopLength;
        Publish(sets[0], true);
        Step();
        // Tables and files without a loop report 1. With loopEnd 1000 and loopLength 250 the value
        // is (1000 - 250) / 1000 = 0.75.
        EXPECT_EQ(partial.values[PartialIndex::IntrinsicFileLoop].Load(), c.expected);
        // The change mask holds 64 indices per word: word IntrinsicFileLoop / 64, bit
        // IntrinsicFileLoop % 64.
        EXPECT_NE(partial.changedValues[PartialIndex::IntrinsicFileLoop / 64].load() &
                      (std::uint64_t{1} << (PartialIndex::IntrinsicFileLoop % 64)),
                  0u);
        EXPECT_EQ(engine->valueChangeFlags[0].load(), 1);
        EXPECT_EQ(Playback().carrierIsFile, c.file ? 1 : 0);
    }
}

TEST_F(WaveSetExchangeTest, SoundingVoicesFadeForAThousandFramesBeforeTheExchange)
{
    Publish(sets[0], true);
    Step();
    Publish(sets[2], false);
    Step();
    engine.Set("PartialVolume 1", 1.0f);
    engine.Midi({0x90, 69, 100});
    ASSERT_FALSE(engine->activeNotes.IsEmpty());
    // This is the partial-1 voice of the first active note. Its oscillator is set by hand because
    // no block has rendered the note yet.
    PartialVoice* voice = engine->activeNotes.next->OwnerAs<NoteVoice>()->partialVoices[0];
    ASSERT_NE(voice, nullptr);
    OscillatorState& osc = *voice->oscillators[0];
    osc.carrierLength = 4096;  // as adopted from the first set
    osc.carrierLengthF = 4096.0f;
    osc.carrierLengthInverse = 1.0f / 4096.0f;
    osc.carrierIncrement = 10.0f;
    osc.carrierPhase = 100.0f;

    Publish(sets[1], true);
    // Cleared so that the check below shows this step posted the request itself.
    engine->partialWaveRequest.store(0);
    Step();
    EXPECT_EQ(voice->waveSetFade, 1);
    EXPECT_EQ(voice->blendPath, 1);
    EXPECT_EQ(engine->partialWaveRequest.load(), 1);  // posted again until the exchange
    // The curve holds one gain per frame of the block, rising 1/1000 per frame, so frame 32 of the
    // first fade block is 0.032.
    EXPECT_FLOAT_EQ(engine->render.waveSetFadeCurve[1], 0.001f);
    EXPECT_FLOAT_EQ(engine->render.waveSetFadeCurve[32], 0.032f);
    // 1,000 frames of 32-frame blocks: the 32nd block ends the fade at exactly 1,
    // the 33rd exchanges.
    for (int block = 2; block <= 32; ++block) {
        Step();
        // While the fade runs, the old carrier stays installed.
        ASSERT_EQ(Playback().carrierWaveSet, &sets[0]) << block;
    }
    EXPECT_EQ(Playback().waveSetFade, 1.0f);
    EXPECT_EQ(engine->render.waveSetFadeCurve[32], 1.0f);
    Step();
    EXPECT_EQ(Playback().carrierWaveSet, &sets[1]);
    EXPECT_EQ(Playback().retiredWaveSet.load(), &sets[0]);
    EXPECT_EQ(Playback().waveSetFade, 0.0f);
    EXPECT_EQ(voice->waveSetFade, 0);
    // The oscillator follows the new table length at the same position in the cycle.
    EXPECT_EQ(osc.carrierLength, 8192);
    // The length doubles from 4096 to 8192, so increment 10 becomes 20 and phase 100 becomes 200,
    // the same fraction of the cycle.
    EXPECT_FLOAT_EQ(osc.carrierIncrement, 20.0f);
    EXPECT_FLOAT_EQ(osc.carrierPhase, 200.0f);
}

}  // namespace
}  // namespace Orvanel

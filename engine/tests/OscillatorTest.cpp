/*
 * Tests the oscillator renderer by driving RenderOscillators on one partial voice whose carrier
 * and modulator wave sets point at hand-built 2048-entry tables: a ramp holding i + 1 at entry i,
 * and tables of ones. SetUp wires the timbre, voice, four oscillator states and wave sets
 * together. Each test then sets phases, increments, gains, crossfade weights or a file-backed wave
 * record, renders a few frames through Run or a direct call, and checks the samples or the state
 * left behind. The vectors own every table and the wave records only borrow their buffers, so
 * those pointers are cleared before the vectors are destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/Partial.h"
#include "model/Timbre.h"
#include "render/Oscillator.h"
#include "voices/Pitch.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace Orvanel {
namespace {

// Entries per table and per oscillator state; 2048 = 2^11, the size exponent MakeTable sets, so
// the two must change together.
constexpr int kSize = 2048;

// A table record of kSize entries plus the guard entry, filled by `value(i)`.
template <typename F>
std::vector<float> MakeTable(WaveRecord& record, F value)
{
    // The extra slot is a guard that repeats entry 0, so a linear read between entry 2047 and the
    // wrap can take its second sample from index 2048; LinearReadUsesTheGuardEntry depends on it.
    std::vector<float> data(kSize + 1);
    for (int i = 0; i < kSize; ++i)
        data[static_cast<std::size_t>(i)] = value(i);
    data[kSize] = data[0];
    // Exponent 11 describes 2^11 = 2048 entries, the length the vector was filled to above.
    record.SetSizeExponent(11);
    // A move keeps a vector's heap buffer, so record.data stays valid after the return for as long
    // as the fixture member that receives the vector lives.
    record.data = data.data();
    return data;
}

class OscillatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        timbre = std::make_unique<Timbre>();
        Partial& p = timbre->partials[0];
        p.playback.carrierWaveSet = &carriers;
        p.playback.modulatorWaveSet = &modulators;
        // Tests that set an FM depth divide by this value, calling it S. With a modulator reading
        // 1.0, a modulation of x / S moves the read by x table entries, or by x file frames when
        // sampleFmScale is 2^32.
        p.playback.carrierTableIncrement = static_cast<float>(kSize) * 3.90625f;
        voice.partial = &p;
        voice.timbre = timbre.get();
        // Only the first state renders unless a test raises the count; all four still get lengths,
        // so a chorus test needs no further setup.
        voice.oscillatorCount = 1;
        for (int i = 0; i < 4; ++i) {
            voice.oscillators[i] = &voice.oscillatorStates[i];
            OscillatorState& o = voice.oscillatorStates[i];
            o.carrierLength = o.modulatorLength = kSize;
            o.carrierLengthF = o.modulatorLengthF = static_cast<float>(kSize);
            o.carrierLengthInverse = o.modulatorLengthInverse = 1.0f / static_cast<float>(kSize);
        }
        carriers.frames[0] = &carrier0;
        carriers.frames[1] = &carrier1;
        modulators.frames[0] = &modulator0;
        modulators.frames[1] = &modulator1;
        // Entry i holds i + 1, so every entry is distinct and none is zero: entry 0 reads 1.0 and
        // entry 100 reads 101. A test can tell which entry was read and can tell a read from
        // silence.
        ramp = MakeTable(carrier0, [](int i) { return static_cast<float>(i + 1); });
        ones = MakeTable(carrier1, [](int) { return 1.0f; });
        modulation = MakeTable(modulator0, [](int) { return 1.0f; });
        modulation1 = MakeTable(modulator1, [](int) { return 1.0f; });
    }

    // Clears the records' borrowed pointers and the sets' frame pointers before the fixture's
    // vectors are destroyed, so none is left pointing at a freed table.
    void TearDown() override
    {
        for (WaveRecord* r : {&carrier0, &carrier1, &modulator0, &modulator1})
            r->data = nullptr;  // the vectors own the tables
        for (auto& f : carriers.frames) f = nullptr;
        for (auto& f : modulators.frames) f = nullptr;
    }

    Partial& partial() { return timbre->partials[0]; }
    OscillatorState& osc(int i = 0) { return voice.oscillatorStates[i]; }

    // Renders one run of n frames at constant unit gains unless given.
    std::vector<float> Run(int n, OscillatorRun run = {}, std::vector<float>* rightOut = nullptr)
    {
        run.frames = n;
        if (run.left0 == 0.0f && run.left1 == 0.0f) {
            run.left0 = run.left1 = 1.0f;
            run.right0 = run.right1 = 1.0f;
        }
        std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));
        RenderOscillators(voice, run, left.data(), right.data());
        if (rightOut != nullptr)
            *rightOut = right;
        return left;
    }

    std::unique_ptr<Timbre> timbre;
    WaveSet carriers, modulators;
    WaveRecord carrier0, carrier1, modulator0, modulator1;
    std::vector<float> ramp, ones, modulation, modulation1;
    PartialVoice voice;
};

TEST_F(OscillatorTest, NearestReadRoundsThroughTheMask)
{
    partial().playback.tableLinear = 0;
    // The read position is the phase plus one increment: 2047.6 rounds up to 2048, one past the
    // last entry, and the expected sample is entry 0's value, 1.0.
    osc().carrierPhase = 2047.0f;
    osc().carrierIncrement = 0.6f;  // read at 2047.6: entry 0
    EXPECT_EQ(Run(1)[0], ramp[0]);
    // 100.4 rounds down, so entry 100's value, 101, is expected.
    osc().carrierPhase = 100.0f;
    osc().carrierIncrement = 0.4f;  // read at 100.4: entry 100
    EXPECT_EQ(Run(1)[0], ramp[100]);
}

TEST_F(OscillatorTest, LinearReadUsesTheGuardEntry)
{
    partial().playback.tableLinear = 1;
    // 2047.5 lies halfway between entry 2047 (value 2048) and the guard copy of entry 0 (value 1),
    // so the expected sample is 1024.5.
    osc().carrierPhase = 2047.0f;
    osc().carrierIncrement = 0.5f;
    EXPECT_FLOAT_EQ(Run(1)[0], 0.5f * (ramp[2047] + ramp[0]));
    // 10.25 mixes entries 10 and 11 a quarter of the way: 11 + 0.25 × (12 − 11) = 11.25.
    osc().carrierPhase = 10.0f;
    osc().carrierIncrement = 0.25f;
    EXPECT_FLOAT_EQ(Run(1)[0], ramp[10] + 0.25f * (ramp[11] - ramp[10]));
}

TEST_F(OscillatorTest, PhasesAdvanceOncePerFrameAndWrap)
{
    // Runs the same advance with modulation off and on, so FM must leave both stored phases
    // unchanged.
    for (const bool fm : {false, true}) {
        SCOPED_TRACE(fm);
        osc().carrierPhase = 0.0f;
        osc().modulatorPhase = 100.0f;
        osc().carrierIncrement = 100.0f;
        osc().modulatorIncrement = 70.0f;
        OscillatorRun run;
        run.modulation0 = run.modulation1 = fm ? 0.001f : 0.0f;
        Run(32, run);
        // 32 frames × 100 = 3200, which wraps once past 2048 and leaves 1152.
        EXPECT_FLOAT_EQ(osc().carrierPhase, 3200.0f - kSize);
        // 100 + 32 × 70 = 2340, which wraps once to 292.
        EXPECT_FLOAT_EQ(osc().modulatorPhase, 100.0f + 32 * 70.0f - kSize);
    }
}

// Frame k of n gets the gain g0 + (g1 − g0) × k / n, so the last frame reaches the end value
// exactly: over 4 frames the left gain runs 0.25, 0.5, 0.75, 1 and the right runs 0.75, 0.5, 0.25,
// 0.
TEST_F(OscillatorTest, GainProductsRampLinearlyToTheRunEnd)
{
    // With an all-ones table, each output sample equals its gain alone.
    carriers.frames[0] = &carrier1;  // all ones
    OscillatorRun run;
    run.left0 = 0.0f;
    run.left1 = 1.0f;
    run.right0 = 1.0f;
    run.right1 = 0.0f;
    std::vector<float> right;
    const std::vector<float> left = Run(4, run, &right);
    EXPECT_EQ(left, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f}));
    EXPECT_EQ(right, (std::vector<float>{0.75f, 0.5f, 0.25f, 0.0f}));
}

TEST_F(OscillatorTest, FrameCrossfadeMixesCurrentAndNextTables)
{
    partial().playback.tableLinear = 0;
    carriers.frames[0] = &carrier1;  // all ones
    std::vector<float> twos;
    // Frame 1 now holds twos and frame 0 holds ones; carrier0 is refilled in place, and the local
    // vector twos owns its new buffer until the test ends.
    carriers.frames[1] = &carrier0;
    twos = MakeTable(carrier0, [](int) { return 2.0f; });
    voice.frameIndex = 0;
    voice.nextFrameIndex = 1;
    voice.frames.carrierSampleChange = 1;
    OscillatorRun run;
    run.left0 = run.left1 = run.right0 = run.right1 = 1.0f;
    // The current weight ramps 1 → 0.5 and the next 0 → 0.5 over two frames. Frame one mixes 0.75
    // × 1 + 0.25 × 2 = 1.25, and frame two mixes 0.5 × 1 + 0.5 × 2 = 1.5.
    run.current0 = 1.0f;
    run.current1 = 0.5f;
    run.next0 = 0.0f;
    run.next1 = 0.5f;
    const std::vector<float> left = Run(2, run);
    EXPECT_FLOAT_EQ(left[0], 0.75f * 1.0f + 0.25f * 2.0f);
    EXPECT_FLOAT_EQ(left[1], 0.5f * 1.0f + 0.5f * 2.0f);
    // Without a sample change the next frame is not read.
    voice.frames.carrierSampleChange = 0;
    // The expected 1.0 is the current table's value, not the 1.5 mix checked above.
    EXPECT_FLOAT_EQ(Run(2, run)[1], 1.0f);
}

TEST_F(OscillatorTest, ModulationShiftsTheCarrierRead)
{
    partial().playback.tableLinear = 0;
    osc().carrierPhase = 100.0f;
    // Increment 0 keeps the unmodulated read at entry 100, so any shift comes from modulation
    // alone.
    osc().carrierIncrement = 0.0f;
    osc().modulatorIncrement = 1.0f;
    // The modulator table holds 1.0: the read moves by GM × S table entries.
    const float S = partial().playback.carrierTableIncrement;
    OscillatorRun run;
    // 10 / S × S × 1.0 = 10 entries, so the read lands on entry 110, value 111; with depth 0
    // below, it returns to entry 100.
    run.modulation0 = run.modulation1 = 10.0f / S;
    EXPECT_EQ(Run(1, run)[0], ramp[110]);
    run.modulation0 = run.modulation1 = 0.0f;
    EXPECT_EQ(Run(1, run)[0], ramp[100]);
}

TEST_F(OscillatorTest, ChorusOscillatorsAddTheirOwnPhases)
{
    partial().playback.tableLinear = 0;
    // Raising the count makes the second state render too, and both sum into the same output:
    // entries 11 and 21 give 12 + 22 = 34.
    voice.oscillatorCount = 2;
    osc(0).carrierPhase = 10.0f;
    osc(1).carrierPhase = 20.0f;
    osc(0).carrierIncrement = osc(1).carrierIncrement = 1.0f;
    EXPECT_EQ(Run(1)[0], ramp[11] + ramp[21]);
    // Each state advances its own phase: 20 + 1 = 21.
    EXPECT_FLOAT_EQ(osc(1).carrierPhase, 21.0f);
}

TEST_F(OscillatorTest, FourTapReadsFollowTheKernel)
{
    // Positions and increments are 32.32 fixed point: 1ull << 32 is one frame, and 1ull << 31 is a
    // half-frame fraction.
    const InterpolationKernel& catmullRom = KernelForIncrement(1ull << 32, false);
    const float mono[] = {0.0f, 1.0f, 2.0f, 4.0f, 8.0f, 16.0f};
    // Position 1 with fraction 0 returns frame n + 1 = 2, whose value is 2.0; the four taps span
    // frames 1 to 4.
    EXPECT_FLOAT_EQ(ReadMono(catmullRom, mono, 1ull << 32), 2.0f);  // fraction 0: frame n + 1
    // At fraction one half the weights are −1/16, 9/16, 9/16 and −1/16 over frames 1 to 4: −0.0625
    // + 1.125 + 2.25 − 0.5 = 2.8125.
    EXPECT_FLOAT_EQ(ReadMono(catmullRom, mono, (1ull << 32) | (1ull << 31)),
                    -0.0625f * 1.0f + 0.5625f * 2.0f + 0.5625f * 4.0f - 0.0625f * 8.0f);
    // Interleaved left/right pairs; at position 1 the kernel reads pair 2, giving 2 on the left
    // and −2 on the right.
    const float stereo[] = {0.0f, 0.0f, 1.0f, -1.0f, 2.0f, -2.0f, 4.0f, -4.0f, 8.0f, -8.0f};
    EXPECT_FLOAT_EQ(ReadStereoLeft(catmullRom, stereo, 1ull << 32), 2.0f);
    EXPECT_FLOAT_EQ(ReadStereoRight(catmullRom, stereo, 1ull << 32), -2.0f);
}

TEST_F(OscillatorTest, FilePlaysItsChannelsAndEndsInTheRun)
{
    struct Case {
        bool stereo;
        float left, right;
    };
    // A mono file is expected at the same value on both channels; stereo keeps the right channel's
    // −0.5.
    for (const Case c : {Case{false, 0.5f, 0.5f}, Case{true, 0.5f, -0.5f}}) {
        SCOPED_TRACE(c.stereo);
        // Lead-in frame, 4 frames of the file, five zero frames.
        const int channels = c.stereo ? 2 : 1;
        // Ten frames: frame 0 is the lead-in, frames 1 to 4 hold the file and frames 5 to 9 are
        // zero.
        std::vector<float> data(static_cast<std::size_t>(10 * channels), 0.0f);
        for (int f = 1; f <= 4; ++f) {
            data[static_cast<std::size_t>(f * channels)] = 0.5f;
            if (c.stereo)
                data[static_cast<std::size_t>(f * channels + 1)] = -0.5f;
        }
        WaveRecord file;
        file.isFile = 1;
        file.isStereo = c.stereo ? 1 : 0;
        file.data = data.data();
        file.frameCount = 4;
        // The end cursor is frame 5 in 32.32 fixed point; from there on the run writes zeros.
        file.endPosition = static_cast<std::int64_t>(5) << 32;
        carriers.frames[0] = &file;
        voice.sampleGain = 1.0f;
        osc().samplePosition = 0;
        osc().samplePositionIncrement = 1ull << 32;
        // A unit increment selects the same kernel as FourTapReadsFollowTheKernel, under which
        // cursor k reads data frame k + 1 at fraction 0, skipping the lead-in.
        osc().interpolationTable = &KernelForIncrement(1ull << 32, false);
        std::vector<float> right;
        const std::vector<float> left = Run(8, {}, &right);
        // Cursors 0..4 read file frames 0..3 and the first trailing zero; from 5 on, nothing.
        for (int k = 0; k < 4; ++k) {
            EXPECT_FLOAT_EQ(left[static_cast<std::size_t>(k)], c.left) << k;
            EXPECT_FLOAT_EQ(right[static_cast<std::size_t>(k)], c.right) << k;
        }
        for (int k = 5; k < 8; ++k)
            EXPECT_EQ(left[static_cast<std::size_t>(k)], 0.0f) << k;
        // The cursor keeps advancing through all 8 frames after the output stops, ending at frame
        // 8.
        EXPECT_EQ(osc().samplePosition, 8ull << 32);
        // The record and data are locals of this iteration, so the set is pointed back at the
        // fixture's carrier before they go out of scope.
        file.data = nullptr;
        carriers.frames[0] = &carrier0;
    }
}

TEST_F(OscillatorTest, NegativeModulationReadsNothingBeforeTheFile)
{
    // Every slot, the lead-in included, holds 0.25, so any read from the buffer would give a
    // nonzero sample; the expected 0 shows nothing was read.
    std::vector<float> data(10, 0.25f);
    WaveRecord file;
    file.isFile = 1;
    file.data = data.data();
    file.frameCount = 4;
    file.endPosition = static_cast<std::int64_t>(5) << 32;
    carriers.frames[0] = &file;
    voice.sampleGain = 1.0f;
    voice.sampleFmScale = 4294967296.0f;  // one file frame per modulation unit
    osc().samplePosition = 0;
    osc().samplePositionIncrement = 0;
    osc().interpolationTable = &KernelForIncrement(1ull << 32, false);
    OscillatorRun run;
    const float S = partial().playback.carrierTableIncrement;
    // With the increment at 0 the cursor stays at 0, so modulation alone places the read.
    run.modulation0 = run.modulation1 = -2.0f / S;  // two frames before the start
    EXPECT_EQ(Run(1, run)[0], 0.0f);
    file.data = nullptr;
    carriers.frames[0] = &carrier0;
}

// A looped file (with and without FM) sounds the same however the frames are
// cut into runs: runs that cannot reach the loop end and runs that cross it
// read the same file frames.
TEST_F(OscillatorTest, LoopedFileRunsAgreeHoweverTheFramesAreCut)
{
    struct Case {
        bool stereo;
        bool fm;
    };
    // 120 output frames at 1.5 file frames each cover 180 file frames, far more than the 40-frame
    // file, so the loop must carry the sound.
    constexpr int kFrames = 120;
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        SCOPED_TRACE(testing::Message() << "stereo " << c.stereo << " fm " << c.fm);
        // Lead-in frame, 40 frames, the reader's trailing frames; loop over frames 10..29.
        const int channels = c.stereo ? 2 : 1;
        // 44 frames per channel: the lead-in, 40 file frames and three trailing zeros for the
        // reader.
        std::vector<float> data(static_cast<std::size_t>(44 * channels), 0.0f);
        // Frame f holds 0.05 f on the left and 0.05 f − 0.5 on the right; frame 10, for example,
        // gives 0.5 and 0.0, so every frame reads differently.
        for (int f = 1; f <= 40; ++f)
            for (int ch = 0; ch < channels; ++ch)
                data[static_cast<std::size_t>(f * channels + ch)] = 0.05f * static_cast<float>(f) - 0.5f * ch;
        WaveRecord file;
        file.isFile = 1;
        file.isStereo = c.stereo ? 1 : 0;
        file.data = data.data();
        file.frameCount = 40;
        file.endPosition = static_cast<std::int64_t>(41) << 32;
        carriers.frames[0] = &file;
        voice.sampleGain = 1.0f;
        voice.sampleFmScale = 4294967296.0f;  // one file frame per modulation unit
        voice.loopOn = 1;
        // Loop end 30 minus length 20 puts the loop start at frame 10.
        voice.loopEnd = 30ull << 32;
        voice.loopLength = 20ull << 32;
        osc().modulatorIncrement = 8.0f;  // the modulator table is all ones

        // Each call resets the cursor, increment, kernel and cached data, so all renders start
        // from the same state and differ only in how the frames are cut.
        auto render = [&](int cut) {
            osc().samplePosition = 1ull << 32;
            osc().samplePositionIncrement = 3ull << 31;  // 1.5 file frames per frame
            osc().sampleData = nullptr;                  // takes the file and the voice's loop afresh
            osc().interpolationTable = &KernelForIncrement(osc().samplePositionIncrement, false);
            std::vector<float> out(2 * kFrames, 0.0f);
            // 120 frames cut by 7 give 17 runs of 7 and a last run of 1.
            for (int k = 0; k < kFrames; k += cut) {
                OscillatorRun run;
                run.frames = std::min(cut, kFrames - k);
                run.left0 = run.left1 = 1.0f;
                run.right0 = run.right1 = 0.5f;
                // Three file frames ahead: reads near the loop end fold back into the loop.
                run.modulation0 = run.modulation1 = c.fm ? 3.0f / partial().playback.carrierTableIncrement : 0.0f;
                // The left half of out holds frames 0..119, and the right half follows it at
                // offset kFrames.
                RenderOscillators(voice, run, out.data() + k, out.data() + kFrames + k);
            }
            return out;
        };
        const std::vector<float> whole = render(kFrames);
        // EXPECT_EQ on the vectors demands bit-identical samples, not close ones.
        EXPECT_EQ(render(1), whole);
        EXPECT_EQ(render(7), whole);
        // From a start of 1, the cursor reaches the loop end 30 after about (30 − 1) / 1.5 ≈ 19
        // frames, and it would reach the file end 41 after about 27. Samples from frame 60 on
        // therefore sound only if the loop wraps; the loop's left values run from 0.05 × 10 = 0.5
        // to 0.05 × 29 = 1.45.
        float late = 0.0f;  // long past the loop end the file still sounds
        for (int k = kFrames / 2; k < kFrames; ++k)
            late = std::max(late, std::abs(whole[static_cast<std::size_t>(k)]));
        EXPECT_GT(late, 0.5f);
        file.data = nullptr;
        carriers.frames[0] = &carrier0;
    }
}

}  // namespace
}  // namespace Orvanel

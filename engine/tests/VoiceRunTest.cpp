/*
 * Checks what a whole worker renders for partial 1 at 48 kHz: the pitch and level of A4 under both
 * intonation settings, harmonic ratios and FM sidebands measured with the Spectrum helpers,
 * oscillator counts for the chorus settings, a one-second splice, and a note's release until it is
 * freed. Two tests also call RunVoice directly into a mix ring. SetUp creates the worker and waits
 * for its wave sets. Each test then writes parameters or frames, sends MIDI and calls Render,
 * which appends to the left and right vectors, so Steady windows count from the last clear. Direct
 * frame edits need RebuildTables before the note is struck.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "model/ChangeBits.h"
#include "model/Partial.h"
#include "model/Timbre.h"
#include "render/VoiceRun.h"
#include "support/Spectrum.h"
#include "waves/WaveSet.h"

namespace Orvanel {
namespace {

using TestSupport::PeakFrequency;
using TestSupport::ToneAmplitude;

constexpr double kRate = 48000.0;
// Render splits any length into 32-frame blocks, as the processor module does.
constexpr int kBlock = 32;

// A whole engine at 48 kHz driven as the processor module drives it: MIDI,
// parameter writes and 32-frame blocks. Wave sets come from the worker thread.
class VoiceRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine = std::make_unique<COrvanelWorker>();
        ASSERT_FALSE(engine->WorkerStartFailed());
        engine->SetSampleRate(static_cast<float>(kRate));
        ASSERT_TRUE(WaitForWaveSets());
    }

    void TearDown() override
    {
        engine->Detach();
        engine.reset();
    }

    Partial& partial(int p = 0) { return engine->timbre.partials[p]; }

    void Set(const char* name, float value)
    {
        const std::int32_t index = engine->GetParameterIndex(name);
        ASSERT_GT(index, 0) << name;
        engine->SetParameterValue(index, value);
    }

    void Midi(std::uint8_t status, std::uint8_t key, std::uint8_t velocity)
    {
        const std::uint8_t bytes[3] = {status, key, velocity};
        engine->ProcessMidiEvent(3, bytes);
    }

    void Render(double seconds)
    {
        // Seconds are truncated to whole frames: 0.01 s gives 480 frames, which is 15 full blocks.
        const auto frames = static_cast<std::size_t>(seconds * kRate);
        const std::size_t start = left.size();
        left.resize(start + frames);
        right.resize(start + frames);
        for (std::size_t done = 0; done < frames; done += kBlock) {
            // The last block is shorter when the length is not a multiple of 32.
            const auto n = static_cast<std::int32_t>(std::min<std::size_t>(kBlock, frames - done));
            engine->Render(left.data() + start + done, right.data() + start + done, n);
        }
    }

    // Renders silent blocks until every partial has both wave sets, nothing waits
    // to be exchanged and no wave job is wanted, for 30 polls in a row; with
    // `previous` given, partial 0's carrier set must also have been replaced.
    bool WaitForWaveSets(const WaveSet* previous = nullptr)
    {
        float l[kBlock], r[kBlock];
        int quiet = 0;
        for (int i = 0; i < 5000 && quiet < 30; ++i) {
            engine->Render(l, r, kBlock);
            bool settled = !engine->waveJob.Wanted() && engine->partialWaveRequest.load() == 0;
            for (const Partial& p : engine->timbre.partials)
                settled = settled && p.playback.carrierWaveSet != nullptr && p.playback.modulatorWaveSet != nullptr &&
                          p.playback.newWaveSetReady.load() == 0;
            // The old carrier set stays in place until the worker swaps it, so without this check
            // it would count as settled and the wait could end before the rebuild.
            if (previous != nullptr && partial().playback.carrierWaveSet == previous)
                settled = false;
            quiet = settled ? quiet + 1 : 0;
            // The sleep gives the worker thread time between polls; there are at most 5000 polls.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return quiet >= 30;
    }

    // Rebuilds partial 0's tables after a direct edit of its frames.
    bool RebuildTables()
    {
        const WaveSet* previous = partial().playback.carrierWaveSet;
        UpdatePartialFrameLoop(partial());
        BumpPartialRevision(partial());
        // The loop is updated and the revision bumped before the change bit is posted. Passing the
        // old carrier set makes the wait end only after it has been replaced.
        PostPendingChangeBits(*engine, ChangeBit::kSampleJob);
        return WaitForWaveSets(previous);
    }

    // Float tables: no quantisation harmonics in the spectra.
    void UseFloatTables()
    {
        const WaveSet* previous = partial().playback.carrierWaveSet;
        // Writing the bit depth triggers a rebuild, so this wait also requires partial 0's carrier
        // set to change.
        Set("TimbreBitDepth", 1.0f);
        ASSERT_TRUE(WaitForWaveSets(previous));
    }

    int SoundingVoices()
    {
        int count = 0;
        // Both lists are circular with the head as sentinel, so each walk stops on returning to
        // its head; the count covers partial voices across all active notes.
        for (ListNode* n = engine->activeNotes.next; n != &engine->activeNotes; n = n->next) {
            NoteVoice& note = *n->OwnerAs<NoteVoice>();
            for (ListNode* v = note.voices.next; v != &note.voices; v = v->next)
                ++count;
        }
        return count;
    }

    const PartialVoice* FirstVoice()
    {
        // Returns null when no note is active or when the first note has no voice.
        if (engine->activeNotes.IsEmpty())
            return nullptr;
        NoteVoice& note = *engine->activeNotes.next->OwnerAs<NoteVoice>();
        return note.voices.IsEmpty() ? nullptr : note.voices.next->OwnerAs<PartialVoice>();
    }

    // A steady window of the left channel: 2^17 frames from `start` seconds.
    const float* Steady(double start = 0.5) { return left.data() + static_cast<std::size_t>(start * kRate); }
    // The window is 131072 frames, about 2.73 s. A caller must have rendered start plus kWindow
    // frames, as Render(0.5 + kWindow / kRate) does for the default start.
    static constexpr std::size_t kWindow = 1u << 17;

    std::unique_ptr<COrvanelWorker> engine;
    std::vector<float> left, right;
};

TEST_F(VoiceRunTest, PartialOneSoundsA440AtItsGainOnBothChannels)
{
    struct Case {
        const char* name;
        float defaultIntonation;
        double frequency;
    };
    // The two expected frequencies differ by 0.01 Hz, and the 0.005 Hz tolerance tells them apart.
    const Case cases[] = {{"historic intonation", 1.0f, 439.99}, {"exact intonation", 0.0f, 440.00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing both channels restarts the sample indices, so Steady and the peak loop see only
        // this case's note.
        left.clear();
        right.clear();
        Set("DefaultIntonation", c.defaultIntonation);
        Set("OverallNoise", 0.0f);  // no pink floor: each channel has its own
        Set("PartialVolume 1", 1.0f);
        Render(0.01);
        Midi(0x90, 69, 100);
        Render(0.5 + static_cast<double>(kWindow) / kRate);
        EXPECT_EQ(SoundingVoices(), 1) << "only partial 1 sounds";

        // The 300–600 Hz search band holds the fundamental and no other harmonic.
        EXPECT_NEAR(PeakFrequency(Steady(), kWindow, kRate, 300.0, 600.0), c.frequency, 0.005);
        float peak = 0.0f, difference = 0.0f;
        for (std::size_t i = static_cast<std::size_t>(0.5 * kRate); i < left.size(); ++i) {
            peak = std::max(peak, std::fabs(left[i]));
            difference = std::max(difference, std::fabs(left[i] - right[i]));
        }
        // The peak and the largest left–right difference are both taken over every sample after
        // 0.5 s.
        EXPECT_NEAR(peak, 0.112f, 0.002f);
        EXPECT_LT(difference, 1e-6f) << "centred pan gives equal channels";
        Midi(0x80, 69, 0);
        // The release is rendered before the next case writes its parameters and strikes a new
        // note.
        Render(3.0);  // release
    }
}

TEST_F(VoiceRunTest, SecondHarmonicAtCoefficientPointEightIsHalfTheFirst)
{
    UseFloatTables();
    // Index 1 of the carrier coefficients is the second harmonic, 880 Hz, measured against 440 Hz
    // below.
    partial().frames[0].harmonics[CarrierCoefficients][1] = 0.8f;  // kLevelCurve: 0.5
    ASSERT_TRUE(RebuildTables());
    Set("PartialVolume 1", 1.0f);
    Midi(0x90, 69, 100);
    Render(0.5 + static_cast<double>(kWindow) / kRate);
    const double first = ToneAmplitude(Steady(), kWindow, kRate, 440.0);
    const double second = ToneAmplitude(Steady(), kWindow, kRate, 880.0);
    // The tolerance is 0.5 % of the expected ratio.
    EXPECT_NEAR(second / first, 0.5, 0.5 * 0.005);
}

TEST_F(VoiceRunTest, PartialModAddsFmSidebands)
{
    UseFloatTables();
    Set("PartialVolume 1", 1.0f);
    struct Case {
        float mod;
        bool sidebands;
    };
    // With no modulation, the energy at 880 and 1320 Hz must stay below 1e-4 of the carrier's; at
    // 0.4 it must exceed 1 %.
    for (const Case c : {Case{0.0f, false}, Case{0.4f, true}}) {
        SCOPED_TRACE(c.mod);
        left.clear();
        right.clear();
        Set("PartialMod 1", c.mod);
        Render(0.01);
        Midi(0x90, 69, 100);
        // This renders exactly 0.1 s plus one 8192-frame window, so the note-off that follows
        // touches none of the analysed samples.
        Render(0.1 + 8192.0 / kRate);
        Midi(0x80, 69, 0);
        const double carrier = ToneAmplitude(Steady(0.1), 8192, kRate, 440.0);
        for (const double f : {880.0, 1320.0}) {
            const double ratio = ToneAmplitude(Steady(0.1), 8192, kRate, f) / carrier;
            if (c.sidebands)
                EXPECT_GT(ratio, 0.01) << f;
            else
                EXPECT_LT(ratio, 1e-4) << f;
        }
        Render(3.0);
    }
}

TEST_F(VoiceRunTest, ChorusSettingsGiveTwoOrFourOscillators)
{
    struct Case {
        float timbreChorusF, partialChorusF;
        int oscillators;
    };
    // In these cases, raising either chorus value from 0.5 to 0.6 doubles the count: either one
    // alone gives 2 oscillators and both give 4.
    const Case cases[] = {{0.5f, 0.5f, 1}, {0.6f, 0.5f, 2}, {0.5f, 0.6f, 2}, {0.6f, 0.6f, 4}};
    Set("PartialVolume 1", 1.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oscillators);
        Set("TimbreChorusF", c.timbreChorusF);
        Set("PartialChorusF 1", c.partialChorusF);
        left.clear();
        right.clear();
        Render(0.01);
        Midi(0x90, 69, 100);
        Render(0.3);
        const PartialVoice* v = FirstVoice();
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->oscillatorCount, c.oscillators);
        // Each oscillator plays at 1/count of the level, so the sum stays near the single level.
        float peak = 0.0f;
        // The peak is taken from 0.2 s to the end of the 0.3 s render, after the attack.
        for (std::size_t i = static_cast<std::size_t>(0.2 * kRate); i < left.size(); ++i)
            peak = std::max(peak, std::fabs(left[i]));
        EXPECT_GT(peak, 0.02f);
        EXPECT_LT(peak, 0.12f);
        Midi(0x80, 69, 0);
        Render(3.0);
    }
}

TEST_F(VoiceRunTest, OneSecondSpliceMovesTheSpectrumOverOneSecond)
{
    UseFloatTables();
    // Frame 0: the fundamental alone; frame 1: the second harmonic alone, reached
    // by a linear splice of 1 s without delay.
    Frame& f0 = partial().frames[0];
    // Frame 1 starts as a copy of frame 0, so only the fields set below differ.
    Frame& f1 = partial().frames[1];
    f1 = f0;
    f1.values[FrameIndex::Enable] = 1.0f;
    f1.values[FrameIndex::Delay] = 0.0f;
    f1.values[FrameIndex::SpliceTime] = 750.0f / 1250.0f;  // 1 s
    f1.values[FrameIndex::SpliceShape] = 0.0f;
    f1.harmonics[CarrierCoefficients][0] = 0.0f;
    f1.harmonics[CarrierCoefficients][1] = 1.0f;
    ASSERT_TRUE(RebuildTables());
    Set("PartialVolume 1", 1.0f);
    Midi(0x90, 69, 100);
    Render(1.5);
    // Short windows centred at 0.25 s, 0.5 s, 0.75 s and after the splice.
    constexpr std::size_t kShort = 4096;
    for (const double t : {0.25, 0.5, 0.75, 1.25}) {
        SCOPED_TRACE(t);
        // Each window starts half its length before t; for example, t = 0.25 starts at sample
        // 12000 − 2048 = 9952.
        const float* x = left.data() + static_cast<std::size_t>(t * kRate) - kShort / 2;
        const double h1 = ToneAmplitude(x, kShort, kRate, 440.0);
        const double h2 = ToneAmplitude(x, kShort, kRate, 880.0);
        // On a linear splice the second harmonic's share equals the elapsed fraction of the 1 s,
        // and min caps the share at 1 for the window after the splice.
        const double expected = std::min(t, 1.0);
        EXPECT_NEAR(h2 / (h1 + h2), expected, 0.02);
    }
}

TEST_F(VoiceRunTest, ReleasedVoiceGoesIdleAndTheNoteIsFreed)
{
    Set("PartialVolume 1", 1.0f);
    Midi(0x90, 69, 100);
    Render(0.1);
    ASSERT_EQ(SoundingVoices(), 1);
    Midi(0x80, 69, 0);
    Render(12.0);  // the default final decay has ended
    // An empty active list means the note was removed once its release had ended.
    EXPECT_TRUE(engine->activeNotes.IsEmpty());
}

TEST_F(VoiceRunTest, RunsSplitAtTheRingEnd)
{
    UseFloatTables();  // 8-bit tables hold exact zeros around each zero crossing
    Set("PartialVolume 1", 1.0f);
    Midi(0x90, 69, 100);
    Render(0.1);
    NoteVoice& note = *engine->activeNotes.next->OwnerAs<NoteVoice>();
    PartialVoice& v = *note.voices.next->OwnerAs<PartialVoice>();
    std::vector<float> ringLeft(kMixRingSize, 0.0f), ringRight(kMixRingSize, 0.0f);
    // The voice renders 32 frames starting at ring offset 4090. The expectations hold only for a
    // 4096-frame ring, where 6 frames fill 4090–4095, 26 wrap to 0–25 and every other slot stays
    // zero.
    ASSERT_TRUE(RunVoice(*engine, v, 32, 4090, ringLeft.data(), ringRight.data()));
    for (int i = 0; i < kMixRingSize; ++i) {
        const bool written = i >= 4090 || i < 26;
        EXPECT_EQ(ringLeft[static_cast<std::size_t>(i)] != 0.0f, written) << i;
    }
}

TEST_F(VoiceRunTest, SilentVoiceKeepsItsPhasesRunning)
{
    Set("PartialVolume 1", 1.0f);
    Midi(0x90, 69, 100);
    Render(0.1);
    NoteVoice& note = *engine->activeNotes.next->OwnerAs<NoteVoice>();
    PartialVoice& v = *note.voices.next->OwnerAs<PartialVoice>();
    // Zeroing value, target and nextTarget on both ramps silences the voice without stopping it.
    v.leftRamp.value = v.leftRamp.target = v.leftRamp.nextTarget = 0.0f;
    v.rightRamp.value = v.rightRamp.target = v.rightRamp.nextTarget = 0.0f;
    const OscillatorState& o = *v.oscillators[0];
    // The expected phase is 480 increments past the current one, wrapped by the carrier table
    // length.
    const double expected = std::fmod(static_cast<double>(o.carrierPhase) + 480.0 * o.carrierIncrement, o.carrierLengthF);
    std::vector<float> ringLeft(kMixRingSize, 0.0f), ringRight(kMixRingSize, 0.0f);
    ASSERT_TRUE(RunVoice(*engine, v, 480, 0, ringLeft.data(), ringRight.data()));
    // Nothing may reach the ring while the gain is zero.
    EXPECT_EQ(*std::max_element(ringLeft.begin(), ringLeft.end()), 0.0f);
    EXPECT_EQ(*std::min_element(ringLeft.begin(), ringLeft.end()), 0.0f);
    // Although nothing was written, the carrier phase still advanced by the full 480 frames.
    EXPECT_NEAR(o.carrierPhase, expected, 0.05);
}

}  // namespace
}  // namespace Orvanel

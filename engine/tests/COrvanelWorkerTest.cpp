// One engine object through its slots: tempo, sample rate, silence, the pools
// and the catalogue indices it resolves at construction.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "platform/Platform.h"

namespace {

using namespace Orvanel;

// Each test gets a fresh engine from CreateEngine at the current interface version, deleted with
// DeleteEngine afterwards.
class EngineFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_ = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override { DeleteEngine(engine_); }

    COrvanelWorker* engine_ = nullptr;
};

// requested is the rate passed to SetSampleRate. samplesPerMs is the expected return and stored
// per-millisecond count. storedRate is the rate kept after clamping.
struct RateCase {
    float requested;
    std::int32_t samplesPerMs;
    float storedRate;
};

class SampleRateTest : public EngineFixture, public ::testing::WithParamInterface<RateCase> {};

TEST_P(SampleRateTest, ClampsAndDerivesPerMillisecondValues)
{
    const RateCase c = GetParam();
    EXPECT_EQ(engine_->SetSampleRate(c.requested), c.samplesPerMs);
    EXPECT_EQ(engine_->rates.sampleRate, c.storedRate);
    EXPECT_EQ(engine_->rates.samplesPerMs, c.samplesPerMs);
    EXPECT_EQ(engine_->rates.samplesPer5Ms, 5 * c.samplesPerMs);
    EXPECT_EQ(engine_->rates.samplesPer15Ms, 15 * c.samplesPerMs);
    EXPECT_EQ(engine_->renderReady.load(), 1);
    EXPECT_EQ(engine_->resetVoicesRequest.load(), 1);
    EXPECT_EQ(engine_->renderAttention.load(), 1);
    // Every accepted rate must post a voice reset, raise the attention flag and set these pending
    // change bits.
    EXPECT_EQ(engine_->pendingChangeBits.load() & 0x60006u, 0x60006u);
}

// Zero and NaN fall back to 44100. 250000 is clamped to 192000. 22050 truncates to 22 samples per
// ms. 1000, the lowest accepted rate, gives 1.
INSTANTIATE_TEST_SUITE_P(Rates, SampleRateTest,
                         ::testing::Values(RateCase{0.0f, 44, 44100.0f}, RateCase{48000.0f, 48, 48000.0f},
                                           RateCase{96000.0f, 96, 96000.0f}, RateCase{22050.0f, 22, 22050.0f},
                                           RateCase{250000.0f, 192, 192000.0f}, RateCase{44100.0f, 44, 44100.0f},
                                           RateCase{std::numeric_limits<float>::quiet_NaN(), 44, 44100.0f},
                                           RateCase{1000.0f, 1, 1000.0f}));

TEST_F(EngineFixture, RatesAt44100MatchTheirDerivations)
{
    engine_->SetSampleRate(44100.0f);
    const SampleRateBlock& r = engine_->rates;
    // 200.45454 equals 44100 / 220, the rate over the integer samples per 5 ms. 1002.2727 equals
    // 44100 / 44.
    EXPECT_FLOAT_EQ(r.tick5MsRateF, 200.45454f);
    EXPECT_FLOAT_EQ(r.msTickRateF, 1002.2727f);
    // 2^32 / rate, the 32-bit phase advance per sample for a frequency of 1 Hz.
    EXPECT_DOUBLE_EQ(r.phaseScale32D, 4294967296.0 / 44100.0);
    // A one-pole coefficient of the form 2πf / (2πf + rate), here with f = 20 Hz. The next line
    // applies the same form at a 1000 Hz tick rate.
    EXPECT_FLOAT_EQ(r.smoothing20Hz, 6.2831855f * 20.0f / (6.2831855f * 20.0f + 44100.0f));
    EXPECT_FLOAT_EQ(r.smoothing10HzAtMsRate, 6.2831855f * 10.0f / (6.2831855f * 10.0f + 1000.0f));
}

TEST_F(EngineFixture, NewRateRetimesTheNoiseRampsAndFreesNotesAtTheNextBlock)
{
    // Moves a note from the free list to the active list by hand, with no MIDI involved.
    ListNode* noteNode = engine_->freeNotes.next;
    noteNode->Unlink();
    engine_->activeNotes.InsertFront(noteNode);
    EXPECT_EQ(engine_->SetSampleRate(96000.0f), 96);
    for (const GainRamp& ramp : engine_->noiseGainRamps) {
        // At 96 kHz there are 96 samples per ms, so 5 ms is 480 samples, and the ramp step is the
        // reciprocal of that.
        EXPECT_EQ(ramp.interval, 480);
        EXPECT_EQ(ramp.intervalF, 480.0f);
        EXPECT_EQ(ramp.step, 1.0f / 480.0f);
        EXPECT_FLOAT_EQ(ramp.coefficient, 6.2831855f * 10.0f / (6.2831855f * 10.0f + 96000.0f));
    }
    EXPECT_FALSE(engine_->activeNotes.IsEmpty()) << "notes are freed by the renderer, not by the call";
    float left[16], right[16];
    engine_->Render(left, right, 16);
    EXPECT_TRUE(engine_->activeNotes.IsEmpty());
    EXPECT_EQ(engine_->resetVoicesRequest.load(), 0);
    EXPECT_EQ(engine_->renderAttention.load(), 0);
}

TEST_F(EngineFixture, ADetachedEngineNeverRendersAgain)
{
    engine_->SetSampleRate(48000.0f);
    engine_->Detach();
    EXPECT_EQ(engine_->renderReady.load(), 0);
    // A detached engine still reports the per-millisecond count but does not become ready again.
    EXPECT_EQ(engine_->SetSampleRate(48000.0f), 48);
    EXPECT_EQ(engine_->renderReady.load(), 0);
    float left[16], right[16];
    engine_->Render(left, right, 16);
    EXPECT_EQ(left[0], 0.0f);
}

TEST_F(EngineFixture, RatesBelowOneKilohertzAreRefusedAndStaySilent)
{
    engine_->SetSampleRate(48000.0f);
    for (float rate : {999.0f, 1.0f, -48000.0f, -std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(engine_->SetSampleRate(rate), 0);
        EXPECT_EQ(engine_->renderReady.load(), 0);
        EXPECT_EQ(engine_->rates.samplesPerMs, 48);  // the last accepted rate is kept
        // A refused rate keeps the previous derived values, so no field is computed from the bad
        // rate.
        EXPECT_TRUE(std::isfinite(engine_->rates.msPerSampleF));
        std::vector<float> left(64, 1.0f), right(64, 1.0f);
        engine_->Render(left.data(), right.data(), 64);
        EXPECT_EQ(left, std::vector<float>(64, 0.0f));
        EXPECT_EQ(right, std::vector<float>(64, 0.0f));
    }
    EXPECT_EQ(engine_->SetSampleRate(44100.0f), 44);
    EXPECT_EQ(engine_->renderReady.load(), 1);
}

struct TempoCase {
    float bpm, perMinute, perSecond, secondsPerBeat;
};

class TempoTest : public EngineFixture, public ::testing::WithParamInterface<TempoCase> {};

TEST_P(TempoTest, StoresThreeTempoFields)
{
    const TempoCase c = GetParam();
    engine_->SetTempo(c.bpm);
    EXPECT_EQ(engine_->beatsPerMinute.load(), c.perMinute);
    EXPECT_EQ(engine_->beatsPerSecond.load(), c.perSecond);
    EXPECT_EQ(engine_->secondsPerBeat.load(), c.secondsPerBeat);
}

INSTANTIATE_TEST_SUITE_P(Tempi, TempoTest,
                         ::testing::Values(TempoCase{90.0f, 90.0f, 1.5000001f, 0.6666667f},
                                           TempoCase{120.0f, 120.0f, 2.0f, 0.5f}, TempoCase{0.0f, 0.0f, 0.0f, 1.0f}));

TEST_F(EngineFixture, UnorderedTempoGivesOneSecondPerBeat)
{
    // NaN is treated like a zero tempo: one second per beat.
    engine_->SetTempo(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(engine_->secondsPerBeat.load(), 1.0f);
}

TEST_F(EngineFixture, RenderWritesZerosBeforeTheRateAndForOversizedBlocks)
{
    std::vector<float> left(4097, 1.0f), right(4097, 1.0f);
    engine_->Render(left.data(), right.data(), 256);
    EXPECT_EQ(std::vector<float>(left.begin(), left.begin() + 256), std::vector<float>(256, 0.0f));
    // Only the requested 256 frames are written. The value just past them keeps its 1.
    EXPECT_EQ(left[256], 1.0f);  // nothing beyond the requested count

    engine_->SetSampleRate(48000.0f);
    std::fill(left.begin(), left.end(), 1.0f);
    std::fill(right.begin(), right.end(), 1.0f);
    engine_->Render(left.data(), right.data(), 4097);
    EXPECT_EQ(left, std::vector<float>(4097, 0.0f));
    EXPECT_EQ(right, std::vector<float>(4097, 0.0f));
    // Zero and negative counts must return without writing anything or failing.
    engine_->Render(left.data(), right.data(), 0);
    engine_->Render(left.data(), right.data(), -5);
}

TEST_F(EngineFixture, CatalogueSlots)
{
    // Parameter indices run from 0 to 5671, and names outside that range are null.
    EXPECT_EQ(engine_->GetParameterCount(), 5672);
    EXPECT_EQ(engine_->GetParameterName(5672), nullptr);
    EXPECT_EQ(engine_->GetParameterName(-1), nullptr);
    EXPECT_STREQ(engine_->GetParameterName(5671), "PartialWaveData 12");
    EXPECT_STREQ(engine_->GetParameterName(0), "No_Parameter");
    EXPECT_EQ(engine_->GetParameterDescriptor(734), &kEngineParameterTable[734]);
    EXPECT_EQ(engine_->GetParameterIndex("PartialVolume 1"), 760);
    // Empty and null names both resolve to index 0, the No_Parameter entry.
    EXPECT_EQ(engine_->GetParameterIndex(""), 0);
    EXPECT_EQ(engine_->GetParameterIndex(nullptr), 0);
}

TEST_F(EngineFixture, ResolvesPerPartialAndPerModulatorIndices)
{
    for (int p = 1; p <= 12; ++p) {
        SCOPED_TRACE(p);
        const Partial& b = engine_->timbre.partials[p - 1];
        // Each partial's values fill a 175-index block starting at 760. Its frame data lies in a
        // separate area from 2860, 100 indices per partial.
        const int block = 760 + 175 * (p - 1);
        EXPECT_EQ(b.firstValueIndex, block);
        EXPECT_EQ(b.wavePathIndex, block + 78);
        EXPECT_EQ(b.firstCarrierCoefficientIndex, block + 79);
        EXPECT_EQ(b.firstCarrierPhaseIndex, block + 103);
        EXPECT_EQ(b.firstModulatorCoefficientIndex, block + 127);
        EXPECT_EQ(b.firstModulatorPhaseIndex, block + 151);
        EXPECT_EQ(b.firstFrameDataIndex, 2860 + 100 * (p - 1));
    }
    for (int m = 1; m <= 21; ++m) {
        // Modulator routings are 17 indices apart from 316. Each modulator's amounts start 5
        // indices after its routing.
        EXPECT_EQ(engine_->modulatorFirstRoutingIndex[m - 1], 316 + 17 * (m - 1)) << m;
        EXPECT_EQ(engine_->modulatorFirstAmountIndex[m - 1], 321 + 17 * (m - 1)) << m;
    }
    EXPECT_EQ(engine_->audioCaptureFirstIndex, 735);
    EXPECT_EQ(engine_->envelopeDataIndex, 759);
    EXPECT_EQ(engine_->sourceStepOfCode[6], 48);
    EXPECT_EQ(engine_->destinationStepOfCode[7], 9);
}

TEST_F(EngineFixture, FreshPoolsHandOutTheHighestRecordFirst)
{
    EXPECT_EQ(engine_->freePartialCount.load(), 1000);
    // The free lists are ordered so that pool record 999 is handed out first and record 0 last.
    EXPECT_EQ(engine_->freeNotes.next->OwnerAs<NoteVoice>(), &engine_->notePool[999]);
    EXPECT_EQ(engine_->freePartials.next->OwnerAs<PartialVoice>(), &engine_->partialPool[999]);
    EXPECT_EQ(engine_->freeNotes.previous->OwnerAs<NoteVoice>(), &engine_->notePool[0]);
    EXPECT_TRUE(engine_->activeNotes.IsEmpty());
    EXPECT_EQ(engine_->pendingPartialPool.load(), nullptr);
}

// Takes `count` partial voices for one held note, as note handling would on the
// audio thread.
NoteVoice* HoldNoteWithVoices(COrvanelWorker& engine, int count)
{
    // Takes the front free note and `count` front free voices, linking each voice to the note. It
    // lowers freePartialCount by one per voice, which is the count the worker watches.
    ListNode* noteNode = engine.freeNotes.next;
    noteNode->Unlink();
    auto* note = noteNode->OwnerAs<NoteVoice>();
    note->state = 1;
    engine.activeNotes.InsertFront(noteNode);
    for (int i = 0; i < count; ++i) {
        ListNode* voice = engine.freePartials.next;
        voice->Unlink();
        voice->OwnerAs<PartialVoice>()->note = note;
        note->voices.InsertBack(voice);
        engine.freePartialCount.fetch_sub(1);
    }
    return note;
}

bool WaitFor(const std::function<bool()>& condition)
{
    // Polls up to 2000 times at 1 ms intervals, about two seconds, then makes one final check.
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        Zentara::Platform::SleepMs(1);
    }
    return condition();
}

TEST_F(EngineFixture, WorkerAddsPartialVoicesWhenFewerThanHalfAreFree)
{
    engine_->SetSampleRate(48000.0f);
    float left[32], right[32];
    engine_->Render(left, right, 32);  // takes the voice reset that the new rate asks for
    // 1000 − 500 leaves exactly 500 free voices, which does not yet call for a new block. One more
    // held voice leaves 499, which does.
    HoldNoteWithVoices(*engine_, 500);
    EXPECT_EQ(engine_->freePartialCount.load(), 500);
    Zentara::Platform::SleepMs(50);
    EXPECT_EQ(engine_->pendingPartialPool.load(), nullptr) << "500 free voices are enough";

    HoldNoteWithVoices(*engine_, 1);
    ASSERT_TRUE(WaitFor([&] { return engine_->pendingPartialPool.load() != nullptr; }));
    PartialVoice* pending = engine_->pendingPartialPool.load();
    Zentara::Platform::SleepMs(30);
    EXPECT_EQ(engine_->pendingPartialPool.load(), pending) << "no second block while one is pending";

    engine_->Render(left, right, 32);
    // 499 free voices plus the 1000 in the new block make 1499. The new block's highest record is
    // handed out first, as in a fresh pool.
    EXPECT_EQ(engine_->freePartialCount.load(), 1499);
    EXPECT_EQ(engine_->pendingPartialPool.load(), nullptr);
    EXPECT_EQ(engine_->freePartials.next->OwnerAs<PartialVoice>(), &pending[999]);
}

TEST_F(EngineFixture, DetachReleasesSoundingNotesAndEmptiesThePools)
{
    NoteVoice* note = HoldNoteWithVoices(*engine_, 12);
    HoldNoteWithVoices(*engine_, 3);
    // 1000 − 12 − 3 = 985 free voices before the detach.
    EXPECT_EQ(engine_->freePartialCount.load(), 985);
    engine_->Detach();
    EXPECT_EQ(engine_->detachAcknowledged.load(), 1);
    EXPECT_EQ(engine_->attachedToWorker.load(), 0);
    EXPECT_EQ(engine_->freePartialCount.load(), 0);
    EXPECT_TRUE(engine_->activeNotes.IsEmpty());
    EXPECT_TRUE(engine_->freeNotes.IsEmpty());
    EXPECT_TRUE(engine_->freePartials.IsEmpty());
    EXPECT_EQ(engine_->notePool, nullptr);
    EXPECT_EQ(engine_->partialPool, nullptr);
    EXPECT_TRUE(engine_->extraPartialPools.empty());
    (void)note;
    // The second Detach leaves the engine not ready to render.
    engine_->Detach();  // a second call returns at once
    EXPECT_EQ(engine_->renderReady.load(), 0);
}

TEST(EngineSeparationTest, TwoEnginesOwnSeparatePools)
{
    auto* a = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
    auto* b = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Each engine has its own note pool. Setting one engine's tempo leaves the other at its
    // default of 120.
    EXPECT_NE(a->notePool.get(), b->notePool.get());
    a->SetTempo(90.0f);
    EXPECT_EQ(b->beatsPerMinute.load(), 120.0f);
    DeleteEngine(a);
    DeleteEngine(b);
}

}  // namespace

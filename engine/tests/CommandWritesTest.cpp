/*
 * Checks how parameter writes act as commands. Request controls queue analysis jobs in a ring,
 * library buttons browse levels and post load or save requests into the shared request block, and
 * controller parameters are scaled into the voice's modulation sources. The fixture keeps the
 * worker's analysis job off the ring, so queued requests can be counted and then taken in order
 * with TakeAnalysisRequest. Helpers read the ring's fill level, the voice sources and the library
 * request block directly from engine fields.
 */
#include "params/CommandWrites.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "voices/ModulationMatrix.h"

using namespace Orvanel;

namespace {

class CommandWritesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_ = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
        ASSERT_NE(engine_, nullptr);
        // Keeps the worker's analysis job away from the ring during a test.
        engine_->analysisBusy.store(1);
    }
    void TearDown() override { DeleteEngine(engine_); }

    static std::int32_t I(const std::string& name)
    {
        const std::int32_t i = FindParameterIndex(name.c_str());
        EXPECT_NE(i, 0) << name;
        return i;
    }
    // Sets a parameter by name; a bad name gives index 0 and a failed expectation.
    void Set(const std::string& name, float v) { engine_->SetParameterValue(I(name), v); }
    void SelectEditSet(std::initializer_list<int> partials)
    {
        EditorSelection& sel = engine_->params.selection;
        // Clearing partialSelected makes requests use the edit set; partials are given one-based
        // here and stored zero-based.
        sel.partialSelected = 0;
        for (int p = 0; p < kPartialCount; ++p) sel.editSet[p] = 0;
        for (int p : partials) sel.editSet[p - 1] = 1;
        // Called after editing editSet by hand so the summary agrees with the flags.
        sel.UpdateEditSetSummary();
    }
    int Queued() const
    {
        // Distance from the read index to the write index, wrapped by masking; this holds only
        // while kAnalysisRingCapacity is a power of two.
        return (engine_->analysisWriteIndex.load() - engine_->analysisReadIndex.load()) & (kAnalysisRingCapacity - 1);
    }
    float Source(int n) const { return engine_->voice.sourceValues[n]; }
    const LibraryRequestBlock& Block() const { return engine_->params.commands.libraryRequest; }

    COrvanelWorker* engine_ = nullptr;
};

TEST_F(CommandWritesTest, AnyNonZeroValueMakesARequest)
{
    GroupMirror<kRequestCount>& mirror = engine_->params.requestMirror;
    // A value of 0.5 still counts as on: one request is queued, and the mirror holds 1 while its
    // reported value is still 0, so the change is pending for the caller.
    Set("TuneRequest", 0.5f);
    EXPECT_EQ(Queued(), 1);
    EXPECT_EQ(mirror.reported[0].Load(), 0.0f);
    EXPECT_EQ(mirror.values[0].Load(), 1.0f);
    // A zero write queues nothing, and neither does a WaveDataRevision write.
    Set("AnalyzeCarrier", 0.0f);
    Set("WaveDataRevision", 1.0f);
    EXPECT_EQ(Queued(), 1);
    AnalysisRequest r;
    ASSERT_TRUE(TakeAnalysisRequest(*engine_, r));
    // Kind 0 is the tune request, and the ring then holds nothing more.
    EXPECT_EQ(r.kind, 0);
    EXPECT_FALSE(TakeAnalysisRequest(*engine_, r));
}

TEST_F(CommandWritesTest, RequestsIncludeTheSelectedPartialOrTheEditSet)
{
    SelectEditSet({2, 9});
    engine_->params.selection.selectedFrame = 17;
    // With the edit set in use, the carrier request includes partials 2 and 9 (indices 1 and 8)
    // and carries frame 17.
    Set("AnalyzeCarrier", 1.0f);
    EditorSelection& sel = engine_->params.selection;
    sel.partialSelected = 1;
    sel.selectedPartial = 3;   // partial 4
    // Once a single partial is selected, the modulator request includes only index 3.
    Set("AnalyzeModulator", 1.0f);
    AnalysisRequest r;
    ASSERT_TRUE(TakeAnalysisRequest(*engine_, r));
    EXPECT_EQ(r.kind, 1);
    EXPECT_EQ(r.frame, 17);
    for (int j = 0; j < kPartialCount; ++j) EXPECT_EQ(r.include[j], (j == 1 || j == 8) ? 1 : 0) << j;
    ASSERT_TRUE(TakeAnalysisRequest(*engine_, r));
    EXPECT_EQ(r.kind, 2);
    for (int j = 0; j < kPartialCount; ++j) EXPECT_EQ(r.include[j], j == 3 ? 1 : 0) << j;
}

TEST_F(CommandWritesTest, AFullRingDropsRequestsWithoutLosingQueuedOnes)
{
    EditorSelection& sel = engine_->params.selection;
    // Seven requests that differ only by frame fill the ring to the level this test checks.
    for (int n = 0; n < 7; ++n) {
        sel.selectedFrame = n;
        Set("ReplacePartialCarriers", 1.0f);
    }
    EXPECT_EQ(Queued(), 7);
    // An equal request merges with the queued one; another is dropped.
    sel.selectedFrame = 3;
    Set("ReplacePartialCarriers", 1.0f);
    EXPECT_EQ(Queued(), 7);
    sel.selectedFrame = 50;
    GroupMirror<kRequestCount>& mirror = engine_->params.requestMirror;
    // A tune request with the ring full is dropped, and its control is put back to 0 and marked
    // dirty so the caller sees it go off.
    Set("TuneRequest", 1.0f);
    EXPECT_EQ(Queued(), 7);
    EXPECT_EQ(mirror.values[0].Load(), 0.0f) << "no tune request runs";
    EXPECT_EQ(mirror.dirty.Load(), 1) << "the caller's control is set back";
    AnalysisRequest r;
    // Queued requests come out in order, frames 0..6, untouched by the merge and the drop.
    for (int n = 0; n < 7; ++n) {
        ASSERT_TRUE(TakeAnalysisRequest(*engine_, r));
        EXPECT_EQ(r.frame, n);
    }
}

TEST_F(CommandWritesTest, EntryButtonsBrowseTheLevelsAndRequestLoads)
{
    Set("Universe_Select", 1.0f);
    const std::int32_t loadsBefore = engine_->libraryLoad.requested.load();
    // At the Universe level an entry button only browses: entry 3 stores 2 and no load is
    // requested.
    Set("Entry_3_Select", 1.0f);
    EXPECT_EQ(engine_->params.commands.library.browse[Universe].Load(), 2);
    EXPECT_EQ(engine_->libraryLoad.requested.load(), loadsBefore);

    Set("Entry_Select", 1.0f);
    // Cleared so the check below shows that the load itself raises a slot release.
    engine_->releaseSlotRequest.store(0);
    Set("Entry_6_Select", 1.0f);
    EXPECT_EQ(engine_->libraryLoad.requested.load(), loadsBefore + 2);
    EXPECT_EQ(Block().requestValid.load(), 1);
    EXPECT_EQ(Block().levels[Universe].load(), 2);
    EXPECT_EQ(Block().levels[Entry].load(), 5);
    // Without Recall, every partial is loaded: all twelve mask bits are set.
    EXPECT_EQ(Block().partialMask.load(), 0xFFFu);
    EXPECT_EQ(engine_->releaseSlotRequest.load(), 1);
}

TEST_F(CommandWritesTest, RecallLoadsTheEditSetOnly)
{
    SelectEditSet({1, 3});
    engine_->params.editButtons[PartialEditButton::Recall] = 1;
    Set("Entry_Select", 1.0f);
    Set("Entry_2_Select", 1.0f);
    // Edit set {1, 3} gives mask bits 0 and 2, and Recall is cleared once the load is posted.
    EXPECT_EQ(Block().partialMask.load(), 0x005u);
    EXPECT_EQ(engine_->params.editButtons[PartialEditButton::Recall].Load(), 0);
}

TEST_F(CommandWritesTest, AnArmedWriteSavesToTheChosenEntry)
{
    const std::int32_t savesBefore = engine_->librarySave.requested.load();
    Set("Write_Select", 1.0f);
    EXPECT_EQ(engine_->params.libraryButtons[8 + Entry].Load(), 1) << "the Entry level comes on";
    EXPECT_EQ(engine_->valueChangeFlags[1].load(), 1);
    // With Write armed, entry 5 posts a save to entry index 4 instead of a load, and Write is
    // disarmed.
    Set("Entry_5_Select", 1.0f);
    EXPECT_EQ(engine_->librarySave.requested.load(), savesBefore + 2);
    EXPECT_EQ(Block().levels[Entry].load(), 4);
    EXPECT_EQ(engine_->params.libraryButtons[kLibraryWriteButton].Load(), 0);
}

TEST_F(CommandWritesTest, ControllersAreScaledAndHeldToTheirRanges)
{
    const float inf = std::numeric_limits<float>::infinity();
    const struct {
        const char* name;
        float value;
        int source;
        float stored;
    } cases[] = {
        {"OrvanelModWheel", 1.0f, ModSource::kModWheel, 1.0f},
        {"OrvanelModWheel", 0.5f, ModSource::kModWheel, 0.50393701f},
        {"OrvanelModWheel", -2.0f, ModSource::kModWheel, 0.0f},
        {"OrvanelModPedal", 0.5f, 24, 0.50393701f},
        {"OrvanelChanPressure", 0.25f, ModSource::kChannelPressure, 0.25f * 1.00787401f},
        {"OrvanelSustainOnOff", 1.0f, 33, 1.0f},
        {"OrvanelPitchBend", 0.50002f, ModSource::kPitchBend, 0.5f},
        {"OrvanelPitchBend", 0.50004f, ModSource::kPitchBend, 0.50004f},
        {"OrvanelPitchBend", 7.0f, ModSource::kPitchBend, 1.0f},
        {"OrvanelPitchBend", -inf, ModSource::kPitchBend, 0.0f},
        {"OrvanelPitchBend", inf, ModSource::kPitchBend, 1.0f},
    };
    // Each case writes one controller and checks the stored source. The chan-pressure case uses
    // the same 1.00787401 factor that turns 0.5 into 0.50393701 on the wheel and pedal. Pitch bend
    // 0.50002 snaps to 0.5 while 0.50004 does not, and out-of-range or infinite inputs are held to
    // 0..1.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        Set(c.name, c.value);
        EXPECT_FLOAT_EQ(Source(c.source), c.stored);
    }
    // Center wheel puts pitch bend back to its middle, 0.5.
    Set("OrvanelCenterWheel", 1.0f);
    EXPECT_EQ(Source(ModSource::kPitchBend), 0.5f);
}

TEST_F(CommandWritesTest, PanicReleasesAndResetsTheControllersButTheWheel)
{
    Set("OrvanelModWheel", 0.5f);
    Set("OrvanelPitchBend", 0.9f);
    Set("OrvanelChanPressure", 0.5f);
    engine_->releaseSlotRequest.store(0);
    engine_->resetVoicesRequest.store(0);
    // Only exactly 1.0 triggers panic; 0.5 does nothing.
    Set("OrvanelPanic", 0.5f);
    EXPECT_EQ(engine_->releaseSlotRequest.load(), 0) << "only 1.0 is on";
    Set("OrvanelPanic", 1.0f);
    EXPECT_EQ(engine_->releaseSlotRequest.load(), 1);
    EXPECT_EQ(engine_->renderAttention.load(), 1);
    // Panic centres pitch bend and zeroes pressure, but keeps the mod wheel at its scaled 0.5.
    EXPECT_EQ(Source(ModSource::kPitchBend), 0.5f);
    EXPECT_EQ(Source(ModSource::kChannelPressure), 0.0f);
    EXPECT_FLOAT_EQ(Source(ModSource::kModWheel), 0.50393701f);
    Set("OrvanelAllSoundsOff", 1.0f);
    EXPECT_EQ(engine_->resetVoicesRequest.load(), 1);
}

TEST_F(CommandWritesTest, TheTestToneStartsOnceAndMutesOnOff)
{
    // The phase increment depends on the sample rate, so the rate is set before the tone starts.
    engine_->SetSampleRate(48000.0f);
    Set("OrvanelTestTone", 1.0f);
    TestToneState& tone = engine_->params.commands.testTone;
    EXPECT_EQ(tone.active.load(), 1);
    EXPECT_NEAR(tone.phaseIncrement.Load(), 600.7467f, 1e-3f);
    // A marker phase shows whether a second start resets the running tone.
    tone.phase = 123.0f;
    Set("OrvanelTestTone", 1.0f);
    EXPECT_EQ(tone.phase.Load(), 123.0f) << "a running tone is left alone";
    Set("OrvanelTestTone", 0.0f);
    EXPECT_EQ(tone.mute.load(), 1);
}

}  // namespace

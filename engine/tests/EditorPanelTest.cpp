/*
 * Drives the editor panel's selection and command parameters through the engine's public value
 * calls, then reads the engine's selection, partial and frame storage directly to check their
 * effect. Each test gets a fresh engine from CreateEngine in SetUp and hands it back with
 * DeleteEngine in TearDown. The sine preset test calls that pair itself to restart between cases.
 * Helpers map 1-based partial numbers onto the 0-based partials and edit-set arrays, and pick one
 * index's value out of the next change list.
 */
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"

namespace Orvanel {
namespace {

class EditorPanelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cast reaches the concrete worker, whose members the tests inspect. A failed ASSERT
        // in SetUp keeps the test body from running with a null engine.
        engine = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
        ASSERT_NE(engine, nullptr);
    }
    // This also runs when SetUp failed; DeleteEngine accepts nullptr, as EngineLibraryTest checks.
    void TearDown() override { DeleteEngine(engine); }

    static std::int32_t I(const std::string& name)
    {
        const std::int32_t i = FindParameterIndex(name.c_str());
        // Index 0 means the name was not found.
        EXPECT_GT(i, 0) << name;
        return i;
    }
    void Set(const std::string& name, float value) { engine->SetParameterValue(I(name), value); }
    float Get(const std::string& name) { return engine->GetParameterValue(I(name)); }
    // number is 1-based: P(1) is partials[0].
    Partial& P(int number) { return engine->timbre.partials[number - 1]; }
    const EditorSelection& Sel() { return engine->params.selection; }

    bool InEditSet(int number) { return Sel().editSet[number - 1] != 0; }
    int EditSetSize()
    {
        int n = 0;
        // Counts nonzero edit-set entries across all kPartialCount partials.
        for (int p = 0; p < kPartialCount; ++p) n += Sel().editSet[p] != 0;
        return n;
    }

    // The value listed for `index` by the next change list, or NaN when none.
    float Reported(std::int32_t index)
    {
        const std::int32_t* indices = nullptr;
        const float* values = nullptr;
        const std::int32_t count = engine->GetChangedValues(&indices, &values);
        for (std::int32_t i = 0; i < count; ++i)
            if (indices[i] == index) return values[i];
        // NaN marks absence, because any real value, 0 included, might legitimately be listed.
        return std::numeric_limits<float>::quiet_NaN();
    }

    COrvanelWorker* engine = nullptr;
};

TEST_F(EditorPanelTest, NothingSelectedRefusesPartialWritesAndReportsTheValueBack)
{
    const std::int32_t volume = I("PartialVolume");
    const float before = engine->GetParameterValue(volume);   // also records the caller's index
    Set("PartialSelected", 0.0f);
    EXPECT_EQ(Sel().partialSelected.Load(), 0);
    engine->SetParameterValue(volume, 0.9f);
    // Every partial keeps its earlier volume, not just the one selected before.
    for (int p = 1; p <= kPartialCount; ++p) EXPECT_EQ(P(p).values[PartialIndex::Volume].Load(), before);
    EXPECT_EQ(Reported(volume), before) << "the unchanged mirror value goes back to the caller";
}

TEST_F(EditorPanelTest, SelectionWritesRoundAndIgnoreValuesOutsideTheRange)
{
    struct Case {
        float value;
        bool selected;
        int partial;
    };
    // 0.5 selects partial 5 and 1.0 selects partial 11. Zero, 0.04 and values outside 0 to 1 leave
    // nothing selected, with partial 0.
    const Case cases[] = {{0.5f, true, 5}, {0.0f, false, 0}, {1.1f, false, 0}, {-0.1f, false, 0},
                          {1.0f, true, 11}, {0.04f, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Set("PartialSelected", c.value);
        EXPECT_EQ(Sel().partialSelected.Load() != 0, c.selected);
        EXPECT_EQ(Sel().selectedPartial.Load(), c.partial);
    }
    Set("FrameSelected", 0.5f);
    EXPECT_EQ(Sel().selectedFrame.Load(), 50);   // trunc(99 × 0.5 + 0.5)
}

TEST_F(EditorPanelTest, PartialButtonsAddWithShiftAndReplaceWithout)
{
    Set("Partial_3_Select", 1.0f);
    EXPECT_TRUE(InEditSet(3));
    EXPECT_EQ(EditSetSize(), 1);
    // The button changes only the edit set; the primary selection still points at partial 1.
    EXPECT_EQ(Sel().partialSelected.Load(), 1) << "partial 1 stays selected";
    EXPECT_EQ(Get("Partial_CCoeff"), 1.0f) << "the carrier-coefficient target is chosen";

    Set("Partial_Shift", 0.0f);
    // Pressing and releasing partial 5 with shift off replaces partial 3, so one member remains.
    // The release write of 0 does not remove it.
    Set("Partial_5_Select", 1.0f);
    Set("Partial_5_Select", 0.0f);
    EXPECT_TRUE(InEditSet(5));
    EXPECT_EQ(EditSetSize(), 1);
}

TEST_F(EditorPanelTest, CopyPartialTwoOntoFiveCopiesEveryValueAndFrame)
{
    // A distinct value per slot makes a skipped or swapped index show up in the comparison.
    for (int k = 0; k < PartialIndex::Count; ++k)
        P(2).values[k] = static_cast<float>(k) / 100.0f;
    P(2).frames[9].values[FrameIndex::Volume] = 0.123f;
    P(2).frames[0].harmonics[ModulatorPhases][7] = 0.77f;
    // Cleared first, so the check at the end proves the copy itself requested the release.
    engine->releaseSlotRequest.store(0);

    // Copy is three-stepped. Pressing Copy arms it at state 1, the first partial button picks the
    // source at state 2, and the second button picks the destination, copies and returns the state
    // to 0.
    Set("Partial_Copy", 1.0f);
    EXPECT_EQ(engine->params.commands.copy.copyState.Load(), 1);
    Set("Partial_2_Select", 1.0f);
    EXPECT_EQ(engine->params.commands.copy.copyState.Load(), 2);
    Set("Partial_5_Select", 1.0f);
    EXPECT_EQ(engine->params.commands.copy.copyState.Load(), 0);
    for (int k = 0; k < PartialIndex::Count; ++k) EXPECT_EQ(P(5).values[k].Load(), P(2).values[k].Load()) << k;
    EXPECT_EQ(P(5).frames[9].values[FrameIndex::Volume].Load(), 0.123f);
    EXPECT_EQ(P(5).frames[0].harmonics[ModulatorPhases][7].Load(), 0.77f);
    EXPECT_TRUE(InEditSet(5));
    EXPECT_EQ(EditSetSize(), 1);
    EXPECT_EQ(engine->releaseSlotRequest.load(), 1) << "the timbre's notes are released at the next block";
    // The Copy button reads back 0 once the copy is done.
    EXPECT_EQ(Get("Partial_Copy"), 0.0f);
}

TEST_F(EditorPanelTest, CopyPressedTwiceCancels)
{
    Set("Partial_Copy", 1.0f);
    // Writing Partial_Copy again while armed returns the state to 0 without copying.
    Set("Partial_Copy", 0.0f);
    EXPECT_EQ(engine->params.commands.copy.copyState.Load(), 0);
    EXPECT_EQ(Get("Partial_Copy"), 0.0f);
}

TEST_F(EditorPanelTest, SinePresetAimedAtTheModulatorChangesOnlyTheModulatorArrays)
{
    struct Case {
        const char* name;
        bool selectedPartial;
    };
    for (const Case c : {Case{"selected frame", true}, Case{"edit set", false}}) {
        SCOPED_TRACE(c.name);
        // Restarting per case keeps one case's selection and edits out of the next.
        TearDown();
        SetUp();
        Frame* frame = nullptr;
        if (c.selectedPartial) {
            // This picks frame 3 of partial 1. The other case clears the selection, so the preset
            // falls on frame 0 of edit-set partial 4.
            Set("FrameSelected", 3.0f / 99.0f);
            frame = &P(1).frames[3];
        } else {
            Set("PartialSelected", 0.0f);
            Set("Partial_4_Select", 1.0f);
            frame = &P(4).frames[0];
        }
        Set("Partial_Shift", 0.0f);
        Set("Partial_MCoeff", 1.0f);
        // Filling every array with 0.3 makes untouched carrier arrays distinguishable from the
        // preset's writes.
        for (int a = 0; a < HarmonicArrayCount; ++a)
            for (int h = 0; h < kHarmonicCount; ++h) frame->harmonics[a][h] = 0.3f;
        Set("Partial_Sine", 1.0f);
        for (int h = 0; h < kHarmonicCount; ++h) {
            EXPECT_EQ(frame->harmonics[CarrierCoefficients][h].Load(), 0.3f);
            EXPECT_EQ(frame->harmonics[CarrierPhases][h].Load(), 0.3f);
            // The preset puts 1 in the first modulator harmonic and 0 elsewhere, and zeroes all
            // modulator phases.
            EXPECT_EQ(frame->harmonics[ModulatorCoefficients][h].Load(), h == 0 ? 1.0f : 0.0f);
            EXPECT_EQ(frame->harmonics[ModulatorPhases][h].Load(), 0.0f);
        }
        // Unlike Copy, the Sine button reads back 1 after use.
        EXPECT_EQ(Get("Partial_Sine"), 1.0f);
    }
}

TEST_F(EditorPanelTest, TargetButtonWithEmptyEditSetAddsPartialOne)
{
    Set("PartialSelected", 0.0f);
    Set("Partial_Shift", 0.0f);
    // With nothing selected and an empty edit set, choosing a target adds partial 1 to the set.
    // The carrier-coefficient target then reads 0.
    Set("Partial_MPhase", 1.0f);
    EXPECT_EQ(Get("Partial_MPhase"), 1.0f);
    EXPECT_EQ(Get("Partial_CCoeff"), 0.0f);
    EXPECT_TRUE(InEditSet(1));
}

}  // namespace
}  // namespace Orvanel

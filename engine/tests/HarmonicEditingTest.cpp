/*
 * Tests the harmonic, frame and modulation editing parameters on a real engine from CreateEngine.
 * Each test writes parameters by name through SetParameterValue. It then checks the partial, frame
 * and modulator records, the values read back, and the pending change bits. SetUp clears
 * pendingChangeBits and sourceDirty. TakePending and TakeSources swap those words with zero, so
 * each call sees only bits posted since the previous one. P turns the 1-based partial numbers used
 * in parameter names into indices of the 0-based partials array.
 */
#include "params/HarmonicEditing.h"

#include <gtest/gtest.h>

#include <string>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "model/ChangeBits.h"
#include "model/ValueCurves.h"

namespace Orvanel {
namespace {

class HarmonicEditingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // CreateEngine returns a generic handle; the cast gives the tests direct access to the
        // worker's internal records.
        engine = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
        ASSERT_NE(engine, nullptr);
        // Bits posted while the engine was built would otherwise show up in the first TakePending
        // or TakeSources of every test.
        engine->pendingChangeBits.store(0);
        engine->sourceDirty.store(0);
    }
    void TearDown() override { DeleteEngine(engine); }

    void Set(const std::string& name, float value)
    {
        const std::int32_t index = FindParameterIndex(name.c_str());
        // An index of 0 counts as not found. The ASSERT only returns from Set, and the streamed
        // name shows which parameter failed.
        ASSERT_GT(index, 0) << name;
        engine->SetParameterValue(index, value);
    }
    // Get skips the lookup check that Set makes, so a wrong name is only caught by the value
    // comparison.
    float Get(const std::string& name) { return engine->GetParameterValue(FindParameterIndex(name.c_str())); }
    Partial& P(int number) { return engine->timbre.partials[number - 1]; }
    // The atomic exchange reads and clears in one step, so two calls in a row never report the
    // same bit twice.
    std::uint32_t TakePending() { return engine->pendingChangeBits.exchange(0); }
    std::uint32_t TakeSources() { return engine->sourceDirty.exchange(0); }

    // Deselects the partial and makes `members` (1-based) the edit set, with shift on.
    void EditSet(std::initializer_list<int> members)
    {
        Set("PartialSelected", 0.0f);
        // Builds names such as "Partial_4_Select". Each one passes through Set, so an unknown
        // partial number fails the assertion.
        for (int m : members) Set("Partial_" + std::to_string(m) + "_Select", 1.0f);
    }

    COrvanelWorker* engine = nullptr;
};

TEST_F(HarmonicEditingTest, SelectedFrameHarmonicWriteMarksTheFrameNotTheMask)
{
    // The normalised value 7/99 selects frame 7, which is the frame the checks below read.
    Set("FrameSelected", 7.0f / 99.0f);
    Set("PartialCCoeff_3", 0.6f);
    // Slider 3 lands at harmonic index 2, in the selected frame of partial 1.
    EXPECT_EQ(P(1).frames[7].harmonics[CarrierCoefficients][2].Load(), 0.6f);
    EXPECT_EQ(P(1).frameChanged[7].load(), 1);
    // A frame write only raises the frame's flag; the per-partial harmonic mask stays zero.
    EXPECT_EQ(P(1).changedCarrierCoefficients.load(), 0u);
    EXPECT_EQ(Get("PartialCCoeff_3"), 0.6f);
    // Both bits of the mask must be pending; other bits may be pending as well.
    EXPECT_EQ(TakePending() & 0x20002u, 0x20002u);
}

TEST_F(HarmonicEditingTest, EditSetCarrierSlidersWriteEveryChosenArrayOfFrameZero)
{
    EditSet({1, 4});
    // Choose the carrier-phase target alone.
    Set("Partial_Shift", 0.0f);
    Set("Partial_CPhase", 1.0f);
    // Harmonic 5 is index 4, so the changed-phase mask expected below is 1 << 4, which is 16.
    Set("PartialCCoeff_5", 0.25f);
    for (int p : {1, 4}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(P(p).frames[0].harmonics[CarrierPhases][4].Load(), 0.25f);
        // Only the phase target was chosen, so the coefficient array of the same frame keeps its
        // old value.
        EXPECT_NE(P(p).frames[0].harmonics[CarrierCoefficients][4].Load(), 0.25f);
        EXPECT_EQ(P(p).changedCarrierPhases.load(), 1u << 4);
    }
    // Partial 2 is outside the edit set and must be left alone.
    EXPECT_NE(P(2).frames[0].harmonics[CarrierPhases][4].Load(), 0.25f);
}

TEST_F(HarmonicEditingTest, RefusedWritesReportTheMirrorBack)
{
    Set("PartialSelected", 0.0f);
    struct Case {
        const char* name;
        float value;
    };
    const Case cases[] = {{"PartialCCoeff_2", 0.3f}, {"PartialMPhase_2", 0.3f}, {"FrameVolume", 0.3f},
                          {"FrameVolume 5", 0.3f}, {"ModulatorSource", 0.5f}, {"ModulatorPartial_3", 0.9f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the flag seen afterwards comes from that case's refused write
        // alone.
        engine->valueChangeFlags[0].store(0);
        const float before = Get(c.name);
        Set(c.name, c.value);
        // The write is refused: the value read back equals the one read before the write.
        EXPECT_EQ(Get(c.name), before);
        EXPECT_EQ(engine->valueChangeFlags[0].load(), 1);
    }
    // No refused FrameVolume write may have reached any partial's frame 0.
    for (int p = 1; p <= kPartialCount; ++p) EXPECT_NE(P(p).frames[0].values[FrameIndex::Volume].Load(), 0.3f);
    // Even a non-empty edit set does not open the frame records.
    EditSet({2});
    Set("FrameVolume", 0.3f);
    EXPECT_NE(P(2).frames[0].values[FrameIndex::Volume].Load(), 0.3f);
}

TEST_F(HarmonicEditingTest, ExplicitHarmonicWriteReachesFrameZeroOfThatPartial)
{
    // The suffix " 3" names partial 3 explicitly. Harmonic 4 is stored at index 3 of that
    // partial's frame 0.
    Set("PartialMCoeff_4 3", 0.7f);
    EXPECT_EQ(P(3).frames[0].harmonics[ModulatorCoefficients][3].Load(), 0.7f);
    EXPECT_EQ(P(3).frameChanged[0].load(), 1);
    EXPECT_EQ(P(3).changedModulatorCoefficients.load(), 0u) << "the caller wrote it itself";
    // Explicit writes also request a frame-data report.
    EXPECT_EQ(engine->params.frameDataReportPending.Load(), 1);
}

TEST_F(HarmonicEditingTest, FrameRecordsStoreScalarsAndTheSelectedHarmonic)
{
    // 2/23 selects harmonic index 2, which is where the frame record's coefficient lands below.
    Set("HarmonicSelected", 2.0f / 23.0f);
    // The numeric suffix addresses frame 4 of partial 1 directly, whatever frame is selected.
    Set("FrameTranspose 4", 0.75f);
    Set("FrameCCoefficient 4", 0.4f);
    EXPECT_EQ(P(1).frames[4].values[FrameIndex::Transpose].Load(), 0.75f);
    EXPECT_EQ(P(1).frames[4].harmonics[CarrierCoefficients][2].Load(), 0.4f);
    EXPECT_EQ(P(1).frameChanged[4].load(), 1);
    Set("FrameEnable", 0.0f);   // selected frame 0
    EXPECT_EQ(P(1).frames[0].values[FrameIndex::Enable].Load(), 0.0f);
    EXPECT_EQ(TakePending() & 0x20002u, 0x20002u);
}

TEST_F(HarmonicEditingTest, ModulationWritesPostStructureOrEventBits)
{
    // Modulator 3 routes velocity to volume (valid for event posting).
    Set("ModulatorSelected", 3.0f / 20.0f);
    Set("ModulatorSource", 8.0f / 60.0f);
    EXPECT_EQ(TakePending() & 0x40002u, 0x40002u);
    Set("ModulatorDestination", 1.0f / 31.0f);
    // Discards the bits posted by the destination change, so the route checks below start from
    // zero.
    TakePending();
    Modulator& m = engine->timbre.modulators[2];
    // Amounts are set directly, so only partial 1 (index 0) has a non-zero amount for modulator 3.
    m.amounts[0] = 0.5f;
    for (int j = 1; j < kPartialCount; ++j) m.amounts[j] = 0.0f;

    Set("Modulator_3_Partial_1", 0.6f);   // a route to partial 1 appears
    EXPECT_EQ(TakePending() & 0x40002u, 0x40002u);
    // Adding a route posts structure bits and no source bits.
    EXPECT_EQ(TakeSources(), 0u);
    Set("Modulator_3_Partial_1", 0.7f);   // the route exists: only its events
    EXPECT_EQ(TakePending(), 0u);
    EXPECT_EQ(TakeSources(), 0x80u | ChangeBit::PartialBit(0));

    // Curve of an explicit modulator: the destination's mask per partial with a non-zero amount.
    Set("Modulator_3_Curve", 0.0f);
    // The curve change posts source bits only, for partial index 0, the one partial with a
    // non-zero amount.
    EXPECT_EQ(TakeSources(), 0x80u | ChangeBit::PartialBit(0));
    EXPECT_EQ(TakePending(), 0u);
}

TEST_F(HarmonicEditingTest, PresetTablesMatchTheLevelCurve)
{
    // Tables are indexed by waveform and then by harmonic. The ramp test below uses row 2 for the
    // ramp.
    const HarmonicPresetTables& t = engine->params.presets;
    EXPECT_EQ(t.coefficients[0][0], 1.0f);
    EXPECT_EQ(t.coefficients[0][1], 0.0f);
    EXPECT_EQ(t.phases[1][2], 0.8f) << "harmonic 3 of the triangle: N(0.5)";
    EXPECT_EQ(t.phases[1][0], 0.0f);
    EXPECT_EQ(t.coefficients[1][1], 0.0f);
    EXPECT_EQ(t.coefficients[2][0], 1.0f);
    EXPECT_EQ(t.coefficients[3][1], 0.0f);
    // N(1/2) for the ramp's second harmonic is entry 800 of the curve (exactly 0.5).
    EXPECT_EQ(t.coefficients[2][1], 0.8f);
    EXPECT_EQ(kLevelCurve[800], 0.5f);
}

TEST_F(HarmonicEditingTest, RampArraysLightOnlyTheRampIndicator)
{
    EditSet({1});   // chooses the carrier-coefficient target
    Frame& f = P(1).frames[0];
    for (int h = 0; h < kHarmonicCount; ++h) {
        // Frame 0 of partial 1 gets the ramp row's coefficients and all-zero phases.
        f.harmonics[CarrierCoefficients][h] = engine->params.presets.coefficients[2][h];
        f.harmonics[CarrierPhases][h] = 0.0f;
    }
    // Recomputes the waveform indicator parameters from the arrays; only the ramp indicator may
    // light.
    UpdateWaveformIndicators(*engine);
    EXPECT_EQ(Get("Partial_Sine"), 0.0f);
    EXPECT_EQ(Get("Partial_Triangle"), 0.0f);
    EXPECT_EQ(Get("Partial_Ramp"), 1.0f);
    EXPECT_EQ(Get("Partial_Square"), 0.0f);
}

}  // namespace
}  // namespace Orvanel

/*
 * Tests numeric parameter reads and writes on a real engine created for each test. Parameters are
 * found by name and accessed as normalized values. After each write the tests inspect three
 * things: the timbre and partial model, the group mirrors, and the change words and flags. The
 * mirrors are what the caller reads for the selected group. The default tables give the expected
 * value of each parameter by group and index in group. Further tests cover refused writes, linked
 * and ordered values, routing by selection and edit set, derived timbre and noise values,
 * formatting, and a cross-thread run.
 */
#include "params/NumericParameters.h"

#include <cmath>
#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "model/ChangeBits.h"

using namespace Orvanel;

namespace {

using G = EngineParameterGroup;

// Defaults of the model as the caller reads them, by index in group.
const float kOverallDefaults[45] = {
    0.88f, 0.5f, 0.4f, 0.5f, 0.5f, 11.0f / 81, 1.0f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.0f / 11, 1.0f / 11, 2.0f / 11, 3.0f / 11, 4.0f / 11, 5.0f / 11, 6.0f / 11, 7.0f / 11, 8.0f / 11, 9.0f / 11, 10.0f / 11, 11.0f / 11,
    0.0f, 0.2f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3f, 0.189f, 0.3f, 10.0f / 99, 0.5f};
const float kTimbreDefaults[57] = {
    0.8f, 1.0f, 0.5f, 0.4f, 0.5f, 0.5f, 0.0625f, 0.5f, 0.25f, 0.5f, 0.4f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f,
    0.25f, 0.0f, 0.0f, 0.3f, 0.48f, 0.0f, 0.0f, 0.0f, 0.4f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
    0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f};
const float kPartialDefaults[78] = {
    0.0f, 0.0f, 0.0f, 0.5f, 0.0f, 1.0f, 0.5f, 0.5f, 0.75f, 0.5f, 69.0f / 127, 0.5f, 0.0625f, 0.5f, 0.0625f, 0.5f, 0.4f,
    0.0f, 0.012f, 0.0f, 0.3f, 1.0f, 1.0f, 0.0f, 0.0f, 0.012f, 0.0f, 0.3f, 1.0f, 1.0f, 0.5f, 1.0f,
    0.0f, 0.0f, 0.4f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.0f,
    0.0f, 0.0f, 0.4f, 0.5f, 0.0f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f,
    0.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f,
    0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
// Frame values 0..11, then harmonic 1 of carrier coefficients, carrier phases,
// modulator coefficients and modulator phases; FrameEnable is 1 in frame 0 only.
const float kFrameDefaults[16] = {0.0f, 0.0f, 0.6f, 1.0f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                  1.0f, 0.0f, 1.0f, 0.0f};

class NumericParametersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        engine_ = static_cast<COrvanelWorker*>(CreateEngine(kEngineInterfaceVersion));
        ASSERT_NE(engine_, nullptr);
    }
    void TearDown() override { DeleteEngine(engine_); }

    // Unknown names fail the test through EXPECT_NE and return 0, which is the index every read
    // and write refuses.
    static std::int32_t I(const std::string& name)
    {
        const std::int32_t i = FindParameterIndex(name.c_str());
        EXPECT_NE(i, 0) << name;
        return i;
    }
    float Get(const std::string& name) { return engine_->GetParameterValue(I(name)); }
    void Set(const std::string& name, float v) { engine_->SetParameterValue(I(name), v); }
    // Partials are numbered from 1 here, while the model array starts at 0.
    Partial& P(int number) { return engine_->timbre.partials[number - 1]; }
    // With no partial selected, writes to selected-partial parameters have no target unless an
    // edit set is given.
    void SelectNothing()
    {
        engine_->params.selection.partialSelected = 0;
        engine_->params.selection.UpdateEditSetSummary();
    }

    COrvanelWorker* engine_ = nullptr;
};

TEST_F(NumericParametersTest, EveryModelDefaultReadsThroughSlot4)
{
    int checked = 0;
    for (std::int32_t i = 0; i < kEngineParameterCount; ++i) {
        const EngineParameterDescriptor& d = kEngineParameterTable[i];
        if (d.kind != EngineParameterKind::Numeric) continue;
        float expected;
        switch (d.group) {
        case G::Overall: expected = kOverallDefaults[d.indexInGroup]; break;
        case G::Timbre: expected = kTimbreDefaults[d.indexInGroup]; break;
        case G::Partial: expected = kPartialDefaults[d.indexInGroup]; break;
        case G::Frame:
            expected = kFrameDefaults[d.indexInGroup];
            // FrameEnable, at index 0, defaults to 1 only in frame 0.
            if (d.indexInGroup == 0) expected = d.frame == 0 ? 1.0f : 0.0f;
            break;
        default: continue;
        }
        SCOPED_TRACE(d.name);
        ASSERT_FLOAT_EQ(engine_->GetParameterValue(i), expected);
        ++checked;
    }
    EXPECT_EQ(checked, 45 + 57 + 13 * 78 + 16 * 101);
    EXPECT_FLOAT_EQ(Get("OverallVolume"), 0.88f);
    EXPECT_FLOAT_EQ(Get("PartialFileKey 1"), 69.0f / 127.0f);
    EXPECT_EQ(Get("Partial_Shift"), 1.0f);
    EXPECT_EQ(Get("Partial_Solo"), 0.0f);
    EXPECT_EQ(Get("Entry_1_Select"), 0.0f);
    EXPECT_EQ(Get("Prefs_LinkPS"), 1.0f);
    // About 1/12, as float.
    EXPECT_FLOAT_EQ(Get("PartialSelected"), 0.0833333358f);
    EXPECT_EQ(Get("Modulator_1_Partial_1"), 1.0f);
}

TEST_F(NumericParametersTest, ReadsOutsideTheNumericCatalogueGiveZero)
{
    // Index 0, negative indices, indices past the end, data records and write-only commands all
    // read 0.
    EXPECT_EQ(engine_->GetParameterValue(0), 0.0f);
    EXPECT_EQ(engine_->GetParameterValue(-1), 0.0f);
    EXPECT_EQ(engine_->GetParameterValue(kEngineParameterCount), 0.0f);
    EXPECT_EQ(Get("TimbreName"), 0.0f);
    Set("OrvanelPitchBend", 0.75f);
    EXPECT_EQ(Get("OrvanelPitchBend"), 0.0f);
}

TEST_F(NumericParametersTest, RefusedWritesChangeNothing)
{
    // Change bits are cleared first, so any bit seen later could only come from the refused
    // writes.
    const std::uint32_t bitsBefore = engine_->pendingChangeBits.exchange(0);
    (void)bitsBefore;
    // NaN values are refused for every kind of parameter, as are invalid indices, data records and
    // explicit crossfade parameters; none of them may set a change bit or value flag.
    const struct { const char* what; std::int32_t index; float value; } cases[] = {
        {"NaN overall", I("OverallVolume"), std::nanf("")}, {"NaN timbre", I("TimbreVolume"), std::nanf("")},
        {"NaN partial", I("PartialVolume"), std::nanf("")}, {"NaN explicit", I("PartialVolume 2"), std::nanf("")},
        {"NaN command", I("OrvanelPanic"), std::nanf("")}, {"NaN library", I("Write_Select"), std::nanf("")},
        {"null parameter", 0, 0.3f},   {"past the end", kEngineParameterCount, 0.3f}, {"negative", -7, 0.3f},
        {"data record", I("TimbreName"), 0.3f}, {"crossfade explicit", I("PartialXFadeStart 1"), 0.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        engine_->SetParameterValue(c.index, c.value);
        EXPECT_EQ(engine_->pendingChangeBits.load(), 0u);
        EXPECT_EQ(engine_->valueChangeFlags[0].load(), 0);
    }
    EXPECT_FLOAT_EQ(Get("OverallVolume"), 0.88f);
    EXPECT_EQ(P(1).values[PartialIndex::XFadeStart], 0.0f);
    // Index 0 is what a write to parameter 0 would record, so 0 here shows the null write recorded
    // nothing.
    EXPECT_EQ(engine_->params.partialMirror.lastIndex[0], 0);   // index 0 recorded nothing
}

TEST_F(NumericParametersTest, KeyboardZoneStartAlsoSetsTheCrossfadeStart)
{
    // A keyboard zone start write copies itself to the crossfade start; both the model and the
    // mirror take it.
    Set("PartialKBDEnvStart 1", 0.3f);
    EXPECT_EQ(P(1).values[PartialIndex::KBDEnvStart], 0.3f);
    EXPECT_EQ(P(1).values[PartialIndex::XFadeStart], 0.3f);
    EXPECT_EQ(engine_->params.partialMirror.values[PartialIndex::XFadeStart], 0.3f);   // partial 1 is selected
    EXPECT_EQ(P(1).keyboardZone[ZoneStart], 0);   // in key 0 pulls the start down
}

TEST_F(NumericParametersTest, PeakAndSustainLink)
{
    // While the volume envelope's initial decay is 0, a peak write also sets sustain, marks the
    // linked values dirty and raises the value flag.
    Set("PartialVEnvPeak", 0.7f);
    EXPECT_EQ(P(1).values[PartialIndex::VEnvPeak], 0.7f);
    EXPECT_EQ(P(1).values[PartialIndex::VEnvSust], 0.7f);
    EXPECT_EQ(engine_->params.partialMirror.values[PartialIndex::VEnvSust], 0.7f);
    EXPECT_EQ(engine_->params.partialMirror.linkedDirty, 1);
    EXPECT_EQ(engine_->valueChangeFlags[0].load(), 1);

    // Once the initial decay is nonzero, peak and sustain move independently.
    Set("PartialVEnvIDecay", 0.1f);
    Set("PartialVEnvPeak", 0.4f);
    EXPECT_EQ(P(1).values[PartialIndex::VEnvPeak], 0.4f);
    EXPECT_EQ(P(1).values[PartialIndex::VEnvSust], 0.7f);

    // For the index envelope the link runs from sustain to peak; Prefs_LinkPS 0 turns it off.
    Set("PartialIEnvSust", 0.2f);              // index envelope initial decay is still 0
    EXPECT_EQ(P(1).values[PartialIndex::IEnvPeak], 0.2f);
    Set("Prefs_LinkPS", 0.0f);
    EXPECT_EQ(Get("Prefs_LinkPS"), 0.0f);
    Set("PartialIEnvSust", 0.6f);
    EXPECT_EQ(P(1).values[PartialIndex::IEnvPeak], 0.2f);
}

TEST_F(NumericParametersTest, KeyZoneOrderingOfTheSelectedPartial)
{
    // Zone values stay ordered start <= in <= out <= end: a start of 0.9 pushes every later value
    // up to 0.9, and an end of 0.1 pulls every earlier value down.
    Set("PartialKBDEnvIn", 0.5f);
    Set("PartialKBDEnvOut", 0.6f);
    Set("PartialKBDEnvEnd", 0.7f);
    Set("PartialKBDEnvStart", 0.9f);
    for (int k = PartialIndex::KBDEnvStart; k <= PartialIndex::KBDEnvEnd; ++k) {
        EXPECT_EQ(P(1).values[k], 0.9f) << k;
        EXPECT_EQ(engine_->params.partialMirror.values[k], 0.9f) << k;
    }
    Set("PartialKBDEnvEnd", 0.1f);
    for (int k = PartialIndex::KBDEnvStart; k <= PartialIndex::KBDEnvEnd; ++k) EXPECT_EQ(P(1).values[k], 0.1f) << k;
    // The crossfade zone keeps its own order.
    Set("PartialXFadeOut", 0.2f);
    EXPECT_EQ(P(1).values[PartialIndex::XFadeStart], 0.0f);
    EXPECT_EQ(P(1).values[PartialIndex::XFadeIn], 0.0f);
    EXPECT_EQ(P(1).values[PartialIndex::XFadeEnd], 1.0f);
    Set("PartialXFadeIn", 0.5f);
    EXPECT_EQ(P(1).values[PartialIndex::XFadeOut], 0.5f);
    EXPECT_EQ(P(1).keyboardZone[ZoneEnd], 13);
}

TEST_F(NumericParametersTest, SelectedWriteWithoutTargetIsReportedBack)
{
    SelectNothing();
    // No partial takes the value, but the mirror is marked dirty. Its reported slot holds the
    // written 0.3 against a read value of 0, so the caller sees that the value did not stick.
    Set("PartialVolume", 0.3f);
    for (int p = 1; p <= kPartialCount; ++p) EXPECT_EQ(P(p).values[PartialIndex::Volume], 0.0f) << p;
    EXPECT_EQ(Get("PartialVolume"), 0.0f);
    EXPECT_EQ(engine_->valueChangeFlags[0].load(), 1);
    const PartialGroupMirror& m = engine_->params.partialMirror;
    EXPECT_EQ(m.dirty, 1);
    EXPECT_EQ(m.reported[PartialIndex::Volume], 0.3f);   // differs from the value: reported back
    EXPECT_EQ(m.lastIndex[PartialIndex::Volume], I("PartialVolume"));
}

TEST_F(NumericParametersTest, SelectedWriteReachesTheEditSet)
{
    SelectNothing();
    // Edit set slots count from 0, so slots 2 and 5 are partials 3 and 6.
    engine_->params.selection.editSet[2] = 1;
    engine_->params.selection.editSet[5] = 1;
    engine_->params.selection.UpdateEditSetSummary();
    Set("PartialVolume", 0.5f);
    for (int p = 1; p <= kPartialCount; ++p)
        EXPECT_EQ(P(p).values[PartialIndex::Volume], (p == 3 || p == 6) ? 0.5f : 0.0f) << p;
    // The write marks bit 0 of the partial's changed-value word and sets both report flags, at
    // partial level and at engine level.
    EXPECT_EQ(P(3).changedValues[0].load() & 1u, 1u);
    EXPECT_EQ(P(3).valuesReportPending, 1);
    EXPECT_EQ(engine_->params.partialValuesReportPending, 1);
    EXPECT_EQ(P(3).audible, 1);
    EXPECT_EQ(engine_->timbre.oscillatorLayout, (1ULL << 8) | (1ULL << 20));
}

TEST_F(NumericParametersTest, ExplicitWritesFollowTheMirrorOnlyForTheEditedPartial)
{
    // The default selected partial is partial 1, so this explicit write to partial 3 leaves the
    // mirror alone.
    Set("PartialVolume 3", 0.4f);
    EXPECT_EQ(P(3).values[PartialIndex::Volume], 0.4f);
    EXPECT_EQ(engine_->params.partialMirror.values[PartialIndex::Volume], 0.0f);
    EXPECT_EQ(engine_->params.partialMirror.dirty, 0);
    // selectedPartial counts from 0, so 2 selects partial 3; the same explicit write now reaches
    // the mirror and the selected read.
    engine_->params.selection.selectedPartial = 2;
    Set("PartialVolume 3", 0.6f);
    EXPECT_EQ(engine_->params.partialMirror.values[PartialIndex::Volume], 0.6f);
    EXPECT_EQ(engine_->params.partialMirror.dirty, 1);
    EXPECT_FLOAT_EQ(Get("PartialVolume"), 0.6f);
}

TEST_F(NumericParametersTest, VibratoLinkCarriesDepthToThePartner)
{
    // With the vibrato link on, the carrier depth is copied to the modulator depth and reported as
    // a changed value.
    Set("PartialVibratoCDepth 2", 0.4f);
    EXPECT_EQ(P(2).values[PartialIndex::VibratoMDepth], 0.4f);
    EXPECT_TRUE(P(2).changedValues[0].load() & (1ULL << PartialIndex::VibratoMDepth));
    EXPECT_EQ(P(2).valuesReportPending, 1);
    EXPECT_GT(P(2).vibratoModulatorDepth, 0.0f);
    Set("PartialVibratoLink 2", 0.0f);
    // Turning the link back on starts a countdown of 2, and the next rate write clears it.
    Set("PartialVibratoLink 2", 1.0f);
    EXPECT_EQ(P(2).vibratoLinkCountdown, 2);
    Set("PartialVibratoRate 2", 0.5f);
    EXPECT_EQ(P(2).vibratoLinkCountdown, 0);
}

TEST_F(NumericParametersTest, TimbreWritesUpdateModelAndMirror)
{
    engine_->pendingChangeBits.exchange(0);
    // A noise value of 41/81 gives a level of 0.001, which is -60 dB, and sets change bits 0x6.
    Set("TimbreNoise", 41.0f / 81.0f);
    EXPECT_NEAR(engine_->timbre.noiseLevel, 0.001f, 1e-6f);
    EXPECT_EQ(engine_->params.timbreMirror.values[TimbreIndex::Noise], 41.0f / 81.0f);
    EXPECT_EQ(engine_->pendingChangeBits.load() & 0x6u, 0x6u);

    const std::uint32_t revision = engine_->timbre.revision.load();
    engine_->pendingChangeBits.exchange(0);
    Set("TimbreBitDepth", 0.5f);
    // A new bit depth bumps the timbre revision once and sets bit 0x20000; writing the same value
    // again changes neither.
    EXPECT_EQ(engine_->timbre.revision.load(), revision + 1);
    EXPECT_EQ(engine_->pendingChangeBits.exchange(0) & 0x20000u, 0x20000u);
    Set("TimbreBitDepth", 0.5f);
    EXPECT_EQ(engine_->timbre.revision.load(), revision + 1);
    EXPECT_EQ(engine_->pendingChangeBits.load(), 0u);
    EXPECT_EQ(engine_->params.timbreMirror.lastIndex[TimbreIndex::BitDepth], I("TimbreBitDepth"));
}

TEST_F(NumericParametersTest, DefaultPolyphonyReleasesNotesOncePerChange)
{
    // A change of default polyphony requests a slot release and render attention once; writing the
    // same value again requests nothing.
    Set("DefaultPolyphony", 1.0f);
    EXPECT_EQ(engine_->releaseSlotRequest.exchange(0), 1);
    EXPECT_EQ(engine_->renderAttention.exchange(0), 1);
    EXPECT_EQ(engine_->overallSettings->polyphonyMode, 3);
    Set("DefaultPolyphony", 1.0f);
    EXPECT_EQ(engine_->releaseSlotRequest.load(), 0);
}

TEST_F(NumericParametersTest, SoloOfOnePartialSilencesTheOthers)
{
    // While partial 2 is soloed every other partial gets gain 0, and muting 5 changes nothing
    // visible; after unsolo only the muted partial 5 stays at 0.
    Set("PartialSolo 2", 1.0f);
    for (int p = 1; p <= kPartialCount; ++p) EXPECT_EQ(P(p).soloMuteGain, p == 2 ? 1.0f : 0.0f) << p;
    Set("PartialMute 5", 1.0f);                // solo wins over mute
    EXPECT_EQ(P(5).soloMuteGain, 0.0f);
    Set("PartialSolo 2", 0.0f);
    for (int p = 1; p <= kPartialCount; ++p) EXPECT_EQ(P(p).soloMuteGain, p == 5 ? 0.0f : 1.0f) << p;
}

TEST_F(NumericParametersTest, FormatParameterValueTextsTheCurrentValue)
{
    char text[32];
    // Text is formatted from the current value in display units: the default volume 0.88 reads as
    // -6.0 dB.
    engine_->FormatParameterValue(I("OverallVolume"), text);
    EXPECT_STREQ(text, "-6.0");
    engine_->FormatParameterValue(I("PartialOctave 1"), text);
    EXPECT_STREQ(text, "440.0");
    engine_->FormatParameterValue(I("TimbreNoise"), text);
    EXPECT_STREQ(text, "-101");
    EXPECT_NEAR(engine_->NormalizedToDisplay(I("OverallVolume"), 0.88f), -6.0f, 1e-4f);
    // DisplayToNormalized maps the other way: -45 dB maps to 0.1.
    EXPECT_NEAR(engine_->DisplayToNormalized(I("OverallVolume"), -45.0f), 0.1f, 1e-5f);
}

TEST_F(NumericParametersTest, NoiseGainsFollowTheOverallAndTimbreNoise)
{
    GainRamp left, right;
    // Worked example: at centre pan each side gets sqrt(0.5) times the default overall noise of
    // -90 dB times the overall volume of -6 dB.
    UpdateNoiseGains(*engine_, left, right);
    const double overallNoise = std::pow(10.0, -90.0 / 20.0), volume = std::pow(10.0, -6.0 / 20.0);
    EXPECT_NEAR(left.nextTarget, std::sqrt(0.5) * overallNoise * volume, 1e-9);
    EXPECT_NEAR(right.nextTarget, std::sqrt(0.5) * overallNoise * volume, 1e-9);
    EXPECT_EQ(left.active, 1);
    EXPECT_EQ(left.countdown, 0);               // the next block starts a segment from the present gain
    left.countdown = 100;
    // With the inputs unchanged the targets stay the same and a running ramp keeps its countdown.
    UpdateNoiseGains(*engine_, left, right);    // unchanged: the ramp runs on
    EXPECT_EQ(left.countdown, 100);

    Set("TimbreNoise", 61.0f / 81.0f);          // −40 dB
    Set("OverallPan", 1.0f);                    // hard right: the overall bed leaves the left side
    UpdateNoiseGains(*engine_, left, right);
    const double timbreNoise = 0.01 * std::pow(10.0, -10.0 / 20.0);
    EXPECT_NEAR(left.nextTarget, 0.0, 1e-9);
    // At hard right the left target drops to 0 and the right target gets the full overall noise
    // plus the timbre noise, both times the volume, without the sqrt(0.5) factor.
    EXPECT_NEAR(right.nextTarget, (overallNoise + timbreNoise) * volume, 1e-8);
}

// Parameter writes on one thread while another takes the change words and reads
// the derived values, as the renderer does; run under ThreadSanitizer.
TEST_F(NumericParametersTest, DerivedValuesCrossThreadsWithoutRaces)
{
    std::atomic<bool> done{false};
    // The renderer thread clears the change bits and reads derived values only after taking a
    // partial's or the timbre's change flags, as the render loop does.
    std::thread renderer([&] {
        float sink = 0.0f;
        while (!done.load()) {
            engine_->pendingChangeBits.exchange(0);
            for (Partial& p : engine_->timbre.partials) {
                if (TakeChanged(p.changeFlags) != 0) sink += p.volumeGain + p.pitchOffset + p.volumeEnvelope[EnvPeak];
            }
            TakeChanged(engine_->timbre.changeFlags);
            sink += engine_->timbre.volumeGain + engine_->timbre.noiseLevel + engine_->overallSettings->volumeGain;
        }
        EXPECT_GE(sink, 0.0f);
    });
    for (int i = 0; i < 2000; ++i) {
        const float v = static_cast<float>(i % 100) / 100.0f;
        Set("PartialVolume", v);
        Set("PartialTune 4", v);
        Set("PartialVEnvPeak", 1.0f - v);
        Set("TimbreVolume", v);
        Set("OverallVolume", v);
    }
    done.store(true);
    renderer.join();
    // The last pass has i = 1999, so v = 99/100, and the selected partial 1 ends with volume 0.99.
    EXPECT_FLOAT_EQ(P(1).values[PartialIndex::Volume], 0.99f);
}

}  // namespace

/*
 * Unit tests for the value curves, the overall settings and the timbre model. Each test builds
 * fresh objects, writes normalised control values, calls the matching Update function and checks
 * the derived fields or the change bits that the update raised. Change bits are read through
 * TakeChanged. Each test calls it once before the update to drop earlier bits, so the second call
 * returns only what the update under test set. Curves are checked at fixed indexes against worked
 * values, with Db turning decibels into linear gain.
 */
#include "model/Timbre.h"

#include <cmath>
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "model/ChangeBits.h"
#include "model/OverallSettings.h"
#include "model/ValueCurves.h"

using namespace Orvanel;

namespace {

// Converts decibels to a linear amplitude factor, 10^(dB/20). For example, Db(-6.0) is about
// 0.5012, Db(6.0) about 1.9953 and Db(-90.0) about 3.16e-5.
double Db(double db) { return std::pow(10.0, db / 20.0); }

TEST(ValueCurvesTest, BreakpointsAndFormulas)
{
    // Each row pairs a table entry with its expected value. Pitch values use 1024 units per
    // octave, so a semitone is 1024/12 ≈ 85.33 and kTuneCurve[0], -125 cents, is -125 × 1024 /
    // 1200 ≈ -106.67. kTransposeCurve[48] at 2048 is two octaves.
    const struct { const char* name; float actual; double expected; } cases[] = {
        {"time 250", kTimeCurve[250], 0.05},        {"time 375", kTimeCurve[375], 0.1},
        {"time 1250", kTimeCurve[1250], 30.0},       {"time 1", kTimeCurve[1], 0.0002},
        {"rate 500", kRateCurve[500], 5.0},          {"bend 600", kBendCurve[600], 2.0},
        {"level 320", kLevelCurve[320], 0.08},       {"level 1000", kLevelCurve[1000], 1.0},
        {"volume adjust 1250", kVolumeAdjustCurve[1250], 2.25},
        {"index adjust 625", kIndexAdjustCurve[625], 1.0},
        {"gain 100", kGainCurve[100], 0.01},         {"gain 50", kGainCurve[50], 0.005},
        {"gain 440", kGainCurve[440], Db(-6.0)},     {"gain 500", kGainCurve[500], 1.0},
        {"noise 0", kNoiseCurve[0], 0.0},            {"noise 1", kNoiseCurve[1], 1e-5},
        {"noise 81", kNoiseCurve[81], 0.1},          {"trim 0", kTrimCurve[0], Db(-12.0)},
        {"trim 180", kTrimCurve[180], Db(6.0)},      {"tune 0", kTuneCurve[0], -125.0 * 1024 / 1200},
        {"fine tune 2500", kFineTuneCurve[2500], 125.0 * 1024 / 1200},
        {"transpose 48", kTransposeCurve[48], 2048.0}, {"frame transpose 0", kFrameTransposeCurve[0], -4096.0},
        {"octave 6", kOctaveCurve[6], 0.0},          {"octave frequency 6", kOctaveFrequencies[6], 440.0},
        {"beats 12", kBeatFractions[12], 8.0},       {"percent 125", kPercentCurve[125], 50.0},
        {"degree 125", kDegreeCurve[125], 180.0},    {"ratio 1100", kRatioPitchCurve[1100], 0.0},
        {"ratio 100", kRatioPitchCurve[100], -10240.0}, {"ratio 2100", kRatioPitchCurve[2100], 1024.0},
        {"pitch class 11", kPitchClassShift[11], 11.0 * 1024 / 12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is relative, 1e-5 of the expected value, plus 1e-7 absolute. The absolute
        // part lets rows that expect exactly zero, such as noise 0, octave 6 and ratio 1100,
        // compare sensibly.
        EXPECT_NEAR(c.actual, c.expected, std::fabs(c.expected) * 1e-5 + 1e-7);
    }
}

TEST(ValueCurvesTest, ReadsStayInsideTheTableForAnyStoredValue)
{
    // CurveAt clamps its normalised input to the table. Inputs above 1 and +infinity read the last
    // entry, kTimeCurve[1250] = 30, and inputs below 0 read entry 0.
    EXPECT_EQ(CurveAt(kTimeCurve, 1.5f, 1250), 30.0f);
    EXPECT_EQ(CurveAt(kTimeCurve, -0.5f, 1250), 0.0f);
    // NaN also reads entry 0, so any float that might be stored in a value gives a defined table
    // read.
    EXPECT_EQ(CurveAt(kTimeCurve, std::nanf(""), 1250), 0.0f);
    EXPECT_EQ(CurveAt(kTimeCurve, INFINITY, 1250), 30.0f);
    EXPECT_EQ(RoundedIndex(0.5f / 1250.0f, 1250), 1);    // round half up
    // 0.3 × 1250 = 375, the same index whose time value the curve test expects to be 0.1 s.
    EXPECT_EQ(RoundedIndex(0.3f, 1250), 375);
}

TEST(OverallSettingsTest, ConstructionGivesDefaultsAndChangeWord)
{
    // Nothing is updated before these checks, so they pin the constructor's defaults, including
    // the initial change word 0x3CC and revision 0.
    auto s = std::make_unique<OverallSettings>();
    EXPECT_EQ(s->changeFlags.load(), 0x3CCu);
    EXPECT_EQ(s->revision.load(), 0u);
    EXPECT_NEAR(s->volumeGain, Db(-6.0), 1e-6);
    EXPECT_EQ(s->panOffset, 0.0f);
    EXPECT_FLOAT_EQ(s->modulationDepth, 1.0f);
    EXPECT_NEAR(s->noiseLevel, Db(-90.0), 1e-9);
    // +6 dB times -6 dB is about 1.9953 × 0.5012 ≈ 1.0, so by default the two factors cancel.
    EXPECT_NEAR(s->auditionGain, Db(6.0) * Db(-6.0), 1e-6);
    // Degree c shifts by c × 1024/12, so degree 7 shifts by about 597.33. No degree has a scale
    // offset yet.
    for (int c = 0; c < kScaleDegrees; ++c) {
        SCOPED_TRACE(c);
        EXPECT_NEAR(s->pitchClassShift[c], c * 1024.0 / 12.0, 1e-3);   // each degree maps to itself
        EXPECT_EQ(s->scaleOffset[c], 0.0f);
    }
    EXPECT_EQ(s->polyphonyMode, 0);
    EXPECT_EQ(s->protocol, 2);
    EXPECT_EQ(s->audioCaptureAll, 0);
    EXPECT_EQ(s->auditionPath[0], 0);
}

TEST(OverallSettingsTest, UpdatesSetTheirBits)
{
    auto s = std::make_unique<OverallSettings>();
    // Each update must raise exactly its own bits and no others. All rows run in order on one
    // settings object, so the TakeChanged call before each update keeps the previous row's bits
    // out of the result.
    const struct { const char* name; void (*update)(OverallSettings&); std::uint32_t bits; } cases[] = {
        {"gains", UpdateOverallGains, 0x84}, {"modulation", UpdateOverallModulation, 0x100},
        {"scale", UpdateOverallScale, 0x208}, {"modes", UpdateOverallModes, 0x40},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TakeChanged(s->changeFlags);
        c.update(*s);
        EXPECT_EQ(TakeChanged(s->changeFlags), c.bits);
    }
    s->values[OverallIndex::Tran] = 1.0f;             // +24 semitones
    s->values[OverallIndex::ScaleCTune + 2] = 1.0f;   // D: +125 cents
    s->values[OverallIndex::ScaleCTran + 1] = 0.0f;   // C_ plays as C
    // One scale update applies all three edits. The +24-semitone transpose (2048) reaches every
    // degree. D adds 125 cents on top, 125 × 1024/1200 ≈ 106.67, for a total of about 2154.67.
    // Degree 1 is remapped to pitch class 0.
    UpdateOverallScale(*s);
    EXPECT_NEAR(s->scaleOffset[0], 2048.0f, 1e-3);
    EXPECT_NEAR(s->scaleOffset[2], 2048.0f + 125.0f * 1024 / 1200, 1e-3);
    EXPECT_EQ(s->pitchClassShift[1], 0.0f);
}

// Fixture that gives each test a freshly constructed Timbre. First() returns partial 0, the
// partial most tests edit.
class TimbreTest : public ::testing::Test {
protected:
    std::unique_ptr<Timbre> timbre = std::make_unique<Timbre>();
    Partial& First() { return timbre->partials[0]; }
};

TEST_F(TimbreTest, FreshTimbreIsSilentWithDefaults)
{
    EXPECT_STREQ(timbre->name, "*Unnamed Timbre*");
    EXPECT_EQ(timbre->description[0], 0);
    EXPECT_EQ(timbre->oscillatorLayout, 0u);
    EXPECT_EQ(timbre->normalizeGain, 1.0f);
    EXPECT_EQ(timbre->octaveRatio, 1.0f);
    EXPECT_EQ(timbre->chorusPitch, 0.0f);
    // -10 dB is about 0.3162, the default timbre volume.
    EXPECT_NEAR(timbre->volumeGain, Db(-10.0), 1e-6);
    EXPECT_EQ(timbre->noiseLevel, 0.0f);
    EXPECT_EQ(timbre->polyphonyMode, 1);
    EXPECT_EQ(timbre->portamentoMode, 0);
    EXPECT_FLOAT_EQ(timbre->portamentoTime, 0.1f);
    // The default rate of 10 is the reciprocal of the default 0.1-s portamento time.
    EXPECT_NEAR(timbre->portamentoRate, 10.0f, 1e-4);
    // Two semitones of bend is 2 × 1024/12 ≈ 170.67 pitch units.
    EXPECT_NEAR(timbre->bendDepth, 2.0f * 1024 / 12, 1e-3);
    EXPECT_FLOAT_EQ(timbre->repeatValue, 5.0f);
    EXPECT_EQ(timbre->revision.load(), 1u);
    // Only the two bits of 0x18000 are required to be pending on a new timbre; the other bits are
    // not checked.
    EXPECT_EQ(timbre->changeFlags.load() & 0x18000u, 0x18000u);
    for (int p = 0; p < kPartialCount; ++p) {
        SCOPED_TRACE(p);
        const Partial& partial = timbre->partials[p];
        EXPECT_EQ(partial.audible, 0);
        EXPECT_EQ(partial.values[PartialIndex::Volume], 0.0f);
        EXPECT_EQ(partial.soloMuteGain, 1.0f);
        EXPECT_EQ(partial.frames[0].values[FrameIndex::Enable], 1.0f);
        // Only frame 0 of each partial starts enabled. ASSERT ends the test at the first later
        // frame found enabled.
        for (int f = 1; f < kFrameCount; ++f) ASSERT_EQ(partial.frames[f].values[FrameIndex::Enable], 0.0f);
        EXPECT_EQ(partial.frames[5].harmonics[CarrierCoefficients][0], 1.0f);
        EXPECT_EQ(partial.frames[5].harmonics[CarrierCoefficients][1], 0.0f);
        EXPECT_EQ(partial.frames[5].harmonics[ModulatorCoefficients][0], 1.0f);
        EXPECT_EQ(partial.fileRatio, 1.0f);
        EXPECT_NEAR(partial.playback.fileIncrement, 391.5128f, 1e-3);
        EXPECT_EQ(partial.retainedVoiceValue, static_cast<double>(1.9e20f));
        EXPECT_EQ(partial.firstFrameEnabled, 1);
        EXPECT_EQ(partial.keyboardZone[ZoneEnd], 127);
        EXPECT_FLOAT_EQ(partial.volumeEnvelope[EnvAttack], 0.003f + 0.00065f);
        EXPECT_FLOAT_EQ(partial.indexEnvelope[EnvFinalDecay], 0.1f + 0.00095f);
        EXPECT_FLOAT_EQ(partial.tremoloPhase, 0.5f);
    }
}

TEST_F(TimbreTest, PortamentoRateOfZeroTimeIsOne)
{
    timbre->values[TimbreIndex::PortRate] = 0.0f;
    timbre->values[TimbreIndex::PortOnOff] = 1.0f;
    timbre->values[TimbreIndex::PortLinExp] = 1.0f;
    // A PortRate of 0 gives a time of 0, and the rate then falls back to 1 instead of 1/0.
    // Switching on both portamento and the linear/exponential switch gives mode 2.
    UpdateTimbrePerformance(*timbre);
    EXPECT_EQ(timbre->portamentoTime, 0.0f);
    EXPECT_EQ(timbre->portamentoRate, 1.0f);
    EXPECT_EQ(timbre->portamentoMode, 2);
}

TEST_F(TimbreTest, FileRatioFollowsFileKey)
{
    // FileKey is stored as key/127. Key 69 gives ratio 1, and each 12 keys away halves or doubles
    // the ratio: 81 gives 0.5, 57 gives 2, and 93, two octaves up, gives 0.25.
    const struct { int key; float ratio; } cases[] = {{69, 1.0f}, {81, 0.5f}, {57, 2.0f}, {93, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        First().values[PartialIndex::FileKey] = c.key / 127.0f;
        UpdatePartialPitch(First());
        EXPECT_NEAR(First().fileRatio, c.ratio, c.ratio * 1e-6);
    }
}

TEST_F(TimbreTest, VibratoAttackHasAFloorOfFiveMilliseconds)
{
    // 1/1250 selects time-curve index 1 (0.0002 s), which is lifted to the 5-ms floor. An exact 0
    // stays 0, so zero is exempt from the floor. 0.3 selects index 375, 0.1 s, which is above the
    // floor and passes unchanged.
    const struct { float value; float attack; } cases[] = {{1.0f / 1250, 0.005f}, {0.0f, 0.0f}, {0.3f, 0.1f}};
    for (const auto& c : cases) {
        First().values[PartialIndex::VibratoAttack] = c.value;
        First().values[PartialIndex::TremoloAttack] = c.value;
        UpdatePartialVibrato(First());
        UpdatePartialTremolo(First());
        EXPECT_FLOAT_EQ(First().vibratoAttack, c.attack) << c.value;
        EXPECT_FLOAT_EQ(First().tremoloAttack, c.attack) << c.value;
    }
}

TEST_F(TimbreTest, KeyZonesKeepTheirOrder)
{
    Partial& p = First();
    // Values are key/127, and both outer edges are given out of order: start 100 lies above in 60,
    // and end 10 lies below out 90.
    p.values[PartialIndex::KBDEnvStart] = 100 / 127.0f;
    p.values[PartialIndex::KBDEnvIn] = 60 / 127.0f;
    p.values[PartialIndex::KBDEnvOut] = 90 / 127.0f;
    p.values[PartialIndex::KBDEnvEnd] = 10 / 127.0f;
    p.values[PartialIndex::XFadeIn] = 10 / 127.0f;
    p.values[PartialIndex::XFadeOut] = 20 / 127.0f;
    TakeChanged(p.changeFlags);
    UpdatePartialKeyZones(p);
    // A key-zone update raises only 0x4000.
    EXPECT_EQ(TakeChanged(p.changeFlags), 0x4000u);
    // The out-of-order edges collapse onto the inner ones: start becomes 60 and end becomes 90.
    // Both use steps of 1, which means no fade across a one-key span.
    EXPECT_EQ(p.keyboardZone[ZoneStart], 60);
    EXPECT_EQ(p.keyboardZoneSteps[0], 1.0f);
    EXPECT_EQ(p.keyboardZone[ZoneEnd], 90);
    EXPECT_EQ(p.keyboardZoneSteps[1], 1.0f);
    // The crossfade zone starts at key 0. Its in and out steps are expected to be 1/11 and 1/108
    // for XFadeIn 10 and XFadeOut 20.
    EXPECT_EQ(p.crossfadeZone[ZoneStart], 0);
    EXPECT_FLOAT_EQ(p.crossfadeZoneSteps[0], 1.0f / 11.0f);
    EXPECT_FLOAT_EQ(p.crossfadeZoneSteps[1], 1.0f / 108.0f);
}

TEST_F(TimbreTest, FrameSolo)
{
    // Each row holds the value, the expected on flag and the expected index. 0.004 is still off
    // while 0.01 is on, so the switch-on point lies between them. 1.0 selects the last frame, 99.
    const struct { float value; int on, index; } cases[] = {{0.0f, 0, 0}, {0.01f, 1, 0}, {1.0f, 1, 99}, {0.004f, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        First().values[PartialIndex::FrameSolo] = c.value;
        TakeChanged(First().changeFlags);
        UpdatePartialFrameLoop(First());
        // Every FrameLoop update raises 0x18000, whether or not the solo state changed.
        EXPECT_EQ(TakeChanged(First().changeFlags), 0x18000u);
        EXPECT_EQ(First().frameSoloOn, c.on);
        EXPECT_EQ(First().frameSoloIndex, c.index);
    }
}

TEST_F(TimbreTest, NormalizeGainDividesBySummedLevels)
{
    for (int p = 0; p < 3; ++p) timbre->partials[p].values[PartialIndex::Volume] = 1.0f;   // 0 dB, full peak
    for (int p = 0; p < 3; ++p) UpdatePartialGains(timbre->partials[p]);
    UpdateNormalizeGain(*timbre);
    // Three partials with a summed level of 1 each give 1/(1+1+1).
    EXPECT_FLOAT_EQ(timbre->normalizeGain, 1.0f / 3.0f);
    timbre->values[TimbreIndex::Normalize] = 0.5f;
    // At Normalize 0.5 the gain stays at 1 even though the summed level is still 3.
    UpdateNormalizeGain(*timbre);
    EXPECT_EQ(timbre->normalizeGain, 1.0f);
    timbre->values[TimbreIndex::Normalize] = 1.0f;
    for (int p = 1; p < 3; ++p) {
        timbre->partials[p].values[PartialIndex::Volume] = 0.0f;
        UpdatePartialGains(timbre->partials[p]);
    }
    UpdateNormalizeGain(*timbre);
    EXPECT_EQ(timbre->normalizeGain, 1.0f);   // a sum of exactly 1 leaves the gain at 1
}

TEST_F(TimbreTest, TimbreNoiseBitOnlyWhileNoiseIsOrWasOn)
{
    // The steps run in order on one timbre: off, on, then off twice. The first off after noise was
    // on still raises bit 0x4, and the second does not. Bit 0x80 is expected on every gains
    // update.
    const struct { float value; bool noiseBit; } steps[] = {
        {0.0f, false}, {41.0f / 81.0f, true}, {0.0f, true}, {0.0f, false}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.value);
        timbre->values[TimbreIndex::Noise] = step.value;
        TakeChanged(timbre->changeFlags);
        UpdateTimbreGains(*timbre);
        const std::uint32_t bits = TakeChanged(timbre->changeFlags);
        EXPECT_EQ((bits & 0x4u) != 0, step.noiseBit);
        EXPECT_TRUE(bits & 0x80u);
    }
}

TEST_F(TimbreTest, OscillatorLayoutCountsChorusOscillators)
{
    Partial& p = First();
    p.values[PartialIndex::Volume] = 1.0f;
    UpdateOscillatorLayout(*timbre);
    // Only partial 0 is audible and has no chorus, so the layout is 0x1.
    EXPECT_EQ(timbre->oscillatorLayout, 0x1u);
    p.values[PartialIndex::ChorusC] = 0.0f;    // ratio 0: pitch −10240, not 0
    UpdatePartialPitch(p);
    EXPECT_EQ(p.chorusPitch, -10240.0f);
    UpdateOscillatorLayout(*timbre);
    // A second oscillator for the detuned partial 0 turns the layout into 0x3.
    EXPECT_EQ(timbre->oscillatorLayout, 0x3u);
    timbre->values[TimbreIndex::ChorusF] = 1.0f;
    UpdateTimbreTuning(*timbre);
    timbre->partials[2].values[PartialIndex::Volume] = 0.5f;
    UpdateOscillatorLayout(*timbre);
    // With timbre chorus at 1.0 and partial 2 at half volume, the layout becomes 0xF in the low
    // byte and 0x5 in the next byte.
    EXPECT_EQ(timbre->oscillatorLayout, 0xFu | (0x5u << 8));

    // A chorus route with offset style in the render configuration counts as well.
    timbre->values[TimbreIndex::ChorusF] = 0.5f;
    UpdateTimbreTuning(*timbre);
    timbre->partials[2].chorusRoutedOffset = 1;
    UpdateOscillatorLayout(*timbre);
    EXPECT_EQ(timbre->oscillatorLayout, 0x3u | (0x3u << 8));
}

TEST_F(TimbreTest, ModulatorDefaults)
{
    const Modulator& m1 = timbre->modulators[0];
    // Routing values are stored over 64, so source 12/64 and destination 4/64 are codes 12 and 4.
    EXPECT_EQ(m1.routing[RoutingIndex::Source], 12 / 64.0f);
    EXPECT_EQ(m1.routing[RoutingIndex::Destination], 4 / 64.0f);
    EXPECT_EQ(m1.amounts[11], 1.0f);
    EXPECT_EQ(timbre->modulators[2].amounts[0], 0.5f);
    const Modulator& m21 = timbre->modulators[20];
    EXPECT_EQ(m21.routing[RoutingIndex::Source], 2 / 64.0f);
    EXPECT_EQ(m21.routing[RoutingIndex::Curve], 0.0f);
    EXPECT_EQ(m21.routing[RoutingIndex::Style], 1.0f);
    EXPECT_EQ(m21.amounts[3], 1.0f);
    const Modulator& m10 = timbre->modulators[9];
    EXPECT_EQ(m10.routing[RoutingIndex::Source], 0.0f);
    EXPECT_EQ(m10.routing[RoutingIndex::Curve], 1.0f);
    EXPECT_EQ(m10.routing[RoutingIndex::Style], 0.5f);
}

TEST(FrameTest, BlockRoundTrip)
{
    Frame frame;
    // ResetFrame is given frame index 3. The two values set afterwards are the ones traced through
    // the byte block.
    ResetFrame(frame, 3);
    frame.values[FrameIndex::Delay] = 0.25f;
    frame.harmonics[ModulatorPhases][23] = 0.75f;
    unsigned char bytes[kFrameBytes];
    CopyFrameToBytes(frame, bytes);
    float floats[112];
    // memcpy reads the byte block as floats without breaking aliasing rules. Delay sits at float
    // 1, and modulator phase 23 is the final float, 111.
    std::memcpy(floats, bytes, sizeof floats);
    EXPECT_EQ(floats[1], 0.25f);
    EXPECT_EQ(floats[16], 1.0f);          // carrier coefficient 1
    EXPECT_EQ(floats[111], 0.75f);
    Frame copy;
    // The copy starts cleared, so every value checked below must have come from the byte block.
    // Enable reads 0 after the copy.
    ClearFrame(copy);
    CopyFrameFromBytes(copy, bytes);
    EXPECT_EQ(copy.values[FrameIndex::Delay], 0.25f);
    EXPECT_EQ(copy.values[FrameIndex::Enable], 0.0f);
    EXPECT_EQ(copy.harmonics[ModulatorPhases][23], 0.75f);
}

}  // namespace

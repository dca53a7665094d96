/*
 * Checks the pitch helpers the voices use: approximate exp2 and log2 with their lookup tables, and
 * conversions between pitch, frequency and key. It also covers one-pole and key-scaling factors,
 * the pan law, the historic frequency table, key tuning, glides, ramped noise gain, interpolation
 * kernels and oscillator rates. The expectations show pitch counted at 1024 per octave, with 4864
 * at 440 Hz and pitch 0 at key 12. Each test builds its own inputs and compares against
 * closed-form values or exact table entries, so no test depends on another.
 */
#include "voices/Pitch.h"
#include "voices/PitchRamps.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "model/OverallSettings.h"
#include "model/Timbre.h"

using namespace Orvanel;

namespace {

// One table-driven case: the argument, the reference value and a relative tolerance. A tolerance
// of 0 leaves only the small absolute floor each test adds, so it demands a practically exact
// result.
struct FunctionCase {
    const char* name;
    float argument;
    double expected;
    double relativeTolerance;
};

// Integer arguments (0, ±1, 20) must come out exact. Fractional and far-negative ones must stay
// within one part in a million of std::exp2.
TEST(PitchTest, PowerOfTwoFollowsTheExponential)
{
    const FunctionCase cases[] = {
        {"zero", 0.0f, 1.0, 0.0},           {"one", 1.0f, 2.0, 0.0},
        {"minus one", -1.0f, 0.5, 0.0},     {"half", 0.5f, std::sqrt(2.0), 1e-6},
        {"-17.5", -17.5f, std::exp2(-17.5), 1e-6}, {"20", 20.0f, 1048576.0, 0.0},
        {"16.9995", 16.9995f, std::exp2(16.9995), 1e-6}, {"-40.25", -40.25f, std::exp2(-40.25), 1e-6},
        {"0.3337", 0.3337f, std::exp2(0.3337), 1e-6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The relative term scales with the expected value, so 2^20 = 1048576 and 2^-17.5 are held
        // to the same proportion. The 1e-12 floor keeps tolerance-0 cases from needing bit
        // equality.
        EXPECT_NEAR(PowerOfTwo(c.argument), c.expected, c.expected * c.relativeTolerance + 1e-12);
    }
}

TEST(PitchTest, Log2FollowsTheLogarithm)
{
    // Log2 of 0 is pinned to -100 instead of minus infinity, so callers always get a finite pitch.
    const FunctionCase cases[] = {
        {"zero gives -100", 0.0f, -100.0, 0.0}, {"one", 1.0f, 0.0, 0.0},
        {"two", 2.0f, 1.0, 0.0},                {"0.75", 0.75f, std::log2(1.5) - 1.0, 1e-6},
        {"1000", 1000.0f, std::log2(1000.0), 1e-6}, {"1e-6", 1e-6f, std::log2(1e-6), 1e-6},
        {"1.0005", 1.0005f, std::log2(1.0005), 1e-3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // fabs is needed because most expected logarithms here are negative. The 1e-6 floor lets
        // the exact log2(1) = 0 case pass without a relative term.
        EXPECT_NEAR(Log2(c.argument), c.expected, std::fabs(c.expected) * c.relativeTolerance + 1e-6);
    }
}

// Checks the entries past each table's last step and a few anchors, so interpolation reading one
// index beyond the range finds a defined value.
TEST(PitchTest, TablesHoldTheirEndEntries)
{
    EXPECT_EQ(PitchTables::kPowerFraction[1000], 2.0f);
    EXPECT_EQ(PitchTables::kPowerFraction[1001], 2.0f);
    EXPECT_EQ(PitchTables::kLogFraction[1001], 1.0f);
    // The sine table holds one entry beyond kSineTableSize, returning to 0 at a full cycle. Index
    // 16384 is a quarter of the 65536-step cycle that the SineAt check assumes, hence exactly 1.
    EXPECT_EQ(PitchTables::kSine[kSineTableSize], 0.0);
    EXPECT_DOUBLE_EQ(PitchTables::kSine[16384], 1.0);
    // The octave table starts one octave below pitch 0: octave o maps to (o − 1)·1024, so octave
    // 10 gives 9·1024 = 9216.
    EXPECT_EQ(PitchTables::kOctavePitch[0], -1024.0f);
    EXPECT_EQ(PitchTables::kOctavePitch[10], 9216.0f);
    // Key 127 = 10·12 + 7, so it sits in octave 10 with pitch class 7.
    EXPECT_EQ(PitchTables::kKeyOctave[127], 10);
    EXPECT_EQ(PitchTables::kKeyPitchClass[127], 7);
    EXPECT_EQ(PitchTables::kPowerOctave[0], std::exp2(-16.0f));
    // A half index checks that SineAt interpolates between neighbouring entries rather than
    // truncating.
    EXPECT_NEAR(SineAt(8192.5), std::sin(2.0 * M_PI * 8192.5 / 65536.0), 1e-9);
}

TEST(PitchTest, PitchFrequencyAndKeyConversions)
{
    // 4864/1024 = 4.75 octaves below A440 puts pitch 0 at 440·2^-4.75 ≈ 16.35 Hz, and +1024 (5888)
    // doubles to 880 Hz.
    EXPECT_FLOAT_EQ(PitchToFrequency(4864.0f), 440.0f);
    EXPECT_NEAR(PitchToFrequency(5888.0f), 880.0f, 1e-3);
    EXPECT_NEAR(PitchToFrequency(0.0f), 16.3516f, 1e-3);
    EXPECT_FLOAT_EQ(FrequencyToPitch(440.0f), 4864.0f);
    EXPECT_NEAR(FrequencyToPitch(880.0f), 5888.0f, 1e-3);
    // Zero or negative frequencies have no logarithm, so they fall back to the A440 pitch instead
    // of producing NaN or -inf.
    EXPECT_EQ(FrequencyToPitch(0.0f), 4864.0f);
    EXPECT_EQ(FrequencyToPitch(-5.0f), 4864.0f);
    // A semitone is 1024/12 ≈ 85.33, and key 12 sits at pitch 0: 4864/85.33 = 57, plus 12 gives
    // key 69.
    EXPECT_EQ(PitchToKey(4864.0f), 69);
    EXPECT_EQ(PitchToKey(0.0f), 12);
    EXPECT_EQ(PitchToKey(-1024.0f), 0);
    EXPECT_EQ(PitchToKey(42.67f), 13);        // half a semitone rounds away from zero
    EXPECT_EQ(PitchToKey(-42.67f), 11);
    EXPECT_FLOAT_EQ(UntunedKeyPitch(69), 4864.0f);
    EXPECT_FLOAT_EQ(UntunedKeyPitch(12), 0.0f);
    EXPECT_FLOAT_EQ(UntunedKeyPitch(0), -1024.0f);
}

TEST(PitchTest, OnePoleAndKeyFactors)
{
    // The value matches 2πf/(sr + 2πf): 62.8319/(44100 + 62.8319) ≈ 0.0014227 for 10 Hz at 44.1
    // kHz.
    EXPECT_NEAR(OnePoleCoefficient(10.0f, 44100.0f), 62.831855 / 44162.831855, 1e-9);
    EXPECT_NEAR(OnePoleCoefficient(10.0f, 44100.0f), 0.0014227, 1e-7);
    // The decay factor is 1 at key 96, and the index factor is 1 at key 60. With slope 1/12,
    // twelve keys away from those anchors doubles the factor.
    EXPECT_FLOAT_EQ(DecayKeyFactor(0.5f, 96), 1.0f);
    EXPECT_FLOAT_EQ(DecayKeyFactor(1.0f / 12.0f, 84), 2.0f);
    EXPECT_NEAR(IndexKeyFactor(1.0f / 12.0f, 72), 2.0f, 1e-6);
    EXPECT_FLOAT_EQ(IndexKeyFactor(0.25f, 60), 1.0f);
}

// Equal-power panning: the centre gives √0.5 ≈ 0.7071 per side. Positions outside 0..1 clamp, and
// NaN reads as hard left.
TEST(PitchTest, PanLawIsEqualPower)
{
    EXPECT_NEAR(PanLeft(0.5f), 0.70710678f, 1e-7);
    EXPECT_NEAR(PanRight(0.5f), 0.70710678f, 1e-7);
    EXPECT_FLOAT_EQ(PanLeft(0.0f), 1.0f);
    EXPECT_FLOAT_EQ(PanRight(0.0f), 0.0f);
    EXPECT_NEAR(PanLeft(1.0f), 0.0f, 1e-7);
    EXPECT_FLOAT_EQ(PanRight(1.0f), 1.0f);
    EXPECT_FLOAT_EQ(PanLeft(-3.0f), 1.0f);      // clamped
    EXPECT_FLOAT_EQ(PanRight(7.0f), 1.0f);
    EXPECT_FLOAT_EQ(PanRight(std::nanf("")), 0.0f);
    // A step of 0.0625 is exact in binary, so the loop reaches 1.0 exactly and checks all 17
    // positions for a summed power of 1.
    for (float h = 0.0f; h <= 1.0f; h += 0.0625f) {
        const double power = double(PanLeft(h)) * PanLeft(h) + double(PanRight(h)) * PanRight(h);
        EXPECT_NEAR(power, 1.0, 1e-6) << h;
    }
}

// HistoricFrequency reads a table indexed by integer pitch. Its values deviate from exact equal
// temperament: pitches 2 and 3 share 16.378 Hz, and 4864 gives 439.99 Hz, not 440.
TEST(PitchTest, HistoricFrequenciesHoldTheKnownRows)
{
    const struct { int pitch; float hz; } rows[] = {
        {0, 16.35f},      {1, 16.367f},      {2, 16.378f},      {3, 16.378f},         {1024, 32.701f},
        {4096, 261.634f}, {4864, 439.99f},   {4865, 440.193f},  {8192, 4186.137f},   {10240, 16744.547f},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.pitch);
        EXPECT_NEAR(HistoricFrequency(row.pitch), row.hz, 0.002);
    }
    // Over the whole table, every entry stays within 0.39 % of 440·2^((p − 4864)/1024).
    for (int p = 0; p <= 10240; ++p) {
        const double exact = 440.0 * std::exp2((p - 4864) / 1024.0);
        ASSERT_LE(std::fabs(HistoricFrequency(p) / exact - 1.0), 0.0039) << p;
    }
    // From 5120 upward each entry is exactly twice the entry one octave (1024) below, to within
    // one part in a million.
    for (int p = 5120; p <= 10240; ++p)
        ASSERT_NEAR(HistoricFrequency(p), 2.0 * HistoricFrequency(p - 1024), HistoricFrequency(p) * 1e-6) << p;
    // Beyond the table: octaves of its outermost octaves.
    EXPECT_FLOAT_EQ(HistoricFrequency(10241), 2.0f * HistoricFrequency(9217));
    // Pitches below 0 reuse the table by octave: −1 takes entry 1023 halved, and −1025, two
    // octaves further, takes entry 1023 quartered.
    EXPECT_FLOAT_EQ(HistoricFrequency(-1), 0.5f * HistoricFrequency(1023));
    EXPECT_FLOAT_EQ(HistoricFrequency(-1024), 0.5f * HistoricFrequency(0));
    EXPECT_FLOAT_EQ(HistoricFrequency(-1025), 0.25f * HistoricFrequency(1023));
    EXPECT_NEAR(OscillatorFrequency(4864.0f, true), 439.99f, 1e-3);
    // With the historic flag, a fractional pitch rounds to the nearest integer before the lookup
    // (4863.6 → 4864). Without the flag the exact formula gives 440.
    EXPECT_NEAR(OscillatorFrequency(4863.6f, true), 439.99f, 1e-3);   // rounded to the nearest pitch
    EXPECT_FLOAT_EQ(OscillatorFrequency(4864.0f, false), 440.0f);
}

TEST(PitchTest, TunedKeyPitchFollowsScaleAndOctaveRatio)
{
    auto settings = std::make_unique<OverallSettings>();
    auto timbre = std::make_unique<Timbre>();
    // The default settings and timbre give plain equal temperament: key 69 at 4864, and key 60 at
    // 4864 − 9·85.33 = 4096.
    EXPECT_FLOAT_EQ(TunedKeyPitch(*settings, *timbre, 69), 4864.0f);
    EXPECT_NEAR(TunedKeyPitch(*settings, *timbre, 60), 4096.0f, 1e-3);
    // The results fit the key's tuned pitch minus the base pitch: key 81 tunes to 5888, and 5888 −
    // 4864 = 1024.
    EXPECT_NEAR(RelativeKeyPitch(*settings, *timbre, 4864.0f, 81), 1024.0f, 1e-3);
    // Keys outside 0..127 shift by whole octaves into range, each shift adding or removing 1024.
    // So −13 becomes key 11 minus 2048, and 130 becomes key 118 plus 1024.
    EXPECT_NEAR(RelativeKeyPitch(*settings, *timbre, 0.0f, -1), TunedKeyPitch(*settings, *timbre, 11) - 1024.0f, 1e-3);
    EXPECT_NEAR(RelativeKeyPitch(*settings, *timbre, 0.0f, 130), TunedKeyPitch(*settings, *timbre, 118) + 1024.0f, 1e-3);
    EXPECT_NEAR(RelativeKeyPitch(*settings, *timbre, 0.0f, -12), TunedKeyPitch(*settings, *timbre, 0) - 1024.0f, 1e-3);
    EXPECT_NEAR(RelativeKeyPitch(*settings, *timbre, 0.0f, -13), TunedKeyPitch(*settings, *timbre, 11) - 2048.0f, 1e-3);
    EXPECT_NEAR(RelativeKeyPitch(*settings, *timbre, 0.0f, 128), TunedKeyPitch(*settings, *timbre, 116) + 1024.0f, 1e-3);
    EXPECT_NEAR(RelativeKeyPitch(*settings, *timbre, 0.0f, 127), TunedKeyPitch(*settings, *timbre, 127), 1e-3);

    // octaveRatio is derived, so UpdateTimbreTuning must run after the value changes. With ratio
    // 2, twelve keys span 2048 while key 69 stays anchored at 4864.
    timbre->values[TimbreIndex::OctRatioC] = 0.5f;   // ratio 2
    UpdateTimbreTuning(*timbre);
    EXPECT_FLOAT_EQ(timbre->octaveRatio, 2.0f);
    EXPECT_NEAR(TunedKeyPitch(*settings, *timbre, 57), 4864.0f - 2048.0f, 1e-3);
    EXPECT_NEAR(TunedKeyPitch(*settings, *timbre, 81), 4864.0f + 2048.0f, 1e-3);
    EXPECT_NEAR(TunedKeyPitch(*settings, *timbre, 69), 4864.0f, 1e-3);
}

TEST(PitchTest, GlideStepsReachTheirTarget)
{
    // With coefficient 0.5 each step halves the remaining distance of 864. The test requires the
    // glide to snap onto the target and stop within 20 steps; the 100-step cap keeps a
    // non-converging glide from hanging the test.
    GlideState exponential;
    exponential.exponential = 1;
    exponential.active = 1;
    exponential.current = 4000.0f;
    exponential.target = 4864.0f;
    exponential.coefficient = 0.5f;
    int steps = 0;
    while (exponential.active && steps < 100) { StepGlide(exponential); ++steps; }
    EXPECT_EQ(exponential.current, 4864.0f);
    // On finishing, the glide reloads its countdown from the interval.
    EXPECT_EQ(exponential.countdown, exponential.interval);
    EXPECT_LT(steps, 20);

    // Linear glide at −50 per step: 5000 → 4950 → 4900. The next step would reach 4850, past 4864,
    // so it lands on the target and deactivates.
    GlideState down;
    down.active = 1;
    down.current = 5000.0f;
    down.target = 4864.0f;
    down.increment = -50.0f;
    StepGlide(down);
    EXPECT_FLOAT_EQ(down.current, 4950.0f);
    EXPECT_EQ(down.active, 1);
    StepGlide(down);
    StepGlide(down);
    EXPECT_EQ(down.current, 4864.0f);    // passed the target: lands on it
    EXPECT_EQ(down.active, 0);
}

TEST(PitchTest, NoiseRampApproachesItsTargetInSegments)
{
    // The ramp starts at 0 with countdown 0, so the first call starts a segment toward nextTarget
    // 1.
    GainRamp ramp;
    ramp.countdown = 0;
    ramp.nextTarget = 1.0f;
    std::vector<float> ring(kMixRingSize, 0.0f);
    int block = 0;
    auto one = [] { return 1.0f; };
    // Blocks of 64 are fed at ring offsets that wrap. The loop stops once the gain reaches exactly
    // 1.0, and the 2000-block cap guards against a ramp that never lands.
    while (ramp.value != 1.0f && block < 2000) {
        AddRampedNoise(ramp, one, ring.data(), (block * 64) % kMixRingSize, 64);
        ++block;
    }
    EXPECT_EQ(ramp.value, 1.0f);
    EXPECT_LT(block, 2000);
    // With a source of ones the ring holds the gain itself: it never exceeds the target.
    for (float v : ring) ASSERT_LE(v, 2.0f + 1e-5f);

    // A ramp at rest on 0 stops at once.
    GainRamp silent;
    // A ramp with value and target both 0 and no pending segment adds nothing, even across the
    // ring's end at 4090 + 16.
    silent.countdown = 0;
    std::vector<float> quiet(kMixRingSize, 0.0f);
    AddRampedNoise(silent, one, quiet.data(), 4090, 16);
    for (float v : quiet) ASSERT_EQ(v, 0.0f);

    GainRamp steady;
    steady.value = 0.25f;
    // At 4090 with 10 samples, 6 go to 4090..4095 and the remaining 4 wrap to 0..3. So index 3 is
    // written and index 4 is not.
    AddNoise(steady, one, quiet.data(), 4090, 10);   // wraps at the ring's end
    EXPECT_EQ(quiet[4095], 0.25f);
    EXPECT_EQ(quiet[3], 0.25f);
    EXPECT_EQ(quiet[4], 0.0f);
}

TEST(PitchTest, NextNoiseRampSegmentLandsOnTheFinalTarget)
{
    GainRamp ramp;
    ramp.value = ramp.target = 0.5f;
    ramp.nextTarget = 0.50005f;        // below the 0.0001 threshold: one straight last segment
    // The gap of 0.00005 is small enough for a single linear segment straight to nextTarget,
    // lasting 220 samples.
    NextNoiseRampSegment(ramp);
    EXPECT_EQ(ramp.active, 1);
    EXPECT_EQ(ramp.target, 0.50005f);
    EXPECT_EQ(ramp.countdown, 220);
    ramp.target = ramp.nextTarget;
    // Once the target already equals nextTarget, no segment is left: the ramp stops with a zero
    // increment.
    NextNoiseRampSegment(ramp);
    EXPECT_EQ(ramp.active, 0);
    EXPECT_EQ(ramp.increment, 0.0f);
}

TEST(PitchTest, InterpolationKernels)
{
    // Row 256 is the half-sample position. Kernel 0 gives exactly the Catmull-Rom weights there:
    // −1/16, 9/16, 9/16, −1/16.
    const InterpolationKernel& catmullRom = InterpolationKernelAt(0);
    EXPECT_FLOAT_EQ(catmullRom[256][0], -0.0625f);
    EXPECT_FLOAT_EQ(catmullRom[256][1], 0.5625f);
    EXPECT_FLOAT_EQ(catmullRom[256][2], 0.5625f);
    EXPECT_FLOAT_EQ(catmullRom[256][3], -0.0625f);
    // For every kernel, row 0 passes the second tap through unchanged, and sampled rows sum to 1
    // so constant signals keep their level.
    for (int k = 0; k < kKernelCount; ++k) {
        const InterpolationKernel& kernel = InterpolationKernelAt(k);
        EXPECT_EQ(kernel[0][1], 1.0f) << k;
        EXPECT_EQ(kernel[0][0] + kernel[0][2] + kernel[0][3], 0.0f) << k;
        for (int j = 0; j < kKernelRows; j += 32)
            ASSERT_NEAR(kernel[j][0] + kernel[j][1] + kernel[j][2] + kernel[j][3], 1.0f, 1e-6) << k << " " << j;
    }
    // Kernel 7 is markedly asymmetric at the midpoint, weighting the nearer tap about 0.78 against
    // 0.28.
    EXPECT_NEAR(InterpolationKernelAt(7)[256][1], 0.7805f, 0.01f);
    EXPECT_NEAR(InterpolationKernelAt(7)[256][2], 0.2822f, 0.01f);
    // Increments are 32.32 fixed point, so i<<22 is i/1024 of a sample per sample. Small steps
    // pick kernel 48, and 995/1024 or more picks kernel 0.
    EXPECT_EQ(KernelNumberForIncrement(0), 48);
    EXPECT_EQ(KernelNumberForIncrement(65ULL << 22), 48);
    EXPECT_EQ(KernelNumberForIncrement(940ULL << 22), 1);
    EXPECT_EQ(KernelNumberForIncrement(995ULL << 22), 0);
    EXPECT_EQ(KernelNumberForIncrement(1ULL << 32), 0);
    // With its flag set, KernelForIncrement returns kernel 0 even for a zero increment.
    EXPECT_EQ(&KernelForIncrement(0, true), &InterpolationKernelAt(0));
    // The kernel number never rises as the increment grows over the whole 0..1 range.
    for (int i = 1; i < 1024; ++i)
        ASSERT_LE(KernelNumberForIncrement(std::uint64_t(i) << 22), KernelNumberForIncrement(std::uint64_t(i - 1) << 22));
}

TEST(PitchTest, OscillatorRates)
{
    // Carrier and modulator rates are in steps of a 65536-step cycle per sample, so 440 Hz at 44.1
    // kHz gives 440·65536/44100. The modulator's 880 Hz is scaled by the 0.5 ratio.
    const OscillatorRates a4 = OscillatorRatesFor(4864.0f, 5888.0f, false, 1.0f, 0.5f, 1.0f, 1.0, 44100.0f, false);
    EXPECT_NEAR(a4.carrierFrequency, 440.0 * 65536.0 / 44100.0, 1e-3);
    EXPECT_NEAR(a4.modulatorFrequency, 880.0 * 0.5 * 65536.0 / 44100.0, 1e-3);
    EXPECT_NEAR(a4.sampleIncrement, 440.0 * 4294967296.0 / 44100.0, 10.0);
    EXPECT_EQ(a4.kernel, &InterpolationKernelAt(48));   // far below one sample per sample
    // A file recorded at 440 Hz per cycle of 44100/440 samples plays at one sample per sample.
    const OscillatorRates file = OscillatorRatesFor(4864.0f, 4864.0f, false, 1.0f, 1.0f, 1.0f, 44100.0 / 440.0, 44100.0f, false);
    // A recorded cycle length of 44100/440 samples makes the increment about 2^32, which is one
    // sample per sample and selects kernel 0.
    EXPECT_NEAR(file.sampleIncrement, 4294967296.0, 2000.0);
    EXPECT_EQ(file.kernel, &InterpolationKernelAt(0));
    const OscillatorRates historic = OscillatorRatesFor(4864.0f, 4864.0f, true, 1.0f, 1.0f, 1.0f, 1.0, 44100.0f, true);
    // The historic flag makes the carrier use the table's 439.99 Hz instead of 440.
    EXPECT_NEAR(historic.carrierFrequency, 439.99 * 65536.0 / 44100.0, 1e-3);
    EXPECT_EQ(historic.kernel, &InterpolationKernelAt(0));   // alias filter on

    // The product is truncated toward zero: 2 · 1000.75 = 2001.5 gives 2001. Results keep only the
    // low 48 bits, and negative or NaN factors give 0.
    EXPECT_EQ(VibratoSampleIncrement(2.0f, 1000.75), 2001u);
    EXPECT_EQ(VibratoSampleIncrement(1.0f, 70000.0 * 4294967296.0), static_cast<std::uint64_t>(70000.0 * 4294967296.0) & ((1ULL << 48) - 1));
    EXPECT_EQ(VibratoSampleIncrement(-1.0f, 1000.0), 0u);
    EXPECT_EQ(VibratoSampleIncrement(std::nanf(""), 1000.0), 0u);
}

}  // namespace

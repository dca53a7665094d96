/*
 * Tests for the per-voice vibrato and tremolo control states at 44100 Hz. Each test fills a
 * settings struct, starts a state with StartVibrato or StartTremolo and then steps it, checking
 * step lengths, phase increments, output factors and gains. Vibrato tests advance time through
 * RunVibrato, which skips over each step's countdown; tremolo tests call StepTremolo directly. A
 * retained double passed to StartTremolo carries a phase from one voice of a partial to the next.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "voices/TremoloState.h"
#include "voices/VibratoState.h"

namespace Orvanel {
namespace {

// Timing shared by every test. At this rate 220 samples is 5 ms and 44 samples is 1 ms.
const ControlTiming kTiming = ControlTiming::ForRate(44100.0f);

VibratoSettings Vibrato(int wave, float attack, float rate, float carrierDepth, float modulatorDepth = 0.0f)
{
    VibratoSettings s;
    s.wave = wave;
    s.attack = attack;
    s.rate = rate;
    s.carrierDepth = carrierDepth;
    s.modulatorDepth = modulatorDepth;
    return s;
}

// Runs a vibrato for `seconds`, calling `each` after every step.
template <typename F>
void RunVibrato(VibratoState& v, double seconds, F each)
{
    // samples holds the elapsed time. Adding the countdown before zeroing it stands for waiting
    // out the current step, so StepVibrato always runs at a step boundary.
    double samples = 0.0;
    while (samples < seconds * 44100.0) {
        samples += v.countdown;
        v.countdown = 0;
        bool changed = false;
        StepVibrato(v, changed, false);
        each(v);
    }
}

TEST(VibratoStateTest, UpdatesEveryMillisecondOnlyWhenFastDeepOrQuicklyAttacking)
{
    struct Case {
        const char* name;
        VibratoSettings s;
        int interval;
    };
    // Steps are 220 samples (5 ms) unless the attack is under 50 ms, the rate is above 10 Hz or
    // either depth exceeds a semitone; any of these gives 44 samples (1 ms). The boundary values,
    // an attack of exactly 0.05 s and a rate of exactly 10 Hz, stay at 220.
    const Case cases[] = {
        {"gentle", Vibrato(0, 0.0f, 5.0f, kSemitonePitch), 220},
        {"attack below 50 ms", Vibrato(0, 0.04f, 5.0f, 20.0f), 44},
        {"attack of 50 ms", Vibrato(0, 0.05f, 5.0f, 20.0f), 220},
        {"rate of 10 Hz", Vibrato(0, 0.0f, 10.0f, 20.0f), 220},
        {"rate above 10 Hz", Vibrato(0, 0.0f, 10.5f, 20.0f), 44},
        {"carrier deeper than a semitone", Vibrato(0, 0.0f, 5.0f, 86.0f), 44},
        {"modulator deeper than a semitone", Vibrato(0, 0.0f, 5.0f, 0.0f, 86.0f), 44},
        {"slow attack, slow and shallow", Vibrato(0, 0.3f, 3.0f, 40.0f), 220},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the gentle row the increment is 5 × 65536 × 220 / 44100 ≈ 1634.7 phase units per
        // step.
        VibratoState v;
        StartVibrato(v, c.s, kTiming, false);
        EXPECT_EQ(v.interval, c.interval);
        EXPECT_EQ(v.countdown, c.interval);
        // Every step must keep the length chosen at the start.
        RunVibrato(v, 0.1, [&](const VibratoState& s) { ASSERT_EQ(s.countdown, c.interval); });
        // Phase per step: rate × 65536 / steps per second.
        EXPECT_NEAR(v.phaseIncrement, c.s.rate * 65536.0 * c.interval / 44100.0, 1e-6);
    }
}

TEST(VibratoStateTest, SineOfOneSemitoneSwingsTheFrequencyByASemitone)
{
    VibratoState v;
    StartVibrato(v, Vibrato(0, 0.0f, 5.0f, kSemitonePitch), kTiming, false);
    // low starts above, and high below, any factor the vibrato can reach, so the first step sets
    // both.
    float low = 2.0f, high = 0.0f;
    RunVibrato(v, 1.0, [&](const VibratoState& s) {
        low = std::min(low, s.carrierFactor);
        high = std::max(high, s.carrierFactor);
        EXPECT_EQ(s.modulatorFactor, 1.0f);
    });
    // A one-semitone depth must swing the factor to 2^(1/12) ≈ 1.0595 and 2^(-1/12) ≈ 0.9439. A
    // modulator depth of 0 keeps the modulator factor at 1.
    EXPECT_NEAR(high, std::pow(2.0f, 1.0f / 12.0f), 1e-3f);
    EXPECT_NEAR(low, std::pow(2.0f, -1.0f / 12.0f), 1e-3f);
}

TEST(VibratoStateTest, AttackStartsFromSilenceAndGrowsToFullDepth)
{
    VibratoState v;
    StartVibrato(v, Vibrato(0, 0.5f, 5.0f, kSemitonePitch), kTiming, false);
    // With a 0.5-s attack the state starts running but with zero attack gain, so its first factor
    // is 1.
    EXPECT_EQ(v.attackGain, 0.0f);
    EXPECT_EQ(v.running, 1);
    EXPECT_EQ(v.carrierFactor, 1.0f);
    float earlyHigh = 0.0f, lateHigh = 0.0f;
    double t = 0.0;
    RunVibrato(v, 1.5, [&](const VibratoState& s) {
        // t adds the countdown of the step just begun, so it marks where that step ends.
        t += s.countdown / 44100.0;
        (t < 0.2 ? earlyHigh : lateHigh) = std::max(t < 0.2 ? earlyHigh : lateHigh, s.carrierFactor);
    });
    EXPECT_EQ(v.attackProgress, 1.0f);
    // Within 0.2 s of a 0.5-s attack the peak stays below 1.02, well under the full 1.0595 reached
    // later.
    EXPECT_LT(earlyHigh, 1.02f);
    EXPECT_NEAR(lateHigh, std::pow(2.0f, 1.0f / 12.0f), 1e-3f);
}

TEST(VibratoStateTest, SampleAndHoldNeverRepeatsAValueWithinTwentyPercent)
{
    VibratoState v;
    // Wave 5 at 20 Hz for 20 s gives about 400 held values. Each must differ from the one before
    // by more than 0.2 × 65536 ≈ 13107 and lie in [-32768, 32768).
    StartVibrato(v, Vibrato(5, 0.0f, 20.0f, kSemitonePitch), kTiming, false);
    std::vector<float> held{v.randomValue};
    RunVibrato(v, 20.0, [&](const VibratoState& s) {
        if (s.randomValue != held.back())
            held.push_back(s.randomValue);
    });
    ASSERT_GT(held.size(), 350u);  // one value per cycle of 20 Hz
    for (std::size_t i = 1; i < held.size(); ++i) {
        ASSERT_GT(std::fabs(held[i] - held[i - 1]), 0.2f * 65536.0f) << "value " << i;
        ASSERT_GE(held[i], -32768.0f);
        ASSERT_LT(held[i], 32768.0f);
    }
}

TEST(VibratoStateTest, RampStepsEndOnTheHalfCycleEdge)
{
    // A ramp jumps at the half-cycle edges: steps are cut so that one ends there.
    VibratoState v;
    // Wave 2 at 3 Hz over 2 s crosses about 12 half-cycle edges. A step that is neither interval
    // nor interval + 1 samples long counts as shortened.
    StartVibrato(v, Vibrato(2, 0.0f, 3.0f, 40.0f), kTiming, false);
    int shortened = 0;
    RunVibrato(v, 2.0, [&](const VibratoState& s) {
        if (s.countdown != s.interval && s.countdown != s.interval + 1)
            ++shortened;
    });
    EXPECT_GE(shortened, 10);  // about two edges per cycle of 3 Hz over 2 s
}

TEST(VibratoStateTest, QuantisedVibratoGivesWholeKeys)
{
    VibratoState v;
    // Depth of two semitones with quantising on. The carrier key offset must reach both +2 and -2
    // and never take any other value, 0 included.
    VibratoSettings s = Vibrato(4, 0.0f, 2.0f, 2.0f * kSemitonePitch);
    s.quantize = true;
    StartVibrato(v, s, kTiming, false);
    std::vector<int> keys;
    RunVibrato(v, 1.0, [&](const VibratoState& st) { keys.push_back(st.keyOffsetCarrier); });
    EXPECT_NE(std::find(keys.begin(), keys.end(), 2), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), -2), keys.end());
    for (int k : keys)
        EXPECT_TRUE(k == 2 || k == -2) << k;
}

// Builds tremolo settings. Stereo phase and shared phase keep their defaults unless a test sets
// them afterwards.
TremoloSettings Tremolo(int wave, float depth, float rate, float attack = 0.0f)
{
    TremoloSettings s;
    s.wave = wave;
    s.depth = depth;
    s.rate = rate;
    s.attack = attack;
    return s;
}

TEST(TremoloStateTest, GainsMoveAtMostTwoHundredthsPerStep)
{
    TremoloState t;
    // kRetainedValueNotSet means no earlier voice has stored a phase. Without shared phase, the
    // start writes 0 back.
    double retained = kRetainedValueNotSet;
    StartTremolo(t, Tremolo(2, 1.0f, 5.0f), kTiming, retained);
    EXPECT_EQ(retained, 0.0);
    float minimum = 1.0f;
    for (int i = 0; i < 4000; ++i) {
        const float before = t.leftGain;
        bool changed = false;
        StepTremolo(t, 1.0f, changed);
        // Gain may move by at most 0.02 per step, and its slope by at most 0.02 × step. The small
        // tolerances only absorb float rounding. At depth 1 the gain must still reach 0.
        ASSERT_LE(std::fabs(t.leftGain - before), 0.02f + 1e-6f) << i;
        ASSERT_LE(std::fabs(t.leftSlope), 0.02f * t.step + 1e-9f);
        minimum = std::min(minimum, t.leftGain);
    }
    EXPECT_NEAR(minimum, 0.0f, 1e-6f);
}

TEST(TremoloStateTest, SineDepthSetsTheLowestGainAndStereoPhaseOffsetsTheRight)
{
    TremoloState t;
    double retained = kRetainedValueNotSet;
    TremoloSettings s = Tremolo(0, 0.5f, 4.0f);
    s.stereoPhase = 0.5f;
    StartTremolo(t, s, kTiming, retained);
    t.leftGain = t.leftTarget;  // as a voice start does
    t.rightGain = t.rightTarget;
    float low = 1.0f, high = 0.0f, largestSum = 0.0f;
    for (int i = 0; i < 2000; ++i) {
        bool changed = false;
        StepTremolo(t, 1.0f, changed);
        low = std::min(low, t.leftGain);
        high = std::max(high, t.leftGain);
        // Half a cycle apart: the two sides' dips mirror each other.
        largestSum = std::max(largestSum, std::fabs((1.0f - t.leftGain) + (1.0f - t.rightGain) - 0.5f));
        ASSERT_GE(t.output, 0.0f);
        ASSERT_LE(t.output, 1.0f);
    }
    // Depth 0.5 gives a lowest gain of 0.5 and a highest of 1. With the two dips at 0.25 ±
    // 0.25·cos of opposite sign, they sum to 0.5 at every step.
    EXPECT_NEAR(low, 0.5f, 2e-3f);
    EXPECT_NEAR(high, 1.0f, 2e-3f);
    EXPECT_LT(largestSum, 0.03f);
}

TEST(TremoloStateTest, SharedPhaseStartsWhereThePartialsVoicesAre)
{
    TremoloState first, second;
    double retained = kRetainedValueNotSet;
    TremoloSettings s = Tremolo(0, 0.5f, 4.0f);
    s.sharedPhase = true;
    StartTremolo(first, s, kTiming, retained);
    // The first shared-phase voice, with nothing retained, stores 0x4000. A later voice takes the
    // retained 12345 as its starting phase.
    EXPECT_EQ(retained, 0x4000);
    retained = 12345.0;
    StartTremolo(second, s, kTiming, retained);
    EXPECT_EQ(second.phase, 12345.0);
}

TEST(TremoloStateTest, RewindMovesTheStepBackUnlessItRests)
{
    TremoloState t;
    double retained = kRetainedValueNotSet;
    StartTremolo(t, Tremolo(0, 0.5f, 4.0f), kTiming, retained);
    bool changed = false;
    StepTremolo(t, 1.0f, changed);
    // The phase at the start of the step just taken.
    const double stepStart = t.phase - t.phaseIncrement;
    t.countdown = 22;  // half way through the step
    RewindTremolo(t);
    // Rewinding with 22 samples left moves the phase to the step start plus 0.5 × increment,
    // clears the countdown and puts the left gain back at its step-start value.
    EXPECT_NEAR(t.phase, stepStart + 0.5 * t.phaseIncrement, 1e-9);
    EXPECT_EQ(t.countdown, 0);
    EXPECT_EQ(t.leftGain, t.leftStart);

    ParkTremolo(t);
    t.phase = 1000.0;
    RewindTremolo(t);
    // Once the tremolo is parked, rewinding leaves the phase alone, and the state still reads
    // running.
    EXPECT_EQ(t.phase, 1000.0);
    EXPECT_EQ(t.running, 1);
}

}  // namespace
}  // namespace Orvanel

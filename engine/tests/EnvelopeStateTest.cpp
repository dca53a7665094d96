#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "voices/EnvelopeState.h"
#include "voices/VoiceMath.h"

namespace Orvanel {
namespace {

constexpr float kRate = 44100.0f;
constexpr int kMs = 44;  // samples per millisecond at 44.1 kHz

// Runs an envelope as the renderer does: a step starts whenever the running one
// has ended, and the level moves by the increment per sample.
class EnvelopeRunner {
public:
    explicit EnvelopeRunner(const EnvelopeSettings& s, float floorHeight = kVolumeEnvelopeFloor, float release = 0.1f)
    {
        e.floorHeight = floorHeight;
        ConfigureEnvelope(e, s, kRate);
        SetEnvelopeReleaseTime(e, release, s.onePoleDecay, kRate);
        RestartEnvelope(e, kMs);
    }

    // Level at the current sample, then advances one sample.
    float Next()
    {
        for (int guard = 0; e.active && e.countdown == 0 && guard < 8; ++guard) {
            StepEnvelope(e);
            stepLengths.push_back(e.countdown);
        }
        const float level = e.value;
        AdvanceEnvelope(e, 1);
        ++sample;
        return level;
    }

    std::vector<float> Run(int samples)
    {
        std::vector<float> out;
        for (int i = 0; i < samples; ++i)
            out.push_back(Next());
        return out;
    }

    // One value per millisecond: the level at the start of each millisecond.
    std::vector<float> TraceMs(int ms)
    {
        std::vector<float> out;
        for (int i = 0; i < ms * kMs; ++i) {
            const float v = Next();
            if (i % kMs == 0)
                out.push_back(v);
        }
        return out;
    }

    EnvelopeState e;
    std::vector<std::int32_t> stepLengths;
    int sample = 0;
};

EnvelopeSettings Settings(float attack, float decay, float peak, float sustain, bool onePole, float delay = 0.0f)
{
    EnvelopeSettings s;
    s.delay = delay;
    s.attack = attack;
    s.initialDecay = decay;
    s.peak = peak;
    s.sustain = sustain;
    s.onePoleDecay = onePole;
    return s;
}

// The shortest attack: 0.00065 s is 28.665 samples, so the rise takes 28 samples
// (the floor of the level distance over the slope); with a peak below the
// quadratic shape's floor height the slope is set by the floor and the rise is
// one sample. The peak is then held so that attack and hold fill 5 ms (220
// samples); the one-pole shape holds nothing.
TEST(EnvelopeStateTest, ShortestAttackRisesWithinOneStepThenHolds)
{
    struct Case {
        const char* name;
        float peak;
        bool onePole;
        int riseSamples;
        int decayStart;
    };
    const Case cases[] = {
        {"quadratic, full peak", 1.0f, false, 28, 220},
        {"quadratic, peak below the floor height", 0.01f, false, 1, 220},
        {"one-pole, full peak", 1.0f, true, 28, 28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EnvelopeRunner r(Settings(0.00065f, 0.5f, c.peak, 0.0f, c.onePole));
        const std::vector<float> v = r.Run(300);
        EXPECT_EQ(v[0], 0.0f);
        EXPECT_LT(v[c.riseSamples - 1], c.peak);
        for (int i = c.riseSamples; i <= c.decayStart; ++i)
            ASSERT_EQ(v[i], c.peak) << "sample " << i;
        EXPECT_LT(v[c.decayStart + 1], c.peak);
        // At 1 ms resolution: silent at 0, at the peak from the first millisecond on.
        EnvelopeRunner ms(Settings(0.00065f, 0.5f, c.peak, 0.0f, c.onePole));
        const std::vector<float> trace = ms.TraceMs(5);
        EXPECT_EQ(trace[0], 0.0f);
        for (int i = 1; i < 5 && i * kMs <= c.decayStart; ++i)
            EXPECT_EQ(trace[i], c.peak);
    }
}

TEST(EnvelopeStateTest, DelayHoldsSilenceThenAttacks)
{
    // The delay is floor(d × rate) samples: 0.01f is a little below 0.01, so 440.
    EnvelopeRunner r(Settings(0.01f, 0.1f, 1.0f, 0.5f, false, 0.01f));
    const int delay = static_cast<int>(std::floor(static_cast<double>(0.01f) * 44100.0));
    ASSERT_EQ(r.e.delaySamples, delay);
    const std::vector<float> v = r.Run(2 * delay + 10);
    for (int i = 0; i <= delay; ++i)
        ASSERT_EQ(v[i], 0.0f) << i;
    EXPECT_GT(v[delay + 1], 0.0f);
    EXPECT_EQ(r.e.state, kEnvelopeAttack);
}

TEST(EnvelopeStateTest, PeakEqualToSustainSkipsTheInitialDecay)
{
    EnvelopeRunner r(Settings(0.002f, 0.3f, 0.8f, 0.8f, false));
    const std::vector<float> trace = r.TraceMs(400);
    EXPECT_EQ(r.e.state, kEnvelopeSustain);
    for (std::size_t i = 3; i < trace.size(); ++i)
        ASSERT_EQ(trace[i], 0.8f) << "ms " << i;
}

TEST(EnvelopeStateTest, ReleaseDuringAttackStartsAtTheLevelReached)
{
    // A 100 ms attack released half way: the release starts near 0.5, not at the peak.
    EnvelopeRunner r(Settings(0.1f, 0.5f, 1.0f, 0.5f, false), kVolumeEnvelopeFloor, 0.2f);
    r.Run(2205);
    const float reached = r.e.value;
    EXPECT_NEAR(reached, 0.5f, 0.01f);
    EXPECT_EQ(EnterFinalDecay(r.e), FinalDecayEntry::Entered);
    EXPECT_EQ(r.e.state, kEnvelopeFinalDecay);
    EXPECT_EQ(r.e.segmentStart, reached);
    const std::vector<float> after = r.TraceMs(400);
    EXPECT_EQ(after[0], reached);
    for (std::size_t i = 1; i < after.size(); ++i)
        ASSERT_LE(after[i], after[i - 1]) << "ms " << i;
    EXPECT_EQ(after.back(), 0.0f);
    EXPECT_EQ(r.e.state, kEnvelopeOff);
}

// The quadratic decay follows the parabola level = start - H(2t/T - t^2/T^2)
// and arrives at its end at the decay time T.
TEST(EnvelopeStateTest, QuadraticDecayFollowsTheParabolaAndEndsAtTheDecayTime)
{
    const float decay = 0.5f;  // 22050 samples
    EnvelopeRunner r(Settings(0.00065f, decay, 1.0f, 0.0f, false));
    r.Run(221);  // attack and hold: the decay starts at sample 220
    ASSERT_EQ(r.e.state, kEnvelopeInitialDecay);
    const int T = 22050;
    std::vector<float> v = r.Run(T + 400);
    // v[k] is the level k + 1 samples into the decay.
    for (int t : {2200, 5500, 11000, 16500}) {
        const double x = static_cast<double>(t) / T;
        SCOPED_TRACE(t);
        EXPECT_NEAR(v[t - 1], 1.0 - (2.0 * x - x * x), 2e-3);
    }
    int end = -1;
    for (int i = 0; i < static_cast<int>(v.size()); ++i)
        if (v[i] == 0.0f) {
            end = i + 1;
            break;
        }
    EXPECT_NEAR(end, T, 5 * kMs) << "the decay ends within a step of its time";
    EXPECT_EQ(r.e.state, kEnvelopeSustain);
}

// The one-pole decay recomputes its slope in chunks of 1 + floor(ms / 200)
// steps, each covering the fraction chunk × coefficient of the distance left.
TEST(EnvelopeStateTest, OnePoleDecayStepsInChunks)
{
    struct Case {
        float decay;
        int chunks;
    };
    for (const Case c : {Case{0.1f, 1}, Case{0.3f, 2}, Case{2.0f, 11}}) {
        SCOPED_TRACE(c.decay);
        EnvelopeRunner r(Settings(0.00065f, c.decay, 1.0f, 0.2f, true));
        r.Run(28);  // the attack; the decay starts with the next sample
        const float coefficient = VoiceMath::OnePole(1.0f / c.decay, kRate);
        const int chunk = c.chunks * kMs;
        r.stepLengths.clear();
        float previousDistance = -1.0f;
        for (int k = 0; k < 5; ++k) {
            const float distance = r.Next() - 0.2f;  // the level where a chunk starts
            if (k == 0) {
                ASSERT_EQ(r.e.segmentChunks, c.chunks);
            }
            if (previousDistance > 0.0f) {
                EXPECT_NEAR(distance / previousDistance, 1.0f - chunk * coefficient, 1e-4f);
            }
            previousDistance = distance;
            r.Run(chunk - 1);
        }
        for (std::int32_t n : r.stepLengths)
            EXPECT_EQ(n, chunk);
    }
}

TEST(EnvelopeStateTest, OnePoleDecayShorterThanItsChunkLandsWithoutOvershoot)
{
    EnvelopeRunner r(Settings(0.00065f, 0.00065f, 1.0f, 0.3f, true));
    const std::vector<float> v = r.Run(2000);
    for (std::size_t i = 28; i < v.size(); ++i)
        ASSERT_GE(v[i], 0.3f - 1e-6f) << i;
    EXPECT_EQ(r.e.state, kEnvelopeSustain);
    EXPECT_EQ(r.e.value, 0.3f);
}

TEST(EnvelopeStateTest, SustainKeepsRestingWhateverItsCountdown)
{
    EnvelopeRunner r(Settings(0.00065f, 0.01f, 1.0f, 0.4f, false));
    r.Run(2000);
    ASSERT_EQ(r.e.state, kEnvelopeSustain);
    // A run of 2^31 - 1 samples leaves a resting envelope as it was.
    AdvanceEnvelope(r.e, kEndlessCountdown);
    EXPECT_EQ(r.e.countdown, kEndlessCountdown);
    // Even a countdown run out by the caller does not make it move.
    r.e.countdown = 0;
    StepEnvelope(r.e);
    EXPECT_EQ(r.e.state, kEnvelopeSustain);
    EXPECT_EQ(r.e.value, 0.4f);
    EXPECT_EQ(r.e.countdown, kEndlessCountdown);
    EXPECT_EQ(r.e.active, 0);
}

TEST(EnvelopeStateTest, CutFadesOverThreeStepsOrSwitchesASilentEnvelopeOff)
{
    EnvelopeRunner silent(Settings(0.00065f, 0.1f, 1.0f, 0.5f, false, 0.01f));
    silent.Run(10);
    CutEnvelope(silent.e);
    EXPECT_EQ(silent.e.state, kEnvelopeOff);
    EXPECT_EQ(silent.e.active, 0);

    EnvelopeRunner sounding(Settings(0.00065f, 0.01f, 1.0f, 0.6f, false));
    sounding.Run(3000);
    ASSERT_EQ(sounding.e.state, kEnvelopeSustain);
    CutEnvelope(sounding.e);
    EXPECT_EQ(sounding.e.countdown, 3 * kMs);
    const std::vector<float> v = sounding.Run(3 * kMs + 1);
    EXPECT_NEAR(v[3 * kMs / 2], 0.3f, 1e-4f);
    EXPECT_EQ(v[3 * kMs], 0.0f);
    EXPECT_EQ(sounding.e.state, kEnvelopeOff);
}

TEST(EnvelopeStateTest, ShorterSecondReleaseShortensTheRemainderInProportion)
{
    EnvelopeRunner r(Settings(0.00065f, 0.01f, 1.0f, 0.8f, false), kVolumeEnvelopeFloor, 2.0f);
    r.Run(3000);
    EnterFinalDecay(r.e);
    r.Run(22050);  // a quarter of the 2 s release
    const std::uint32_t elapsed = r.e.position - static_cast<std::uint32_t>(r.e.countdown);
    const float level = r.e.value;
    SetEnvelopeReleaseTime(r.e, 0.25f, false, kRate);
    EXPECT_EQ(EnterFinalDecay(r.e), FinalDecayEntry::Entered);
    EXPECT_EQ(r.e.position, static_cast<std::uint32_t>(std::floor(elapsed / 88200.0 * 11025.0)));
    EXPECT_EQ(r.e.segmentSamples, 11025.0f);
    EXPECT_EQ(r.e.value, level);
    // From 0.8 with a height of 1 the parabola arrives at 0 when 2x - x^2 = 0.8,
    // at x = 1 - sqrt(0.2) of the new release length.
    const std::vector<float> v = r.Run(11025);
    int end = -1;
    for (int i = 0; i < static_cast<int>(v.size()) && end < 0; ++i)
        if (v[i] == 0.0f)
            end = i;
    EXPECT_NEAR(end, (1.0 - std::sqrt(0.2)) * 11025.0 - 2756.0, 2 * 5 * kMs);

    // A longer release than the running one changes nothing.
    EnvelopeRunner longer(Settings(0.00065f, 0.01f, 1.0f, 0.8f, false), kVolumeEnvelopeFloor, 0.25f);
    longer.Run(3000);
    EnterFinalDecay(longer.e);
    SetEnvelopeReleaseTime(longer.e, 2.0f, false, kRate);
    EXPECT_EQ(EnterFinalDecay(longer.e), FinalDecayEntry::Unchanged);
}

TEST(EnvelopeStateTest, ReleaseOfAOnePoleDecayKeepsAValidPosition)
{
    EnvelopeRunner r(Settings(0.00065f, 1.0f, 1.0f, 0.0f, true), kVolumeEnvelopeFloor, 0.5f);
    r.Run(5000);
    ASSERT_EQ(r.e.state, kEnvelopeInitialDecay);
    EXPECT_EQ(EnterFinalDecay(r.e), FinalDecayEntry::Entered);
    EXPECT_LE(r.e.position, static_cast<std::uint32_t>(r.e.releaseSamples));
}

TEST(EnvelopeStateTest, NewSustainLevelGlidesOverFiftyMilliseconds)
{
    EnvelopeRunner r(Settings(0.00065f, 0.01f, 1.0f, 0.8f, false));
    r.Run(3000);
    ASSERT_EQ(r.e.state, kEnvelopeSustain);
    r.e.sustainLevel = 0.2f;
    GlideToNewSustain(r.e, kRate, VoiceMath::OnePole(20.0f, kRate));
    EXPECT_EQ(r.e.state, kEnvelopeInitialDecay);
    const std::vector<float> v = r.Run(2205 + 5 * kMs);
    EXPECT_GT(v[1000], 0.2f);
    EXPECT_EQ(v.back(), 0.2f);
    EXPECT_EQ(r.e.state, kEnvelopeSustain);
}

TEST(EnvelopeStateTest, DisplayPairsFollowTheStages)
{
    EnvelopeRunner r(Settings(0.1f, 0.1f, 1.0f, 0.5f, false, 0.01f));
    r.Run(221);
    EnvelopeDisplayPair d = EnvelopeDisplay(r.e);
    EXPECT_FLOAT_EQ(d.stage, 1.0f / 6.0f);
    EXPECT_NEAR(d.progress, 221.0f / static_cast<float>(r.e.delaySamples), 1e-6f);
    r.Run(220 + 2205);  // half the attack
    d = EnvelopeDisplay(r.e);
    EXPECT_FLOAT_EQ(d.stage, 1.0f / 3.0f);
    EXPECT_NEAR(d.progress, 0.5f, 0.01f);
    r.Run(20000);
    d = EnvelopeDisplay(r.e);
    EXPECT_FLOAT_EQ(d.stage, 2.0f / 3.0f);
    EnterFinalDecay(r.e);
    r.Next();
    d = EnvelopeDisplay(r.e);
    EXPECT_FLOAT_EQ(d.stage, 5.0f / 6.0f);
    r.Run(20000);
    d = EnvelopeDisplay(r.e);
    EXPECT_EQ(d.stage, 1.0f);
}

}  // namespace
}  // namespace Orvanel

namespace Orvanel {
namespace {

// A released envelope with a delay struck again: its release goes on for the
// delay, then it attacks again from the level it reached.
TEST(EnvelopeStateTest, DelayedReattackWaitsOutTheDelayThenRisesFromTheLevelReached)
{
    EnvelopeRunner r(Settings(0.2f, 0.01f, 1.0f, 0.5f, false, 0.02f), kVolumeEnvelopeFloor, 1.0f);
    r.Run(20000);
    ASSERT_EQ(r.e.state, kEnvelopeSustain);
    EnterFinalDecay(r.e);
    r.Run(1000);
    const int stepLeft = r.e.countdown;
    r.e.reattackElapsed = 0;
    r.e.reattackPending = 1;
    int switched = -1;
    float before = r.e.value, at = 0.0f;
    for (int i = 0; i < 5000 && switched < 0; ++i) {
        const float v = r.Next();
        if (r.e.state == kEnvelopeAttack) {
            switched = i;
            at = v;
        } else {
            before = v;
        }
    }
    ASSERT_GE(switched, 0);
    EXPECT_EQ(switched, stepLeft + r.e.delaySamples);
    EXPECT_LT(std::fabs(at - before), 1e-3f);  // no jump
    EXPECT_GT(r.e.increment, 0.0f);
    EXPECT_EQ(r.e.target, r.e.peakLevel);
}

TEST(EnvelopeStateTest, ChangedReleaseTimeKeepsTheProportionOfTheRunningRelease)
{
    EnvelopeRunner r(Settings(0.00065f, 0.01f, 1.0f, 0.8f, false), kVolumeEnvelopeFloor, 1.0f);
    r.Run(3000);
    EnterFinalDecay(r.e);
    r.Run(11025);  // a quarter of the second
    const float oldSamples = r.e.releaseSamples;
    const std::uint32_t position = r.e.position;
    SetEnvelopeReleaseTime(r.e, 2.0f, false, kRate);
    RetimeFinalDecay(r.e, oldSamples);
    EXPECT_EQ(r.e.segmentSamples, 88200.0f);
    EXPECT_EQ(r.e.position, static_cast<std::uint32_t>(std::floor(position / 44100.0 * 88200.0)));
    EXPECT_EQ(r.e.segmentChunks, 1 + 2000 / 200);
}

}  // namespace
}  // namespace Orvanel

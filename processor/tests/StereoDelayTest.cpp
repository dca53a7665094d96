/*
 * Tests the stereo delay effect directly. It checks free delay times in samples, tempo factors for
 * synced times, the first repeat's position and gain, synced targets, gliding time changes, link,
 * phase inversion and reference output. Parameters are set by key before prepare, and whole blocks
 * are run so that delay state can be read between them.
 */
#include "dsp/Shaping.h"
#include "effects/StereoDelay.h"
#include "support/ReferenceCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Zentara::dsp {
namespace {

constexpr int kBlock = Effect::kMaxBlockFrames;

// Processes whole blocks of kBlock frames in place. Any tail shorter than a block is left
// untouched.
void runBlocks(Effect& effect, std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t start = 0; start + kBlock <= left.size(); start += kBlock)
        effect.process(left.data() + start, right.data() + start, kBlock);
}

TEST(StereoDelayTest, FreeTimes)
{
    struct Case {
        float time;
        float samples;
    };
    // Free times don't depend on the rate. Times of 0 and below give 400 samples, 1 gives 44100,
    // and 0.9375 gives 2 × (0.5 × 17000 + 0.5 × 22050) = 39050.
    for (const Case c : {Case{0.5f, 6400.0f}, Case{0.0f, 400.0f}, Case{-0.2f, 400.0f}, Case{1.0f, 44100.0f},
                         Case{0.0625f, 600.0f}, Case{0.9375f, 2.0f * (0.5f * 17000.0f + 0.5f * 22050.0f)}}) {
        SCOPED_TRACE(c.time);
        EXPECT_FLOAT_EQ(StereoDelay::freeDelay(c.time), c.samples);
    }
}

TEST(StereoDelayTest, TempoFactors)
{
    struct Case {
        float time;
        float factor;
    };
    // Factors are repeats per beat, falling from 32 at time 0 to 0.25 at 0.95.
    for (const Case c : {Case{0.0f, 32.0f}, Case{0.03f, 16.0f}, Case{0.0625f, 12.0f}, Case{0.7f, 0.75f},
                         Case{0.9f, 0.33333334f}, Case{0.95f, 0.25f}}) {
        SCOPED_TRACE(c.time);
        EXPECT_FLOAT_EQ(StereoDelay::tempoFactor(c.time), c.factor);
    }
}

// "time1" 0.5 free: the first repeat comes 6,400 samples later at any rate, at the gain of the
// clipped write path 2 / c * C(c * 0.3) with c = 0.25.
TEST(StereoDelayTest, FirstRepeatAfter6400Samples)
{
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        StereoDelay delay;
        delay.setParameter("time1", 0.5f);
        delay.setParameter("time2", 0.5f);
        delay.setParameter("dry/wet", 1.0f);
        delay.prepare(rate);
        std::vector<float> left(kBlock * 300, 0.0f), right(left.size(), 0.0f);
        left[0] = 1.0f;
        runBlocks(delay, left, right);
        // 2 / 0.25 = 8 and 0.25 × 0.3 = 0.075, so the gain is 8 × C(0.075).
        const float gain = 8.0f * saturateC(0.25f * 0.3f);
        for (std::size_t i = 0; i < left.size(); ++i)
            ASSERT_NEAR(left[i], i == 6400 ? gain : 0.0f, 1e-6) << i;
    }
}

TEST(StereoDelayTest, SyncedTimesFollowTheTempo)
{
    StereoDelay delay;
    delay.setParameter("midi sync", 1.0f);
    delay.setParameter("time1", 0.7f);  // 0.75 repeats per beat
    delay.setParameter("time2", 0.0f);  // 32 repeats per beat: 64 Hz, under the 2000 Hz limit
    delay.setTempo(120.0f);
    delay.prepare(48000.0);
    std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
    runBlocks(delay, left, right);
    // At 120 BPM a beat lasts 0.5 s. So 0.75 per beat is 1.5 Hz, or 48000 / 1.5 = 32000 samples,
    // and 32 per beat is 64 Hz, or 750 samples.
    EXPECT_FLOAT_EQ(delay.targetDelay(0), 48000.0f / 1.5f);
    EXPECT_FLOAT_EQ(delay.targetDelay(1), 48000.0f / 64.0f);
}

TEST(StereoDelayTest, TimeChangeGlides)
{
    StereoDelay delay;
    delay.setParameter("time1", 0.2f);
    delay.prepare(48000.0);
    std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
    runBlocks(delay, left, right);
    const float from = StereoDelay::freeDelay(0.2f);
    // After one block the current delay equals the first target, with no glide from an earlier
    // value.
    EXPECT_FLOAT_EQ(delay.currentDelay(0), from);

    delay.setParameter("time1", 0.8f);
    const float to = StereoDelay::freeDelay(0.8f);
    float previous = from;
    // Over 4000 blocks the delay must never step back and may rise by at most 32 × 0.97 = 31.04
    // samples per block. It must end within 1 sample of the new target.
    for (int b = 0; b < 4000; ++b) {
        runBlocks(delay, left, right);
        const float now = delay.currentDelay(0);
        ASSERT_GE(now, previous) << "block " << b;
        ASSERT_LE(now - previous, 32.0f * 0.97f) << "reads at most about twice as fast";
        previous = now;
    }
    EXPECT_GT(previous, from + 1000.0f);
    EXPECT_NEAR(previous, to, 1.0f);
}

TEST(StereoDelayTest, LinkMakesLineTwoFollowLineOne)
{
    StereoDelay delay;
    delay.setParameter("time1", 0.3f);
    delay.setParameter("time2", 0.9f);
    delay.setParameter("link", 1.0f);
    delay.prepare(48000.0);
    std::vector<float> left(kBlock, 0.0f), right(kBlock, 0.0f);
    runBlocks(delay, left, right);
    // Line two's target and current delay both take line one's time 0.3, ignoring its own 0.9.
    EXPECT_FLOAT_EQ(delay.targetDelay(1), delay.targetDelay(0));
    EXPECT_FLOAT_EQ(delay.currentDelay(1), StereoDelay::freeDelay(0.3f));
}

TEST(StereoDelayTest, PhaseInvertFlipsTheRightRepeat)
{
    StereoDelay delay;
    delay.setParameter("time2", 0.5f);
    delay.setParameter("dry/wet", 1.0f);
    delay.setParameter("phase inv", 0.5f);
    delay.prepare(48000.0);
    std::vector<float> left(kBlock * 210, 0.0f), right(left.size(), 0.0f);
    // The impulse on the right returns at 6400 negated, with the same gain as the first-repeat
    // test.
    right[0] = 1.0f;
    runBlocks(delay, left, right);
    EXPECT_NEAR(right[6400], -8.0f * saturateC(0.075f), 1e-6);
}

}  // namespace
}  // namespace Zentara::dsp

namespace Zentara::test {
namespace {

TEST(StereoDelayTest, ReproducesReferenceOutputs)
{
    struct Case {
        double rate;
        float time1, time2, feedback1, feedback2, damping, dryWet, pingPong;
        std::span<const ReferenceSample> reference;
    };
    // Two fixed settings are used, one at 44100 Hz without ping pong and one at 96000 Hz with it.
    // Each is checked against its own stored table with 2048 passed as the length.
    const Case cases[] = {
        {44100.0, 0.0f, 0.0625f, 0.7f, 0.5f, 0.5f, 0.8f, 0.0f, kStereoDelay44k},
        {96000.0, 0.0f, 0.0f, 0.9f, 0.9f, 0.2f, 1.0f, 1.0f, kStereoDelayPingPong96k},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        dsp::StereoDelay delay;
        delay.setParameter("time1", c.time1);
        delay.setParameter("time2", c.time2);
        delay.setParameter("feedback1", c.feedback1);
        delay.setParameter("feedback2", c.feedback2);
        delay.setParameter("damping", c.damping);
        delay.setParameter("dry/wet", c.dryWet);
        delay.setParameter("ping pong", c.pingPong);
        delay.prepare(c.rate);
        expectReference(delay, 2048, c.reference);
    }
}

}  // namespace
}  // namespace Zentara::test

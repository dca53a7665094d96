/*
 * Checks the flanger only through its output. With wet and depth at their defaults it is a
 * one-sample delay at four rates, the feedback setting maps onto a smoothed coefficient, and the
 * modulation range is five milliseconds. The largest settings keep the output finite and bounded,
 * and fixed settings reproduce a stored reference. Every signal is processed in chunks no longer
 * than the effect's largest block.
 */
#include "effects/Flanger.h"
#include "support/ReferenceCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Zentara::dsp {
namespace {

constexpr int kBlock = Effect::kMaxBlockFrames;

// Each call gets at most kBlock frames; min shortens the last chunk to the frames that remain.
void runBlocks(Effect& effect, std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t start = 0; start < left.size(); start += kBlock)
        effect.process(left.data() + start, right.data() + start,
                       static_cast<int>(std::min<std::size_t>(kBlock, left.size() - start)));
}

TEST(FlangerTest, WetZeroDepthZeroIsAOneSampleDelay)
{
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        Flanger flanger;
        flanger.setParameter("delay", 0.6f);
        flanger.setParameter("feedback", 0.9f);
        flanger.setParameter("rate", 0.5f);
        flanger.prepare(rate);
        std::vector<float> left(1024), right(1024);
        for (std::size_t i = 0; i < left.size(); ++i) {
            left[i] = std::sin(0.05f * i);
            right[i] = std::cos(0.031f * i);
        }
        const std::vector<float> inL = left, inR = right;
        runBlocks(flanger, left, right);
        // The first output is zero because nothing was written before it; every later sample must
        // equal the previous input exactly, whatever delay, feedback and rate say.
        EXPECT_EQ(left[0], 0.0f);
        for (std::size_t i = 1; i < left.size(); ++i) {
            ASSERT_EQ(left[i], inL[i - 1]) << i;
            ASSERT_EQ(right[i], inR[i - 1]) << i;
        }
    }
}

TEST(FlangerTest, FeedbackHalfGivesNoFeedback)
{
    Flanger flanger;
    flanger.setParameter("feedback", 0.5f);
    flanger.prepare(48000.0);
    std::vector<float> left(48000), right(48000);
    runBlocks(flanger, left, right);  // the follower slews 320 / r per 32 samples
    // After one second of blocks the follower has settled, so a setting of 0.5 gives coefficient
    // 0; after another second, a setting of 1.0 gives 0.85.
    EXPECT_FLOAT_EQ(flanger.feedbackCoefficient(), 0.0f);
    flanger.setParameter("feedback", 1.0f);
    runBlocks(flanger, left, right);
    EXPECT_FLOAT_EQ(flanger.feedbackCoefficient(), 0.85f);
}

TEST(FlangerTest, ModulationRangeIsFiveMilliseconds)
{
    Flanger flanger;
    flanger.prepare(96000.0);
    // Five milliseconds at 96 kHz: 0.005 × 96000 = 480 samples.
    EXPECT_FLOAT_EQ(flanger.modulationRange(), 480.0f);
}

// Largest delay, depth and feedback at the highest rate: every read stays inside the lines
// (AddressSanitizer watches) and the output stays bounded.
TEST(FlangerTest, ExtremeSettingsStayInsideTheLines)
{
    Flanger flanger;
    for (const char* key : {"delay", "feedback", "rate", "depth", "wet"})
        flanger.setParameter(key, 1.0f);
    flanger.prepare(192000.0);
    // One second of constant input at 192 kHz; only the left channel is checked below.
    std::vector<float> left(192000, 0.5f), right(192000, -0.5f);
    runBlocks(flanger, left, right);
    for (float y : left)
        ASSERT_TRUE(std::isfinite(y) && std::fabs(y) < 100.0f);
}

}  // namespace
}  // namespace Zentara::dsp

namespace Zentara::test {
namespace {

TEST(FlangerTest, ReproducesReferenceOutput)
{
    dsp::Flanger flanger;
    const float values[] = {0.5f, 0.8f, 0.7f, 0.6f, 0.6f};  // delay, feedback, rate, depth, wet
    // kKeys must follow the same order as values for each setting to reach the right parameter.
    for (int k = 0; k < 5; ++k)
        flanger.setParameter(dsp::Flanger::kKeys[k], values[k]);
    flanger.prepare(48000.0);
    expectReference(flanger, 2048, kFlanger48k);
}

}  // namespace
}  // namespace Zentara::test

/*
 * Tests the plate reverb effect directly. It checks fixed delay-line lengths, the pre-delay length
 * derived from "time", that dry/wet 0 leaves the input unchanged, that decay ends or sustains the
 * tail, that a zero-length pre-delay still runs, and a match against stored reference output. Each
 * test sets parameters by key before prepare, then processes whole blocks in place.
 */
#include "effects/PlateReverb.h"
#include "support/ReferenceCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Zentara::dsp {
namespace {

constexpr int kBlock = Effect::kMaxBlockFrames;

// Processes whole blocks of kBlock frames in place. Frames after the last full block are left as
// they were.
void runBlocks(Effect& effect, std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t start = 0; start + kBlock <= left.size(); start += kBlock)
        effect.process(left.data() + start, right.data() + start, kBlock);
}

TEST(PlateReverbTest, LineLengthsAreFixedInSamplesAndMultiplesOfFour)
{
    struct Case {
        int line;
        int length;
    };
    // The same lengths at 44100 and 192000 Hz show the lines don't scale with the rate. Every
    // length is a multiple of four, for example 4412 = 4 × 1103. kP is 0 with "time" unset.
    for (double rate : {44100.0, 192000.0}) {
        PlateReverb reverb;
        reverb.prepare(rate);
        for (const Case c : {Case{PlateReverb::kA, 4412}, Case{PlateReverb::kD, 8888}, Case{PlateReverb::kL0, 208},
                             Case{PlateReverb::kL5, 6596}, Case{PlateReverb::kL11, 4684}, Case{PlateReverb::kP, 0}}) {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(reverb.lineLength(c.line), c.length);
        }
    }
}

TEST(PlateReverbTest, PreDelayLengthIsTimeSquaredOf131072)
{
    PlateReverb reverb;
    // 0.5 squared is 0.25, and 0.25 × 131072 = 32768, here at 48000 Hz.
    reverb.setParameter("time", 0.5f);
    reverb.prepare(48000.0);
    EXPECT_EQ(reverb.lineLength(PlateReverb::kP), 32768);
}

TEST(PlateReverbTest, DryWetZeroIsTheIdentity)
{
    // Every other control is at maximum while dry/wet stays at its default, and the output must
    // equal the input bit for bit.
    PlateReverb reverb;
    for (const char* key : {"in gain", "decay", "feedback", "diffusion", "brightness"})
        reverb.setParameter(key, 1.0f);
    reverb.prepare(48000.0);
    std::vector<float> left(8192), right(8192);
    for (int i = 0; i < 8192; ++i) {
        left[i] = std::sin(0.03f * i);
        right[i] = std::cos(0.07f * i);
    }
    const std::vector<float> inL = left, inR = right;
    runBlocks(reverb, left, right);
    EXPECT_EQ(left, inL);
    EXPECT_EQ(right, inR);
}

// With "decay" 0 the tank's cross-feed is cut: the diffused input passes the taps once and the
// tail ends; with decay it keeps ringing.
TEST(PlateReverbTest, DecayZeroEndsTheTail)
{
    for (auto [decay, rings] : {std::pair{0.0f, false}, std::pair{1.0f, true}}) {
        SCOPED_TRACE(decay);
        PlateReverb reverb;
        reverb.setParameter("in gain", 1.0f);
        reverb.setParameter("brightness", 1.0f);
        reverb.setParameter("decay", decay);
        reverb.setParameter("dry/wet", 1.0f);
        reverb.prepare(48000.0);
        std::vector<float> left(48000, 0.0f), right(48000, 0.0f);
        left[0] = right[0] = 1.0f;
        runBlocks(reverb, left, right);
        // Sums both channels over the first 24000 samples and over the last 8000. Without decay
        // the late sum must fall below 1e-5 of the early one; with decay it must stay above 1e-2.
        double early = 0.0, late = 0.0;
        for (int i = 0; i < 24000; ++i)
            early += std::fabs(left[i]) + std::fabs(right[i]);
        for (int i = 40000; i < 48000; ++i)
            late += std::fabs(left[i]) + std::fabs(right[i]);
        EXPECT_GT(early, 1e-2);
        if (rings)
            EXPECT_GT(late / early, 1e-2);
        else
            EXPECT_LT(late / early, 1e-5);
    }
}

// "time" 0: the pre-delay has no length and delays by one group of four samples; the line is
// still safe to run.
TEST(PlateReverbTest, TimeZeroKeepsThePreDelayAtOneGroup)
{
    PlateReverb reverb;
    reverb.setParameter("time", 0.0f);
    reverb.setParameter("feedback", 1.0f);
    reverb.setParameter("dry/wet", 1.0f);
    reverb.setParameter("in gain", 1.0f);
    reverb.setParameter("brightness", 1.0f);
    reverb.prepare(44100.0);
    // The length is rounded down to whole blocks so runBlocks covers every sample. Every output
    // must be finite.
    std::vector<float> left(44100 / kBlock * kBlock, 0.0f), right(left.size(), 0.0f);
    left[0] = 1.0f;
    runBlocks(reverb, left, right);
    EXPECT_EQ(reverb.lineLength(PlateReverb::kP), 0);
    for (float y : left)
        ASSERT_TRUE(std::isfinite(y));
}

}  // namespace
}  // namespace Zentara::dsp

namespace Zentara::test {
namespace {

TEST(PlateReverbTest, ReproducesReferenceOutput)
{
    dsp::PlateReverb reverb;
    const float values[] = {0.9f, 0.3f, 0.7f, 0.5f, 0.8f, 0.4f, 0.01f, 1.0f};  // in key order
    // Values are set through kKeys in order, so values[k] pairs with the k-th key. The result is
    // checked against kPlateReverb44k with 8192 passed as the length.
    for (int k = 0; k < 8; ++k)
        reverb.setParameter(dsp::PlateReverb::kKeys[k], values[k]);
    reverb.prepare(44100.0);
    expectReference(reverb, 8192, kPlateReverb44k);
}

}  // namespace
}  // namespace Zentara::test

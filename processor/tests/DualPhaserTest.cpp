/*
 * Checks DualPhaser's static mappings (tempo divisions, free LFO rates, the cutoff table) and its
 * switch to series routing. It also checks the all-pass coefficient with depth zero and with a
 * synced LFO, an impulse response against an analytic five-section cascade, dry pass-through and
 * stored reference outputs. Each test builds a fresh phaser, sets parameters by key before prepare
 * and processes blocks of kMaxBlockFrames. expectedPole and runSilence are shared by the
 * coefficient tests.
 */
#include "effects/DualPhaser.h"
#include "support/ReferenceCheck.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace Zentara::dsp {
namespace {

constexpr int kBlock = Effect::kMaxBlockFrames;

// Third-order Taylor series of exp(-2π fc / fs): at 520 Hz and 48 kHz, w ≈ -0.0681 and the pole ≈
// 0.9342. The tests compare the phaser's coefficient to it with float equality.
float expectedPole(double cutoff, double rate)
{
    const double w = -2.0 * std::numbers::pi * cutoff / rate;
    return static_cast<float>(1.0 + w + w * w / 2.0 + w * w * w / 6.0);
}

void runSilence(DualPhaser& phaser, int blocks)
{
    // The buffers are refilled with zeros every block because process overwrites them in place.
    float l[kBlock], r[kBlock];
    for (int b = 0; b < blocks; ++b) {
        std::fill_n(l, kBlock, 0.0f);
        std::fill_n(r, kBlock, 0.0f);
        phaser.process(l, r, kBlock);
    }
}

TEST(DualPhaserTest, TempoDivisionsAndFreeRates)
{
    struct Case {
        float rate;
        int division;
    };
    // -1 and 0 both give -15, and 0.86 gives -2 while 0.875 already gives 1.
    for (const Case c : {Case{-1.0f, -15}, Case{0.0f, -15}, Case{0.0625f, -14}, Case{0.5f, -7},
                         Case{0.86f, -2}, Case{0.875f, 1}, Case{0.95f, 2}, Case{1.0f, 2}}) {
        SCOPED_TRACE(c.rate);
        EXPECT_EQ(DualPhaser::tempoDivision(c.rate), c.division);
    }
    EXPECT_NEAR(DualPhaser::freeFrequency(1.0f), 12.0f, 0.01f);
    // Rate 0 bottoms out at exactly 0.001 Hz.
    EXPECT_FLOAT_EQ(DualPhaser::freeFrequency(0.0f), 0.001f);
}

TEST(DualPhaserTest, CutoffTable)
{
    EXPECT_FLOAT_EQ(DualPhaser::cutoff(0.0f), 520.0f);
    // The argument acts as semitones above 520 Hz: 12 doubles it, 6.5 lies linearly between the
    // sixth and seventh semitone, and -500 and 500 land on 10 Hz and 16,000 Hz.
    EXPECT_NEAR(DualPhaser::cutoff(12.0f), 1040.0f, 1e-2);
    EXPECT_NEAR(DualPhaser::cutoff(6.5f), 520.0f * (std::exp2(0.5f) + 0.5f * (std::exp2(7.0f / 12) - std::exp2(0.5f))), 1e-2);
    EXPECT_FLOAT_EQ(DualPhaser::cutoff(500.0f), 16000.0f);
    EXPECT_FLOAT_EQ(DualPhaser::cutoff(-500.0f), 10.0f);
}

TEST(DualPhaserTest, DualModeSwitchesToSeriesOnlyAtOne)
{
    for (auto [mode, series] : {std::pair{0.99f, false}, std::pair{1.0f, true}}) {
        DualPhaser phaser;
        phaser.setParameter("dual mode", mode);
        phaser.prepare(48000.0);
        // One block is processed before the routing is read.
        runSilence(phaser, 1);
        EXPECT_EQ(phaser.seriesRouting(), series) << mode;
    }
}

TEST(DualPhaserTest, DepthZeroHoldsTheCutoffAt520Hz)
{
    DualPhaser phaser;
    // A nonzero rate must not move the cutoff while depth is left unset, checked after each of 50
    // blocks.
    phaser.setParameter("rate1", 0.8f);
    phaser.prepare(44100.0);
    for (int b = 0; b < 50; ++b) {
        runSilence(phaser, 1);
        ASSERT_FLOAT_EQ(phaser.allPassCoefficient(0), expectedPole(520.0, 44100.0));
    }
}

// Tempo 120, "rate1" 0.95 in sync: n = 2, so 4 Hz. The LFO value repeats after a quarter of a
// second (375 blocks at 48 kHz) and is far from it after half of that.
TEST(DualPhaserTest, SyncedLfoTurnsAtTheTempoRate)
{
    DualPhaser phaser;
    phaser.setParameter("midi sync", 1.0f);
    phaser.setParameter("rate1", 0.95f);
    phaser.setParameter("depth1", 1.0f);
    phaser.setTempo(120.0f);
    phaser.prepare(48000.0);
    runSilence(phaser, 3000);  // the depth follower moves 1 % per block
    EXPECT_FLOAT_EQ(phaser.lfoFrequency(0), 4.0f);
    const float start = phaser.allPassCoefficient(0);
    // 94 blocks is about a quarter of the 375-block period, where the coefficient must have moved
    // by more than 0.05.
    runSilence(phaser, 94);  // a quarter turn later
    const float quarter = phaser.allPassCoefficient(0);
    // Together these make 375 blocks, one full LFO period at 4 Hz.
    runSilence(phaser, 375 - 94);
    EXPECT_NEAR(phaser.allPassCoefficient(0), start, 2e-3);
    EXPECT_GT(std::fabs(quarter - start), 0.05f);
}

// Depth 0, feedback 0, fully wet, parallel: each channel is five first-order all-passes
// (p - 1/z) / (1 - p/z) at 520 Hz, whose impulse response is p, then (p^2 - 1) p^(n - 1).
TEST(DualPhaserTest, ImpulseResponseIsFiveAllPassSections)
{
    const double rate = 48000.0;
    const double p = expectedPole(520.0, rate);
    const int n = 256;
    std::vector<double> h(n, 0.0), cascade(n, 0.0);
    h[0] = p;
    for (int i = 1; i < n; ++i)
        h[i] = (p * p - 1.0) * std::pow(p, i - 1);
    // cascade starts as a unit impulse and is convolved with h five times, giving the five-section
    // response directly.
    cascade[0] = 1.0;
    for (int section = 0; section < 5; ++section) {
        std::vector<double> next(n, 0.0);
        for (int i = 0; i < n; ++i)
            for (int k = 0; k <= i; ++k)
                next[i] += h[k] * cascade[i - k];
        cascade = next;
    }

    DualPhaser phaser;
    phaser.setParameter("dry/wet", 1.0f);
    phaser.prepare(rate);
    std::vector<float> left(n, 0.0f), right(n, 0.0f);
    left[0] = 1.0f;
    // The right channel's -0.5 impulse must come out as -0.5 times the same response, so both
    // channels run the same linear cascade.
    right[0] = -0.5f;
    for (int start = 0; start < n; start += kBlock)
        phaser.process(left.data() + start, right.data() + start, kBlock);
    for (int i = 0; i < n; ++i) {
        ASSERT_NEAR(left[i], cascade[i], 1e-5) << i;
        ASSERT_NEAR(right[i], -0.5 * cascade[i], 1e-5) << i;
    }
}

TEST(DualPhaserTest, DryWetZeroIsTheInput)
{
    DualPhaser phaser;
    phaser.setParameter("depth1", 1.0f);
    phaser.setParameter("feedback1", 1.0f);
    // dry/wet keeps its default, so even full depth and feedback must leave the output
    // bit-identical to the input.
    phaser.prepare(48000.0);
    std::vector<float> left(4096), right(4096);
    for (int i = 0; i < 4096; ++i)
        left[i] = right[i] = std::sin(0.01f * i);
    const std::vector<float> input = left;
    for (int start = 0; start < 4096; start += kBlock)
        phaser.process(left.data() + start, right.data() + start, kBlock);
    EXPECT_EQ(left, input);
}

}  // namespace
}  // namespace Zentara::dsp

namespace Zentara::test {
namespace {

TEST(DualPhaserTest, ReproducesReferenceOutputs)
{
    struct Case {
        double rate;
        std::vector<std::pair<const char*, float>> values;
        std::span<const ReferenceSample> reference;
    };
    // One parallel case at 48 kHz and one series case ("dual mode" 1) at 44.1 kHz, each with its
    // own stored reference.
    const Case cases[] = {
        {48000.0,
         {{"rate1", 0.4f}, {"feedback1", 0.7f}, {"depth1", 0.5f}, {"type1", 1.0f}, {"rate2", 0.6f},
          {"feedback2", 0.6f}, {"depth2", 0.4f}, {"dry/wet", 0.8f}},
         kDualPhaser48k},
        {44100.0,
         {{"rate1", 0.7f}, {"feedback1", 0.9f}, {"depth1", 0.9f}, {"rate2", 0.2f}, {"feedback2", 0.3f},
          {"depth2", 1.0f}, {"dual mode", 1.0f}, {"dry/wet", 1.0f}},
         kDualPhaserSeries44k},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        dsp::DualPhaser phaser;
        for (const auto& [key, value] : c.values)
            phaser.setParameter(key, value);
        phaser.prepare(c.rate);
        // Compares 4,096 frames against the stored samples.
        expectReference(phaser, 4096, c.reference);
    }
}

}  // namespace
}  // namespace Zentara::test

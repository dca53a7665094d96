#include "effects/Chorus.h"
#include "support/ReferenceCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Zentara::dsp {
namespace {

constexpr int kBlock = Effect::kMaxBlockFrames;

TEST(ChorusTest, TypeSelectsOneTwoOrThreeReads)
{
    struct Case {
        float type;
        int voices;
    };
    for (const Case c : {Case{0.0f, 1}, Case{0.5f, 2}, Case{1.0f, 3}, Case{0.3f, 3}}) {
        SCOPED_TRACE(c.type);
        Chorus chorus;
        chorus.setParameter("type", c.type);
        chorus.prepare(48000.0);
        float l[kBlock] = {}, r[kBlock] = {};
        chorus.process(l, r, kBlock);
        EXPECT_EQ(chorus.voices(), c.voices);
    }
}

TEST(ChorusTest, ModulationFactorIsFourToTheLfoTimesAmount)
{
    for (float x : {-0.4f, -0.1f, 0.0f, 0.25f, 0.4f}) {
        SCOPED_TRACE(x);
        EXPECT_NEAR(Chorus::modulationFactor(x), std::pow(4.0f, x), 2e-4);
    }
    EXPECT_NEAR(Chorus::modulationFactor(5.0f), 4.0f, 1e-4) << "bounded to the table";
}

// With "amount" 0 the reads sit at the smoothed delay: 0.025 s at "delay" 1. The second-order
// interpolation over the samples at d, d + 1 and d + 2 reads at d + 1 + f.
TEST(ChorusTest, AmountZeroReadsAtTheNominalDelay)
{
    for (double rate : {44100.0, 96000.0}) {
        SCOPED_TRACE(rate);
        Chorus chorus;
        chorus.setParameter("delay", 1.0f);
        chorus.setParameter("dry/wet", 1.0f);
        chorus.setParameter("rate", 1.0f);
        chorus.prepare(rate);
        std::vector<float> left(static_cast<std::size_t>(std::ceil(rate / kBlock)) * kBlock, 0.0f), right(left.size(), 0.0f);
        const std::size_t pulseAt = left.size() / 2;  // after the smoothers have settled
        left[pulseAt] = right[pulseAt] = 1.0f;
        for (std::size_t start = 0; start < left.size(); start += kBlock)
            chorus.process(left.data() + start, right.data() + start, kBlock);
        // The interpolation weights sum to 1 and reproduce a ramp, so the response's sum is 1
        // and its centre of gravity is the read position.
        double sum = 0.0, moment = 0.0;
        for (std::size_t i = pulseAt; i < left.size(); ++i) {
            sum += left[i];
            moment += left[i] * static_cast<double>(i - pulseAt);
        }
        EXPECT_NEAR(sum, 1.0, 1e-4);
        EXPECT_NEAR(moment / sum, 0.025 * rate + 1.0, 0.5);
    }
}

}  // namespace
}  // namespace Zentara::dsp

namespace Zentara::test {
namespace {

TEST(ChorusTest, ReproducesReferenceOutput)
{
    dsp::Chorus chorus;
    chorus.setParameter("type", 1.0f);
    chorus.setParameter("rate", 0.9f);
    chorus.setParameter("amount", 0.7f);
    chorus.setParameter("delay", 0.3f);
    chorus.setParameter("stereo width", 0.4f);
    chorus.setParameter("stereo rate", 0.6f);
    chorus.setParameter("dry/wet", 0.7f);
    chorus.prepare(48000.0);
    expectReference(chorus, 4096, kChorus48k);
}

}  // namespace
}  // namespace Zentara::test

// Behaviour every effect module shares: finite output at every supported rate, silence right
// after a reset without touching the heap, pass-through when it cannot run, parameter keys.
#include "support/AllocationCounter.h"
#include "support/EffectCases.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

namespace Zentara::test {
namespace {

constexpr int kBlock = dsp::Effect::kMaxBlockFrames;

struct Signal {
    std::vector<float> left, right;
};

Signal impulse(int frames)
{
    // A unit impulse on both channels at frame 0.
    Signal s{std::vector<float>(frames, 0.0f), std::vector<float>(frames, 0.0f)};
    s.left[0] = 1.0f;
    s.right[0] = 1.0f;
    return s;
}

// Exponential sine sweep from 20 Hz to 0.45 of the rate, amplitude 0.9.
Signal sweep(int frames, double rate)
{
    Signal s{std::vector<float>(frames), std::vector<float>(frames)};
    // Phase 2π f0 T / k (e^(k t / T) - 1) with k = ln(f1 / f0) makes the frequency f0 e^(k t / T),
    // rising from 20 Hz to f1 at the end; at 48 kHz f1 is 21,600 Hz.
    const double f0 = 20.0, f1 = 0.45 * rate, seconds = frames / rate;
    const double k = std::log(f1 / f0);
    for (int i = 0; i < frames; ++i) {
        const double t = i / rate;
        const double phase = 2.0 * std::numbers::pi * f0 * seconds / k * (std::exp(t / seconds * k) - 1.0);
        s.left[i] = static_cast<float>(0.9 * std::sin(phase));
        // A cosine on the right keeps the channels a quarter turn apart, so they differ.
        s.right[i] = static_cast<float>(0.9 * std::cos(phase));
    }
    return s;
}

void run(dsp::Effect& effect, Signal& s)
{
    for (std::size_t start = 0; start < s.left.size(); start += kBlock) {
        // The last block may be short: half a second at 44.1 kHz is 22,050 frames, which is 689
        // full blocks of 32 and one block of 2.
        const int n = static_cast<int>(std::min<std::size_t>(kBlock, s.left.size() - start));
        effect.process(s.left.data() + start, s.right.data() + start, n);
    }
}

int firstNonFinite(const Signal& s)
{
    // Index of the first frame where either channel is NaN or infinite, or -1 when all frames are
    // finite.
    for (std::size_t i = 0; i < s.left.size(); ++i)
        if (!std::isfinite(s.left[i]) || !std::isfinite(s.right[i]))
            return static_cast<int>(i);
    return -1;
}

class EffectAtRate : public ::testing::TestWithParam<std::tuple<int, double>> {
protected:
    // The parameter pairs an index into effectCases with a sample rate.
    const EffectCase& effectCase() const { return effectCases()[std::get<0>(GetParam())]; }
    double rate() const { return std::get<1>(GetParam()); }
};

TEST_P(EffectAtRate, ImpulseAndSweepGiveFiniteOutput)
{
    auto effect = makeConfigured(effectCase(), rate());
    Signal s = impulse(static_cast<int>(rate() / 2));
    run(*effect, s);
    EXPECT_EQ(firstNonFinite(s), -1) << "impulse";

    // Reset between the two signals so the sweep does not inherit the impulse's tail.
    effect->reset();
    s = sweep(static_cast<int>(rate() / 2), rate());
    run(*effect, s);
    EXPECT_EQ(firstNonFinite(s), -1) << "sweep";
    double energy = 0.0;
    for (float x : s.left)
        energy += static_cast<double>(x) * x;
    // Only the left channel's energy is checked.
    EXPECT_GT(energy, 0.0) << "the effect went silent on a sweep";
}

TEST_P(EffectAtRate, ResetSilencesWithinOneBlockWithoutAllocating)
{
    auto effect = makeConfigured(effectCase(), rate());
    Signal loud = sweep(static_cast<int>(rate() / 4), rate());
    // A quarter second of sweep fills the effect's state before the reset.
    run(*effect, loud);

    Signal quiet{std::vector<float>(static_cast<std::size_t>(rate() / 2), 0.0f),
                 std::vector<float>(static_cast<std::size_t>(rate() / 2), 0.0f)};
    std::size_t allocations = 0;
    {
        // The counter's scope covers both the reset and half a second of processing, so neither
        // may allocate.
        AllocationCounter counter;
        effect->reset();
        run(*effect, quiet);
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    int firstSound = -1;
    // Every output sample in either channel must be exactly zero, starting with the first frame
    // after the reset.
    for (std::size_t i = 0; i < quiet.left.size() && firstSound < 0; ++i)
        if (quiet.left[i] != 0.0f || quiet.right[i] != 0.0f)
            firstSound = static_cast<int>(i);
    EXPECT_EQ(firstSound, -1) << "a tail survived the reset";
}

std::string caseName(const ::testing::TestParamInfo<std::tuple<int, double>>& info)
{
    // Names read as the case name plus the whole rate, for example ending in _44100.
    return effectCases()[std::get<0>(info.param)].name + "_" + std::to_string(static_cast<int>(std::get<1>(info.param)));
}

// Six case indices, 0 to 5, times four rates: 24 instances.
INSTANTIATE_TEST_SUITE_P(AllEffects, EffectAtRate,
                         ::testing::Combine(::testing::Range(0, 6),
                                            ::testing::Values(44100.0, 48000.0, 96000.0, 192000.0)),
                         caseName);

class EachEffect : public ::testing::TestWithParam<int> {
protected:
    const EffectCase& effectCase() const { return effectCases()[GetParam()]; }
};

TEST_P(EachEffect, PassesInputThroughBeforePrepare)
{
    // make gives an effect that has never been prepared; processing must leave the sweep
    // untouched.
    auto effect = effectCase().make();
    Signal s = sweep(kBlock * 4, 48000.0);
    const Signal input = s;
    run(*effect, s);
    EXPECT_EQ(s.left, input.left);
    EXPECT_EQ(s.right, input.right);
}

TEST_P(EachEffect, PassesInputThroughWithoutTempoWhenTempoDriven)
{
    auto effect = makeConfigured(effectCase(), 48000.0);
    effect->setTempo(0.0f);
    Signal s = sweep(kBlock * 64, 48000.0);
    const Signal input = s;
    run(*effect, s);
    // Tempo-driven cases must return their input exactly; the others must change the left channel
    // even with tempo 0.
    if (effectCase().needsTempo) {
        EXPECT_EQ(s.left, input.left);
        EXPECT_EQ(s.right, input.right);
    } else {
        EXPECT_NE(s.left, input.left) << "this module runs without a tempo";
    }
}

TEST_P(EachEffect, ParametersAreAddressedByKeyAndBinding)
{
    auto effect = effectCase().make();
    const char* key = effect->keys()[0];
    EXPECT_TRUE(effect->setParameter(key, 0.25f));
    EXPECT_FLOAT_EQ(effect->parameter(key), 0.25f);
    // Unknown keys are rejected by both setParameter and bindParameter.
    EXPECT_FALSE(effect->setParameter("no such key", 1.0f));
    EXPECT_FALSE(effect->bindParameter("no such key", nullptr, 0));

    float bound = 0.75f;
    // After binding, the parameter takes the bound value only once a block has been processed
    // after prepare.
    EXPECT_TRUE(effect->bindParameter(key, &bound, 3));
    effect->prepare(48000.0);
    float l[kBlock] = {}, r[kBlock] = {};
    effect->process(l, r, kBlock);
    EXPECT_FLOAT_EQ(effect->parameter(key), 0.75f) << "a bound value is read at the start of a block";

    // clearParameters returns every key to 0.
    effect->clearParameters();
    for (const char* k : effect->keys())
        EXPECT_EQ(effect->parameter(k), 0.0f) << k;
}

// A host may send any float: values outside 0..1 and non-finite ones must never reach an
// index or a length unbounded. Finite out-of-range values are treated as the nearest end.
TEST_P(EachEffect, ValuesOutsideTheRangeStayDefined)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (const float value : {-1e30f, -0.5f, 1.5f, 1e30f, inf, -inf, nan}) {
        SCOPED_TRACE(value);
        auto effect = effectCase().make();
        // Every key gets the same value, so each mapping meets it at once.
        for (const char* key : effect->keys())
            effect->setParameter(key, value);
        effect->prepare(48000.0);
        Signal s = sweep(kBlock * 16, 48000.0);
        run(*effect, s);
        effect->reset();
        // The second run processes the first run's output again, after a reset.
        run(*effect, s);
        // Non-finite values need only keep the run defined; finite ones must also give finite
        // output.
        if (std::isfinite(value)) {
            bool finite = true;
            for (std::size_t i = 0; i < s.left.size(); ++i)
                finite = finite && std::isfinite(s.left[i]) && std::isfinite(s.right[i]);
            EXPECT_TRUE(finite);
        }
    }
}

// Named by case name alone, one instance per case index 0 to 5.
INSTANTIATE_TEST_SUITE_P(AllEffects, EachEffect, ::testing::Range(0, 6),
                         [](const ::testing::TestParamInfo<int>& info) { return effectCases()[info.param].name; });

}  // namespace
}  // namespace Zentara::test

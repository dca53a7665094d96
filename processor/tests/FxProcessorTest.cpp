// The three serial effect slots: pass-through, type switching, binding and reset.
#include "FxProcessor.h"
#include "ProcessorParameterTable.h"
#include "effects/StereoDelay.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

using Zentara::Orvanel::FxProcessor;
using namespace Zentara::Orvanel;

namespace {

constexpr int N = FxProcessor::kBlockSize;

// An FxProcessor bound as the processor binds it, to values owned here.
class FxProcessorTest : public ::testing::Test {
protected:
    // Initialise runs before binding. Every module parameter of each slot is then bound to
    // values[k], with k = s × kParametersPerSlot + kFirstModuleParameter + j, and k is also passed
    // as its index. For example, slot 1's first module parameter lives at kParametersPerSlot +
    // kFirstModuleParameter.
    void SetUp() override
    {
        fx.Initialise();
        for (int s = 0; s < kEffectSlotCount; ++s) {
            for (int j = 0; j < kModuleParameterCount; ++j) {
                const int k = s * kParametersPerSlot + kFirstModuleParameter + j;
                fx.Bind(kModuleParameters[j].module, s, kModuleParameters[j].key, &values[k], k);
            }
        }
        // This is the same rate that Run passes in every BlockInfo.
        fx.SetSampleRate(44100.0f);
    }

    // Matches the module as well as the key, because the same key, such as "dry/wet", belongs to
    // several modules; the value is written through the bound pointer, so the slot sees it at its
    // next block.
    void SetModule(int slot, const char* key, const char* module, float value)
    {
        for (int j = 0; j < kModuleParameterCount; ++j) {
            if (std::string(kModuleParameters[j].key) == key && std::string(kModuleParameters[j].module) == module)
                values[slot * kParametersPerSlot + kFirstModuleParameter + j] = value;
        }
    }

    // Fills the input with a signal (t counts frames across blocks), runs one block.
    void Run(float tempo = 120.0f, int frames = N, bool impulse = false)
    {
        // t keeps counting across calls, so consecutive blocks form one continuous sine; in
        // impulse mode only the block's first sample is 1. The input is always filled for N
        // frames, whatever frames says.
        for (int i = 0; i < N; ++i, ++t) {
            fx.InputLeft()[i] = impulse ? (i == 0 ? 1.0f : 0.0f) : 0.5f * std::sin(0.05f * static_cast<float>(t));
            fx.InputRight()[i] = impulse ? (i == 0 ? 1.0f : 0.0f) : 0.5f * std::cos(0.031f * static_cast<float>(t));
        }
        fx.Process(FxProcessor::BlockInfo{tempo, 44100.0f, frames});
    }

    // The comparison is exact: pass-through must hand the input on unchanged, not merely close to
    // it.
    bool OutputEqualsInput()
    {
        for (int i = 0; i < N; ++i) {
            if (fx.OutputLeft()[i] != fx.InputLeft()[i] || fx.OutputRight()[i] != fx.InputRight()[i])
                return false;
        }
        return true;
    }

    FxProcessor fx;
    // Zero-initialised, so every bound parameter starts at 0 until a test sets it.
    float values[kOwnParameterCount] = {};
    long t = 0;
};

}  // namespace

TEST_F(FxProcessorTest, SlotsStartInactiveAndPassThrough)
{
    for (int s = 0; s < FxProcessor::kSlotCount; ++s) {
        EXPECT_FALSE(fx.SlotActive(s));
        EXPECT_EQ(fx.SlotType(s), 0);
        EXPECT_EQ(fx.SlotDryWet(s), 0.0f);
    }
    Run();
    EXPECT_TRUE(OutputEqualsInput());
}

TEST_F(FxProcessorTest, InactiveOrTypeZeroSlotsPassTheirInputThrough)
{
    // Full dry/wet makes an active reverb in slot 0 change the output visibly.
    SetModule(0, "dry/wet", "dattoro-reverb", 1.0f);
    fx.SetSlotType(0, FxProcessor::kReverb);   // type set, slot inactive
    fx.SetSlotActive(1, true);                 // active, type 0
    // Running eight blocks means a slot that kept processing in the background would show up in a
    // later block.
    for (int block = 0; block < 8; ++block) {
        Run();
        ASSERT_TRUE(OutputEqualsInput()) << block;
    }
    fx.SetSlotActive(0, true);
    Run();
    EXPECT_FALSE(OutputEqualsInput());
}

TEST_F(FxProcessorTest, TempoDependentTypesPassThroughWithoutTempo)
{
    // Phaser, chorus, delay and reverb need a positive tempo; the output must not repeat
    // an older block.
    for (int type : {FxProcessor::kDualPhaser, FxProcessor::kChorus, FxProcessor::kDelay, FxProcessor::kReverb}) {
        SCOPED_TRACE(type);
        fx.SetSlotType(0, type);
        fx.SetSlotActive(0, true);
        // Only slot 0's module parameters are set, since slot 0's indices start at
        // kFirstModuleParameter.
        for (int j = 0; j < kModuleParameterCount; ++j)
            values[kFirstModuleParameter + j] = 0.7f;
        // A block at tempo 120 first gives the module some state; the following blocks at tempo 0
        // and -5 must still equal their own input.
        Run(120.0f);
        Run(0.0f);
        EXPECT_TRUE(OutputEqualsInput());
        Run(-5.0f);
        EXPECT_TRUE(OutputEqualsInput());
    }
}

TEST_F(FxProcessorTest, TypeSwitchKeepsTheModulesState)
{
    // Slot 2 runs the delay, then the phaser for a while, then the delay again: the delay
    // continues exactly as a delay that only saw its own blocks.
    SetModule(1, "time1", "delay", 0.02f);
    SetModule(1, "time2", "delay", 0.03f);
    SetModule(1, "feedback1", "delay", 0.6f);
    SetModule(1, "feedback2", "delay", 0.6f);
    SetModule(1, "dry/wet", "delay", 0.5f);
    // Prepared before its values arrive, as the slot's module was.
    Zentara::dsp::StereoDelay reference;
    reference.prepare(44100.0f);
    for (const char* key : Zentara::dsp::StereoDelay::kKeys) {
        for (int j = 0; j < kModuleParameterCount; ++j) {
            if (std::string(kModuleParameters[j].module) == "delay" && std::string(kModuleParameters[j].key) == key)
                reference.setParameter(key, values[kParametersPerSlot + kFirstModuleParameter + j]);
        }
    }
    fx.SetSlotActive(1, true);

    // The type is set before every block. When comparing, the reference processes this block's
    // input, and both outputs must match bit for bit.
    auto runBoth = [&](int type, bool compare) {
        fx.SetSlotType(1, type);
        Run();
        if (!compare)
            return;
        std::vector<float> left(fx.InputLeft(), fx.InputLeft() + N), right(fx.InputRight(), fx.InputRight() + N);
        reference.process(left.data(), right.data(), N);
        for (int i = 0; i < N; ++i) {
            ASSERT_EQ(fx.OutputLeft()[i], left[i]) << i;
            ASSERT_EQ(fx.OutputRight()[i], right[i]) << i;
        }
    };
    for (int b = 0; b < 40; ++b)
        runBoth(FxProcessor::kDelay, true);
    // The reference skips these phaser blocks, so matching afterwards shows that the slot's delay
    // neither advanced nor was cleared while the phaser ran.
    for (int b = 0; b < 10; ++b)
        runBoth(FxProcessor::kDualPhaser, false);
    for (int b = 0; b < 40; ++b)
        runBoth(FxProcessor::kDelay, true);
}

TEST_F(FxProcessorTest, ResetSilencesTailsWithoutAllocating)
{
    // High feedback and full wet in all three slots build long tails from the impulse, which then
    // run for 400 blocks before the reset.
    SetModule(0, "feedback1", "delay", 0.9f);
    SetModule(0, "dry/wet", "delay", 1.0f);
    SetModule(1, "decay", "dattoro-reverb", 0.9f);
    SetModule(1, "dry/wet", "dattoro-reverb", 1.0f);
    SetModule(2, "feedback", "AnalogDelay", 0.9f);
    SetModule(2, "wet", "AnalogDelay", 1.0f);
    const int types[] = {FxProcessor::kDelay, FxProcessor::kReverb, FxProcessor::kDubDelay};
    for (int s = 0; s < 3; ++s) {
        fx.SetSlotType(s, types[s]);
        fx.SetSlotActive(s, true);
    }
    Run(120.0f, N, true);
    for (int b = 0; b < 400; ++b)
        Run();

    // Created just before Reset, so the zero count covers Reset and the Process that follows.
    Zentara::test::AllocationCounter counter;
    fx.Reset();
    for (int i = 0; i < N; ++i)
        fx.InputLeft()[i] = fx.InputRight()[i] = 0.0f;
    fx.Process(FxProcessor::BlockInfo{120.0f, 44100.0f, N});
    EXPECT_EQ(counter.count(), 0u);
    for (int i = 0; i < N; ++i) {
        EXPECT_EQ(fx.OutputLeft()[i], 0.0f) << i;
        EXPECT_EQ(fx.OutputRight()[i], 0.0f) << i;
    }
}

// An unknown module throws with this exact text, and an unknown key of a known module is accepted.
// Slot 3 lies past the last of the three slots and throws.
TEST_F(FxProcessorTest, BindingRefusesUnknownModules)
{
    float value = 0.0f;
    try {
        fx.Bind("wah-wah", 0, "rate", &value, 3);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Unknown module in FxProcessor");
    }
    EXPECT_NO_THROW(fx.Bind("delay", 0, "no such key", &value, 3));
    EXPECT_THROW(fx.Bind("delay", 3, "time1", &value, 3), std::runtime_error);
}

TEST_F(FxProcessorTest, SlotTypeIsBounded)
{
    // Types are clamped to 0 to 6: 9 becomes 6 and -2 becomes 0.
    fx.SetSlotType(0, 9);
    EXPECT_EQ(fx.SlotType(0), 6);
    fx.SetSlotType(0, -2);
    EXPECT_EQ(fx.SlotType(0), 0);
}

#include "effects/DubDelay.h"
#include "support/ReferenceCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace Zentara::dsp {
namespace {

constexpr int kBlock = Effect::kMaxBlockFrames;

void runBlocks(Effect& effect, std::vector<float>& left, std::vector<float>& right)
{
    for (std::size_t start = 0; start + kBlock <= left.size(); start += kBlock)
        effect.process(left.data() + start, right.data() + start, kBlock);
}

TEST(DubDelayTest, ClockedLineSpansAbout48MsTo155Seconds)
{
    EXPECT_NEAR(DubDelayChannel::clockedSeconds(0.0f), 0.048f, 0.0005f);
    EXPECT_NEAR(DubDelayChannel::clockedSeconds(1.0f), 1.55f, 0.005f);
    for (double rate : {44100.0, 48000.0, 96000.0, 192000.0}) {
        SCOPED_TRACE(rate);
        DubDelay dub;
        dub.prepare(rate);
        EXPECT_NEAR(dub.channel(0).clockStep() * 32768.0 / rate, 0.04822331, 1e-6);
    }
}

// A jump of "delay" from 0 to 1 slews by 320 / r per 32 samples: about 100 ms.
TEST(DubDelayTest, DelayJumpSlewsOverAbout100Ms)
{
    const double rate = 48000.0;
    DubDelay dub;
    dub.prepare(rate);
    dub.setParameter("delay", 1.0f);
    const float final = static_cast<float>(DubDelayChannel::clockedSeconds(1.0f) * rate / 32768.0);
    std::vector<float> left(kBlock), right(kBlock);
    int blocks = 0;
    while (dub.channel(0).clockStep() < final * 0.99999f && blocks < 10000) {
        runBlocks(dub, left, right);
        ++blocks;
    }
    EXPECT_NEAR(blocks * kBlock / rate, 0.1, 0.005);
}

TEST(DubDelayTest, WetZeroIsTheDryInput)
{
    DubDelay dub;
    dub.setParameter("feedback", 1.0f);
    dub.prepare(44100.0);
    std::vector<float> left(4096), right(4096);
    for (int i = 0; i < 4096; ++i)
        left[i] = right[i] = std::sin(0.02f * i);
    const std::vector<float> input = left;
    runBlocks(dub, left, right);
    EXPECT_EQ(left, input);
}

// Wet 1: only the inverted effect signal. The repeat comes after the clocked line plus the
// centre of the modulation line (0.0518 s): 0.1 s at "delay" 0 and 1.6 s at "delay" 1.
TEST(DubDelayTest, RepeatArrivesAfterClockedAndModulationDelay)
{
    struct Case {
        float delay;
        double seconds;
    };
    for (const Case c : {Case{0.0f, 0.04822331 + 0.051776692}, Case{1.0f, 1.5517767 + 0.051776692}}) {
        SCOPED_TRACE(c.delay);
        const double rate = 48000.0;
        DubDelay dub;
        dub.setParameter("delay", c.delay);
        dub.setParameter("wet", 1.0f);
        dub.prepare(rate);
        std::vector<float> left(kBlock * 300, 0.0f), right(left.size(), 0.0f);
        runBlocks(dub, left, right);  // 0.2 s: the followers reach their values
        left.assign(static_cast<std::size_t>((c.seconds + 0.1) * rate / kBlock) * kBlock, 0.0f);
        right.assign(left.size(), 0.0f);
        for (int i = 0; i < 96; ++i)  // a smooth 2 ms bump
            left[i] = static_cast<float>(0.25 - 0.25 * std::cos(2.0 * 3.14159265358979 * i / 96.0));
        runBlocks(dub, left, right);
        const auto peak = std::max_element(left.begin() + 200, left.end(),
                                           [](float a, float b) { return std::fabs(a) < std::fabs(b); });
        EXPECT_GT(std::fabs(*peak), 1e-3f);
        EXPECT_NEAR((peak - left.begin() - 48) / rate, c.seconds, 0.005);
    }
}

}  // namespace
}  // namespace Zentara::dsp

namespace Zentara::test {
namespace {

// Delay 0: the first repeat (about 0.1 s) falls inside the stored 8,192 samples.
TEST(DubDelayTest, ReproducesReferenceOutput)
{
    dsp::DubDelay dub;
    const float values[] = {0.0f, 0.6f, 0.5f, 0.4f, 0.5f, 0.7f};  // in key order
    for (int k = 0; k < 6; ++k)
        dub.setParameter(dsp::DubDelay::kKeys[k], values[k]);
    dub.prepare(48000.0);
    expectReference(dub, 8192, kDubDelay48k);
}

}  // namespace
}  // namespace Zentara::test

// The output soft clipper: identity up to +8 dB, a smooth knee, a +12 dB ceiling.

#include "VST3/SoftClipper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Zentara::WrapperLib {
namespace {

struct ClipCase {
    float input;
    float expected;
};

// 3.0 and 4.0 from the quadratic (1.8548568 - 0.17016234 a) x - 1.0736517 s.
constexpr ClipCase kClipCases[] = {
    {0.0f, 0.0f},         {0.5f, 0.5f},          {-1.0f, -1.0f},       {2.0f, 2.0f},
    {-2.0f, -2.0f},       {3.0f, 2.9594579f},    {-3.0f, -2.9594579f}, {4.0f, 3.6231780f},
    {5.4502573f, 3.9810717f}, {6.0f, 3.9810717f}, {-10.0f, -3.9810717f}, {1.0e6f, 3.9810717f},
};

TEST(SoftClipper, ClipsByTheTable)
{
    for (const ClipCase& c : kClipCases) {
        SCOPED_TRACE(c.input);
        EXPECT_NEAR(SoftClipSample(c.input), c.expected, 2.0e-6f);
    }
}

// Value and slope agree on both sides of each knee: identity (slope 1) meets the
// quadratic at +8 dB, the quadratic meets the ceiling (slope 0) at 5.4502573.
TEST(SoftClipper, IsContinuousAndSmoothAtBothKnees)
{
    struct Knee {
        float at;
        float slope;
    };
    for (const Knee knee : {Knee{SoftClipper::kLowerKnee, 1.0f}, Knee{SoftClipper::kUpperKnee, 0.0f}}) {
        for (const float sign : {1.0f, -1.0f}) {
            SCOPED_TRACE(knee.at * sign);
            const float h = 1.0e-3f;
            const float x = knee.at * sign;
            const float below = SoftClipSample(x - h);
            const float above = SoftClipSample(x + h);
            EXPECT_NEAR(above - below, 2.0f * h * knee.slope, 2.0e-5f);
            EXPECT_NEAR(SoftClipSample(x), (below + above) / 2.0f, 2.0e-5f);
        }
    }
}

TEST(SoftClipper, ClipsEveryChannelOfEveryOutputBusAndSkipsMissingBuffers)
{
    std::vector<float> a(8, 10.0f), b(8, -3.0f), c(8, 4.0f);
    float* first[] = {a.data(), nullptr};
    float* second[] = {b.data(), c.data()};
    Steinberg::Vst::AudioBusBuffers buses[3]{};
    buses[0].numChannels = 2;
    buses[0].channelBuffers32 = first;
    buses[1].numChannels = 2;   // no channel array
    buses[2].numChannels = 2;
    buses[2].channelBuffers32 = second;
    Steinberg::Vst::ProcessData data{};
    data.symbolicSampleSize = Steinberg::Vst::kSample32;
    data.numSamples = 8;
    data.numOutputs = 3;
    data.outputs = buses;
    SoftClip(data);
    for (int i = 0; i < 8; ++i) {
        EXPECT_FLOAT_EQ(a[i], 3.9810717f);
        EXPECT_NEAR(b[i], -2.9594579f, 2.0e-6f);
        EXPECT_NEAR(c[i], 3.6231780f, 2.0e-6f);
    }
}

} // namespace
} // namespace Zentara::WrapperLib

#pragma once

#include "effects/Effect.h"
#include "support/ReferenceOutputs.h"

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <vector>

namespace Zentara::test {

// The input the reference script feeds every module: two sines per channel and a unit impulse
// on the left at sample 0.
inline void referenceInput(int frames, std::vector<float>& left, std::vector<float>& right)
{
    left.resize(static_cast<std::size_t>(frames));
    right.resize(left.size());
    for (int i = 0; i < frames; ++i) {
        left[i] = static_cast<float>(0.6 * std::sin(0.05 * i) + 0.3 * std::sin(0.173 * i + 1.0) + (i == 0 ? 1.0 : 0.0));
        right[i] = static_cast<float>(0.5 * std::cos(0.021 * i) - 0.4 * std::sin(0.311 * i));
    }
}

// Runs frames samples in blocks of 32 through a prepared effect and compares the stored samples.
inline void expectReference(dsp::Effect& effect, int frames, std::span<const ReferenceSample> reference,
                            double tolerance = 1e-5)
{
    std::vector<float> left, right;
    referenceInput(frames, left, right);
    for (int start = 0; start < frames; start += dsp::Effect::kMaxBlockFrames)
        effect.process(left.data() + start, right.data() + start, dsp::Effect::kMaxBlockFrames);
    for (const ReferenceSample& s : reference) {
        SCOPED_TRACE(s.index);
        EXPECT_NEAR(left[s.index], s.left, tolerance);
        EXPECT_NEAR(right[s.index], s.right, tolerance);
    }
}

}  // namespace Zentara::test

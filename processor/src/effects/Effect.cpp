/*
 * Guards process() against an unprepared effect or null buffers, cuts each call into pieces of at
 * most kMaxBlockFrames, and maps parameter keys to indices through params_.
 */
#include "effects/Effect.h"

#include <algorithm>

namespace Zentara::dsp {

void Effect::process(float* left, float* right, int frames) noexcept
{
    if (!prepared() || left == nullptr || right == nullptr)
        return;
    // For example, 70 frames run as pieces of 32, 32 and 6; zero or negative frames run none.
    for (int start = 0; start < frames; start += kMaxBlockFrames)
        processBlock(left + start, right + start, std::min(kMaxBlockFrames, frames - start));
}

bool Effect::setParameter(std::string_view key, float value) noexcept
{
    const int index = params_.indexOf(key);
    params_.set(index, value);
    return index >= 0;
}

float Effect::parameter(std::string_view key) const noexcept
{
    const int index = params_.indexOf(key);
    return index >= 0 ? params_.value(index) : 0.0f;
}

bool Effect::bindParameter(std::string_view key, const float* source, std::int32_t offset) noexcept
{
    return params_.bind(params_.indexOf(key), source, offset);
}

}  // namespace Zentara::dsp

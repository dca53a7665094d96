#include "dsp/Smoother.h"

#include <algorithm>
#include <cmath>

namespace Zentara::dsp {

Smoother::Smoother(float smoothingSeconds) noexcept : smoothingSeconds_(smoothingSeconds) {}

void Smoother::setSampleRate(float sampleRate) noexcept
{
    sampleRate_ = sampleRate;
    const float samples = sampleRate * smoothingSeconds_;
    coefficient_ = samples > 0.0f ? 1.0f - std::exp(-5.0f / samples) : 1.0f;
}

void Smoother::setTarget(float target) noexcept
{
    if (std::isnan(target) || target == target_)
        return;
    target_ = target;
    const float distance = std::fabs(target - current_);
    // The first step rule 1 of next() would take: a full jump when already inside the old threshold.
    const float firstStep = distance >= snapThreshold_ ? distance * coefficient_ : distance;
    snapThreshold_ = std::max({firstStep, 1e-6f * target / coefficient_, 1e-6f});
}

void Smoother::snapTo(float value) noexcept
{
    if (std::isnan(value))
        return;
    target_ = value;
    current_ = value;
}

}  // namespace Zentara::dsp

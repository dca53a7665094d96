/*
 * Steps the two segment generators: StepGlide moves a glide's pitch once per control interval, and
 * NextNoiseRampSegment begins a gain ramp's next straight segment where the last one ended, going
 * idle once no gap remains.
 */
#include "voices/PitchRamps.h"

namespace Orvanel {

void StepGlide(GlideState& glide) noexcept
{
    glide.countdown = glide.interval;
    if (glide.exponential != 0) {
        const float c = (glide.target - glide.current) * glide.coefficient;
        glide.current += c;
        if (c >= -0.01f && c <= 0.01f) glide.current = glide.target;
    } else {
        glide.current += glide.increment;
        if ((glide.increment >= 0.0f && glide.current >= glide.target) ||
            (glide.increment < 0.0f && glide.current <= glide.target))
            glide.current = glide.target;
    }
    if (glide.current == glide.target) glide.active = 0;
}

void NextNoiseRampSegment(GainRamp& ramp) noexcept
{
    ramp.value = ramp.target;
    const float d = ramp.nextTarget - ramp.value;
    if (d == 0.0f) {
        ramp.countdown = INT_MAX;
        ramp.increment = 0.0f;
        ramp.active = 0;
        return;
    }
    ramp.active = 1;
    ramp.countdown = ramp.interval;
    // With the default coefficient (about 0.00142) and 220-sample segments, each segment closes
    // about 31 % of the gap, so gaps under 0.0001 finish in one linear segment instead.
    if (d >= 0.0001f || d <= -0.0001f) {
        // An exponential approach drawn in straight segments.
        ramp.increment = d * ramp.coefficient;
        ramp.target = ramp.value + d * ramp.coefficient * ramp.intervalF;
    } else {
        // The last segment lands on the final target.
        ramp.target = ramp.nextTarget;
        ramp.increment = d * ramp.step;
    }
}

}  // namespace Orvanel

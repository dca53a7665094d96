#pragma once

#include <cmath>

namespace Zentara::dsp {

// state = a * target + exp(-a) * state, with a = 99.99999 / rate (about 10 ms). Since
// a + exp(-a) is slightly above 1, the state settles about 0.1 % above its target. Kept in
// double: in float the recursion stalls short of its target by up to 1e-4 of its value.
class ExponentialFollower {
public:
    void setSampleRate(float sampleRate) noexcept
    {
        gain_ = sampleRate > 0.0f ? 99.99999 / sampleRate : 1.0;
        pole_ = std::exp(-gain_);
    }
    float next() noexcept
    {
        state_ = gain_ * target_ + pole_ * state_;
        return static_cast<float>(state_);
    }

    void setTarget(float target) noexcept { target_ = target; }
    void setState(float state) noexcept { state_ = state; }
    float target() const noexcept { return static_cast<float>(target_); }
    float state() const noexcept { return static_cast<float>(state_); }

private:
    double gain_ = 1.0;
    double pole_ = 0.0;
    double target_ = 0.0;
    double state_ = 0.0;
};

// Moves toward its target by at most a fixed step per update.
class SlewFollower {
public:
    void setStep(float step) noexcept { step_ = step; }
    // One update; returns the new state.
    float moveToward(float target) noexcept
    {
        const float diff = target - state_;
        if (diff > step_)
            state_ += step_;
        else if (diff < -step_)
            state_ -= step_;
        else
            state_ = target;
        return state_;
    }
    void setState(float state) noexcept { state_ = state; }
    float state() const noexcept { return state_; }
    float step() const noexcept { return step_; }

private:
    float step_ = 0.0f;
    float state_ = 0.0f;
};

}  // namespace Zentara::dsp

#pragma once

namespace Zentara::dsp {

// One-pole parameter smoother that snaps to its target once the remaining distance falls
// below the size of its first step, so a move ends after about the smoothing time instead of
// creeping towards the target forever.
class Smoother {
public:
    explicit Smoother(float smoothingSeconds) noexcept;
    virtual ~Smoother() = default;

    // Ignores a target equal to the current one and any NaN; leaves the current value unchanged.
    virtual void setTarget(float target) noexcept;

    // coefficient = 1 - exp(-5 / (rate * smoothing time)); a rate of 0 makes every step a jump.
    void setSampleRate(float sampleRate) noexcept;
    // Jumps to value (target and current) without smoothing.
    void snapTo(float value) noexcept;

    // Advances one sample and returns the new current value.
    float next() noexcept
    {
        const float diff = target_ - current_;
        if ((diff < 0.0f ? -diff : diff) >= snapThreshold_)
            current_ += diff * coefficient_;
        else
            current_ = target_;
        return current_;
    }

    float target() const noexcept { return target_; }
    float current() const noexcept { return current_; }
    float coefficient() const noexcept { return coefficient_; }
    float snapThreshold() const noexcept { return snapThreshold_; }

private:
    float target_ = 0.0f;
    float current_ = 0.0f;
    float smoothingSeconds_;
    float sampleRate_ = 0.0f;
    float coefficient_ = 1.0f;
    float snapThreshold_ = 1e-6f;
};

}  // namespace Zentara::dsp

#pragma once

#include <vector>

namespace Zentara::dsp {

// Clocked delay of 32,768 cells, after an analog bucket-brigade chip: the clock writes
// 1 / h cells per input sample (interpolating the input between samples), so the delay is
// 32768 h samples. h = seconds * rate / 32768.
class BucketBrigadeLine {
public:
    static constexpr int kCells = 32768;

    // Set-up only.
    void allocate() { cells_.assign(kCells, 0.0f); }
    // No allocation.
    void clear() noexcept;

    void setClockStep(float h) noexcept
    {
        step_ = h > 1e-6f ? h : 1e-6f;
        inverseStep_ = 1.0f / step_;
    }
    float clockStep() const noexcept { return step_; }

    float process(float x) noexcept
    {
        // Bounded so that a pathological step cannot spin here for long.
        int writes = 0;
        while (accumulator_ < 1.0f && writes < kCells) {
            cells_[static_cast<unsigned>(writeIndex_)] = previous_ + (x - previous_) * accumulator_;
            writeIndex_ = nextIndex_;
            nextIndex_ = (nextIndex_ + 1) & (kCells - 1);
            accumulator_ += step_;
            ++writes;
        }
        accumulator_ -= 1.0f;
        const float a = accumulator_;
        previous_ = x;
        const float oldest = cells_[static_cast<unsigned>(writeIndex_)];
        if (step_ <= a)
            return oldest;
        const float second = cells_[static_cast<unsigned>(nextIndex_)];
        return second + a * inverseStep_ * (oldest - second);
    }

private:
    std::vector<float> cells_;
    int writeIndex_ = 0;
    int nextIndex_ = 1;
    float accumulator_ = 0.0f;
    float previous_ = 0.0f;
    float step_ = 1.0f;
    float inverseStep_ = 1.0f;
};

}  // namespace Zentara::dsp

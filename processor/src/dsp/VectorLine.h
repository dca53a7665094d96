#pragma once

#include <cstddef>
#include <memory>

namespace Zentara::dsp {

// Four samples at a time.
struct Vec4 {
    float v[4];
};

// Delay line processed in groups of four samples. The read position is the write position,
// so a line of length n (a multiple of 4) delays by n samples; a length of 0 keeps the
// position at the start and delays by one group.
class VectorLine {
public:
    static constexpr int kMaxLength = 131072;

    VectorLine() = default;
    VectorLine(const VectorLine&) = delete;
    VectorLine& operator=(const VectorLine&) = delete;

    // Set-up only: allocates capacity samples (16-byte aligned, zeroed); capacity is at least 4.
    void allocate(int capacity);
    bool allocated() const noexcept { return buffer_ != nullptr; }

    // Rounds down to a multiple of 4, at most kMaxLength and the capacity; clears the buffer
    // when the length grows, so stale samples from an older, longer use never resurface.
    void setLength(int length) noexcept;
    int length() const noexcept { return length_; }

    // No allocation: zeroes the samples in use and rewinds the position.
    void clear() noexcept;
    void rewind() noexcept { position_ = 0; }

    void setGain(float g) noexcept { gain_ = g; }
    float gain() const noexcept { return gain_; }

    // The group written one line length ago.
    Vec4 read() const noexcept
    {
        Vec4 r;
        const float* p = buffer_.get() + position_;
        for (int k = 0; k < 4; ++k)
            r.v[k] = p[k];
        return r;
    }

    void write(const Vec4& w) noexcept
    {
        float* p = buffer_.get() + position_;
        for (int k = 0; k < 4; ++k)
            p[k] = w.v[k];
        position_ += 4;
        if (position_ >= length_)
            position_ = 0;
    }

    // The sample `back` samples before the write position (0 < back <= length).
    float tap(int back) const noexcept
    {
        if (length_ <= 0)
            return buffer_[0];
        int i = position_ - back;
        while (i < 0)
            i += length_;
        return buffer_[static_cast<std::size_t>(i)];
    }

private:
    struct AlignedDelete {
        void operator()(float* p) const noexcept;
    };
    std::unique_ptr<float[], AlignedDelete> buffer_;
    int capacity_ = 0;
    int length_ = 0;
    int position_ = 0;
    float gain_ = 0.0f;
};

}  // namespace Zentara::dsp

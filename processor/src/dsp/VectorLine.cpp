/*
 * Allocates, sizes and clears the vector line's buffer. Storage comes from a 16-byte-aligned array
 * new, and AlignedDelete frees it with the same alignment.
 */
#include "dsp/VectorLine.h"

#include <algorithm>
#include <new>

namespace Zentara::dsp {

namespace {
constexpr std::align_val_t kAlignment{16};
}

void VectorLine::AlignedDelete::operator()(float* p) const noexcept
{
    ::operator delete[](p, kAlignment);
}

void VectorLine::allocate(int capacity)
{
    capacity_ = std::max(capacity, 4);
    buffer_.reset(static_cast<float*>(::operator new[](sizeof(float) * static_cast<std::size_t>(capacity_), kAlignment)));
    std::fill_n(buffer_.get(), capacity_, 0.0f);
    length_ = 0;
    position_ = 0;
}

void VectorLine::setLength(int length) noexcept
{
    // The length is capped at the capacity rounded down to a multiple of 4; for example, a
    // capacity of 10 allows at most 8.
    const int limit = std::min(kMaxLength, capacity_ & ~3);
    const int n = std::clamp(length, 0, limit) & ~3;
    if (n > length_)
        std::fill_n(buffer_.get(), capacity_, 0.0f);
    length_ = n;
    if (position_ >= length_)
        position_ = 0;
}

void VectorLine::clear() noexcept
{
    // At least four samples are zeroed, which covers the group read while the length is 0.
    std::fill_n(buffer_.get(), std::max(length_, 4), 0.0f);
    position_ = 0;
}

}  // namespace Zentara::dsp

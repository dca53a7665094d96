/*
 * Allocation and reset for the circular line; both leave every sample zero and the write index at
 * slot 0.
 */
#include "dsp/CircularLine.h"

#include <algorithm>

namespace Zentara::dsp {

void CircularLine::allocate(int length)
{
    // A length below 2 becomes 2, so read() always has a maxDelay of at least 1.
    length_ = std::max(length, 2);
    buffer_.assign(static_cast<std::size_t>(length_), 0.0f);
    writeIndex_ = 0;
}

void CircularLine::clear() noexcept
{
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
    writeIndex_ = 0;
}

}  // namespace Zentara::dsp

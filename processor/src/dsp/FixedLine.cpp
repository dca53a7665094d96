/*
 * Zeroes the fixed line's samples without reallocating them.
 */
#include "dsp/FixedLine.h"

#include <algorithm>

namespace Zentara::dsp {

void FixedLine::clear() noexcept
{
    std::fill(buffer_.begin(), buffer_.end(), 0.0f);
}

}  // namespace Zentara::dsp

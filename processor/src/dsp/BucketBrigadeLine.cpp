#include "dsp/BucketBrigadeLine.h"

#include <algorithm>

namespace Zentara::dsp {

// Silences the line and restarts its clock, without reallocating.
void BucketBrigadeLine::clear() noexcept
{
    std::fill(cells_.begin(), cells_.end(), 0.0f);
    writeIndex_ = 0;
    // nextIndex_ stays one cell ahead of writeIndex_.
    nextIndex_ = 1;
    accumulator_ = 0.0f;
    previous_ = 0.0f;
}

}  // namespace Zentara::dsp

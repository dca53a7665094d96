// Voice refresh and voice runs are not built yet: voices keep their start
// values and add nothing to the mix ring. Replaced by the voice refresh and
// voice run sources.

#include "render/VoiceRefresh.h"
#include "render/VoiceRun.h"

namespace Orvanel {

void RefreshVoice(COrvanelWorker&, PartialVoice&, std::uint32_t, std::uint32_t) noexcept {}

bool RenderVoice(COrvanelWorker&, PartialVoice&, std::uint32_t, std::uint32_t, std::int32_t, std::int32_t, float*,
                 float*) noexcept
{
    return true;
}

}  // namespace Orvanel

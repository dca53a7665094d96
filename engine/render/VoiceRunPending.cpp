// Voice refresh and voice runs are not built yet: voices keep their start
// values and add nothing to the mix ring. Replaced by VoiceRefresh.cpp and
// VoiceRun.cpp.

#include "render/VoiceRefresh.h"
#include "render/VoiceRun.h"

namespace Orvanel {

void RefreshVoice(COrvanelWorker&, PartialVoice&, std::uint32_t) noexcept {}

void RenderVoice(COrvanelWorker&, PartialVoice&, std::int32_t, std::int32_t) noexcept {}

}  // namespace Orvanel

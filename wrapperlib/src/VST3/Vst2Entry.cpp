/*
 * Always answers the VST2 entry call with null, logging an error only when the host reports a
 * nonzero version.
 */
#include "Vst2Entry.h"

#include "basictools/CLog.h"

namespace Zentara::WrapperLib::Vst2 {

AEffect* PluginMain(HostCallback host)
{
    if (!host || host(nullptr, kHostOpcodeVersion, 0, 0, nullptr, 0.0f) == 0)
        return nullptr;
    LogError("init", "VSTPluginMain: the VST2 wrapper is not available in this build");
    return nullptr;
}

}  // namespace Zentara::WrapperLib::Vst2

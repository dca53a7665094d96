#pragma once
// The VST2 entry point's side of the module, over our own minimal declaration of the
// VST2 effect record and host callback (only what the entry point uses).

#include <cstdint>

namespace Zentara::WrapperLib::Vst2 {

struct AEffect;
using HostCallback = std::intptr_t (*)(AEffect* effect, std::int32_t opcode, std::int32_t index,
                                       std::intptr_t value, void* ptr, float opt);

inline constexpr std::int32_t kHostOpcodeVersion = 1;   // the host's VST version

// VSTPluginMain: asks the host for its version; a VST2 host receives the instrument
// wrapped as a VST2 effect. The wrapper is not part of this build yet: the call is
// logged and answered with null, as for a host that gives no version.
AEffect* PluginMain(HostCallback host);

}  // namespace Zentara::WrapperLib::Vst2

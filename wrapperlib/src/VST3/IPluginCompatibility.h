#pragma once
// The host-facing interface that tells which earlier plug-in a class replaces. The
// Debian copy of the VST3 interfaces predates it, so it is declared here with its
// published interface id.

#include "pluginterfaces/base/funknown.h"
#include "pluginterfaces/base/ibstream.h"

namespace Steinberg {

class IPluginCompatibility : public FUnknown {
public:
    // Writes the compatibility text (JSON) into the stream.
    virtual tresult PLUGIN_API getCompatibilityJSON(IBStream* stream) = 0;

    static const FUID iid;
};

DECLARE_CLASS_IID(IPluginCompatibility, 0x4AFD4B6A, 0x35D7C240, 0xA5C31414, 0xFB7D15E6)

}  // namespace Steinberg

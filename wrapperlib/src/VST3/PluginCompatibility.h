#pragma once
// The compatibility class: tells hosts which earlier VST2 plug-in the instrument replaces.

#include "IPluginCompatibility.h"

#include "base/source/fobject.h"
#include "pluginterfaces/base/funknown.h"

#include <string>

namespace Zentara::WrapperLib {

// A class id in the SDK's text form: 32 upper-case hex digits.
std::string ClassIdToString(const Steinberg::TUID id);

// The SDK's class id of a VST2 plug-in wrapped as VST3, from its four-character id and
// its name (only the first 9 lower-cased bytes count, zeros past the end).
Steinberg::FUID MakeVst2ClassId(Steinberg::uint32 vst2UniqueId, const std::string& name);

// The compatibility text for one class: [{"New": "<id>","Old": ["<id>"],},]
std::string MakeCompatibilityJSON(const Steinberg::TUID newId, const Steinberg::FUID& oldId);

// Writes the text with one write; the stream's result, or kResultFalse without a stream.
Steinberg::tresult WriteCompatibilityJSON(Steinberg::IBStream* stream, const Steinberg::TUID newId,
                                          Steinberg::uint32 vst2UniqueId, const std::string& className);

class PluginCompatibility : public Steinberg::FObject, public Steinberg::IPluginCompatibility {
public:
    // The replaced plug-in: the instrument's class id, VST2 id and class name.
    struct Description {
        Steinberg::TUID newId;
        Steinberg::uint32 vst2UniqueId;
        const char* className;
    };

    explicit PluginCompatibility(const Description& description) : mDescription(description) {}

    Steinberg::tresult PLUGIN_API getCompatibilityJSON(Steinberg::IBStream* stream) override;

    // Only FUnknown and IPluginCompatibility; both hand out the IPluginCompatibility part.
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override;
    REFCOUNT_METHODS(FObject)

private:
    const Description& mDescription;
};

}  // namespace Zentara::WrapperLib

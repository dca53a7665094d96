/*
 * Builds the compatibility text a host reads to learn which VST2 class an instrument's VST3 class
 * replaces. MakeVst2ClassId derives the old class id from the VST2 id and the lower-cased name.
 * MakeCompatibilityJSON pairs that id with the text form of the new id. WriteCompatibilityJSON
 * sends the result to the host's stream in one write, and
 * PluginCompatibility::getCompatibilityJSON runs this path on its stored Description.
 */
#include "PluginCompatibility.h"

#include "basictools/CLog.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <locale>

using namespace Steinberg;

namespace Steinberg {
DEF_CLASS_IID(IPluginCompatibility)
}

namespace Zentara::WrapperLib {

std::string ClassIdToString(const TUID id)
{
    // The SDK's text form reads the first three fields in the order FUID stores them.
    FUID fuid = FUID::fromTUID(id);
    char8 text[33] = {};
    fuid.toString(text);
    return std::string(text);
}

FUID MakeVst2ClassId(uint32 vst2UniqueId, const std::string& name)
{
    std::string lower = name;
    const std::locale& locale = std::locale();
    for (char& c : lower)
        c = std::tolower(c, locale);

    char text[64] = {};
    // The 32-digit text is a fixed six-digit prefix, then the VST2 id as eight upper-case digits
    // (0x12AB34CD adds 12AB34CD), then 18 digits from the name below: 6 + 8 + 18 = 32.
    std::snprintf(text, sizeof(text), "%06X%08X", 0x565354u, static_cast<unsigned>(vst2UniqueId));
    std::string hex = text;
    for (std::size_t i = 0; i < 9; ++i) {
        // Exactly nine name bytes go in, two digits each. A shorter name is padded with 00, so
        // "ab" gives 6162 followed by seven 00 pairs. Bytes past the ninth are ignored.
        const unsigned byte = i < lower.size() ? static_cast<unsigned char>(lower[i]) : 0u;
        std::snprintf(text, sizeof(text), "%02X", byte);
        hex += text;
    }
    FUID id;   // all zero
    // fromString is only called on a 32-digit text; otherwise the id is returned as
    // default-constructed.
    if (hex.size() == 32)
        id.fromString(hex.c_str());
    return id;
}

std::string MakeCompatibilityJSON(const TUID newId, const FUID& oldId)
{
    char8 oldText[33] = {};
    oldId.toString(oldText);
    return "[{\"New\": \"" + ClassIdToString(newId) + "\",\"Old\": [\"" + std::string(oldText) + "\"],},]";
}

tresult WriteCompatibilityJSON(IBStream* stream, const TUID newId, uint32 vst2UniqueId, const std::string& className)
{
    if (!stream) {
        ZLOG("parameters", kLogError, "[VST2 -> VST3] Failed to open the stream");
        return kResultFalse;
    }
    const std::string text = MakeCompatibilityJSON(newId, MakeVst2ClassId(vst2UniqueId, className));
    // The text goes out without a terminating zero. The byte count written is not read back, so
    // only the stream's result reaches the caller.
    const tresult result = stream->write(const_cast<char*>(text.data()), static_cast<int32>(text.size()), nullptr);
    if (result != kResultOk)
        ZLOG("parameters", kLogError, "[VST2 -> VST3] Failed to write into the stream");
    return result;
}

tresult PLUGIN_API PluginCompatibility::queryInterface(const TUID iid, void** obj)
{
    if (!obj)
        return kInvalidArgument;
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, IPluginCompatibility::iid)) {
        // This reference belongs to the caller, who must release it.
        addRef();
        *obj = static_cast<IPluginCompatibility*>(this);
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API PluginCompatibility::getCompatibilityJSON(IBStream* stream)
{
    return WriteCompatibilityJSON(stream, mDescription.newId, mDescription.vst2UniqueId, mDescription.className);
}

}  // namespace Zentara::WrapperLib

#pragma once
// Reads only the identity at the head of a preset file, so that browsers and tools can
// list presets without reading every value: the parameter section that follows is not
// looked at, so a damaged one does not stop the identity from being read.

#include "Preset/PresetData.h"

#include <cstddef>
#include <string_view>

namespace Zentara::JuceZentaraLib {

class PresetDataParseHelper {
public:
    // A fresh record holding only the identity (class-version-0 legacy values moved
    // into it as a full read does); lists and maps stay empty. `endPosition`, when
    // given, receives the offset right after the identity. Throws as PresetData::Read.
    static PresetData Read(std::string_view archive, std::size_t* endPosition = nullptr);
};

} // namespace Zentara::JuceZentaraLib

#pragma once
// Lists and maps of the preset records in the text archive form: class preamble at the
// first object of each container type (the list of 32-bit integers has none), count,
// item version 0, elements; a map element is a pair (with its own first-time preamble)
// of key then value. A reader empties the container first; of two map entries with
// one key the first wins.

#include "Preset/PresetDataId.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Zentara::JuceZentaraLib {

class TextArchiveReader;
class TextArchiveWriter;

void WriteTextList(TextArchiveWriter& archive, const std::vector<std::string>& list);
void ReadTextList(TextArchiveReader& archive, std::vector<std::string>& list);

void WriteIntList(TextArchiveWriter& archive, const std::vector<std::int32_t>& list);
void ReadIntList(TextArchiveReader& archive, std::vector<std::int32_t>& list);

void WriteTextMap(TextArchiveWriter& archive, const PresetTextMap& map);
void ReadTextMap(TextArchiveReader& archive, PresetTextMap& map);

void WriteFloatMap(TextArchiveWriter& archive, const PresetFloatMap& map);
void ReadFloatMap(TextArchiveReader& archive, PresetFloatMap& map);

} // namespace Zentara::JuceZentaraLib

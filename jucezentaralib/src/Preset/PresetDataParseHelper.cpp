/*
 * Builds a record holding only the identity at the head of a preset archive, letting
 * PresetData::ReadInEitherForm handle the archive form and reporting the reader's offset once
 * ReadHead returns.
 */
#include "Preset/PresetDataParseHelper.h"

#include "Preset/TextArchive.h"

namespace Zentara::JuceZentaraLib {

PresetData PresetDataParseHelper::Read(std::string_view archive, std::size_t* endPosition)
{
    return PresetData::ReadInEitherForm(archive, [endPosition](TextArchiveReader& reader, PresetData& record) {
        record.ReadHead(reader);
        if (endPosition)
            *endPosition = reader.GetPosition();
    });
}

} // namespace Zentara::JuceZentaraLib

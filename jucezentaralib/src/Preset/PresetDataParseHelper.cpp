#include "Preset/PresetDataParseHelper.h"

#include "Preset/TextArchive.h"

#include <exception>

namespace Zentara::JuceZentaraLib {

PresetData PresetDataParseHelper::Read(std::string_view archive, std::size_t* endPosition)
{
    const bool likely = PresetData::HasIntListPreamble(archive);
    std::exception_ptr firstFailure;
    for (const bool intListPreamble : {likely, !likely}) {
        try {
            TextArchiveReader reader(archive, intListPreamble);
            PresetData record;
            record.ReadHead(reader);
            if (endPosition)
                *endPosition = reader.GetPosition();
            return record;
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    std::rethrow_exception(firstFailure);
}

} // namespace Zentara::JuceZentaraLib

#include "Preset/PresetDataParseHelper.h"

#include "Preset/TextArchive.h"

#include <exception>
#include <stdexcept>

namespace Zentara::JuceZentaraLib {

namespace {

PresetData ReadIdentity(std::string_view text, bool intListPreamble, std::size_t* endPosition)
{
    TextArchiveReader archive(text, intListPreamble);
    // The file's record preamble, read as this reader's own.
    const unsigned version = archive.ReadClassPreamble(ArchiveClass::PresetData);
    if (version > PresetData::kHighestReadableVersion)
        throw std::runtime_error("PresetData version " + std::to_string(version) + " is too high. Can't read preset.");
    PresetData record;
    std::uint8_t legacyA = 0, legacyB = 0, legacyC = 0;
    std::int32_t legacyMode = 0;
    if (version == 0) {
        legacyA = archive.ReadUInt8();
        legacyB = archive.ReadUInt8();
        legacyC = archive.ReadUInt8();
        legacyMode = archive.ReadInt32();
        archive.ReadBool();
    }
    record.id.Read(archive);
    if (version == 0) {
        record.id.legacyByte2 = legacyA;
        record.id.legacyByte1 = legacyB;
        record.id.legacyByte3 = legacyC;
        record.id.mode = legacyMode >= 2 ? 1 : legacyMode;
    }
    if (endPosition)
        *endPosition = archive.GetPosition();
    return record;
}

} // namespace

PresetData PresetDataParseHelper::Read(std::string_view archive, std::size_t* endPosition)
{
    std::exception_ptr firstFailure;
    for (const bool intListPreamble : {false, true}) {
        try {
            return ReadIdentity(archive, intListPreamble, endPosition);
        } catch (...) {
            if (!firstFailure)
                firstFailure = std::current_exception();
        }
    }
    std::rethrow_exception(firstFailure);
}

} // namespace Zentara::JuceZentaraLib

#pragma once
// The identity and descriptive metadata of one preset, a plain value passed around by
// browsers, the database, playlists and the host state; and its archive form, which
// every preset file holds and which must stay readable: written at class version 7,
// read at class versions 0 to 9.

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara::JuceZentaraLib {

class TextArchiveReader;
class TextArchiveWriter;

// Ordered by byte-wise comparison of the keys.
using PresetTextMap = std::map<std::string, std::string, std::less<>>;
using PresetFloatMap = std::map<std::string, float, std::less<>>;
// Characteristic category -> its values.
using PresetCharacteristics = std::map<std::string, std::vector<std::string>, std::less<>>;

class PresetDataId {
public:
    static constexpr unsigned kClassVersion = 7;
    static constexpr unsigned kHighestReadableVersion = 9;

    std::string name;
    std::string bank;
    std::int32_t instrumentId = 0;   // row of the instrument table; 0 none
    std::string soundDesigner;
    std::string legacyType = "Unknown";
    std::string fallbackType = "Custom";   // not archived
    std::vector<std::string> legacyCharacteristics;
    bool isFactory = false;
    bool isFavorite = false;
    std::string comment;
    std::uint64_t timestamp = 0;   // whole seconds since 1970-01-01 UTC
    std::string instrumentVersion;
    std::int32_t variationIndex = -1;
    // Carried unchanged; filled from class-version-0 preset files.
    std::uint8_t legacyByte1 = 0;
    std::uint8_t legacyByte2 = 0;
    std::uint8_t legacyByte3 = 0;
    std::int32_t mode = 0;   // 0 single preset, otherwise multi
    std::vector<std::int32_t> productIds;
    std::string productInfo;
    PresetTextMap metadata;

    // Mirrored in `metadata` from class version 7 on (see RefreshMetadata).
    std::int32_t playlistPreset = 0;
    std::int32_t hardwareVersion = -1;
    std::int32_t isInitPreset = -1;
    std::string originalPackName;
    std::string originalPresetName;
    bool originalFactory = false;
    std::uint32_t instrumentPart1 = 0;
    std::uint32_t instrumentPart2 = 0;
    std::int32_t instrumentPart1VariationIdx = -1;
    std::int32_t instrumentPart2VariationIdx = -1;
    std::string playerVersionFirst;
    std::string playerVersionLast;
    std::string instVersionPart1;
    std::string instVersionPart2;
    std::string artist;
    std::string subtype;
    std::string type;
    PresetCharacteristics characteristics;

    // Run-time members: copied with the record, never archived. The text is the second
    // instrument-version text that a host state read fills; the last two are the marks
    // of a single preset converted to a multi preset.
    bool inMemoryFlag = false;
    std::string inMemoryVersion;
    bool convertedToMulti = false;
    bool dualPartMulti = false;

    bool operator==(const PresetDataId&) const = default;

    // Class preamble at the identity's first occurrence in the archive, then the class
    // version 7 fields. Refreshes `metadata` first, so the record itself changes.
    void Write(TextArchiveWriter& archive);
    // Reads under the class version of the archive's identity preamble. Throws
    // std::runtime_error for a class version above 9, ArchiveError for malformed tokens,
    // std::invalid_argument / std::out_of_range for a malformed mirrored number; the
    // identity is then partly filled and must be discarded.
    void Read(TextArchiveReader& archive);

    // Removes "Tags" and enters or removes every mirrored key from its member.
    void RefreshMetadata();
    // Sets every mirrored member from `metadata`; a missing key gives the default.
    void ApplyMetadata();

    static std::string FormatCharacteristics(const PresetCharacteristics& characteristics);
    // Adds the parsed entries to `characteristics`, replacing a category already there.
    static void ParseCharacteristics(std::string_view text, PresetCharacteristics& characteristics);
};

// Base-10 conversion of the leading integer of a text, as the mirrored numbers are read:
// leading white space, an optional sign, the digits; trailing text ignored. Throws
// std::invalid_argument("invalid stoi argument") without digits and
// std::out_of_range("stoi argument out of range") outside the 32-bit range.
std::int32_t ParseMetadataInt(std::string_view text);
// The same for the members written as unsigned 32-bit numbers: values up to 4294967295
// read back too (negative values wrap as a signed conversion would).
std::uint32_t ParseMetadataUInt32(std::string_view text);

} // namespace Zentara::JuceZentaraLib

/*
 * Converts a preset identity to and from its archive form and keeps its typed metadata members in
 * step with the text map `metadata`. Write first calls RefreshMetadata to copy each mirrored
 * member into the map, then writes the class version 7 fields. Read walks the fields each class
 * version holds and, from version 7 on, runs ApplyMetadata to rebuild the members from the map.
 * Mirrored numbers are parsed by ParseMetadataNumber, and characteristics travel as one
 * separator-joined text.
 */
#include "Preset/PresetDataId.h"

#include "Preset/ArchiveCollections.h"
#include "Preset/TextArchive.h"
#include "Preset/vocabulary/PresetLibraryKeys.h"

#include <limits>
#include <stdexcept>

namespace Zentara::JuceZentaraLib {

namespace K = PresetKeys;

namespace {

// Returns the leading integer of `text` as a 64-bit value so that the signed and unsigned callers
// can share it; values below the int32 minimum are rejected for both, and values above `highest`
// are rejected too. Example: "  -12abc" gives -12 and "abc" throws invalid_argument. "-1" passes
// for the unsigned caller, which casts it to 4294967295.
std::int64_t ParseMetadataNumber(std::string_view text, std::int64_t highest)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const std::size_t first = i;
    std::int64_t magnitude = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (!overflow)
            magnitude = magnitude * 10 + (text[i] - '0');
        // Once the magnitude passes 2^32 it stops growing, so at most one digit beyond that is
        // added and the 64-bit value cannot overflow; anything that large is outside both callers'
        // ranges.
        overflow = overflow || magnitude > (std::int64_t{1} << 32);
    }
    if (i == first)
        throw std::invalid_argument("invalid stoi argument");
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (overflow || value > highest || value < std::numeric_limits<std::int32_t>::min())
        throw std::out_of_range("stoi argument out of range");
    return value;
}

} // namespace

std::int32_t ParseMetadataInt(std::string_view text)
{
    return static_cast<std::int32_t>(ParseMetadataNumber(text, std::numeric_limits<std::int32_t>::max()));
}

std::uint32_t ParseMetadataUInt32(std::string_view text)
{
    return static_cast<std::uint32_t>(ParseMetadataNumber(text, std::numeric_limits<std::uint32_t>::max()));
}

namespace {

// Keeps the key exactly when its member holds a non-default value, so a member reset to its
// default also removes a stale key.
void SetOrErase(PresetTextMap& map, std::string_view key, bool present, std::string value)
{
    if (present)
        map.insert_or_assign(std::string(key), std::move(value));
    else if (const auto it = map.find(key); it != map.end())
        map.erase(it);
}

const std::string* Find(const PresetTextMap& map, std::string_view key)
{
    const auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

// A present but malformed value throws from ParseMetadataInt rather than falling back to
// `missing`.
std::int32_t IntOr(const PresetTextMap& map, std::string_view key, std::int32_t missing)
{
    const std::string* value = Find(map, key);
    return value ? ParseMetadataInt(*value) : missing;
}

std::uint32_t UIntOr(const PresetTextMap& map, std::string_view key)
{
    const std::string* value = Find(map, key);
    return value ? ParseMetadataUInt32(*value) : 0;
}

std::string TextOr(const PresetTextMap& map, std::string_view key)
{
    const std::string* value = Find(map, key);
    return value ? *value : std::string();
}

// Splits at `separator`, dropping empty pieces.
std::vector<std::string_view> SplitNonEmpty(std::string_view text, char separator)
{
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    // The loop runs once past the last separator: "a,,b" split at ',' yields "a" and "b", and an
    // empty text yields nothing.
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string_view::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace

// Every entry, the last one included, ends with the entry separator, and a category without values
// still writes its name separator.
std::string PresetDataId::FormatCharacteristics(const PresetCharacteristics& characteristics)
{
    std::string text;
    for (const auto& [category, values] : characteristics) {
        text += category;
        text += K::kCharacteristicsNameSeparator;
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0)
                text += K::kCharacteristicsValueSeparator;
            text += values[i];
        }
        text += K::kCharacteristicsEntrySeparator;
    }
    return text;
}

void PresetDataId::ParseCharacteristics(std::string_view text, PresetCharacteristics& characteristics)
{
    for (const std::string_view entry : SplitNonEmpty(text, K::kCharacteristicsEntrySeparator)) {
        // Only the first two tokens count: an entry without a name separator gives its category an
        // empty value list, and any later token is dropped.
        const auto tokens = SplitNonEmpty(entry, K::kCharacteristicsNameSeparator);
        if (tokens.empty())
            continue;
        std::vector<std::string> values;
        if (tokens.size() > 1)
            for (const std::string_view value : SplitNonEmpty(tokens[1], K::kCharacteristicsValueSeparator))
                values.emplace_back(value);
        characteristics.insert_or_assign(std::string(tokens[0]), std::move(values));
    }
}

void PresetDataId::RefreshMetadata()
{
    // "Tags" is removed on every refresh and never written back.
    if (const auto it = metadata.find(K::kTags); it != metadata.end())
        metadata.erase(it);
    // A non-positive playlist number is not stored, so -3 here reads back as 0 through
    // ApplyMetadata.
    SetOrErase(metadata, K::kPlaylistPreset, playlistPreset > 0, std::to_string(playlistPreset));
    SetOrErase(metadata, K::kOriginalPackName, !originalPackName.empty(), originalPackName);
    SetOrErase(metadata, K::kOriginalPresetName, !originalPresetName.empty(), originalPresetName);
    SetOrErase(metadata, K::kOriginalFactory, originalFactory, "1");
    SetOrErase(metadata, K::kInstrumentPart1, instrumentPart1 != 0, std::to_string(instrumentPart1));
    // The version texts follow their instrument numbers: with instrumentPart1 at 0, a non-empty
    // instVersionPart1 is removed too and reads back empty.
    SetOrErase(metadata, K::kInstVersionPart1, instrumentPart1 != 0, instVersionPart1);
    SetOrErase(metadata, K::kInstrumentPart2, instrumentPart2 != 0, std::to_string(instrumentPart2));
    SetOrErase(metadata, K::kInstVersionPart2, instrumentPart2 != 0, instVersionPart2);
    SetOrErase(metadata, K::kInstrumentPart1VariationIdx, instrumentPart1VariationIdx != -1,
               std::to_string(instrumentPart1VariationIdx));
    SetOrErase(metadata, K::kInstrumentPart2VariationIdx, instrumentPart2VariationIdx != -1,
               std::to_string(instrumentPart2VariationIdx));
    SetOrErase(metadata, K::kPlayerVersionFirst, !playerVersionFirst.empty(), playerVersionFirst);
    SetOrErase(metadata, K::kPlayerVersionLast, !playerVersionLast.empty(), playerVersionLast);
    SetOrErase(metadata, K::kArtist, !artist.empty(), artist);
    SetOrErase(metadata, K::kType, !type.empty(), type);
    SetOrErase(metadata, K::kSubtype, !subtype.empty(), subtype);
    SetOrErase(metadata, K::kCharacteristics, !characteristics.empty(), FormatCharacteristics(characteristics));
    SetOrErase(metadata, K::kHardwareVersion, hardwareVersion != -1, std::to_string(hardwareVersion));
    SetOrErase(metadata, K::kIsInitPreset, isInitPreset != -1, std::to_string(isInitPreset));
}

void PresetDataId::ApplyMetadata()
{
    playlistPreset = IntOr(metadata, K::kPlaylistPreset, 0);
    originalPackName = TextOr(metadata, K::kOriginalPackName);
    originalPresetName = TextOr(metadata, K::kOriginalPresetName);
    // Any positive number counts as set, so "1" as written by RefreshMetadata and "2" both give
    // true, while "0" or a missing key give false.
    originalFactory = IntOr(metadata, K::kOriginalFactory, 0) > 0;
    instrumentPart1 = UIntOr(metadata, K::kInstrumentPart1);
    instrumentPart2 = UIntOr(metadata, K::kInstrumentPart2);
    instrumentPart1VariationIdx = IntOr(metadata, K::kInstrumentPart1VariationIdx, -1);
    instrumentPart2VariationIdx = IntOr(metadata, K::kInstrumentPart2VariationIdx, -1);
    instVersionPart1 = TextOr(metadata, K::kInstVersionPart1);
    instVersionPart2 = TextOr(metadata, K::kInstVersionPart2);
    playerVersionFirst = TextOr(metadata, K::kPlayerVersionFirst);
    playerVersionLast = TextOr(metadata, K::kPlayerVersionLast);
    artist = TextOr(metadata, K::kArtist);
    type = TextOr(metadata, K::kType);
    subtype = TextOr(metadata, K::kSubtype);
    // ParseCharacteristics only adds, so categories already in the member stay when the key is
    // present; only a missing key clears them.
    if (const std::string* text = Find(metadata, K::kCharacteristics))
        ParseCharacteristics(*text, characteristics);
    else
        characteristics.clear();
    hardwareVersion = IntOr(metadata, K::kHardwareVersion, -1);
    isInitPreset = IntOr(metadata, K::kIsInitPreset, -1);
}

void PresetDataId::Write(TextArchiveWriter& archive)
{
    // This is why Write is not const: after saving, the identity's metadata holds the refreshed
    // keys.
    RefreshMetadata();
    // Only the first identity written through this writer gets the preamble; later ones in the
    // same archive go straight to their fields, matching the version the reader remembers.
    archive.WriteClassPreamble(ArchiveClass::PresetDataId, kClassVersion);
    archive.WriteText(name);
    archive.WriteText(bank);
    archive.WriteSigned(instrumentId);
    archive.WriteText(soundDesigner);
    archive.WriteText(legacyType);
    // Field order must match the version 7 path of Read exactly, since the archive carries no
    // field names.
    WriteTextList(archive, legacyCharacteristics);
    archive.WriteBool(isFactory);
    archive.WriteBool(isFavorite);
    archive.WriteText(comment);
    archive.WriteUnsigned(timestamp);
    archive.WriteText(instrumentVersion);
    archive.WriteUnsigned(legacyByte1);
    archive.WriteUnsigned(legacyByte2);
    archive.WriteUnsigned(legacyByte3);
    archive.WriteSigned(mode);
    archive.WriteSigned(variationIndex);
    WriteIntList(archive, productIds);
    archive.WriteText(productInfo);
    WriteTextMap(archive, metadata);
}

void PresetDataId::Read(TextArchiveReader& archive)
{
    const unsigned version = archive.ReadClassPreamble(ArchiveClass::PresetDataId);
    // Versions 8 and 9 are read though never written here; anything above is refused before any
    // field is taken.
    if (version > kHighestReadableVersion)
        throw std::runtime_error("PresetDataId version " + std::to_string(version) +
                                 " is too high. Can't read preset.");

    name = archive.ReadText();
    // Version 0 holds only four fields and no bank, so the bank folder is derived from the factory
    // flag and the other members are left as they were.
    if (version == 0) {
        soundDesigner = archive.ReadText();
        legacyType = archive.ReadText();
        isFactory = archive.ReadBool();
        bank = std::string(isFactory ? K::kFactoryFolder : K::kUserFolder);
        return;
    }
    bank = archive.ReadText();
    instrumentId = archive.ReadInt32();
    soundDesigner = archive.ReadText();
    legacyType = archive.ReadText();
    ReadTextList(archive, legacyCharacteristics);
    isFactory = archive.ReadBool();
    isFavorite = archive.ReadBool();
    comment = archive.ReadText();
    timestamp = archive.ReadUInt64();
    instrumentVersion = archive.ReadText();
    if (version >= 2) {
        legacyByte1 = archive.ReadUInt8();
        legacyByte2 = archive.ReadUInt8();
        legacyByte3 = archive.ReadUInt8();
        mode = archive.ReadInt32();
    }
    if (version >= 4)
        variationIndex = archive.ReadInt32();
    if (version >= 5) {
        ReadIntList(archive, productIds);
        productInfo = archive.ReadText();
    }
    // Version 6 ends with a sample duration instead of the map; a zero duration adds no key, and
    // emplace leaves an existing key untouched.
    if (version == 6) {
        const std::uint64_t sampleDuration = archive.ReadUInt64();
        if (sampleDuration != 0)
            metadata.emplace(std::string(K::kSampleDuration), std::to_string(sampleDuration));
        return;
    }
    if (version >= 7) {
        ReadTextMap(archive, metadata);
        // Members are rebuilt right after the map, so a malformed mirrored number throws here and
        // leaves the identity partly filled.
        ApplyMetadata();
    }
    // Versions 8 and 9 place a text list after the map that is read only to step past it.
    if (version == 8 || version == 9) {
        std::vector<std::string> dropped;
        ReadTextList(archive, dropped);
    }
    // Read after ApplyMetadata, this field replaces the playlist number taken from the map.
    if (version == 9)
        playlistPreset = archive.ReadInt32();
}

} // namespace Zentara::JuceZentaraLib

#pragma once
// Folder names of the preset library, the origin list, the modified mark, and the keys
// of an identity's metadata map with the separators of the "Characteristics" value.

#include <array>
#include <string_view>

namespace Zentara::JuceZentaraLib::PresetKeys {

// Folders, in the order they are defined.
inline constexpr std::string_view kFactoryFolder = "Factory";
inline constexpr std::string_view kUserFolder = "User";
inline constexpr std::string_view kFactoryEditFolder = "FactoryEdit";
inline constexpr std::string_view kSharedFolder = "Shared";
inline constexpr std::string_view kTagsFolder = "Tags";
inline constexpr std::string_view kPlaylistsFolder = "Playlists";
inline constexpr std::string_view kTmpFolder = "tmp";

inline constexpr std::array<std::string_view, 2> kOrigins = {kFactoryFolder, kUserFolder};

// Shown right after the name of a changed current preset.
inline constexpr std::string_view kModifiedMark = "*";

// Metadata keys, in the order they are defined.
inline constexpr std::string_view kSampleDuration = "SampleDuration";
inline constexpr std::string_view kTags = "Tags";
inline constexpr std::string_view kPlaylistPreset = "PlaylistPreset";
inline constexpr std::string_view kOriginalPackName = "OriginalPackName";
inline constexpr std::string_view kOriginalPresetName = "OriginalPresetName";
inline constexpr std::string_view kOriginalFactory = "OriginalFactory";
inline constexpr std::string_view kInstrumentPart1 = "InstrumentPart1";
inline constexpr std::string_view kInstrumentPart2 = "InstrumentPart2";
inline constexpr std::string_view kInstrumentPart1VariationIdx = "InstrumentPart1VariationIdx";
inline constexpr std::string_view kInstrumentPart2VariationIdx = "InstrumentPart2VariationIdx";
inline constexpr std::string_view kInstVersionPart1 = "InstVersionPart1";
inline constexpr std::string_view kInstVersionPart2 = "InstVersionPart2";
inline constexpr std::string_view kPlayerVersionFirst = "TBVersionFirst";
inline constexpr std::string_view kPlayerVersionLast = "TBVersionLast";
inline constexpr std::string_view kArtist = "Artist";
inline constexpr std::string_view kType = "Type";
inline constexpr std::string_view kSubtype = "Subtype";
inline constexpr std::string_view kCharacteristics = "Characteristics";
// Separators of the "Characteristics" value: between entries, between a name and its
// values, between the values of one name.
inline constexpr char kCharacteristicsEntrySeparator = ';';
inline constexpr char kCharacteristicsNameSeparator = ',';
inline constexpr char kCharacteristicsValueSeparator = '|';
inline constexpr std::string_view kHardwareVersion = "HardwareVersion";
inline constexpr std::string_view kIsInitPreset = "IsInitPreset";

} // namespace Zentara::JuceZentaraLib::PresetKeys

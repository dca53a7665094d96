#pragma once
// The side file that keeps the user's favourite mark of a factory preset, whose own
// file is never rewritten: one text archive holding the flag `liked`
// ("22 serialization::archive 10 0 7 1" and a line feed). It lies under the library's
// "FactoryEdit" folder, named after the preset with the extension ".info".

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace Zentara::JuceZentaraLib {

class PresetDataId;

class PresetDataFactoryModified {
public:
    static constexpr unsigned kClassVersion = 7;
    static constexpr std::string_view kExtension = ".info";

    bool liked = false;

    std::string WriteArchive() const;
    // Reads `liked` whatever the class version. Throws ArchiveError when malformed
    // (a flag other than "0" or "1" included).
    static PresetDataFactoryModified ReadArchive(std::string_view archive);

    // Creates or replaces the side file with the identity's favourite mark: written to
    // a temporary name beside it, then renamed, so a failed write leaves the old file.
    // Missing folders are created. False (with a log line under "preset") on failure.
    static bool WriteSideFile(const std::filesystem::path& path, const PresetDataId& id);
    // The stored mark, or nothing for a missing or unreadable side file.
    static std::optional<bool> ReadSideFile(const std::filesystem::path& path);
    // For a factory preset, takes `isFavorite` from a readable side file; otherwise the
    // identity keeps the value of its preset file. True when the side file was used.
    static bool ApplySideFile(const std::filesystem::path& path, PresetDataId& id);
};

} // namespace Zentara::JuceZentaraLib

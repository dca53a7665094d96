#pragma once
// Finding and reading the default preset of an instrument: the user's own default
// for a bank, else the first matching entry of the featured list, else the first
// file of the bank's factory folder.

#include "Preset/PresetData.h"

#include <string>

namespace Zentara::WrapperLib {

inline constexpr const char* kFeaturedListFileName = "presets.featured.xml";

// The parent of the resources folder + "/preset" when it exists; else the shared data
// folder's "Zentara/Presets" when it exists; else the first again.
std::string GetPresetsRootFolder();
// The user's own default preset file of a bank (it may not exist):
// <AppData>/Zentara/<instrument>/Default[_<bank>].preset.
std::string GetDefaultPresetPath(const std::string& instrumentName, const std::string& bank);

// A path relative to `presetsRoot` (or the user's default file), empty when none is
// found. Throws on a featured list that exists but does not parse, or whose item
// lacks "path".
std::string FindDefaultPresetPath(const std::string& instrumentName, const std::string& presetsRoot,
                                  const std::string& featuredListName, const std::string& bank);

// Reads the preset at `path` (tried as given, then under `presetsRoot`) into `record`;
// false, logged under "init", when the path is empty, the file does not open or does
// not parse.
bool LoadDefaultPresetFile(const std::string& path, const std::string& presetsRoot,
                           JuceZentaraLib::PresetData& record);

} // namespace Zentara::WrapperLib

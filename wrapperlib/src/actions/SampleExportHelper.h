#pragma once
// The samples of a preset on their way out (preset archives, hardware controllers)
// and in (imported archives): the rules an instrument's `samplesmanager` element
// declares, how they are read, and the routines that list the files to copy and
// rewrite the preset's sample references to where the files will lie.

#include "actions/ActionXml.h"

#include "Params/ParamIds.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace Zentara::JuceZentaraLib {
class PresetData;
}

namespace Zentara::WrapperLib {

struct SampleExportRules {
    std::vector<std::string> mSampleParamNames;
    std::vector<std::string> mProcessorParamNames;
    std::vector<std::string> mIgnoredExportExtensions;   // with their dot
    std::vector<std::string> mIgnoredExportFolders;      // texts searched in relative references
    std::vector<std::string> mExportSubfolders;          // entry k for sample k; missing counts as ""
    std::string mSamplesRoot;                            // UTF-8, "/" separators
    bool mFullInAppExport = false;
    bool mFound = false;                                 // a `samplesmanager` element was read
};

// One file to copy with an exported preset.
struct SampleExportEntry {
    std::filesystem::path mSource;   // absolute
    std::filesystem::path mTarget;   // relative to the receiving side's samples root
    std::filesystem::path mBase;     // the samples root a relative reference was resolved against, or empty
    bool operator==(const SampleExportEntry&) const = default;
};

// One file of an imported archive. The import replaces the path by the absolute
// destination, or removes the entry when nothing needs to be written.
struct ImportedSampleFile {
    std::filesystem::path mPath;   // relative, as stored in the archive
    std::string mContent;
};

// What a `samplesmanager` element declares, with parameters as ids or as names.
template <class Key>
struct SamplesElement {
    std::vector<Key> mSampleParams;
    std::vector<Key> mProcessorParams;
    std::vector<std::string> mExtensions;
    std::vector<std::string> mIgnoredExportExtensions;
    std::vector<std::string> mIgnoredExportFolders;
    std::vector<std::string> mExportSubfolders;
    std::string mSamplesRoot;
    bool mFullInAppExport = false;
};

// The instrument's samples root: the shared program data folder, "Zentara",
// "Samples", then the display name; returned whether it exists or not (logged).
std::filesystem::path FindSamplesFolder(const std::string& instrumentDisplayName);

// A path with a root directory, or a drive letter followed by a separator.
bool IsAbsoluteSamplePath(std::string_view text);
// The relative path, lexically normalised, when it stays inside the folder it is
// joined to (not absolute, not empty, no leading ".."); empty otherwise.
std::filesystem::path ContainedRelativePath(const std::filesystem::path& relative);

namespace SampleExportHelper {

// Reads the element. Raises CException "[SAMPLES MANAGER] unknown tag name <name>",
// "[SAMPLES MANAGER] missing param id for sample and/or processor path <name>" and,
// for the ids form, "[SAMPLES MANAGER] unknown parameter <name>".
SamplesElement<ParamId> GetAllParametersAndExtensions(const XmlNode& node, const ActionConstants& constants,
                                                      const ParamNameToId& nameToId,
                                                      const std::string& instrumentDisplayName);
SamplesElement<std::string> GetAllParametersAndExtensions(const XmlNode& node, const ActionConstants& constants,
                                                          const std::string& instrumentDisplayName);

// The rules of the last `samplesmanager` element of an actions file, following
// `xmlfile_actions` includes until one is found.
SampleExportRules ReadExportRules(const std::string& actionsFilePath, const XmlNode* root,
                                  const ActionConstants& constants, std::uint32_t instrumentId);

} // namespace SampleExportHelper

// Appends the files an exported preset takes along and rewrites its references to
// their targets (folder 0). `inApp`: an export of the sound-design tools.
void CollectSamplesToExport(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& list,
                            const SampleExportRules& rules, const std::string& keyPrefix, bool inApp);

// Appends the files a hardware controller needs (never an entry twice) and rewrites
// absolute references to their targets.
void PrepareSamplesForHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& list,
                               const SampleExportRules& rules, const std::string& keyPrefix);

// Places the imported files under the samples root without overwriting different
// files (numbered names) and rewrites the references to the places chosen. Entries
// whose archive path, or whose destination, would leave the samples root are
// refused: removed from the list and logged. False when any entry was refused.
bool ImportPresetSamples(JuceZentaraLib::PresetData& preset, std::vector<ImportedSampleFile>& files,
                         const SampleExportRules& rules, const std::string& keyPrefix);

// "dir/name_<n>.ext" for "dir/name.ext".
std::filesystem::path MakeNumberedFileName(const std::filesystem::path& path, std::uint32_t number);

} // namespace Zentara::WrapperLib

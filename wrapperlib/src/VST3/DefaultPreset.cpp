/*
 * Locates and reads an instrument's default preset. GetPresetsRootFolder picks the preset root
 * folder. FindDefaultPresetPath tries three sources in turn: the user's own default file, then the
 * featured list XML under the root, then the first file by name of the bank's factory folder.
 * LoadDefaultPresetFile opens the chosen path, first as given and then under the root, and parses
 * it as a PresetData archive. The helpers in the unnamed namespace normalise separators and split
 * paths so featured items can be matched by folder.
 */
#include "DefaultPreset.h"

#include "Services/InstrumentTable.h"

#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"
#include "basictools/xml/XMLDocument.h"
#include "platform/Platform.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace Zentara::WrapperLib {

namespace {

// Featured-list paths may use either separator; after this they split the same way.
std::string Slashes(std::string path)
{
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// Splits on '/' and drops empty pieces. "A//B/" gives {"A","B"} and "" gives nothing. The missing
// final slash is clamped to size(), so the loop ends when start passes the end.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        if (slash > start)
            parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    return parts;
}

bool IsDirectory(const std::string& path)
{
    std::error_code error;
    // The error_code overload answers false for a missing or unreadable path instead of throwing.
    return std::filesystem::is_directory(path, error);
}

} // namespace

std::string GetPresetsRootFolder()
{
    Resources* resources = Resources::GetInstance();
    const std::string first = GetParentFolder(resources->GetResourcesFolder()) + "/preset";
    if (IsDirectory(first))
        return first;
    const std::string shared = resources->GetProgramDataPath() + "/Zentara/Presets";
    if (IsDirectory(shared))
        return shared;
    // Neither folder exists: the first candidate is still returned, so callers can get a path that
    // is not a directory.
    return first;
}

std::string GetDefaultPresetPath(const std::string& instrumentName, const std::string& bank)
{
    // For instrument "Keys" and bank "B" the name ends "/Zentara/Keys/Default_B.preset"; an empty
    // bank gives "Default.preset".
    return Platform::GetKnownFolder(Platform::KnownFolder::AppData).string() + "/Zentara/" + instrumentName + "/Default" +
           (bank.empty() ? std::string() : "_" + bank) + ".preset";
}

std::string FindDefaultPresetPath(const std::string& instrumentName, const std::string& presetsRoot,
                                  const std::string& featuredListName, const std::string& bank)
{
    if (instrumentName.empty())
        return {};
    std::error_code error;
    const std::string userDefault = GetDefaultPresetPath(instrumentName, bank);
    if (std::filesystem::is_regular_file(userDefault, error))
        return userDefault;

    const std::filesystem::path featured =
        std::filesystem::weakly_canonical(presetsRoot + "/" + instrumentName + "/" + featuredListName, error);
    std::unique_ptr<XMLDocument> document;
    if (!error && std::filesystem::is_regular_file(featured, error) && LoadXMLDocumentFromFile(featured, document)) {
        if (const XmlNode* root = document->GetDocument().first_node()) {
            // When the instrument's name equals GetInstrumentDisplayName(60), the first item is
            // returned without checking its folders.
            const bool firstItemWins = instrumentName == GetInstrumentDisplayName(60);
            for (const XmlNode* item = root->first_node("item"); item != nullptr; item = item->next_sibling("item")) {
                const XmlAttribute* pathAttribute = item->first_attribute("path");
                if (pathAttribute == nullptr)
                    throw std::runtime_error("Attribute (path) required not defined");
                const std::string path = Slashes(std::string(pathAttribute->value(), pathAttribute->value_size()));
                if (firstItemWins)
                    return path;
                const std::vector<std::string> parts = SplitPath(path);
                // An item matches when its first component is the instrument and, given a bank,
                // its third is the bank. "Keys/Factory/B/x.preset" matches bank "B";
                // "Keys/x.preset" matches only with no bank.
                if (parts.size() < 2 || parts[0] != instrumentName)
                    continue;
                if (!bank.empty() && (parts.size() < 3 || parts[2] != bank))
                    continue;
                return path;
            }
        }
    }

    // With no bank, the factory folder named "Factory" is searched.
    const std::string bankName = bank.empty() ? std::string("Factory") : bank;
    const std::string folder = presetsRoot + "/" + instrumentName + "/Factory/" + bankName + "/";
    if (IsDirectory(folder)) {
        std::vector<std::string> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
            const std::string name = entry.path().filename().string();
            // Files whose names start with "." are skipped, and so are subfolders.
            if (entry.is_regular_file(error) && !name.starts_with("."))
                files.push_back(name);
        }
        // Directory order differs between file systems: the first by name.
        if (!files.empty())
            return instrumentName + "/Factory/" + bankName + "/" + *std::min_element(files.begin(), files.end());
    }
    // No user file, no matching featured item and no factory file: empty.
    return {};
}

bool LoadDefaultPresetFile(const std::string& path, const std::string& presetsRoot,
                           JuceZentaraLib::PresetData& record)
{
    if (path.empty()) {
        ZLOG("init", kLogError, "Load default preset failed - init preset path empty");
        return false;
    }
    std::string tried = path;
    std::ifstream in(tried, std::ios::binary);
    // Relative paths from FindDefaultPresetPath usually fail the first open and succeed here under
    // the root.
    if (!in && !presetsRoot.empty()) {
        tried = presetsRoot + "/" + path;
        in.open(tried, std::ios::binary);
    }
    if (!in) {
        ZLOG("init", kLogError, "Load preset failed [File not found] ", "\n", "[LOG] ## initPresetPath = ", tried,
             "\n", "[LOG] ## path = ", path, "\n", "[LOG] ## presetDBFolder = ", presetsRoot);
        return false;
    }
    // The whole file is read into a string before parsing. If ReadArchive throws, the assignment
    // never happens and record keeps its earlier contents.
    try {
        std::ostringstream text;
        text << in.rdbuf();
        record = JuceZentaraLib::PresetData::ReadArchive(text.str());
        return true;
    } catch (const std::exception& e) {
        ZLOG("init", kLogError, "Read preset failed : ", e.what(), " ", "\n", "[LOG] ## initPresetPath = ", path, "\n",
             "[LOG] ## path = ", presetsRoot);
        return false;
    }
}

} // namespace Zentara::WrapperLib

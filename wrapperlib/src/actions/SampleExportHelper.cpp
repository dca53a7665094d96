/*
 * Reads `samplesmanager` rules from an actions XML tree, following `xmlfile_actions` includes, and
 * applies them to preset data. CollectSamplesToExport and PrepareSamplesForHardware list sample
 * files to copy and rewrite preset references to the targets. ImportPresetSamples places archive
 * files under the samples root, refusing paths that leave it and numbering names that clash.
 * References are read and written through the AudioSample string form in the preset's data values,
 * under keyPrefix + parameter name.
 */
#include "actions/SampleExportHelper.h"

#include "Params/AudioSample.h"
#include "Params/FilePathIndexer.h"
#include "VST3/Services/InstrumentTable.h"

#include "Preset/PresetData.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"
#include "basictools/Resources.h"
#include "basictools/stlutils/TextUtilities.h"
#include "basictools/xml/XMLUtils.h"
#include "platform/Platform.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace Zentara::WrapperLib {

namespace {

// Safety bound of the numbered-name search of an import.
constexpr std::uint32_t kMaxNumberedNames = 10000;
// Nesting bound of `xmlfile_actions` includes: a file that includes itself ends here.
constexpr int kMaxIncludeDepth = 16;

// Pieces between ";" separators: an empty piece between two separators is kept,
// an empty trailing piece is not produced.
std::vector<std::string> SplitList(const std::string& text)
{
    // For example, "a;;b;" gives {"a", "", "b"}, and empty text gives no pieces.
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(';', start);
        if (end == std::string::npos) {
            pieces.push_back(text.substr(start));
            break;
        }
        pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

std::string ExpandConstants(const std::string& text, const ActionConstants& constants)
{
    // The flag chooses which of the two substitution forms is applied to the text.
    return constants.mSyntaxFlag ? stlutils::ReplaceConstants(text, constants.mTexts)
                                 : stlutils::ReplaceAliases(text, constants.mTexts);
}

std::string AttributeText(const XmlAttribute& attribute)
{
    return std::string(attribute.value(), attribute.value_size());
}

template <class Key, class NameToKey>
SamplesElement<Key> ReadElement(const XmlNode& node, const ActionConstants& constants, NameToKey&& nameToKey,
                                const std::string& instrumentDisplayName)
{
    SamplesElement<Key> element;
    element.mSamplesRoot = ToForwardSlashes(FindSamplesFolder(instrumentDisplayName));
    // Attributes are read in any order, and unknown ones are ignored. Only `extension` pieces go
    // through constant expansion.
    for (const XmlAttribute* a = node.first_attribute(); a != nullptr; a = a->next_attribute()) {
        const std::string_view name(a->name(), a->name_size());
        if (name == "ignore-export-ext") {
            for (std::string& piece : SplitList(AttributeText(*a)))
                element.mIgnoredExportExtensions.push_back(std::move(piece));
        } else if (name == "ignore-export-folders") {
            for (std::string& piece : SplitList(AttributeText(*a)))
                element.mIgnoredExportFolders.push_back(std::move(piece));
        } else if (name == "full-inapp-export") {
            // Non-numeric text parses as 0, which means false.
            element.mFullInAppExport = std::atoi(AttributeText(*a).c_str()) > 0;
        } else if (name == "extension") {
            for (const std::string& piece : SplitList(AttributeText(*a)))
                element.mExtensions.push_back(ExpandConstants(piece, constants));
        }
    }
    // Every child must be a `sample` with both parameter attributes, or parsing throws. The three
    // lists stay parallel by index; a missing `export-subfolder` adds an empty string to keep them
    // aligned.
    ForEachActionChild(&node, [&](const XmlNode& child) {
        const std::string childName(NodeName(child));
        if (childName != "sample")
            ZENTARA_THROW("[SAMPLES MANAGER] unknown tag name " + childName);
        if (XMLUtils::GetAttribute("param", &child) == nullptr ||
            XMLUtils::GetAttribute("processor_param", &child) == nullptr)
            ZENTARA_THROW("[SAMPLES MANAGER] missing param id for sample and/or processor path " + childName);
        element.mSampleParams.push_back(nameToKey(ReadActionString(child, "param", constants)));
        element.mProcessorParams.push_back(nameToKey(ReadActionString(child, "processor_param", constants)));
        element.mExportSubfolders.push_back(ReadActionString(child, "export-subfolder", constants, {}, {}));
    });
    return element;
}

SampleExportRules RulesFromElement(SamplesElement<std::string>&& element)
{
    SampleExportRules rules;
    rules.mSampleParamNames = std::move(element.mSampleParams);
    rules.mProcessorParamNames = std::move(element.mProcessorParams);
    rules.mIgnoredExportExtensions = std::move(element.mIgnoredExportExtensions);
    rules.mIgnoredExportFolders = std::move(element.mIgnoredExportFolders);
    rules.mExportSubfolders = std::move(element.mExportSubfolders);
    rules.mSamplesRoot = std::move(element.mSamplesRoot);
    rules.mFullInAppExport = element.mFullInAppExport;
    // mFound marks that a `samplesmanager` element was seen. Callers rely on it, not on the lists
    // being non-empty.
    rules.mFound = true;
    return rules;
}

void VisitActionsRoot(const XmlNode* root, const ActionConstants& constants, const std::string& displayName,
                      SampleExportRules& rules, int depth)
{
    ForEachActionChild(root, [&](const XmlNode& child) {
        const std::string_view name = NodeName(child);
        if (name == "xmlfile_actions") {
            // Once rules are found, later includes are not followed.
            if (rules.mFound)
                return;
            // Each include level adds one to depth, so a chain 16 levels deep throws.
            if (depth >= kMaxIncludeDepth)
                ZENTARA_THROW("Actions files included too deeply");
            if (XMLUtils::GetAttribute("filename", &child) == nullptr)
                ZENTARA_THROW(std::string("Attribute (") + "filename" + ") required not defined");
            const std::string fileName = AttributeText(*XMLUtils::GetAttribute("filename", &child));
            Resources* resources = Resources::GetInstance();
            resources->EnsureInitialised();
            std::string folder;
            // A file that cannot be found is logged and skipped, not thrown.
            if (!resources->FindFile(fileName, folder, false)) {
                ZLOG("description", kLogError, "[XML] Could not get file: ", fileName);
                return;
            }
            // Off the stack: the document's pool is 64 KB and includes recurse.
            auto document = std::make_unique<XmlDocument>();
            std::string text;
            XmlNode* included = nullptr;
            try {
                included = XMLDocument::GetRootNode((fs::path(folder) / fileName).string(), *document, text);
            } catch (const CException&) {
                // A parse failure is reported below with the same error as a missing root node.
                included = nullptr;
            }
            if (included == nullptr)
                ZENTARA_THROW(std::string("Node (") + "rootnode" + ") required not defined ");
            // Rules from an include are kept only when it found some, so a failed or empty include
            // leaves the current record untouched.
            SampleExportRules inner;
            VisitActionsRoot(included, constants, displayName, inner, depth + 1);
            if (inner.mFound)
                rules = std::move(inner);
        } else if (name == "samplesmanager") {
            // A later `samplesmanager` at the same level replaces the earlier rules.
            rules = RulesFromElement(SampleExportHelper::GetAllParametersAndExtensions(child, constants, displayName));
        }
    });
}

// The stored reference behind prefix + name, or none when the preset has no such value.
const std::string* FindDataValue(JuceZentaraLib::PresetData& preset, const std::string& key)
{
    auto it = preset.dataValues.find(key);
    return it == preset.dataValues.end() ? nullptr : &it->second;
}

// Rewrites the reference to a relative target; false (nothing written) when the
// target does not fit the reference.
bool RewriteReference(JuceZentaraLib::PresetData& preset, const std::string& key, const fs::path& target,
                      std::int32_t fileIndex)
{
    const std::string text = target.generic_string();
    // Checked before anything is written, so a path that is too long leaves the preset's stored
    // reference unchanged.
    if (!AudioSample::FitsPath(text)) {
        ZLOG("preset", kLogError, "Sample path too long: ", text, ": ",
             FilePathIndexerErrorToString(FilePathIndexer::PathTooLong));
        return false;
    }
    // The new reference carries only the target path and the given file index.
    AudioSample sample(text, 0);
    sample.fileIndex = fileIndex;
    preset.dataValues[key] = ISamplesManager::AudioSampleToString(sample);
    return true;
}

bool MatchesAnyExtension(const fs::path& path, const std::vector<std::string>& extensions)
{
    const fs::path extension = path.extension();
    return std::any_of(extensions.begin(), extensions.end(),
                       [&](const std::string& e) { return fs::path(e) == extension; });
}

bool ContainsAny(const std::string& text, const std::vector<std::string>& pieces)
{
    return std::any_of(pieces.begin(), pieces.end(),
                       [&](const std::string& p) { return text.find(p) != std::string::npos; });
}

std::string SubfolderOf(const SampleExportRules& rules, std::size_t k)
{
    return k < rules.mExportSubfolders.size() ? rules.mExportSubfolders[k] : std::string();
}

// Missing entries count as empty.
fs::path JoinTarget(std::string_view top, const std::string& subfolder, const std::string& bank,
                    const fs::path& fileName)
{
    // For example, ("User", "Drums", "B1", "kick.wav") gives User/Drums/B1/kick.wav; an empty
    // subfolder or bank is left out.
    fs::path target(top);
    if (!subfolder.empty())
        target /= subfolder;
    if (!bank.empty())
        target /= bank;
    return target / fileName;
}

bool SameContent(const fs::path& file, const std::string& content)
{
    std::error_code error;
    // Sizes are compared first so that differing files are never read. Any filesystem error counts
    // as different.
    if (!fs::is_regular_file(file, error) || fs::file_size(file, error) != content.size() || error)
        return false;
    std::ifstream in(file, std::ios::binary);
    const std::string existing{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return existing == content;
}

bool Exists(const fs::path& path)
{
    std::error_code error;
    return fs::exists(path, error);
}

bool IsKeptSampleExtension(const fs::path& path)
{
    const std::string extension = path.extension().string();
    // Existing files with these extensions are kept in place on import instead of being numbered.
    return extension == ".wav" || extension == ".zrta" || extension == ".zrtx" || extension == ".sfz";
}

} // namespace

fs::path FindSamplesFolder(const std::string& instrumentDisplayName)
{
    // The folder is returned even when it does not exist; only the log line differs.
    fs::path folder = Platform::GetKnownFolder(Platform::KnownFolder::ProgramData) / "Zentara" / "Samples";
    if (!instrumentDisplayName.empty())
        folder /= instrumentDisplayName;
    std::error_code error;
    if (fs::exists(folder, error))
        ZLOG("description", kLogInfo, "[CONF] Samples located on ", ToForwardSlashes(folder));
    else
        ZLOG("description", kLogInfo, "[CONF] No samples folder defined.");
    return folder;
}

bool IsAbsoluteSamplePath(std::string_view text)
{
    // A leading slash or backslash, or a drive letter followed by a colon and a separator, counts
    // as absolute. "C:kick.wav" does not count.
    if (!text.empty() && (text[0] == '/' || text[0] == '\\'))
        return true;
    const bool driveLetter = text.size() >= 3 && ((text[0] >= 'A' && text[0] <= 'Z') || (text[0] >= 'a' && text[0] <= 'z')) &&
                             text[1] == ':' && (text[2] == '/' || text[2] == '\\');
    return driveLetter;
}

fs::path ContainedRelativePath(const fs::path& relative)
{
    const std::string text = relative.generic_string();
    // An empty result means "refused". Any colon, root name or absolute form is refused before
    // normalizing.
    if (text.empty() || IsAbsoluteSamplePath(text) || relative.has_root_name() || text.find(':') != std::string::npos)
        return {};
    const fs::path normal = LexicallyNormalPath(fs::path(ToForwardSlashes(text)));
    // A normalized path that is empty, ".", or starts with ".." would leave the root; for example,
    // "../kick.wav" is refused.
    if (normal.empty() || normal == "." || *normal.begin() == "..")
        return {};
    return normal;
}

namespace SampleExportHelper {

SamplesElement<ParamId> GetAllParametersAndExtensions(const XmlNode& node, const ActionConstants& constants,
                                                      const ParamNameToId& nameToId,
                                                      const std::string& instrumentDisplayName)
{
    return ReadElement<ParamId>(
        node, constants,
        [&](const std::string& name) {
            const std::int32_t id = nameToId(name);
            // Sample parameters are resolved eagerly, so an unknown name throws at parse time.
            if (id == -1)
                ZENTARA_THROW("[SAMPLES MANAGER] unknown parameter " + name);
            return static_cast<ParamId>(id);
        },
        instrumentDisplayName);
}

SamplesElement<std::string> GetAllParametersAndExtensions(const XmlNode& node, const ActionConstants& constants,
                                                          const std::string& instrumentDisplayName)
{
    // Names stay as text, to be prefixed with keyPrefix when a preset is processed.
    return ReadElement<std::string>(node, constants, [](const std::string& name) { return name; },
                                    instrumentDisplayName);
}

SampleExportRules ReadExportRules(const std::string& /*actionsFilePath*/, const XmlNode* root,
                                  const ActionConstants& constants, std::uint32_t instrumentId)
{
    SampleExportRules rules;
    // The rules' mFound stays false when no `samplesmanager` element is reachable.
    VisitActionsRoot(root, constants, GetInstrumentDisplayName(instrumentId, true), rules, 0);
    return rules;
}

} // namespace SampleExportHelper

void CollectSamplesToExport(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& list,
                            const SampleExportRules& rules, const std::string& keyPrefix, bool inApp)
{
    const std::string& bank = preset.id.bank;
    for (std::size_t k = 0; k < rules.mSampleParamNames.size(); ++k) {
        const std::string key = keyPrefix + rules.mSampleParamNames[k];
        const std::string* stored = FindDataValue(preset, key);
        if (stored == nullptr)
            continue;
        const std::string text = ToForwardSlashes(ISamplesManager::AudioSampleFromString(*stored).GetPath());
        if (text.empty())
            continue;
        const fs::path p(text);
        // In-app exports skip the ignore filters when full export is set or the path contains
        // "Factory/" followed by the preset's bank.
        const bool exempt = inApp && (rules.mFullInAppExport || text.find("Factory/" + bank) != std::string::npos);
        if (!exempt && MatchesAnyExtension(p, rules.mIgnoredExportExtensions))
            continue;

        SampleExportEntry entry;
        // An absolute reference is copied from where it is, with no base. A relative one is
        // resolved under the samples root and keeps that root as its base.
        if (IsAbsoluteSamplePath(text)) {
            entry.mSource = p;
        } else {
            if (!exempt && ContainsAny(text, rules.mIgnoredExportFolders))
                continue;
            entry.mSource = fs::path(rules.mSamplesRoot) / p;
            entry.mBase = rules.mSamplesRoot;
        }
        // Relative Factory paths keep their path. Everything else goes under User: "Kits/kick.wav"
        // with subfolder "Drums" and bank "B1" becomes User/Drums/B1/kick.wav.
        entry.mTarget = !IsAbsoluteSamplePath(text) && *p.begin() == "Factory"
                            ? p
                            : JoinTarget("User", SubfolderOf(rules, k), bank, p.filename());
        // The preset's reference is rewritten to the target with file index 0. A target that is
        // too long drops the entry and keeps the old reference.
        if (!RewriteReference(preset, key, entry.mTarget, 0))
            continue;
        list.push_back(std::move(entry));
    }
}

void PrepareSamplesForHardware(JuceZentaraLib::PresetData& preset, std::vector<SampleExportEntry>& list,
                               const SampleExportRules& rules, const std::string& keyPrefix)
{
    const fs::path root = WeaklyCanonicalPath(fs::path(rules.mSamplesRoot));
    for (const std::string& name : rules.mSampleParamNames) {
        const std::string key = keyPrefix + name;
        const std::string* stored = FindDataValue(preset, key);
        if (stored == nullptr)
            continue;
        const std::string text = ToForwardSlashes(ISamplesManager::AudioSampleFromString(*stored).GetPath());
        if (text.empty())
            continue;
        const fs::path p(text);
        if (MatchesAnyExtension(p, rules.mIgnoredExportExtensions))
            continue;
        SampleExportEntry entry{{}, {}, root};
        if (IsAbsoluteSamplePath(text)) {
            entry.mSource = p;
            entry.mTarget = JoinTarget("User", {}, preset.id.bank, p.filename());
            if (!RewriteReference(preset, key, entry.mTarget, 0))
                continue;
        } else {
            entry.mSource = root / p;
            entry.mTarget = p;
        }
        // The same sample used by several parameters is listed once.
        if (std::find(list.begin(), list.end(), entry) == list.end())
            list.push_back(std::move(entry));
    }
}

bool ImportPresetSamples(JuceZentaraLib::PresetData& preset, std::vector<ImportedSampleFile>& files,
                         const SampleExportRules& rules, const std::string& keyPrefix)
{
    bool allAccepted = true;
    // Archive entries come from outside: none may name a place outside the samples root.
    for (auto it = files.begin(); it != files.end();) {
        // Each refused entry makes the result false, but the import carries on with the other
        // files.
        if (ContainedRelativePath(it->mPath).empty()) {
            ZLOG("preset", kLogError, "Refused imported sample outside the samples folder: ", it->mPath.generic_string());
            it = files.erase(it);
            allAccepted = false;
        } else {
            ++it;
        }
    }

    const fs::path root(rules.mSamplesRoot);
    const std::string& bank = preset.id.bank;
    for (std::size_t k = 0; k < rules.mSampleParamNames.size(); ++k) {
        const std::string key = keyPrefix + rules.mSampleParamNames[k];
        const std::string* stored = FindDataValue(preset, key);
        if (stored == nullptr)
            continue;
        const AudioSample reference = ISamplesManager::AudioSampleFromString(*stored);
        // Normalized the same way as the archive paths, so that "Kits/./kick.wav" and
        // "Kits/kick.wav" match.
        const fs::path d = LexicallyNormalPath(fs::path(ToForwardSlashes(reference.GetPath())));
        if (d.empty())
            continue;
        auto f = std::find_if(files.begin(), files.end(), [&](const ImportedSampleFile& file) {
            return LexicallyNormalPath(fs::path(ToForwardSlashes(file.mPath.generic_string()))).generic_string() ==
                   d.generic_string();
        });
        if (f == files.end())
            continue;

        fs::path relative = ContainedRelativePath(f->mPath);
        fs::path m = root / relative;
        // When the destination is free, Factory paths are written where they are. Other paths move
        // to Factory or User, depending on the preset, under the sample's subfolder and the bank.
        if (!Exists(m)) {
            if (*relative.begin() == "Factory") {
                f->mPath = m;
                continue;
            }
            const fs::path t = ContainedRelativePath(JoinTarget(preset.id.isFactory ? "Factory" : "User",
                                                                SubfolderOf(rules, k), bank, relative.filename()));
            // The subfolder or bank can make the target leave the root, and such a file is
            // refused.
            if (t.empty()) {
                ZLOG("preset", kLogError, "Refused imported sample outside the samples folder: ",
                     f->mPath.generic_string());
                files.erase(f);
                allAccepted = false;
                continue;
            }
            if (t == relative) {
                f->mPath = m;
                continue;
            }
            // The reference follows the move and keeps its original file index.
            if (!RewriteReference(preset, key, t, reference.fileIndex)) {
                files.erase(f);
                allAccepted = false;
                continue;
            }
            relative = t;
            m = root / t;
            // When the new place is also taken, the code falls through to the existing-file
            // handling with m and relative pointing at the new place.
            if (!Exists(m)) {
                f->mPath = m;
                continue;
            }
            f->mPath = t;
        }

        // The destination exists: an identical file, or an existing sample kept in place.
        if (SameContent(m, f->mContent) || IsKeptSampleExtension(m)) {
            files.erase(f);
            continue;
        }
        std::uint32_t n = 1;
        bool identical = false;
        // Tries kick_1.wav, kick_2.wav and so on. The search stops at the first free name, or at a
        // numbered file with the same content. If kick.wav and kick_1.wav both exist with other
        // content and kick_2.wav is free, the reference becomes Kits/kick_2.wav.
        for (; n <= kMaxNumberedNames; ++n) {
            const fs::path candidate = MakeNumberedFileName(m, n);
            if (!Exists(candidate))
                break;
            if (SameContent(candidate, f->mContent)) {
                identical = true;
                break;
            }
        }
        const fs::path numbered = MakeNumberedFileName(relative, n);
        // When every numbered name is taken, or the numbered path does not fit a reference, the
        // file is refused.
        if (n > kMaxNumberedNames || !RewriteReference(preset, key, numbered, reference.fileIndex)) {
            files.erase(f);
            allAccepted = false;
            continue;
        }
        // An identical numbered copy already exists, so only the reference changes.
        if (identical)
            files.erase(f);
        else
            f->mPath = root / numbered;
    }
    return allAccepted;
}

fs::path MakeNumberedFileName(const fs::path& path, std::uint32_t number)
{
    fs::path numbered = path;
    // "a/kick.wav" with 3 gives "a/kick_3.wav"; without an extension, "a/kick" gives "a/kick_3".
    numbered.replace_filename(path.stem().string() + "_" + std::to_string(number) + path.extension().string());
    return numbered;
}

} // namespace Zentara::WrapperLib

/*
 * Stores preferences in one XML file. Float prefs and byte-block prefs are kept as ordered name
 * lists, and GUI numbers and texts are kept in maps. SetFilePath must run before Load or Save: it
 * picks a "tmp" folder under GetParentFolder of the given folder when that can be written, else a
 * per-product folder under the user's application data. Load replaces all prefs in memory with the
 * file's contents. Save writes them all back, with block prefs encoded as Base64.
 */
#include "Preferences.h"

#include "Base64.h"

#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"
#include "basictools/xml/XMLDocument.h"
#include "basictools/xml/XMLNodes.h"
#include "platform/Platform.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace Zentara::WrapperLib {

namespace {

constexpr const char* kGui = "gui";
constexpr const char* kPreferencesCategory = "Preferences ";

std::string FormatPrefValue(float value)
{
    char text[64];
    // "%f" keeps six decimals: 0.5 is saved as "0.500000", and a value below 0.0000005 is saved as
    // zero.
    std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
    return text;
}

// A folder the preferences can be written into: an existing writable one, or a
// missing one whose nearest existing ancestor is writable (it is created on save).
bool CanWriteInto(const std::filesystem::path& folder)
{
    std::error_code ec;
    std::filesystem::path probe = folder;
    // Climbs to the nearest existing ancestor: if ".../tmp" is missing but its parent exists, the
    // parent's writability decides. The loop stops at the root, where the parent equals the path;
    // an empty path gives false.
    while (!probe.empty()) {
        if (std::filesystem::exists(probe, ec))
            return Platform::IsFolderWritable(probe);
        const std::filesystem::path parent = probe.parent_path();
        if (parent == probe)
            break;
        probe = parent;
    }
    return false;
}

} // namespace

void Preferences::SetFilePath(const std::string& folder)
{
    SetFilePath(folder, Resources::GetInstance()->GetProductName());
}

void Preferences::SetFilePath(const std::string& folder, const std::string& productName)
{
    // The install-side folder wins whenever it can be written.
    const std::string installFolder = GetParentFolder(folder) + "/tmp";
    if (CanWriteInto(installFolder)) {
        mFilePath = installFolder + "/" + kFileName;
        return;
    }
    std::string userFolder;
    if (GetKnownFolderPath(Platform::KnownFolder::AppData, userFolder) && !userFolder.empty()) {
        // Trailing slashes are trimmed so the joined path has no "//"; a lone "/" is kept.
        while (userFolder.size() > 1 && userFolder.back() == '/')
            userFolder.pop_back();
        mFilePath = userFolder + "/Zentara/" + (productName.empty() ? std::string("Orvanel") : productName) + "/" +
                    kFileName;
        ZLOG(kGui, kLogNotice, "Preferences folder ", installFolder, " is not writable, using ", mFilePath);
        return;
    }
    // Without a user folder, the install-side path is used even though it failed the write check.
    mFilePath = installFolder + "/" + kFileName;
}

void Preferences::SetValuePref(const std::string& name, float value)
{
    // Linear search by name: an existing pref is updated in place, keeping its position, and a new
    // name is appended.
    for (ValuePref& pref : mValuePrefs) {
        if (pref.mName == name) {
            pref.mValue = value;
            return;
        }
    }
    mValuePrefs.push_back({name, value});
}

void Preferences::SetDataPref(const std::string& name, const std::uint8_t* bytes, std::size_t length)
{
    // A null pointer stores an empty block whatever `length` says.
    std::vector<std::uint8_t> copy;
    if (bytes != nullptr)
        copy.assign(bytes, bytes + length);
    for (DataPref& pref : mDataPrefs) {
        if (pref.mName == name) {
            pref.mBytes = std::move(copy);
            return;
        }
    }
    mDataPrefs.push_back({name, std::move(copy)});
}

void Preferences::Load()
{
    // Everything is cleared first, so a missing or unreadable file leaves no prefs rather than the
    // old ones.
    mValuePrefs.clear();
    mDataPrefs.clear();
    mGuiValues.clear();
    mGuiTexts.clear();

    std::string text;
    {
        std::ifstream in(mFilePath, std::ios::binary);
        if (!in) {
            ZLOG(kGui, kLogNotice, " xml pref file not found : ", mFilePath);
            return;
        }
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    std::unique_ptr<XMLDocument> document;
    const XmlNode* root = nullptr;
    // A parse exception and a missing "rootnode" element end in the same error entry.
    try {
        document = xml_tools::ParseXMLString(std::move(text), false);
        root = document->GetDocument().first_node("rootnode");
    } catch (const std::exception&) {
        root = nullptr;
    }
    if (root == nullptr) {
        ZLOG(kGui, kLogError, " Error on opening preferences XML file : ", mFilePath);
        return;
    }

    try {
        // An exception from any node ends the loop, and the prefs read before it are kept.
        for (const XmlNode* node = root->first_node(); node != nullptr; node = node->next_sibling()) {
            if (node->type() != rapidxml::node_element)
                continue;
            const std::string element(node->name(), node->name_size());
            const std::string name = xml_tools::GetRequiredAttribute(node, "name");
            // A "data" attribute wins over the element name: the node becomes a block pref, and is
            // stored even when decoding reports an error.
            if (const XmlAttribute* data = node->first_attribute("data")) {
                std::vector<std::uint8_t> bytes;
                if (!DecodeBase64(std::string_view(data->value(), data->value_size()), bytes))
                    ZLOG(kPreferencesCategory, kLogError, " Error while reading preference (bad data for data pref ",
                         name, ")");
                mDataPrefs.push_back({name, std::move(bytes)});
                continue;
            }
            const std::string value = xml_tools::GetRequiredAttribute(node, "value");
            // A "guiStr" node also goes through atof below, but matches neither branch, so only
            // its text is kept.
            if (element == "guiStr")
                mGuiTexts[name] = value;
            const float number = static_cast<float>(std::atof(value.c_str()));
            // Repeated "param" names in the file become repeated list entries, while "gui" names
            // keep the last value; a non-numeric value reads as 0.
            if (element == "param")
                mValuePrefs.push_back({name, number});
            else if (element == "gui")
                mGuiValues[name] = number;
        }
    } catch (const std::exception& e) {
        ZLOG(kGui, kLogError, "[XML] Error on parse preferences file ", mFilePath, " ", e.what());
    }
}

bool Preferences::Save() const
{
    try {
        XmlDocument document;
        XmlNode* root = xml_tools::CreateDocument(&document);
        if (root == nullptr) {
            ZLOG(kGui, kLogError, " Error on opening XML document.");
            return false;
        }
        const auto append = [&](const char* element, const std::string& name, const char* key,
                                const std::string& value) {
            XmlNode* node = xml_tools::AppendNode(document, element, root);
            xml_tools::AppendAttribute(document, node, "name", name);
            xml_tools::AppendAttribute(document, node, key, value);
        };
        // Written in this order: float params, GUI numbers, GUI texts, then block prefs. Block
        // prefs are also "param" elements, and Load tells them apart by the "data" attribute.
        for (const ValuePref& pref : mValuePrefs)
            append("param", pref.mName, "value", FormatPrefValue(pref.mValue));
        for (const auto& [name, value] : mGuiValues)
            append("gui", name, "value", FormatPrefValue(value));
        for (const auto& [name, text] : mGuiTexts)
            append("guiStr", name, "value", text);
        for (const DataPref& pref : mDataPrefs)
            append("param", pref.mName, "data", EncodeBase64(pref.mBytes.data(), pref.mBytes.size()));

        std::error_code ec;
        const std::filesystem::path folder = std::filesystem::path(mFilePath).parent_path();
        // Errors creating the folder are ignored here; a folder that cannot be made shows up as a
        // failed SaveDocument.
        if (!folder.empty())
            std::filesystem::create_directories(folder, ec);
        // Printed to memory first: malformed UTF-8 raises before any file is touched.
        if (!xml_tools::SaveDocument(mFilePath, &document)) {
            ZLOG(kGui, kLogError, " Failed to save preferences on file ", mFilePath);
            return false;
        }
        return true;
    } catch (const std::exception& e) {
        ZLOG(kGui, kLogError, "[XML] Error on write preferences file ", mFilePath, " ", e.what());
    }
    return false;
}

} // namespace Zentara::WrapperLib

#pragma once
// Settings that outlive projects and presets: parameters saved in the preference
// file, GUI values and GUI texts, kept in memory and stored as one small XML file
// ("plugin.pref.xml", root "rootnode") per installation.
//
// Threads: no lock; the plug-in object uses a store on its initialisation thread
// and on the message thread only.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Zentara::WrapperLib {

class Preferences {
public:
    struct ValuePref {
        std::string mName;
        float mValue = 0.0f;
    };
    struct DataPref {
        std::string mName;
        std::vector<std::uint8_t> mBytes;
    };

    static constexpr const char* kFileName = "plugin.pref.xml";

    Preferences() = default;
    Preferences(const Preferences&) = default;
    Preferences& operator=(const Preferences&) = default;
    virtual ~Preferences() = default;

    // The file "tmp/plugin.pref.xml" beside the given folder (the plug-in passes its
    // resources folder). When that "tmp" folder cannot be written (an installation
    // owned by another user or on a read-only medium), the user's preferences folder
    // "<AppData>/Zentara/<productName>/plugin.pref.xml" is used instead. The
    // one-argument form takes the product name of this module's resource lookup.
    void SetFilePath(const std::string& folder);
    void SetFilePath(const std::string& folder, const std::string& productName);
    const std::string& GetFilePath() const { return mFilePath; }

    // Replaces the value (or bytes) of the first entry with that name, or appends one.
    void SetValuePref(const std::string& name, float value);
    void SetDataPref(const std::string& name, const std::uint8_t* bytes, std::size_t length);
    void SetGuiValue(const std::string& name, float value) { mGuiValues[name] = value; }
    void SetGuiText(const std::string& name, const std::string& text) { mGuiTexts[name] = text; }

    const std::vector<ValuePref>& GetValuePrefs() const { return mValuePrefs; }
    const std::vector<DataPref>& GetDataPrefs() const { return mDataPrefs; }
    const std::map<std::string, float>& GetGuiValues() const { return mGuiValues; }
    const std::map<std::string, std::string>& GetGuiTexts() const { return mGuiTexts; }

    // Replaces the store with the file's entries. A missing or malformed file leaves
    // it empty; a bad entry stops the read there, earlier entries stay. Never throws;
    // problems are logged under "gui" (and "Preferences " for bad data).
    void Load();
    // Writes the whole store to a temporary file beside the target, then renames it
    // over the target, so the previous file survives any failure. Creates the folder
    // when needed. Never throws; false (logged) when nothing was written.
    bool Save() const;

private:
    std::vector<ValuePref> mValuePrefs;         // in the order of first insertion
    std::vector<DataPref> mDataPrefs;           // in the order of first insertion
    std::map<std::string, float> mGuiValues;
    std::map<std::string, std::string> mGuiTexts;
    std::string mFilePath;
};

} // namespace Zentara::WrapperLib

#pragma once
// Shared by the foundation tests: temporary folders, files and the known-folder
// overrides, so no test touches the real home.

#include <filesystem>
#include <string>

namespace Zentara::TestSupport {

// A fresh folder under the system's temporary folder, removed with the object.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string Str() const { return path_.string(); }
    // Writes `content` into the relative path (creating folders); answers the full path.
    std::string Write(const std::string& relative, const std::string& content) const;

private:
    std::filesystem::path path_;
};

std::string ReadFile(const std::filesystem::path& path);

// The process-wide folder that ZENTARA_PROGRAMDATA, _APPDATA, _DOCUMENTS and _DESKTOP
// point into for the whole test run.
const std::filesystem::path& KnownFoldersRoot();

}  // namespace Zentara::TestSupport

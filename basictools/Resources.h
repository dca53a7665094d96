#pragma once
// Where the system's files are: the module's folder, the product data folder, a fixed
// list of search folders and the resources folder that the plug-in object sets.
// Every module that links this library has its own instance, built from its own file.
// All log lines use the category "description".

#include "basictools/CSingleton.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Zentara {

class Resources : public CSingleton<Resources> {
public:
    // Builds the search folders once; safe from any thread.
    void EnsureInitialised();

    // Looks the name up in the resources folder, then in the search folders. On success
    // `folder` receives the folder to join with the name (empty for absolute names).
    // Call EnsureInitialised first.
    bool FindFile(const std::string& name, std::string& folder, bool reportMissing);

    std::string GetResourcesFolder();
    void SetResourcesFolder(const std::string& path);
    // Makes the path the first search folder (never twice in the list) and the resources folder.
    void AddNewResourcesPath(const std::string& path);

    // The maker's shared folder, ending with "/". Throws std::runtime_error when there is none.
    std::string GetSharedFolder();
    // The folder that holds the shared library X (its "x64" folder, no trailing separator,
    // or "./"). Throws std::runtime_error when there is none.
    std::string FindSharedLibraryFolder(const std::string& baseName);
    // The library's folder, "/", the base name and ".dll" (the module loader maps ".dll").
    std::string GetSharedLibraryPath(const std::string& baseName);
    std::string GetPacksImagesFolder();

    std::vector<std::string> GetSearchFolders();
    const std::string& GetProgramDataPath() const { return programDataPath_; }
    const std::string& GetProductName() const { return productName_; }
    const std::string& GetModulePath() const { return modulePath_; }

private:
    friend class CSingleton<Resources>;
    Resources();

    std::string programDataPath_;
    std::string productName_;
    std::string modulePath_;
    std::vector<std::string> searchFolders_;   // guarded by mutex_
    std::string resourcesFolder_;              // guarded by mutex_; ends with "/" when set
    std::mutex mutex_;
    std::atomic<bool> initialised_{false};
};

}  // namespace Zentara

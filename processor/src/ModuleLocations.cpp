#include "ModuleLocations.h"

#include "basictools/Resources.h"
#include "platform/Platform.h"

#include <stdexcept>

namespace Zentara::Orvanel {

namespace {

constexpr const char* kSoundFileBaseName = "libsndfile-2";
// Debian's sound-file library, taken when the shared folders hold none.
constexpr const char* kSystemSoundFileLibrary = "libsndfile.so.1";

}  // namespace

std::filesystem::path FindModuleFile(const std::string& writtenPath)
{
    Resources& resources = *Resources::GetInstance();
    resources.EnsureInitialised();
    std::string folder;
    if (!resources.FindFile(writtenPath, folder, true))
        return {};
    // An absolute name comes back with an empty folder; the loader maps ".dll" to ".so".
    return Platform::MapModulePath(folder + writtenPath);
}

std::filesystem::path FindSoundFileLibrary()
{
    try {
        return Platform::MapModulePath(Resources::GetInstance()->GetSharedLibraryPath(kSoundFileBaseName));
    } catch (const std::runtime_error&) {
        std::filesystem::path system = Platform::FindSystemLibrary(kSystemSoundFileLibrary);
        if (system.empty())
            throw;
        return system;
    }
}

}  // namespace Zentara::Orvanel

#include "ModuleLocations.h"

#include "platform/Platform.h"

#include <stdexcept>

namespace Zentara::Orvanel {

std::filesystem::path FindModuleFile(const std::string& writtenPath)
{
    // Placeholder until the resource-folder lookup is linked in: the module's own folder.
    const std::filesystem::path folder = Platform::ModuleFileOf(reinterpret_cast<const void*>(&FindModuleFile)).parent_path();
    std::filesystem::path candidate = folder / Platform::MapModulePath(writtenPath);
    std::error_code ec;
    return std::filesystem::exists(candidate, ec) ? candidate : std::filesystem::path();
}

std::filesystem::path FindSoundFileLibrary()
{
    std::filesystem::path system = Platform::FindSystemLibrary("libsndfile.so.1");
    if (system.empty())
        throw std::runtime_error("ERROR : unable to find libsndfile-2 folder");
    return system;
}

}  // namespace Zentara::Orvanel

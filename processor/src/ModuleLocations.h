#pragma once
// Where the processor module finds the libraries it loads at run time.

#include <filesystem>
#include <string>

namespace Zentara::Orvanel {

// The full path of a module written relative to the resource folders
// ("x64/COrvanelWin64.dll"), as found on disk; empty when no folder holds it.
std::filesystem::path FindModuleFile(const std::string& writtenPath);

// The sound-file library: "libsndfile-2" in the shared-library folders, else the
// system's libsndfile.so.1. Throws std::runtime_error ("ERROR : unable to find
// libsndfile-2 folder") when neither exists.
std::filesystem::path FindSoundFileLibrary();

}  // namespace Zentara::Orvanel

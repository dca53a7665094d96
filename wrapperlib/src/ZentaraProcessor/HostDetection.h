#pragma once
// Which host application runs the plug-in, from the executable's name, and the
// display names of the recognised hosts.

#include <array>
#include <string>

namespace Zentara::WrapperLib {

inline constexpr int kHostUnknown = 0;
inline constexpr int kHostStudioOne = 38;

// Display name per host code 0..47.
extern const std::array<const char*, 48> kHostDisplayNames;

// The host code for an executable path (file name and, for some tests, the full
// path; letter case ignored). 0 when nothing matches.
int GetHostTypeFromPath(const std::string& fullPath);
// The host code of the running process; inspects the executable on every call.
int GetHostType();

} // namespace Zentara::WrapperLib

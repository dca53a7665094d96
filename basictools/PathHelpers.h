#pragma once
// Path helpers for narrow UTF-8 paths. "/" is the separator; "\" is accepted as one
// too, for paths written on Windows machines.

#include "platform/Platform.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace Zentara {

// Full path of the module (shared library or executable) that holds this code.
std::string GetCurrentModulePath();
// Full path of the process's executable; empty on failure.
std::string GetHostFullPath();
// The known folder's path, following its ZENTARA_* override. False (out unchanged) when
// the system gives none.
bool GetKnownFolderPath(Platform::KnownFolder folder, std::string& out);

// Removes trailing separators, turns every "\" into "/", then drops the last
// component with the separator before it. No separator at all gives an empty text.
std::string GetParentFolder(const std::string& path);
// The part after the last separator, or the whole path.
std::string GetFileName(const std::string& path);
// The path without its extension: cut at the last "." after the last separator.
std::string RemoveExtension(const std::string& path);
// From the last "." (included) to the end when it comes after the last separator;
// otherwise the whole path.
std::string GetExtension(const std::string& path);
const char* GetPathSeparator();   // "/"
// The folder of the path; when that folder is named exactly "data", the folder above
// it and true, otherwise the folder itself and false.
bool GetDataParentFolder(const std::string& path, std::string& folder);

// Whether a file or folder exists at the path. A path ending in ".dll" also matches
// the module file the platform loader maps it to (".so").
bool PathExists(const std::string& path);

// Writes `bytes` to a temporary file beside `path` ("<path>.tmp"), then renames it over
// `path`, so a reader never sees half a file and the old file stays whole on any error
// (the temporary is removed then). False when anything failed.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace Zentara

/*
 * Splits narrow paths into folder, file name and extension, treating both "/" and "\" as
 * separators, and asks Platform for the running module, the executable and known folders.
 * GetDataParentFolder is built from GetParentFolder and GetFileName. RemoveExtension and
 * GetExtension share LastSeparator, so a dot inside a folder name is never taken as an extension.
 * WriteFileAtomically goes through a "<path>.tmp" file and a rename.
 */
#include "basictools/PathHelpers.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace Zentara {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::size_t LastSeparator(const std::string& path)
{
    return path.find_last_of("/\\");
}

}  // namespace

std::string GetCurrentModulePath()
{
    // The address of this function lies in whichever module linked this library.
    std::string path = Platform::ModuleFileOf(reinterpret_cast<const void*>(&GetCurrentModulePath)).string();
    if (path.empty())
        std::fprintf(stderr, "GetModuleFileNameA returned %d\n", 0);
    // Only a drive-letter form gets its letter upper-cased: "c:\x" becomes "C:\x".
    if (path.size() >= 3 && path[1] == ':' && IsSeparator(path[2]))
        path[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(path[0])));
    return path;
}

std::string GetHostFullPath()
{
    std::string path = Platform::HostExecutablePath().string();
    if (path.empty())
        std::fputs("GetHostFullPath failed\n", stderr);
    return path;
}

bool GetKnownFolderPath(Platform::KnownFolder folder, std::string& out)
{
    std::filesystem::path p = Platform::GetKnownFolder(folder);
    if (p.empty())
        return false;
    out = p.string();
    return true;
}

std::string GetParentFolder(const std::string& path)
{
    std::string p = path;
    // Trimming first makes "a/b/" give "a", the same as "a/b".
    while (!p.empty() && IsSeparator(p.back()))
        p.pop_back();
    for (char& c : p)
        if (c == '\\')
            c = '/';
    // The result uses "/" even when the input used "\": "a\b\c" gives "a/b".
    std::size_t sep = p.rfind('/');
    if (sep == std::string::npos)
        return {};
    return p.substr(0, sep);
}

std::string GetFileName(const std::string& path)
{
    std::size_t sep = LastSeparator(path);
    return sep == std::string::npos ? path : path.substr(sep + 1);
}

std::string RemoveExtension(const std::string& path)
{
    std::size_t dot = path.rfind('.');
    std::size_t sep = LastSeparator(path);
    // A dot before the last separator belongs to a folder, so "dir.v1/file" comes back whole;
    // "a/b.tar.gz" gives "a/b.tar".
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return path;
    return path.substr(0, dot);
}

std::string GetExtension(const std::string& path)
{
    std::size_t dot = path.rfind('.');
    std::size_t sep = LastSeparator(path);
    if (dot == std::string::npos || (sep != std::string::npos && dot < sep))
        return path;
    return path.substr(dot);
}

const char* GetPathSeparator() { return "/"; }

bool GetDataParentFolder(const std::string& path, std::string& folder)
{
    std::string parent = GetParentFolder(path);
    // For "/x/data/f.xml" the parent is "/x/data", whose name is "data", so the folder is "/x".
    if (GetFileName(parent) == "data") {
        folder = GetParentFolder(parent);
        return true;
    }
    folder = parent;
    return false;
}

bool PathExists(const std::string& path)
{
    std::error_code ec;
    if (std::filesystem::exists(path, ec))
        return true;
    std::filesystem::path mapped = Platform::MapModulePath(path);
    // The mapped path is checked only when the mapping changed the text, so the same path is never
    // tested twice.
    return mapped.string() != path && std::filesystem::exists(mapped, ec);
}

bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes)
{
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    std::error_code ec;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        // Closing flushes the stream, so write errors that only show on flush are caught here.
        if (!out) {
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    // The error_code form reports a failed rename through ec instead of throwing.
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}  // namespace Zentara

/*
 * Locates the module's files. The constructor reads the program-data folder and the module's path
 * once. EnsureInitialised then builds the ordered search-folder list from them, using
 * double-checked locking on mutex_. FindFile tries the resources folder first and then each search
 * folder in order, working on copies taken under the mutex, while AddNewResourcesPath and
 * SetResourcesFolder change the shared state under that same mutex. The shared-folder and
 * shared-library finders probe fixed candidates relative to the module's great-grandparent folder
 * and the program-data folder, and throw std::runtime_error when none exists.
 */
#include "basictools/Resources.h"

#include "basictools/CLog.h"
#include "basictools/PathHelpers.h"

#include <algorithm>
#include <stdexcept>

namespace Zentara {

namespace {

constexpr const char* kCategory = "description";

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAbsoluteName(const std::string& name)
{
    // Absolute means a leading separator or a colon as the second character, so "/x.xml" and
    // "C:\\x.xml" are absolute and "x/y.xml" is not.
    return !name.empty() && (IsSeparator(name[0]) || (name.size() > 1 && name[1] == ':'));
}

// The folder with one separator at its end; an empty text stays empty.
std::string WithTrailingSeparator(std::string folder)
{
    // For example "a" becomes "a/", while "a\\" is left as it is.
    if (!folder.empty() && !IsSeparator(folder.back()))
        folder += '/';
    return folder;
}

}  // namespace

Resources::Resources()
{
    CLog* log = CLog::GetInstance();
    // The path is logged whether or not the lookup succeeded.
    bool found = GetKnownFolderPath(Platform::KnownFolder::ProgramData, programDataPath_);
    log->Log(kCategory, kLogInfo, "[CONF] ProgramData Path : ", programDataPath_);
    if (!found)
        log->Log(kCategory, kLogError, "[CONF] ProgramData not found - Path : ", programDataPath_);
    // Stripping trailing separators lets later code append "/Zentara/..." with exactly one
    // separator, e.g. "D:\\Data\\" becomes "D:\\Data".
    while (!programDataPath_.empty() && IsSeparator(programDataPath_.back()))
        programDataPath_.pop_back();

    modulePath_ = GetCurrentModulePath();
    log->Log(kCategory, kLogNotice, "[CONF] GetDyLibFullPath filename:", modulePath_);
    if (!modulePath_.empty()) {
        // The product name is the module's file name without its extension, and one specific name
        // is mapped to another before it is stored.
        productName_ = RemoveExtension(GetFileName(modulePath_));
        if (productName_ == "Timbrel 3")
            productName_ = "Timbrel 4";
        log->Log(kCategory, kLogNotice, "[CONF] productname:", productName_);
    } else {
        log->Log(kCategory, kLogNotice, "[CONF] DyLibFullPath not found - Path : ");
    }
}

void Resources::EnsureInitialised()
{
    // This fast path pairs with the release store at the end, so a reader that sees true also sees
    // the complete list.
    if (initialised_.load(std::memory_order_acquire))
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    // Relaxed is enough here because the mutex already orders this load after any earlier
    // initialisation.
    if (initialised_.load(std::memory_order_relaxed))
        return;
    CLog* log = CLog::GetInstance();
    // For a module "/x/y/bin/mod.dll", m is "/x/y/bin", u is "/x/y" and b is "/x".
    const std::string m = GetParentFolder(modulePath_);
    const std::string u = GetParentFolder(m);
    const std::string b = GetParentFolder(u);
    const std::string& p = programDataPath_;
    const std::string& n = productName_;

    searchFolders_.push_back(m + "/");
    log->Log(kCategory, kLogNotice, "[CONF] Get Current Binary Folder absolute path:", searchFolders_.back());
    searchFolders_.push_back(m + "/resources/");
    searchFolders_.push_back(u + "/resources/");
    searchFolders_.push_back(u + "/");
    // The empty entry makes FindFile test the bare name, relative to the current directory.
    searchFolders_.push_back("");
    searchFolders_.push_back(b + "/data/resources/");
    log->Log(kCategory, kLogNotice, "[CONF] Get Working copy resources folder:", searchFolders_.back());
    searchFolders_.push_back(p + "/Zentara/" + n + "/");
    log->Log(kCategory, kLogNotice, "[CONF] Get Program Data Product Absolute path:", searchFolders_.back());
    searchFolders_.push_back(p + "/Zentara/" + n + "/resources/");
    // The flag is set only after every folder has been pushed, so no thread returns early with a
    // partial list.
    initialised_.store(true, std::memory_order_release);
}

bool Resources::FindFile(const std::string& name, std::string& folder, bool reportMissing)
{
    CLog* log = CLog::GetInstance();
    // Missing files are logged as warnings only when the caller asks for it; otherwise they are
    // logged at info level.
    const int missingLevel = reportMissing ? kLogWarning : kLogInfo;
    if (IsAbsoluteName(name)) {
        // An empty folder lets the caller join folder and name and get the name unchanged.
        folder.clear();
        if (PathExists(name))
            return true;
        log->Log(kCategory, missingLevel, "[CONF] File not found: ", name);
        return false;
    }

    // A consistent copy, so a concurrent AddNewResourcesPath is never seen half-done.
    std::string resources;
    std::vector<std::string> folders;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        resources = resourcesFolder_;
        folders = searchFolders_;
    }

    // When no resources folder is set, this tests the bare name.
    std::string tested = resources + name;
    if (PathExists(tested)) {
        folder = resources;
        log->Log(kCategory, kLogInfo, "[CONF] File found on ", tested);
        return true;
    }
    // Every path tried is collected, one per line, into a single log entry.
    std::string notFound;
    for (const std::string& f : folders) {
        tested = f + name;
        if (PathExists(tested)) {
            folder = f;
            log->Log(kCategory, kLogInfo, "[CONF] File found on ", tested);
            return true;
        }
        notFound += tested;
        notFound += '\n';
    }
    log->Log(kCategory, missingLevel, "[CONF] File not found on ", notFound);
    return false;
}

std::string Resources::GetResourcesFolder()
{
    std::string copy;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        copy = resourcesFolder_;
    }
    if (copy.empty())
        CLog::GetInstance()->Log(kCategory, kLogError, "Resources Folder not yet defined");
    return copy;
}

void Resources::SetResourcesFolder(const std::string& path)
{
    std::string folder = WithTrailingSeparator(path);
    std::lock_guard<std::mutex> lock(mutex_);
    resourcesFolder_ = std::move(folder);
}

void Resources::AddNewResourcesPath(const std::string& path)
{
    CLog::GetInstance()->Log(kCategory, kLogInfo, "AddNewResourcesPath : ", path);
    // The defaults are built first, so the duplicate removal below covers them too and the new
    // path ends up ahead of all of them.
    EnsureInitialised();
    if (path.empty())
        return;
    const std::string folder = WithTrailingSeparator(path);
    std::lock_guard<std::mutex> lock(mutex_);
    // std::erase removes every equal entry, so adding a path that is already listed moves it to
    // the front instead of duplicating it.
    std::erase(searchFolders_, folder);
    searchFolders_.insert(searchFolders_.begin(), folder);
    resourcesFolder_ = folder;
}

std::vector<std::string> Resources::GetSearchFolders()
{
    std::lock_guard<std::mutex> lock(mutex_);
    return searchFolders_;
}

std::string Resources::GetSharedFolder()
{
    // This is the same b as in EnsureInitialised, three levels above the module file; the
    // development tree is preferred over the installed one.
    const std::string b = GetParentFolder(GetParentFolder(GetParentFolder(modulePath_)));
    const std::string development = b + "/data/Shared/";
    const std::string installed = programDataPath_ + "/Zentara/Shared/";
    if (PathExists(development))
        return development;
    if (PathExists(installed))
        return installed;
    throw std::runtime_error("ERROR : unable to find Shared folder");
}

std::string Resources::FindSharedLibraryFolder(const std::string& baseName)
{
    const std::string b = GetParentFolder(GetParentFolder(GetParentFolder(modulePath_)));
    const std::string file = "/x64/" + baseName + ".dll";
    const std::string r1 = GetResourcesFolder();
    // The resources folder ends with "/", so "../Shared" reaches a sibling Shared folder; with
    // baseName "core" and no resources folder, the first candidate is
    // "/x/data/Shared/x64/core.dll".
    const std::string first = r1.empty() ? b + "/data/Shared" + file : r1 + "../Shared" + file;
    if (PathExists(first))
        return GetParentFolder(first);
    if (PathExists("./" + baseName + ".dll"))
        return "./";
    const std::string third = b + "/Shared" + file;
    if (PathExists(third))
        return GetParentFolder(third);
    const std::string fourth = b + "/../../Shared" + file;
    if (PathExists(fourth))
        return GetParentFolder(fourth);
    // With an empty resources folder, this candidate is relative to the current directory.
    const std::string fifth = GetResourcesFolder() + "../../Shared" + file;
    if (PathExists(fifth))
        return GetParentFolder(fifth);
    const std::string sixth = programDataPath_ + "/Zentara/Shared" + file;
    if (PathExists(sixth))
        return GetParentFolder(sixth);
    throw std::runtime_error("ERROR : unable to find " + baseName + " folder");
}

std::string Resources::GetSharedLibraryPath(const std::string& baseName)
{
    // For example the folder "/x/data/Shared/x64" gives "/x/data/Shared/x64/core.dll".
    return FindSharedLibraryFolder(baseName) + "/" + baseName + ".dll";
}

std::string Resources::GetPacksImagesFolder()
{
    return GetSharedFolder() + "/images/mw8_images/packs";
}

}  // namespace Zentara

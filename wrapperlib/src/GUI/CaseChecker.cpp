/*
 * Checks each path only once: a mutex-guarded set records the path, and the lock is released
 * before any disk access. The path is then walked one component at a time. At the first component
 * missing on disk, the parent folder is searched for an entry whose name differs from it only in
 * letter case. Finding one logs the mismatch and returns false; every other outcome returns true.
 */
#include "CaseChecker.h"

#include "basictools/CLog.h"

#include <filesystem>

namespace Zentara::JuceZentaraLib {

namespace {

// The name of `wanted`'s entry in `folder` when only the letter case differs.
std::string FindOtherCase(const std::filesystem::path& folder, const std::string& wanted)
{
    std::error_code error;
    // With the error_code overload, a folder that cannot be read gives an empty range, so the
    // search finds nothing and returns the empty string.
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        // Only names of equal byte length are compared. An exact match is skipped, because the
        // caller only asks after the exact name was not found.
        if (name.size() != wanted.size() || name == wanted)
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(name[i])) == std::tolower(static_cast<unsigned char>(wanted[i]));
        if (same)
            return name;
    }
    return {};
}

} // namespace

bool CaseChecker::CheckOnce(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The insert marks the path before the disk walk, so any later call for it returns true at
        // once. With checking disabled nothing is recorded.
        if (!mEnabled || !mChecked.insert(path).second)
            return true;
    }
    std::filesystem::path walked;
    for (const auto& part : std::filesystem::path(path)) {
        const std::filesystem::path next = walked / part;
        std::error_code error;
        // The first component is never checked because walked is still empty. E.g.
        // "/res/Fonts/a.ttf" with "fonts" on disk fails exists at "/res/Fonts", and
        // FindOtherCase("/res", "Fonts") returns "fonts".
        if (!walked.empty() && !std::filesystem::exists(next, error)) {
            const std::string other = FindOtherCase(walked, part.string());
            if (!other.empty()) {
                ZLOG("gui", kLogError, "Letter case differs on disk: ", path, " (", other, ")");
                return false;
            }
            return true;   // missing altogether: the loader reports it
        }
        walked = next;
    }
    return true;
}

} // namespace Zentara::JuceZentaraLib

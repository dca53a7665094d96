/*
 * Owns at most one loaded module handle. Load frees any earlier module before loading the new one,
 * and the destructor frees the last one. A move hands the handle to the target and leaves the
 * source empty, so only one object ever frees a given handle.
 */
#include "basictools/DynamicLibrary.h"

#include <utility>

namespace Zentara {

// The moved-from object keeps a null handle, so its destructor's Free does not unload anything.
DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept
    : handle_(std::exchange(other.handle_, nullptr)),
      freed_(std::exchange(other.freed_, true)),
      lastError_(std::move(other.lastError_))
{
}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    // Guards self-move, which would otherwise free the handle it is about to keep.
    if (this != &other) {
        Free();
        handle_ = std::exchange(other.handle_, nullptr);
        freed_ = std::exchange(other.freed_, true);
        lastError_ = std::move(other.lastError_);
    }
    return *this;
}

bool DynamicLibrary::Load(const std::string& path)
{
    // Free also clears the previous error text, so after a successful Load GetLastError is empty.
    Free();
    freed_ = false;
    std::string error;
    handle_ = Platform::LoadModule(Platform::MapModulePath(path), &error);
    if (!handle_)
        lastError_ = error.empty() ? std::string("unknown error") : error;
    return handle_ != nullptr;
}

void DynamicLibrary::Free()
{
    if (handle_)
        Platform::FreeModule(handle_);
    handle_ = nullptr;
    freed_ = true;
    lastError_.clear();
}

}  // namespace Zentara

#pragma once
// A shared library loaded at run time by path. Paths keep their written form
// ("x64/COrvanelWin64.dll"); the platform loader maps ".dll" to ".so".

#include "platform/Platform.h"

#include <string>

namespace Zentara {

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    ~DynamicLibrary() { Free(); }
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;

    // Loads the library (freeing one loaded before). On failure keeps the system's
    // error text. Answers whether a handle was obtained.
    bool Load(const std::string& path);
    // Unloads when loaded and forgets the handle and the error text.
    void Free();

    bool IsLoaded() const { return handle_ != nullptr; }
    Platform::ModuleHandle GetHandle() const { return handle_; }
    const std::string& GetLastError() const { return lastError_; }

    // The exported symbol, or null.
    void* GetSymbol(const char* name) const { return Platform::FindSymbol(handle_, name); }
    template <class Function>
    Function GetFunction(const char* name) const
    {
        return reinterpret_cast<Function>(GetSymbol(name));
    }

private:
    Platform::ModuleHandle handle_ = nullptr;
    bool freed_ = true;   // cleared by Load
    std::string lastError_;
};

}  // namespace Zentara

#pragma once
// The one place that talks to the operating system. Every module calls these
// functions instead of dlopen, pthread_*, /proc or environment lookups.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace Zentara::Platform {

// ---- Modules ---------------------------------------------------------------

using ModuleHandle = void*;

// Maps a module path as written in resource files or code ("x64/COrvanelWin64.dll")
// to the file on disk: a trailing ".dll" (any case) becomes ".so", "\" becomes "/".
std::filesystem::path MapModulePath(const std::string& writtenPath);

// Loads a shared module; a relative path is resolved against `baseFolder` when one
// is given. Returns null on failure and sets `error` (when given) to the loader's text.
ModuleHandle LoadModule(const std::filesystem::path& path, std::string* error = nullptr);
ModuleHandle LoadModule(const std::filesystem::path& baseFolder, const std::string& writtenPath,
                        std::string* error = nullptr);
void* FindSymbol(ModuleHandle module, const char* name);
void FreeModule(ModuleHandle module);

// A system shared library by its file name ("libsndfile.so.1"), searched where the
// dynamic loader looks: LD_LIBRARY_PATH, then the system library folders. Empty
// when none holds it.
std::filesystem::path FindSystemLibrary(const std::string& fileName);

// The file of the module that holds `addressInModule` (pass the address of any
// function or static of the calling module). Empty when unknown.
std::filesystem::path ModuleFileOf(const void* addressInModule);
// The running executable (the host).
std::filesystem::path HostExecutablePath();

// ---- Known folders ---------------------------------------------------------

enum class KnownFolder { ProgramData, AppData, LocalAppData, Documents, Desktop, Temp };
// Each folder follows its ZENTARA_* override, then the XDG variable, then ~/.
std::filesystem::path GetKnownFolder(KnownFolder folder);

std::string GetEnvironment(const char* name);   // empty when unset
// Tells a variable set to the empty text from one that is not set.
std::optional<std::string> FindEnvironment(const char* name);

// True when the calling process may create files in the existing folder.
bool IsFolderWritable(const std::filesystem::path& folder);

// ---- Threads ---------------------------------------------------------------

enum class ThreadPriority { Idle, BelowNormal, Normal, AboveNormal, Highest, TimeCritical };
// Names the calling thread (truncated to 15 bytes as the kernel requires).
void SetCurrentThreadName(const std::string& name);
// Best effort: returns false when the system refused (callers log, never fail).
bool SetCurrentThreadPriority(ThreadPriority priority);
std::uint64_t CurrentThreadId();
void SleepMs(unsigned milliseconds);

// ---- Time ------------------------------------------------------------------

std::uint64_t MonotonicMilliseconds();
std::int64_t HighResolutionCounter();        // ticks
std::int64_t HighResolutionFrequency();      // ticks per second
// Wall clock in 100-nanosecond units since 1970-01-01.
std::int64_t WallClock100ns();

// ---- Floating point --------------------------------------------------------

// Sets flush-to-zero and denormals-are-zero for the calling thread while alive and
// restores the caller's mode afterwards. Safe on the audio thread.
class ScopedNoDenormals {
public:
    ScopedNoDenormals() noexcept;
    ~ScopedNoDenormals() noexcept;
    ScopedNoDenormals(const ScopedNoDenormals&) = delete;
    ScopedNoDenormals& operator=(const ScopedNoDenormals&) = delete;

private:
    std::uint32_t savedMode_;
};

}  // namespace Zentara::Platform

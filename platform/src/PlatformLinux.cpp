/*
 * Implements the platform layer for Linux. Modules go through dlopen, dlsym and dladdr; folders
 * come from environment variables with home-folder fallbacks; threads use pthreads, SCHED_FIFO and
 * nice values; clocks use std::chrono; and the denormal guard sets the SSE MXCSR register. Module
 * paths written in Windows form are rewritten by MapModulePath, which the two-argument LoadModule
 * applies before joining a relative result to its base folder. No function keeps state of its own;
 * FindEnvironment underlies GetEnvironment, which feeds both the known-folder lookup and the
 * library search.
 */
#include "platform/Platform.h"

#include <dlfcn.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace Zentara::Platform {

namespace fs = std::filesystem;

fs::path MapModulePath(const std::string& writtenPath)
{
    std::string p = writtenPath;
    // Backslashes are swapped before the suffix check, so "x64\A.DLL" becomes "x64/A.so".
    std::replace(p.begin(), p.end(), '\\', '/');
    if (p.size() >= 4) {
        std::string tail = p.substr(p.size() - 4);
        // Only the last four characters are lower-cased for the comparison, and the rest keeps its
        // case; "a.dllx" stays as it is because its tail is "dllx".
        std::transform(tail.begin(), tail.end(), tail.begin(), [](unsigned char c) { return std::tolower(c); });
        if (tail == ".dll")
            p = p.substr(0, p.size() - 4) + ".so";
    }
    return fs::path(p);
}

ModuleHandle LoadModule(const fs::path& path, std::string* error)
{
    // Clears any stale error so that the dlerror after a failed dlopen reports this call; RTLD_NOW
    // resolves every symbol at load time, so a missing dependency fails here.
    dlerror();
    // RTLD_LOCAL keeps each module's symbols private, as separate DLLs would be.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    // error is written only on failure; on success it keeps whatever text it held.
    if (!handle && error) {
        const char* text = dlerror();
        *error = text ? text : "unknown error loading " + path.string();
    }
    return handle;
}

ModuleHandle LoadModule(const fs::path& baseFolder, const std::string& writtenPath, std::string* error)
{
    fs::path mapped = MapModulePath(writtenPath);
    // Absolute paths, and any path when the base folder is empty, pass through unchanged.
    if (mapped.is_relative() && !baseFolder.empty())
        mapped = baseFolder / mapped;
    return LoadModule(mapped, error);
}

void* FindSymbol(ModuleHandle module, const char* name)
{
    // A null module yields null without calling dlsym.
    return module ? dlsym(module, name) : nullptr;
}

void FreeModule(ModuleHandle module)
{
    if (module)
        dlclose(module);
}

fs::path FindSystemLibrary(const std::string& fileName)
{
    // Only bare file names are searched; an empty name or one containing a slash gives an empty
    // path.
    if (fileName.empty() || fileName.find('/') != std::string::npos)
        return {};
#if defined(__x86_64__)
    // The multiarch subfolder for the build's architecture; on other architectures it stays empty
    // and those folders are skipped.
    const std::string multiarch = "x86_64-linux-gnu";
#elif defined(__aarch64__)
    const std::string multiarch = "aarch64-linux-gnu";
#else
    const std::string multiarch;
#endif
    std::vector<fs::path> folders;
    const std::string extra = GetEnvironment("LD_LIBRARY_PATH");
    // Splits LD_LIBRARY_PATH at colons and skips empty pieces; start <= size lets the last piece
    // be read. "/a::/b" adds /a and /b, and an unset variable adds nothing.
    for (std::size_t start = 0; start <= extra.size();) {
        const std::size_t end = std::min(extra.find(':', start), extra.size());
        if (end > start)
            folders.emplace_back(extra.substr(start, end - start));
        start = end + 1;
    }
    // The search order is LD_LIBRARY_PATH entries, then the multiarch folders under three roots,
    // then the plain folders. The first regular file found wins, so earlier folders shadow later
    // ones.
    for (const char* root : {"/usr/local/lib", "/lib", "/usr/lib"}) {
        if (!multiarch.empty())
            folders.push_back(fs::path(root) / multiarch);
    }
    for (const char* folder : {"/lib64", "/usr/lib64", "/usr/local/lib", "/lib", "/usr/lib"})
        folders.emplace_back(folder);

    for (const fs::path& folder : folders) {
        std::error_code ec;
        const fs::path candidate = folder / fileName;
        // The error_code overload keeps missing or unreadable folders from throwing; such folders
        // simply don't match.
        if (fs::is_regular_file(candidate, ec))
            return candidate;
    }
    return {};
}

fs::path ModuleFileOf(const void* addressInModule)
{
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object.
    if (dladdr(addressInModule, &info) == 0 || !info.dli_fname)
        return {};
    std::error_code ec;
    fs::path p = fs::canonical(info.dli_fname, ec);
    // Falls back to the loader's own path text when canonical fails.
    return ec ? fs::path(info.dli_fname) : p;
}

fs::path HostExecutablePath()
{
    std::error_code ec;
    // /proc/self/exe links to the running program; any failure reading it gives an empty path.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : p;
}

std::string GetEnvironment(const char* name)
{
    return FindEnvironment(name).value_or(std::string());
}

std::optional<std::string> FindEnvironment(const char* name)
{
    const char* v = std::getenv(name);
    // An unset variable gives nullopt, while a variable set to the empty text gives an empty
    // string.
    if (v == nullptr)
        return std::nullopt;
    return std::string(v);
}

static fs::path HomeFolder()
{
    std::string home = GetEnvironment("HOME");
    // Without HOME, whether unset or empty, the per-user folders fall under the temporary folder.
    return home.empty() ? fs::temp_directory_path() : fs::path(home);
}

// Tries the ZENTARA_ variable first, then the XDG one when given, then a folder under the home
// folder; a variable set to the empty text counts as unset.
static fs::path FromOverrides(const char* zentaraVar, const char* xdgVar, const char* homeRelative)
{
    std::string v = GetEnvironment(zentaraVar);
    if (!v.empty())
        return v;
    if (xdgVar) {
        v = GetEnvironment(xdgVar);
        if (!v.empty())
            return v;
    }
    return HomeFolder() / homeRelative;
}

fs::path GetKnownFolder(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::ProgramData:
        return FromOverrides("ZENTARA_PROGRAMDATA", "XDG_DATA_HOME", ".local/share");
    case KnownFolder::AppData:
    // AppData and LocalAppData share one folder and one override.
    case KnownFolder::LocalAppData:
        return FromOverrides("ZENTARA_APPDATA", "XDG_CONFIG_HOME", ".config");
    case KnownFolder::Documents:
        return FromOverrides("ZENTARA_DOCUMENTS", "XDG_DOCUMENTS_DIR", "Documents");
    case KnownFolder::Desktop:
        return FromOverrides("ZENTARA_DESKTOP", "XDG_DESKTOP_DIR", "Desktop");
    case KnownFolder::Temp:
        return fs::temp_directory_path();
    }
    return {};
}

bool IsFolderWritable(const fs::path& folder)
{
    std::error_code ec;
    if (!fs::is_directory(folder, ec))
        return false;
    // Creating a file needs both write and search (execute) permission on the folder.
    return ::access(folder.c_str(), W_OK | X_OK) == 0;
}

void SetCurrentThreadName(const std::string& name)
{
    // The kernel allows 16 bytes including the terminating NUL, so names are cut to 15 characters
    // for the call to succeed.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

bool SetCurrentThreadPriority(ThreadPriority priority)
{
    int niceValue = 0;
    switch (priority) {
    case ThreadPriority::Idle: niceValue = 19; break;
    case ThreadPriority::BelowNormal: niceValue = 5; break;
    case ThreadPriority::Normal: niceValue = 0; break;
    case ThreadPriority::AboveNormal: niceValue = -5; break;
    case ThreadPriority::Highest:
    // Tries FIFO real-time scheduling first, with TimeCritical at the top priority and Highest one
    // below it; if that is refused, the thread falls back to nice -10.
    case ThreadPriority::TimeCritical: {
        sched_param param{};
        param.sched_priority = priority == ThreadPriority::TimeCritical ? sched_get_priority_max(SCHED_FIFO)
                                                                         : sched_get_priority_max(SCHED_FIFO) - 1;
        if (pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0)
            return true;
        niceValue = -10;
        break;
    }
    }
    // Linux nice values are per thread when addressed by thread id.
    return setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), niceValue) == 0;
}

std::uint64_t CurrentThreadId()
{
    // The kernel thread id, the same number setpriority uses above, not the pthread handle.
    return static_cast<std::uint64_t>(syscall(SYS_gettid));
}

void SleepMs(unsigned milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t MonotonicMilliseconds()
{
    using namespace std::chrono;
    // The steady clock never goes back, but its zero point is arbitrary, so only differences
    // between readings mean anything.
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

std::int64_t HighResolutionCounter()
{
    using namespace std::chrono;
    // Nanoseconds from the steady clock, which is why HighResolutionFrequency returns 10^9.
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count();
}

std::int64_t HighResolutionFrequency()
{
    return 1'000'000'000;
}

std::int64_t WallClock100ns()
{
    using namespace std::chrono;
    // system_clock counts from 1970, and dividing its nanoseconds by 100 gives the 100 ns units.
    return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count() / 100;
}

// MXCSR bit 15 is flush-to-zero, bit 6 denormals-are-zero.
constexpr std::uint32_t kFtzDaz = 0x8040;

// Saves the caller's MXCSR before setting the two bits, so the destructor restores the exact mode
// it found, even when FTZ/DAZ were already on.
ScopedNoDenormals::ScopedNoDenormals() noexcept : savedMode_(_mm_getcsr())
{
    _mm_setcsr(savedMode_ | kFtzDaz);
}

ScopedNoDenormals::~ScopedNoDenormals() noexcept
{
    _mm_setcsr(savedMode_);
}

}  // namespace Zentara::Platform

#include "EngineLibrary.h"

#include "ModuleLocations.h"
#include "ProcessorLog.h"

#include "platform/Platform.h"

#include <string>
#include <utility>

namespace Zentara::Orvanel {

namespace {

constexpr const char* kEngineLibraryPath = "x64/COrvanelWin64.dll";

}  // namespace

EngineLibrary& EngineLibrary::Instance()
{
    static EngineLibrary instance(Locations{[] { return FindModuleFile(kEngineLibraryPath); }, &FindSoundFileLibrary});
    return instance;
}

EngineLibrary::EngineLibrary(Locations locations) : mLocations(std::move(locations)) {}

// Processors are gone by now; a library still loaded (engines leaked by a host that
// never destroyed its processors) stays loaded, since its engines may still run.
EngineLibrary::~EngineLibrary() = default;

COrvanel* EngineLibrary::Acquire()
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (!mHandle)
        LoadLocked();   // may throw; then nothing was counted and nothing stays loaded

    COrvanel* engine = nullptr;
    if (mHandle) {
        if (!mFactory)
            mFactory = reinterpret_cast<COrvanelFactoryFunction>(Platform::FindSymbol(mHandle, "COrvanelFactory"));
        if (mFactory)
            engine = mFactory(kEngineInterfaceVersion);
        if (!engine)
            LogProcessorError("init", "the engine library made no engine (COrvanelFactory missing or refused version 50)");
    }
    ++mLiveCount;
    return engine;
}

void EngineLibrary::Release(COrvanel* engine)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (engine) {
        // An engine exists only while the library that made it is loaded.
        if (!mDelete && mHandle)
            mDelete = reinterpret_cast<COrvanelDeleteFunction>(Platform::FindSymbol(mHandle, "COrvanelDelete"));
        if (mDelete)
            mDelete(engine);
        else
            LogProcessorError("exit", "COrvanelDelete is not exported: the engine is not freed");
    }
    if (mLiveCount > 0 && --mLiveCount == 0)
        FreeLocked();
}

bool EngineLibrary::IsLoaded() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mHandle != nullptr;
}

std::int32_t EngineLibrary::LiveCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mLiveCount;
}

void EngineLibrary::LoadLocked()
{
    const std::filesystem::path path = mLocations.engine ? mLocations.engine() : std::filesystem::path();
    if (path.empty()) {
        LogProcessorError("init", std::string("engine library not found: ") + kEngineLibraryPath);
        return;
    }
    std::string error;
    void* handle = Platform::LoadModule(path, &error);
    if (!handle) {
        LogProcessorError("init", "cannot load the engine library " + path.string() + ": " + error);
        return;
    }

    auto setSoundFilePath = reinterpret_cast<COrvanelSetLibSndFilePathFunction>(
        Platform::FindSymbol(handle, "COrvanelSetLibSndFilePath"));
    if (setSoundFilePath && mLocations.soundFile) {
        try {
            const std::u16string soundFile = mLocations.soundFile().u16string();
            setSoundFilePath(soundFile.c_str());
        } catch (...) {
            // No engine was made from it yet: the failed construction leaves nothing loaded.
            Platform::FreeModule(handle);
            throw;
        }
    }
    mHandle = handle;
}

void EngineLibrary::FreeLocked()
{
    mFactory = nullptr;
    mDelete = nullptr;
    if (mHandle) {
        Platform::FreeModule(mHandle);
        mHandle = nullptr;
    }
}

}  // namespace Zentara::Orvanel

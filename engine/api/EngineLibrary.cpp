#include "api/EngineLibrary.h"

#include <mutex>
#include <new>
#include <typeinfo>

#include "api/COrvanelWorker.h"
#include "api/Utf16.h"
#include "catalogue/ParameterNameIndex.h"
#include "timbre/TimbreTextKeys.h"
#include "waves/SndFileLibrary.h"

namespace Orvanel {

namespace {

// Guards the count, the sound-file binding and the name index against callers
// that create and delete engines on several threads at once.
std::mutex libraryLock;
std::int32_t engineInstanceCount = 0;

constexpr char kBuildId[] = "Build 50 " __DATE__ " " __TIME__;

void ReleaseProcessResources()
{
    UnbindSoundFileLibrary();
    FreeParameterNameIndex();
    FreeTimbreTextKeyIndexes();
}

}  // namespace

const char* EngineBuildId() { return kBuildId; }

COrvanel* CreateEngine(std::int32_t version)
{
    if (version != kEngineInterfaceVersion)
        return nullptr;
    std::lock_guard<std::mutex> guard(libraryLock);
    if (engineInstanceCount == 0) {
        BindSoundFileLibrary();
        BuildParameterNameIndex();
        BuildTimbreTextKeyIndexes();   // SetState may read a text before the worker runs
    }
    ++engineInstanceCount;
    COrvanelWorker* engine = nullptr;
    try {
        engine = new COrvanelWorker();
    } catch (const std::bad_alloc&) {
        engine = nullptr;  // memory exhausted: reported as no engine
    }
    if (engine == nullptr || engine->WorkerStartFailed()) {
        // No thread would ever acknowledge this engine: discard it, report null.
        if (engine != nullptr) {
            engine->Detach();
            delete engine;
        }
        if (--engineInstanceCount == 0)
            ReleaseProcessResources();
        return nullptr;
    }
    return engine;
}

void DeleteEngine(COrvanel* engine)
{
    if (engine == nullptr || typeid(*engine) != typeid(COrvanelWorker))
        return;
    std::lock_guard<std::mutex> guard(libraryLock);
    engine->Detach();
    delete static_cast<COrvanelWorker*>(engine);
    if (--engineInstanceCount == 0)
        ReleaseProcessResources();
}

void SetSoundFileLibraryPathUtf16(const char16_t* path)
{
    std::lock_guard<std::mutex> guard(libraryLock);
    SetSoundFileLibraryPath(Utf16ToUtf8(path));
}

std::int32_t EngineInstanceCount()
{
    std::lock_guard<std::mutex> guard(libraryLock);
    return engineInstanceCount;
}

}  // namespace Orvanel

#pragma once
// The engine library COrvanelWin64, shared by every processor of this module.
// It is loaded with the first processor and freed with the last one.

#include "COrvanel.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>

namespace Zentara::Orvanel {

class EngineLibrary {
public:
    // Where the library and the sound-file library are; the module's instance looks
    // them up in its resource folders.
    struct Locations {
        std::function<std::filesystem::path()> engine;      // empty: not found
        std::function<std::filesystem::path()> soundFile;   // throws when not found
    };

    // The module's one instance.
    static EngineLibrary& Instance();

    explicit EngineLibrary(Locations locations);
    ~EngineLibrary();
    EngineLibrary(const EngineLibrary&) = delete;
    EngineLibrary& operator=(const EngineLibrary&) = delete;

    // Counts one more live processor and makes its engine: loads the library when it
    // is not loaded, then creates an engine of interface version 50. Answers null
    // when the library is missing or makes no engine (the failure is logged); the
    // processor still counts as live. Throws when the sound-file library cannot be
    // located; nothing is then counted and a library loaded by this call is freed.
    COrvanel* Acquire();

    // Frees the engine (null allowed) and uncounts one processor; the last one frees
    // the library. Every Acquire that returned, with or without an engine, is matched
    // by exactly one Release.
    void Release(COrvanel* engine);

    bool IsLoaded() const;
    std::int32_t LiveCount() const;

private:
    void LoadLocked();
    void FreeLocked();

    // Guards everything below: loading, counting, resolving, freeing, and the calls
    // of the engine's factory and delete, which must not overlap.
    const Locations mLocations;
    mutable std::mutex mMutex;
    void* mHandle = nullptr;
    std::int32_t mLiveCount = 0;
    COrvanelFactoryFunction mFactory = nullptr;
    COrvanelDeleteFunction mDelete = nullptr;
};

}  // namespace Zentara::Orvanel

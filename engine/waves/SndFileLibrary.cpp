/*
 * Keeps the library path, the loaded module and the table of bound function pointers as file-level
 * state shared by every caller. BindSoundFileLibrary loads the module only when none is held and a
 * path is set, then fills the table by name; UnbindSoundFileLibrary empties the table before
 * freeing the module.
 */
#include "waves/SndFileLibrary.h"

#include "platform/Platform.h"

namespace Orvanel {

namespace {

std::string libraryPath;
Zentara::Platform::ModuleHandle libraryHandle = nullptr;
SndFileFunctions functions;

template <typename Function>
void Bind(Function& slot, const char* name)
{
    // The lookup result is stored as returned, so each pointer is set independently of the others.
    slot = reinterpret_cast<Function>(Zentara::Platform::FindSymbol(libraryHandle, name));
}

}  // namespace

const SndFileFunctions& SoundFileFunctions() { return functions; }

void SetSoundFileLibraryPath(std::string utf8Path) { libraryPath = std::move(utf8Path); }

std::string SoundFileLibraryPath() { return libraryPath; }

void BindSoundFileLibrary()
{
    // A module already held is not reloaded; a later path change takes effect only after an
    // unbind.
    if (libraryHandle == nullptr) {
        if (libraryPath.empty())
            return;
        libraryHandle = Zentara::Platform::LoadModule(std::filesystem::path(libraryPath));
        if (libraryHandle == nullptr)
            return;
    }
    Bind(functions.open, kSndFileFunctionNames[0]);
    Bind(functions.readFramesFloat, kSndFileFunctionNames[1]);
    Bind(functions.close, kSndFileFunctionNames[2]);
    Bind(functions.command, kSndFileFunctionNames[3]);
    Bind(functions.getChunkIterator, kSndFileFunctionNames[4]);
    Bind(functions.getChunkSize, kSndFileFunctionNames[5]);
    Bind(functions.getChunkData, kSndFileFunctionNames[6]);
}

void UnbindSoundFileLibrary()
{
    functions = SndFileFunctions{};
    if (libraryHandle != nullptr) {
        Zentara::Platform::FreeModule(libraryHandle);
        libraryHandle = nullptr;
    }
}

bool SoundFileLibraryLoaded() { return libraryHandle != nullptr; }

}  // namespace Orvanel

// The entry points of the engine library: plain C exports and the same
// operations as static members of COrvanel.

#include "COrvanel.h"
#include "api/EngineLibrary.h"

extern "C" {

// Each C export forwards to the matching function in namespace Orvanel, so these six names only
// fix the exported interface.
ORVANEL_ENGINE_API const char* COrvanelBuildId() { return Orvanel::EngineBuildId(); }
ORVANEL_ENGINE_API COrvanel* COrvanelFactory(std::int32_t version) { return Orvanel::CreateEngine(version); }
ORVANEL_ENGINE_API void COrvanelDelete(COrvanel* engine) { Orvanel::DeleteEngine(engine); }
// The path arrives as UTF-16 text and is passed through unchanged.
ORVANEL_ENGINE_API void COrvanelSetLibSndFilePath(const char16_t* path) { Orvanel::SetSoundFileLibraryPathUtf16(path); }
// Initialize and finalize are empty, so calling them, in any order or not at all, has no effect.
ORVANEL_ENGINE_API void COrvanelInitialize() {}
ORVANEL_ENGINE_API void COrvanelFinalize() {}

}

// The static members repeat the C exports and call the same functions, so both routes reach one
// shared library state.
const char* COrvanel::COrvanelBuildId() { return Orvanel::EngineBuildId(); }
COrvanel* COrvanel::COrvanelFactory(std::int32_t version) { return Orvanel::CreateEngine(version); }
void COrvanel::COrvanelDelete(COrvanel* engine) { Orvanel::DeleteEngine(engine); }
void COrvanel::COrvanelSetLibSndFilePath(const char16_t* path) { Orvanel::SetSoundFileLibraryPathUtf16(path); }
void COrvanel::COrvanelInitialize() {}
void COrvanel::COrvanelFinalize() {}

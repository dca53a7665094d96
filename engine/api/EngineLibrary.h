#pragma once
// Process-wide state of the engine library behind the exported functions: the
// count of engines made by the factory, the sound-file library binding and the
// parameter name index. Every function here runs on the caller's control
// threads and is serialised by one library lock (never taken on the audio path).

#include <cstdint>

#include "COrvanel.h"

namespace Orvanel {

const char* EngineBuildId();
COrvanel* CreateEngine(std::int32_t version);
void DeleteEngine(COrvanel* engine);
void SetSoundFileLibraryPathUtf16(const char16_t* path);

std::int32_t EngineInstanceCount();

}  // namespace Orvanel

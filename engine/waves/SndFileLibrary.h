#pragma once
// Run-time binding of the sound-file library (libsndfile). The module is loaded
// by path with the first engine and unloaded after the last; functions are
// bound by name, each null when the module lacks it. The pointers change only
// while no engine (and so no worker thread) exists, so readers need no guard.

#include <sndfile.h>

#include <string>

namespace Orvanel {

struct SndFileFunctions {
    // Opens by UTF-8 path; stands in for the wide-character open, which this
    // platform's libsndfile lacks.
    SNDFILE* (*open)(const char* path, int mode, SF_INFO* info) = nullptr;
    sf_count_t (*readFramesFloat)(SNDFILE* file, float* frames, sf_count_t count) = nullptr;
    int (*close)(SNDFILE* file) = nullptr;
    int (*command)(SNDFILE* file, int command, void* data, int size) = nullptr;
    SF_CHUNK_ITERATOR* (*getChunkIterator)(SNDFILE* file, const SF_CHUNK_INFO* info) = nullptr;
    int (*getChunkSize)(const SF_CHUNK_ITERATOR* iterator, SF_CHUNK_INFO* info) = nullptr;
    int (*getChunkData)(const SF_CHUNK_ITERATOR* iterator, SF_CHUNK_INFO* info) = nullptr;
};

// Names in binding order, matching the members above.
inline constexpr const char* kSndFileFunctionNames[7] = {
    "sf_open", "sf_readf_float", "sf_close", "sf_command",
    "sf_get_chunk_iterator", "sf_get_chunk_size", "sf_get_chunk_data"};

// The bound functions (all null while unbound).
const SndFileFunctions& SoundFileFunctions();

// Stores the path used by the next bind (UTF-8). Control threads only.
void SetSoundFileLibraryPath(std::string utf8Path);
std::string SoundFileLibraryPath();

// Loads the module at the stored path unless one is loaded, then binds the
// seven functions; a failed load leaves the pointers as they were (null).
void BindSoundFileLibrary();
// Clears every pointer, then unloads the module.
void UnbindSoundFileLibrary();
bool SoundFileLibraryLoaded();

}  // namespace Orvanel

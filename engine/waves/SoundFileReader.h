#pragma once
// Reading sample files into cached wave records through the run-time bound
// sound-file library, with the loop and length settings of the optional "ORVL"
// chunk (the earlier instrument's 1,536-byte sound-file header). Worker thread only.

#include <cstdint>

#include "waves/SndFileLibrary.h"
#include "waves/WaveRecord.h"

namespace Orvanel {

inline constexpr std::uint32_t kOrvlChunkBytes = 1536;

// What the "ORVL" header says about a file of `frameCount` frames.
struct OrvlSettings {
    bool refused = false;          // the header gives no sample rate: the file is refused
    std::int64_t frameLimit = 0;   // 0 = no limit, else the number of frames to keep
    std::int64_t loopEnd = 0;
    std::int64_t loopLength = 0;
};

// The number of frames read of a file that reports `reported` frames of `channels`
// channels: at most 2^32 - 12, and small enough that every sample index fits 63 bits.
std::int64_t SoundFileFrameLimit(std::int64_t reported, std::int64_t channels);

// Decodes the 1,536 bytes of an "ORVL" chunk (768 big-endian 16-bit words).
// `frameCount` is the file's frame count before the limit.
OrvlSettings DecodeOrvlHeader(const unsigned char* bytes, std::int64_t frameCount);

// Whether `text` is well-formed UTF-8 (no overlong forms, surrogates or values above
// U+10FFFF).
bool IsValidUtf8(const char* text);

// Returns the record of `path` (NUL-terminated UTF-8) with one more `users`
// reference, reading the file when no record holds it. A file that cannot be read
// gives the silent default record (no frames, mono, 48 kHz, no loop) under that path.
// Null only when memory is short even for the silent default.
WaveRecord* LoadSoundFile(WaveRecordList& list, const SndFileFunctions& api, const char* path);

}  // namespace Orvanel

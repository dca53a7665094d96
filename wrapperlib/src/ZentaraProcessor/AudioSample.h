#pragma once
// The reference to a sample file that audio-sample data parameters hold, and
// its serialised form (the bytes of the data parameter).

#include <cstdint>
#include <string>

namespace Zentara::WrapperLib {

struct AudioSample {
    static constexpr std::size_t kPathCapacity = 256; // NUL-terminated, at most 255 characters

    AudioSample();
    // The path is cut to 255 characters; the folder index is -1.
    AudioSample(const std::string& path, std::int32_t kind);

    char mPath[kPathCapacity];
    std::int64_t mPathLength = 0;
    std::int32_t mKind = -1;        // -1 empty reference, 0 written by the sample manager
    std::int32_t mFolderIndex = -1; // -1: not relative to a registered folder
};

namespace ISamplesManager {

// Little-endian: path length (64-bit), the path bytes, kind, folder index (32-bit each).
std::string AudioSampleToString(const AudioSample& sample);
// An empty or unreadable block gives the empty reference (unreadable ones are logged).
AudioSample AudioSampleFromString(const std::string& bytes);

} // namespace ISamplesManager

} // namespace Zentara::WrapperLib

/*
 * Builds sample references and converts them to and from the byte block that an audio-sample data
 * parameter stores. The constructor copies a path into the fixed buffer, leaving room for a
 * terminating zero. AudioSampleToString writes the length, path, kind and folder index
 * little-endian through Put. AudioSampleFromString reads them back through Get and falls back to
 * the empty reference when any size doesn't fit.
 */
#include "AudioSample.h"

#include "basictools/CLog.h"

#include <algorithm>
#include <cstring>

namespace Zentara::WrapperLib {

AudioSample::AudioSample()
{
    // Zeroing the whole buffer first keeps any shorter copied path NUL-terminated, because the
    // path constructor delegates here before copying.
    std::memset(mPath, 0, sizeof mPath);
}

AudioSample::AudioSample(const std::string& path, std::int32_t kind) : AudioSample()
{
    // At most 255 bytes are copied, so a 300-character path keeps its first 255 and the last byte
    // stays zero.
    const std::size_t length = std::min(path.size(), kPathCapacity - 1);
    std::memcpy(mPath, path.data(), length);
    mPathLength = static_cast<std::int64_t>(length);
    mKind = kind;
}

namespace ISamplesManager {

namespace {

template <class T>
void Put(std::string& out, T value)
{
    // Bytes go out lowest first from an unsigned copy; an int32 of 0x0102 writes 02 01 00 00.
    auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i, bits >>= 8)
        out.push_back(static_cast<char>(bits & 0xFF));
}

template <class T>
bool Get(const std::string& in, std::size_t& pos, T& value)
{
    // Comparing the remaining bytes, rather than pos plus the size, avoids overflow; pos must not
    // exceed the size.
    if (in.size() - pos < sizeof(T))
        return false;
    std::make_unsigned_t<T> bits = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i)
        bits |= static_cast<std::make_unsigned_t<T>>(static_cast<unsigned char>(in[pos + i])) << (8 * i);
    pos += sizeof(T);
    value = static_cast<T>(bits);
    return true;
}

} // namespace

std::string AudioSampleToString(const AudioSample& sample)
{
    std::string out;
    // The block is 8 + length + 4 + 4 bytes, so an empty path gives 16 bytes.
    const auto length = static_cast<std::size_t>(std::clamp<std::int64_t>(sample.mPathLength, 0, 255));
    out.reserve(16 + length);
    Put<std::int64_t>(out, static_cast<std::int64_t>(length));
    out.append(sample.mPath, length);
    Put<std::int32_t>(out, sample.mKind);
    Put<std::int32_t>(out, sample.mFolderIndex);
    return out;
}

AudioSample AudioSampleFromString(const std::string& bytes)
{
    AudioSample sample;
    if (bytes.empty())
        return sample;
    std::size_t pos = 0;
    std::int64_t length = 0;
    // Reading into a separate object means a half-read block never reaches the caller.
    AudioSample read;
    bool ok = Get(bytes, pos, length) && length >= 0 && length <= 255 &&
              bytes.size() - pos >= static_cast<std::size_t>(length);
    if (ok) {
        std::memcpy(read.mPath, bytes.data() + pos, static_cast<std::size_t>(length));
        pos += static_cast<std::size_t>(length);
        read.mPathLength = length;
        ok = Get(bytes, pos, read.mKind) && Get(bytes, pos, read.mFolderIndex);
    }
    if (!ok) {
        ZLOG("samples", kLogError, "[AudioSample]: Unable to deserialize audio sample data");
        return sample;
    }
    return read;
}

} // namespace ISamplesManager

} // namespace Zentara::WrapperLib

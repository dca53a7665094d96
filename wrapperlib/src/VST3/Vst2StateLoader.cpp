/*
 * Recognises a host state in the VST2 layout, optionally behind a wrapper header carrying a bypass
 * flag, and extracts its plug-in id, container kind and chunk. TryLoadVst2State peeks four bytes,
 * rewinds and hands the rest to ParseVst2State, which walks big-endian fields through a
 * bounds-checked Reader. A short read or unknown magic yields no value.
 */
#include "Vst2StateLoader.h"

#include "HostStateStream.h"

namespace Zentara::WrapperLib {

namespace {

constexpr std::uint32_t FourCC(const char (&text)[5])
{
    // Packs the characters big-endian with the first one in the top byte, so the constants compare
    // directly with values ReadUInt32 returns.
    return (std::uint32_t(std::uint8_t(text[0])) << 24) | (std::uint32_t(std::uint8_t(text[1])) << 16) |
           (std::uint32_t(std::uint8_t(text[2])) << 8) | std::uint32_t(std::uint8_t(text[3]));
}

constexpr std::uint32_t kVstWrapperMagic = FourCC("VstW");
constexpr std::uint32_t kContainerMagic = FourCC("CcnK");
constexpr std::uint32_t kBankChunkMagic = FourCC("FBCh");
constexpr std::uint32_t kProgramChunkMagic = FourCC("FPCh");
constexpr std::uint32_t kBankMagic = FourCC("FxBk");
constexpr std::uint32_t kProgramMagic = FourCC("FxCk");

// Big-endian reads over a byte range that never go past its end.
class Reader {
public:
    explicit Reader(std::string_view bytes) : mBytes(bytes) {}

    bool ReadUInt32(std::uint32_t& value)
    {
        // Comparing the remaining length instead of adding to the position keeps a huge count from
        // wrapping past the check; a failed read leaves the position unchanged.
        if (mBytes.size() - mPosition < 4)
            return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value = (value << 8) | std::uint8_t(mBytes[mPosition++]);
        return true;
    }
    bool Skip(std::size_t count)
    {
        if (mBytes.size() - mPosition < count)
            return false;
        mPosition += count;
        return true;
    }
    bool ReadBytes(std::size_t count, std::string& out)
    {
        if (mBytes.size() - mPosition < count)
            return false;
        out.assign(mBytes.substr(mPosition, count));
        mPosition += count;
        return true;
    }

private:
    std::string_view mBytes;
    std::size_t mPosition = 0;
};

} // namespace

std::optional<Vst2State> ParseVst2State(std::string_view bytes)
{
    Reader in(bytes);
    Vst2State state;
    std::uint32_t magic = 0;
    if (!in.ReadUInt32(magic))
        return std::nullopt;
    if (magic == kVstWrapperMagic) {
        std::uint32_t headerSize = 0, version = 0, bypass = 0;
        // headerSize counts the version and bypass fields, so anything past their 8 bytes is
        // skipped before the container magic; a size under 8 would make headerSize - 8 wrap.
        if (!in.ReadUInt32(headerSize) || headerSize < 8 || !in.ReadUInt32(version) || !in.ReadUInt32(bypass) ||
            !in.Skip(headerSize - 8) || !in.ReadUInt32(magic))
            return std::nullopt;
        state.bypassed = bypass != 0;
    }
    std::uint32_t byteSize = 0, version = 0, fxId = 0, fxVersion = 0, count = 0;
    // byteSize, version, fxVersion and count are read only to move past them.
    if (magic != kContainerMagic || !in.ReadUInt32(byteSize) || !in.ReadUInt32(state.fxMagic) ||
        !in.ReadUInt32(version) || !in.ReadUInt32(fxId) || !in.ReadUInt32(fxVersion) || !in.ReadUInt32(count))
        return std::nullopt;
    state.fxId = static_cast<std::int32_t>(fxId);

    std::uint32_t chunkSize = 0;
    switch (state.fxMagic) {
    case kBankChunkMagic:
        // currentProgram and the reserved bytes
        if (!in.Skip(4 + 124) || !in.ReadUInt32(chunkSize) || !in.ReadBytes(chunkSize, state.chunk))
            return std::nullopt;
        return state;
    case kProgramChunkMagic:
        // the program name
        if (!in.Skip(28) || !in.ReadUInt32(chunkSize) || !in.ReadBytes(chunkSize, state.chunk))
            return std::nullopt;
        return state;
    // Plain banks and programs carry no chunk: the state is returned with an empty chunk.
    case kBankMagic:
    case kProgramMagic:
        return state;
    default:
        return std::nullopt;
    }
}

std::optional<Vst2State> TryLoadVst2State(Steinberg::IBStream* stream)
{
    // Most states are bare archives: look at the first four bytes before reading the rest.
    Steinberg::int64 position = 0;
    stream->tell(&position);
    char head[4] = {};
    Steinberg::int32 read = 0;
    if (stream->read(head, 4, &read) != Steinberg::kResultOk || read != 4)
        return std::nullopt;
    std::uint32_t magic = 0;
    Reader(std::string_view(head, 4)).ReadUInt32(magic);
    if (magic != kVstWrapperMagic && magic != kContainerMagic)
        return std::nullopt;
    // Rewinds so the magic read above is again the first of the bytes ParseVst2State parses.
    stream->seek(position, Steinberg::IBStream::kIBSeekSet, nullptr);
    std::string bytes;
    if (!ReadRemainingBytes(stream, bytes))
        return std::nullopt;
    return ParseVst2State(bytes);
}

} // namespace Zentara::WrapperLib

/*
 * Moves PresetData text archives through a VST3 IBStream. Writing is a single write of
 * WriteArchive's text. Reading first measures the rest of the stream with tell and a seek to the
 * end, seeks back, refuses anything over the size cap, then reads it in one call and parses it.
 * StreamStartsWithArchive peeks at kTextArchiveSignature and restores the position.
 * SeekToVst3State reads everything ahead, then seeks to the signature's offset from where it
 * started.
 */
#include "HostStateStream.h"

#include "basictools/CLog.h"
#include "basictools/SharedKeys.h"

#include <algorithm>
#include <stdexcept>

using namespace Steinberg;

namespace Zentara::WrapperLib {

using JuceZentaraLib::PresetData;

namespace {

// Bytes from the current position to the end; -1 when the stream cannot tell.
int64 RemainingLength(IBStream* stream, int64& position)
{
    position = 0;
    int64 end = 0;
    if (stream->tell(&position) != kResultOk || stream->seek(0, IBStream::kIBSeekEnd, &end) != kResultOk)
        return -1;
    stream->seek(position, IBStream::kIBSeekSet, nullptr);
    // Position 10 with end 110 gives 100; an end before the position gives -1.
    return end >= position ? end - position : -1;
}

} // namespace

bool WritePresetData(PresetData& record, IBStream* stream)
{
    const std::string text = PresetData::WriteArchive(record);
    int32 written = 0;
    // IBStream::write takes a non-const buffer even though it only reads from it, hence the
    // const_cast.
    const tresult result = stream->write(const_cast<char*>(text.data()), static_cast<int32>(text.size()), &written);
    if (result != kResultOk || written != static_cast<int32>(text.size())) {
        ZLOG("preset", kLogError, "error while writing in IBstream");
        return false;
    }
    return true;
}

bool ReadRemainingBytes(IBStream* stream, std::string& bytes)
{
    bytes.clear();
    int64 position = 0;
    const int64 length = RemainingLength(stream, position);
    // A negative length or one over 256 MiB is refused before anything is allocated.
    if (length < 0 || static_cast<std::uint64_t>(length) > kMaxHostStateSize) {
        ZLOG("preset", kLogError, "error while reading in IBstream");
        return false;
    }
    bytes.resize(static_cast<std::size_t>(length));
    int32 read = 0;
    // With nothing remaining the read is skipped and the answer is true with empty bytes. A short
    // read still answers true.
    if (length > 0 && (stream->read(bytes.data(), static_cast<int32>(length), &read) != kResultOk || read != length)) {
        ZLOG("preset", kLogError, "error while reading in IBstream");
        // The clamp keeps a negative or oversized count from the failed read within 0..length.
        bytes.resize(static_cast<std::size_t>(std::clamp<int64>(read, 0, length)));
    }
    return true;
}

PresetData ReadPresetData(IBStream* stream)
{
    std::string bytes;
    if (!ReadRemainingBytes(stream, bytes))
        throw std::runtime_error("host state stream cannot be read");
    return PresetData::ReadArchive(bytes);
}

bool StreamStartsWithArchive(IBStream* stream)
{
    int64 position = 0;
    const int64 length = RemainingLength(stream, position);
    bool starts = false;
    // Needs strictly more bytes than the signature, so a stream holding only the signature answers
    // false.
    if (length > static_cast<int64>(kTextArchiveSignature.size())) {
        char head[32] = {};
        int32 read = 0;
        const int32 wanted = static_cast<int32>(kTextArchiveSignature.size());
        starts = stream->read(head, wanted, &read) == kResultOk && read == wanted &&
                 std::string_view(head, static_cast<std::size_t>(read)) == kTextArchiveSignature;
    }
    // Seeks back whether or not a read happened, so callers can go on reading from the same place.
    stream->seek(position, IBStream::kIBSeekSet, nullptr);
    return starts;
}

std::size_t FindHostStateOffset(std::string_view bytes, bool& found)
{
    const std::size_t first = bytes.find(kTextArchiveSignature);
    found = first != std::string_view::npos;
    if (!found)
        return 0;
    // The search restarts one byte past the first hit. Hits at 0 and 500 give 500; a single hit at
    // 40 gives 40.
    const std::size_t second = bytes.find(kTextArchiveSignature, first + 1);
    return second != std::string_view::npos ? second : first;
}

void SeekToVst3State(IBStream* stream)
{
    int64 position = 0;
    stream->tell(&position);
    std::string bytes;
    // A failed read leaves bytes empty, so no signature is found and the offset is 0.
    ReadRemainingBytes(stream, bytes);
    bool found = false;
    const std::size_t offset = FindHostStateOffset(bytes, found);
    if (!found)
        ZLOG("preset", kLogError, "No VST3 State found in IBstream");
    // The offset is measured from the bytes read at position, so adding it to position lands on
    // the signature; with none found the stream returns to position.
    stream->seek(position + static_cast<int64>(offset), IBStream::kIBSeekSet, nullptr);
}

} // namespace Zentara::WrapperLib

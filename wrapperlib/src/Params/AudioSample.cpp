/*
 * AudioSample keeps its path in a fixed 256-byte NUL-padded buffer plus an explicit length. The
 * samples manager converts a record to and from a byte string laid out as a Boost portable binary
 * archive. Writing always uses least-significant-first integers and version 10. Reading checks the
 * signature and version, honours a big-endian flags byte, skips the class header and fills the
 * sample field by field, so a failure leaves the remaining fields at their defaults. Reader errors
 * are ArchiveError, caught and logged by AudioSampleFromString.
 */
#include "AudioSample.h"

#include "basictools/CLog.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <stdexcept>

namespace Zentara::WrapperLib {

AudioSample::AudioSample()
{
    // Zeroing every byte makes GetPath return "" and gives operator==, which compares all 256
    // bytes, a defined padding.
    std::memset(path, 0, sizeof path);
}

AudioSample::AudioSample(std::string_view text, std::int32_t stateValue) : AudioSample()
{
    SetPath(text);
    state = stateValue;
}

void AudioSample::SetPath(std::string_view text)
{
    // Clearing first keeps the tail after a shorter new path zero, since equality and the archive
    // both use the whole buffer.
    std::memset(path, 0, sizeof path);
    // Longer text is cut at 255 bytes so the last byte stays NUL; e.g. a 300-byte path keeps its
    // first 255 bytes and pathLength 255.
    const std::size_t length = std::min(text.size(), kMaxPathLength);
    std::memcpy(path, text.data(), length);
    pathLength = static_cast<std::int64_t>(length);
}

std::string AudioSample::GetPath() const
{
    // The text ends at the first NUL, not at pathLength; with no NUL at all, the whole 256 bytes
    // are returned.
    const char* end = static_cast<const char*>(std::memchr(path, 0, sizeof path));
    return std::string(path, end != nullptr ? end : path + sizeof path);
}

bool AudioSample::operator==(const AudioSample& other) const
{
    // All 256 buffer bytes take part, so equal visible paths with different padding compare
    // unequal.
    return std::memcmp(path, other.path, sizeof path) == 0 && pathLength == other.pathLength &&
           state == other.state && fileIndex == other.fileIndex;
}

ISamplesManager::~ISamplesManager()
{
    // A listener may leave the set while it is told.
    const std::set<IListener*> listeners = mListeners;
    for (IListener* listener : listeners)
        listener->SamplesManagerDestroyed(this);
    mListeners.clear();
}

namespace {

// The archive header is the signature length and text, the library version, then one flags byte.
constexpr std::string_view kSignature = "serialization::archive";
constexpr std::int64_t kLibraryVersion = 10;
// Only this flags value switches reading to big-endian; any other value, including the 0 written
// here, means least significant byte first.
constexpr unsigned char kBigEndianFlags = 0x40;

// Widths of the archive's integers, in magnitude bytes.
constexpr int kSizeWidth = 8;
// The widths bound how many magnitude bytes a reader accepts, e.g. at most 2 for a version and 4
// for an int32.
constexpr int kVersionWidth = 2;
constexpr int kInt32Width = 4;
constexpr int kInt64Width = 8;

// The errors the archive library itself reports, with its texts.
class ArchiveError : public std::exception {
public:
    // Keeps the pointer, not a copy; every construction here passes a string literal.
    explicit ArchiveError(const char* text) : mText(text) {}
    const char* what() const noexcept override { return mText; }

private:
    const char* mText;
};

// A signed size byte n, then |n| magnitude bytes, least significant first; a
// negative value has the size byte -n.
void PutInteger(std::string& out, std::int64_t value)
{
    // Zero is the single size byte 0 with no magnitude bytes.
    if (value == 0) {
        out.push_back('\0');
        return;
    }
    const bool negative = value < 0;
    // Negating in unsigned arithmetic also covers INT64_MIN, whose magnitude 2^63 has no signed
    // form.
    std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    char bytes[8];
    int size = 0;
    do {
        bytes[size++] = static_cast<char>(magnitude & 0xFF);
        magnitude >>= 8;
    } while (magnitude != 0);
    // E.g. 300 is written 02 2C 01, and -1 is written FF 01, the size byte -1 stored as 0xFF.
    out.push_back(static_cast<char>(negative ? -size : size));
    out.append(bytes, static_cast<std::size_t>(size));
}

class Reader {
public:
    explicit Reader(std::string_view bytes) : mBytes(bytes) {}

    unsigned char Byte()
    {
        if (mPos >= mBytes.size())
            throw ArchiveError("input stream error");
        return static_cast<unsigned char>(mBytes[mPos++]);
    }

    std::int64_t Integer(int width)
    {
        // The size byte is signed: its sign is the value's sign and its absolute value the count
        // of magnitude bytes.
        const auto sizeByte = static_cast<signed char>(Byte());
        if (sizeByte == 0)
            return 0;
        const bool negative = sizeByte < 0;
        const int size = negative ? -sizeByte : sizeByte;
        // A count above the field's width is refused, which also keeps the 8-byte buffer in
        // bounds, since no width exceeds 8.
        if (size > width)
            throw ArchiveError("integer cannot be represented");
        unsigned char bytes[8];
        for (int i = 0; i < size; ++i)
            bytes[i] = Byte();
        // Big-endian archives store the magnitude most significant byte first; reversing gives the
        // order the loop below assumes.
        if (mBigEndian)
            std::reverse(bytes, bytes + size);
        std::uint64_t magnitude = 0;
        // Built from the last byte down, e.g. bytes 2C 01 give 0x012C = 300.
        for (int i = size - 1; i >= 0; --i)
            magnitude = (magnitude << 8) | bytes[i];
        return static_cast<std::int64_t>(negative ? 0 - magnitude : magnitude);
    }

    void SetBigEndian(bool bigEndian) { mBigEndian = bigEndian; }

private:
    std::string_view mBytes;
    std::size_t mPos = 0;
    bool mBigEndian = false;
};

void ReadRecord(std::string_view bytes, AudioSample& sample)
{
    Reader in(bytes);
    // A block with another signature length fails before any signature byte is compared.
    const std::int64_t signatureLength = in.Integer(kSizeWidth);
    if (signatureLength != static_cast<std::int64_t>(kSignature.size()))
        throw ArchiveError("invalid signature");
    for (char expected : kSignature)
        if (static_cast<char>(in.Byte()) != expected)
            throw ArchiveError("invalid signature");
    // Versions above 10 are refused; lower ones are read with the same layout.
    if (in.Integer(kVersionWidth) > kLibraryVersion)
        throw ArchiveError("unsupported version");
    in.SetBigEndian(in.Byte() == kBigEndianFlags);
    in.Integer(kInt32Width);   // tracking flag of the class
    in.Integer(kInt32Width);   // class version
    // Exactly 256 raw bytes fill the buffer. A block that ends inside the path leaves the bytes
    // read so far and zeros after them.
    for (char& c : sample.path)
        c = static_cast<char>(in.Byte());
    sample.pathLength = in.Integer(kInt64Width);
    sample.state = static_cast<std::int32_t>(in.Integer(kInt32Width));
    sample.fileIndex = static_cast<std::int32_t>(in.Integer(kInt32Width));
}

} // namespace

std::string ISamplesManager::AudioSampleToString(const AudioSample& sample)
{
    std::string out;
    // The 29 header bytes are 2 for the signature length, 22 of signature, 2 for version 10, the
    // flags byte and two one-byte zeros. The three trailing integers take 3 to 19 bytes.
    out.reserve(29 + AudioSample::kPathCapacity + 19);
    PutInteger(out, static_cast<std::int64_t>(kSignature.size()));
    out.append(kSignature);
    PutInteger(out, kLibraryVersion);
    out.push_back('\0');   // flags: integers least significant byte first
    PutInteger(out, 0);    // tracking: never tracked
    PutInteger(out, 0);    // class version
    // The whole buffer, padding included, is written, so the block length does not depend on the
    // path text.
    out.append(sample.path, AudioSample::kPathCapacity);
    PutInteger(out, sample.pathLength);
    PutInteger(out, sample.state);
    PutInteger(out, sample.fileIndex);
    return out;
}

AudioSample ISamplesManager::AudioSampleFromString(std::string_view bytes)
{
    AudioSample sample;
    // A leading 0 would be a signature length of 0, which never matches. Such a block means "no
    // sample" and is not logged.
    if (bytes.empty() || bytes.front() == '\0')
        return sample;
    try {
        ReadRecord(bytes, sample);
    } catch (const ArchiveError& e) {
        // In both handlers, the fields filled before the failure are kept.
        ZLOG("parameters", kLogError, "[AudioSample]: Unable to deserialize audio sample data, boost exception: ",
             e.what());
    } catch (const std::exception& e) {
        ZLOG("parameters", kLogError, "[AudioSample]: Unable to deserialize audio sample data with error : ",
             e.what());
    }
    return sample;
}

} // namespace Zentara::WrapperLib

/*
 * Produces and parses the token stream of the preset text archive. The writer appends tokens to
 * one string, puts a single space before every token but the first, and writes each class preamble
 * once per archive. The reader walks a borrowed view with a byte offset and bounds each number
 * while reading its digits. It throws ArchiveError naming the offset at the first bad token. Its
 * constructor consumes the header and records the library version, which later decides whether
 * collection headers carry an item version.
 */
#include "Preset/TextArchive.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace Zentara::JuceZentaraLib {

namespace {

bool IsArchiveSpace(char c) noexcept
{
    // The characters a stream's number extraction skips in the "C" locale.
    return c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

constexpr std::size_t Index(ArchiveClass type) noexcept { return static_cast<std::size_t>(type); }

} // namespace

// ---------------------------------------------------------------------------- writer

TextArchiveWriter::TextArchiveWriter()
{
    WriteText(kArchiveSignature);
    WriteUnsigned(kArchiveLibraryVersion);
}

void TextArchiveWriter::BeginToken()
{
    if (!text_.empty())
        text_.push_back(' ');
}

void TextArchiveWriter::WriteSigned(std::int64_t value)
{
    BeginToken();
    // 24 bytes hold any 64-bit number: at most 20 digits plus a sign.
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
}

void TextArchiveWriter::WriteUnsigned(std::uint64_t value)
{
    BeginToken();
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    text_.append(buffer, result.ptr);
}

void TextArchiveWriter::WriteFloat(float value)
{
    // Infinities and NaN become 0 because ReadFloat refuses them.
    if (!std::isfinite(value))
        value = 0.0f;
    BeginToken();
    // to_chars with a precision formats as printf's "%.8g" does in the "C" locale.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 8);
    text_.append(buffer, result.ptr);
}

void TextArchiveWriter::WriteText(std::string_view text)
{
    WriteUnsigned(text.size());
    // Exactly one space separates the length from the bytes, even for an empty text, because
    // ReadText steps over a single separator and the bytes may themselves start with a space.
    text_.push_back(' ');
    text_.append(text);
}

void TextArchiveWriter::WriteClassPreamble(ArchiveClass type, unsigned version)
{
    // A second object of the same class in this archive gets no preamble; the reader reuses the
    // version it remembered.
    if (written_.test(Index(type)))
        return;
    written_.set(Index(type));
    WriteUnsigned(0);   // never tracked: no object ids follow
    WriteUnsigned(version);
}

void TextArchiveWriter::WriteCollectionHeader(std::uint64_t count, unsigned itemVersion)
{
    WriteUnsigned(count);
    WriteUnsigned(itemVersion);
}

std::string TextArchiveWriter::Finish()
{
    text_.push_back('\n');
    return std::move(text_);
}

// ---------------------------------------------------------------------------- reader

TextArchiveReader::TextArchiveReader(std::string_view archive, bool intListPreamble)
    : archive_(archive), intListPreamble_(intListPreamble)
{
    // The signature is read as a length-prefixed text, so "22" must equal its byte count.
    if (ReadText() != kArchiveSignature)
        Fail("invalid signature");
    libraryVersion_ = ReadUInt32();
    // Older library versions are accepted; in this reader the version only decides whether
    // collection headers carry an item version.
    if (libraryVersion_ > kArchiveLibraryVersion)
        Fail("unsupported version");
}

void TextArchiveReader::Fail(std::string_view what) const
{
    std::string text = "text archive: ";
    text.append(what);
    text.append(" at byte ");
    text.append(std::to_string(position_));
    throw ArchiveError(text);
}

void TextArchiveReader::SkipWhiteSpace() noexcept
{
    while (position_ < archive_.size() && IsArchiveSpace(archive_[position_]))
        ++position_;
}

std::uint64_t TextArchiveReader::ReadDigits(std::uint64_t limit, bool allowMinus, bool& negative)
{
    SkipWhiteSpace();
    negative = false;
    // A plus sign is always accepted but a minus only for signed reads, so "-1" fails ReadUInt32
    // with "number expected".
    if (position_ < archive_.size() && (archive_[position_] == '+' || (allowMinus && archive_[position_] == '-'))) {
        negative = archive_[position_] == '-';
        ++position_;
    }
    const std::size_t first = position_;
    std::uint64_t value = 0;
    while (position_ < archive_.size() && archive_[position_] >= '0' && archive_[position_] <= '9') {
        const unsigned digit = static_cast<unsigned>(archive_[position_] - '0');
        // Overflow is caught before multiplying: with limit 255, value 25 and digit 6 exceed 255 %
        // 10 = 5, so "256" fails while "255" passes.
        if (value > limit / 10 || (value == limit / 10 && digit > limit % 10))
            Fail("number out of range");
        value = value * 10 + digit;
        ++position_;
    }
    if (position_ == first)
        Fail("number expected");
    // A number must end at white space or at the archive's end, so "12x" is malformed rather than
    // read as 12.
    if (position_ < archive_.size() && !IsArchiveSpace(archive_[position_]))
        Fail("malformed number");
    return value;
}

std::int32_t TextArchiveReader::ReadInt32()
{
    bool negative = false;
    // The bound 2^31 lets "-2147483648" through; a positive 2147483648 is refused on the next
    // line.
    const std::uint64_t magnitude = ReadDigits(std::uint64_t{1} << 31, true, negative);
    if (!negative && magnitude > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        Fail("number out of range");
    return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                    : static_cast<std::int32_t>(magnitude);
}

std::uint32_t TextArchiveReader::ReadUInt32()
{
    bool negative = false;
    return static_cast<std::uint32_t>(ReadDigits(std::numeric_limits<std::uint32_t>::max(), false, negative));
}

std::uint64_t TextArchiveReader::ReadUInt64()
{
    bool negative = false;
    return ReadDigits(std::numeric_limits<std::uint64_t>::max(), false, negative);
}

std::uint8_t TextArchiveReader::ReadUInt8()
{
    bool negative = false;
    return static_cast<std::uint8_t>(ReadDigits(255, false, negative));
}

bool TextArchiveReader::ReadBool()
{
    bool negative = false;
    // Limit 1 makes "2" out of range, while "+1" still reads as true.
    return ReadDigits(1, false, negative) != 0;
}

float TextArchiveReader::ReadFloat()
{
    SkipWhiteSpace();
    std::size_t end = position_;
    while (end < archive_.size() && !IsArchiveSpace(archive_[end]))
        ++end;
    const char* first = archive_.data() + position_;
    const char* last = archive_.data() + end;
    // from_chars takes no leading plus, so it is stripped here.
    if (first != last && *first == '+')
        ++first;
    // Parsed as a double, so that the subnormal floats a writer may give (9.9999946e-41)
    // read back instead of reporting a range error.
    double value = 0.0;
    const auto result = std::from_chars(first, last, value, std::chars_format::general);
    if (first == last || result.ec != std::errc() || result.ptr != last)
        Fail("malformed float");
    // NaN and infinities that from_chars accepts are refused here, as are doubles too large for a
    // float.
    if (!std::isfinite(value) || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max()))
        Fail("float out of range");
    // The offset moves only after a successful parse, so Fail reports where the token starts.
    position_ = end;
    return static_cast<float>(value);
}

std::string TextArchiveReader::ReadText()
{
    const std::uint64_t length = ReadUInt64();
    // Exactly one separator character between the length and the bytes.
    if (position_ < archive_.size())
        ++position_;
    else if (length > 0)
        Fail("text bytes missing");
    // Checked before the string is built, so a forged length cannot allocate more than the archive
    // holds.
    if (length > Remaining())
        Fail("text longer than the archive");
    std::string text(archive_.substr(position_, static_cast<std::size_t>(length)));
    position_ += static_cast<std::size_t>(length);
    return text;
}

unsigned TextArchiveReader::ReadClassPreamble(ArchiveClass type)
{
    const std::size_t index = Index(type);
    if (!read_.test(index)) {
        // A tracked class would be followed by object ids, which no writer of these
        // records produces.
        if (ReadBool())
            Fail("tracked class");
        versions_[index] = ReadUInt32();
        read_.set(index);
    }
    return versions_[index];
}

TextArchiveReader::CollectionHeader TextArchiveReader::ReadCollectionHeader()
{
    const std::uint64_t count = ReadUInt64();
    unsigned itemVersion = 0;
    // At library version 3 and below there is no item version, which is then reported as 0.
    if (libraryVersion_ > 3)
        itemVersion = ReadUInt32();
    if (count > Remaining())
        Fail("count beyond the archive");
    return {static_cast<std::size_t>(count), itemVersion};
}

} // namespace Zentara::JuceZentaraLib

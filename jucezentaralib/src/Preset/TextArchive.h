#pragma once
// The text archive form of the preset records: the form Boost.Serialization 1.55 writes
// (archive library version 10), which preset files, side files and the host state keep.
// Boost 1.55 is not available here and newer Boost writers declare a newer library
// version and another float form, so the one writer and the one reader of that form
// live here and nowhere else.
//
// Token rules: tokens are separated by one space; a text is its byte length, one space
// and its raw bytes; numbers are decimal, a float has 8 significant digits in general
// notation; a list or map is its count, its item version, then its elements; the first
// object of each class in an archive is preceded by its preamble (tracking flag "0"
// and class version). The archive starts with "22 serialization::archive 10" and ends
// with one line feed.
//
// The reader takes its bytes from a host or a file: every count and length is checked
// against the bytes that remain before anything is sized by it, so a malformed archive
// costs no more memory than its own length and never reads past its end.

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace Zentara::JuceZentaraLib {

// A malformed archive: wrong header, library version above 10, a missing or unparsable
// token, a count or length beyond the archive's end.
class ArchiveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kArchiveSignature = "serialization::archive";
inline constexpr unsigned kArchiveLibraryVersion = 10;

// Classes whose first object in an archive carries a preamble.
enum class ArchiveClass : std::uint8_t {
    PresetData,
    PresetDataId,
    PresetDataFactoryModified,
    TextList,      // list of texts
    IntList,       // list of 32-bit integers: preamble only in the older form a reader also accepts
    TextMap,       // map text to text
    TextPair,
    FloatMap,      // map text to float
    FloatPair,
    IdList,        // list of identities
    IdListList,    // list of lists of identities
    Count
};

class TextArchiveWriter {
public:
    // Starts the archive with its header.
    TextArchiveWriter();

    void WriteSigned(std::int64_t value);
    void WriteUnsigned(std::uint64_t value);
    void WriteBool(bool value) { WriteUnsigned(value ? 1 : 0); }
    // 8 significant digits, general notation, "." whatever the locale; a value that is
    // not finite is written as 0.
    void WriteFloat(float value);
    void WriteText(std::string_view text);

    // Tracking flag and class version, before the first object of the class only.
    void WriteClassPreamble(ArchiveClass type, unsigned version);
    void WriteCollectionHeader(std::uint64_t count, unsigned itemVersion);

    // The finished archive, with its closing line feed. The writer is spent afterwards.
    std::string Finish();

private:
    void BeginToken();

    std::string text_;
    std::bitset<static_cast<std::size_t>(ArchiveClass::Count)> written_;
};

class TextArchiveReader {
public:
    struct CollectionHeader {
        std::size_t count;
        unsigned itemVersion;
    };

    // Reads and checks the header. The reader views `archive`, which must outlive it.
    // `intListPreamble` reads the older form in which the
    // list of 32-bit integers carries a class preamble too.
    explicit TextArchiveReader(std::string_view archive, bool intListPreamble = false);

    unsigned GetLibraryVersion() const noexcept { return libraryVersion_; }
    bool IntListHasPreamble() const noexcept { return intListPreamble_; }
    // Offset of the next unread byte.
    std::size_t GetPosition() const noexcept { return position_; }

    std::int32_t ReadInt32();
    std::uint32_t ReadUInt32();
    std::uint64_t ReadUInt64();
    std::uint8_t ReadUInt8();
    // "0" or "1"; anything else is malformed.
    bool ReadBool();
    // A finite float; "nan", "inf" and out-of-range values are malformed.
    float ReadFloat();
    std::string ReadText();

    // The class version: read from the preamble at the first object of the class,
    // remembered afterwards.
    unsigned ReadClassPreamble(ArchiveClass type);
    // Count and item version (the item version only above library version 3). Each
    // element takes at least one byte, so a count above the bytes left is malformed.
    CollectionHeader ReadCollectionHeader();

private:
    std::uint64_t ReadDigits(std::uint64_t limit, bool allowMinus, bool& negative);
    void SkipWhiteSpace() noexcept;
    std::size_t Remaining() const noexcept { return archive_.size() - position_; }
    [[noreturn]] void Fail(std::string_view what) const;

    std::string_view archive_;
    std::size_t position_ = 0;
    unsigned libraryVersion_ = 0;
    bool intListPreamble_;
    std::bitset<static_cast<std::size_t>(ArchiveClass::Count)> read_;
    unsigned versions_[static_cast<std::size_t>(ArchiveClass::Count)] = {};
};

} // namespace Zentara::JuceZentaraLib

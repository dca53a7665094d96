#pragma once
// Small text helpers. Texts are byte strings (UTF-8 where they hold names).

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <tsl/robin_map.h>

namespace Zentara {

// Hash and equality that look names up by view, so no string is built for a lookup.
struct TransparentStringHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>()(s); }
};

// 64-bit FNV-1a over the bytes (offset basis 14695981039346656037, prime 1099511628211):
// the hash of the name-keyed and id-keyed tables and of the preset-background choice.
constexpr std::uint64_t Fnv1a64(std::string_view bytes) noexcept
{
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Name -> value tables read by ArithmeticExpression and the typed attribute readers.
using NumericConstants = tsl::robin_map<std::string, double, TransparentStringHash, std::equal_to<>>;
// The ordered form used by the mapping manager, the parameter splitter and the widget editor.
using OrderedNumericConstants = std::map<std::string, double, std::less<>>;
// Name -> text tables (text constants of descriptions), ordered byte-wise.
using TextConstants = std::map<std::string, std::string, std::less<>>;

// Pointer just after the last character of `separators` in `path`, or `path` itself.
// Usable on __FILE__ at compile time.
constexpr const char* GetFileNameFromPath(const char* path, const char* separators)
{
    const char* result = path;
    for (const char* p = path; *p; ++p)
        for (const char* s = separators; *s; ++s)
            if (*p == *s)
                result = p + 1;
    return result;
}

// Appends the value in decimal.
void AppendDecimal(std::string& text, std::uint64_t value);

// Replaces every occurrence left to right, continuing after each inserted replacement.
// True when anything was replaced. An empty search text is refused with CException.
bool ReplaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement);
std::string ReplaceAll(std::string text, std::string_view search, std::string_view replacement);

// Flag off: the pieces between runs of any separator character, empty pieces dropped.
// Flag on: the pieces between occurrences of the whole separator text, empty pieces kept,
// except that a separator at the very start gives no empty first piece; an empty text
// gives one empty piece. `out` is replaced.
void SplitAny(const std::string& text, std::vector<std::string>& out, std::string_view separators,
              bool wholeSeparator = false);
// SplitAny with the flag off, as views into `text`.
void Split(std::string_view text, std::vector<std::string_view>& out, std::string_view separators);

// True when one floating-point number read with the stream extractor consumes the whole
// text (leading blanks allowed, trailing characters not).
bool IsFloatText(const std::string& text);

// Every occurrence of each constant's name (names in `skip` excepted) replaced by its
// value in the stream's default format. Table order decides between overlapping names.
std::string ReplaceConstantNames(std::string text, const NumericConstants& constants,
                                 const std::vector<std::string>& skip = {});

// Every "%" replaced by a random lower-case hexadecimal digit.
std::string FillRandomHexDigits(std::string pattern);

// Pairs of hexadecimal digits to bytes; an odd length gives an empty result.
std::string HexTextToBytes(std::string_view text);

// major, minor, patch
using VersionNumbers = std::array<std::int32_t, 3>;
VersionNumbers ParseVersion(const std::string& text);
// version <= other, comparing major, then minor, then patch.
bool IsVersionAtMost(const VersionNumbers& version, const VersionNumbers& other);
bool IsVersionAtMost(const VersionNumbers& version, const std::string& other);

// The text with ASCII letters in lower case; other bytes (UTF-8 included) unchanged.
std::string ToLowerAscii(std::string_view text);

// Case-insensitive ordering in which digit runs compare as numbers (file2 < File10).
bool NaturalLess(std::string_view a, std::string_view b);

}  // namespace Zentara

/*
 * Implements the text helpers: decimal output, replacing, splitting, float and version parsing,
 * hexadecimal decoding, lower-casing and natural ordering. Small private helpers feed them: a
 * compile-time decimal table for values below 256, a Lower safe for any byte, a saturating
 * digit-run reader for NaturalLess and a strtoll wrapper clamped to 32 bits for ParseVersion.
 * ReplaceConstantNames builds on ReplaceAllInPlace, and ParseVersion on Split.
 */
#include "basictools/stlutils/StringHelpers.h"

#include "basictools/CException.h"
#include "basictools/CLog.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <locale>
#include <random>
#include <sstream>

namespace Zentara {

namespace {

// Decimal texts of 0..255. Each is written into its own 4-byte slot of storage, enough for three
// digits, and is viewed without a terminator.
struct DecimalTable {
    std::array<std::string_view, 256> texts;
    char storage[256 * 4]{};
    constexpr DecimalTable()
    {
        for (int v = 0; v < 256; ++v) {
            char* p = storage + v * 4;
            int n = 0;
            // Higher digits are written only when the value has them, so there are no leading
            // zeros: 7 gives "7", 42 gives "42", 255 gives "255".
            if (v >= 100)
                p[n++] = static_cast<char>('0' + v / 100);
            if (v >= 10)
                p[n++] = static_cast<char>('0' + v / 10 % 10);
            p[n++] = static_cast<char>('0' + v % 10);
            texts[v] = std::string_view(p, static_cast<std::size_t>(n));
        }
    }
};
// The constexpr constructor makes this constant-initialized, and its views point into its own
// storage for the program's whole run.
const DecimalTable kDecimalTable;

char Lower(char c)
{
    // The cast to unsigned char keeps bytes above 127 (UTF-8) inside tolower's allowed domain.
    return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digit run starting at `pos` as a number; saturates (with a log line) beyond 64 bits.
long long DigitRunValue(std::string_view text, std::size_t pos)
{
    long long value = 0;
    for (; pos < text.size() && IsDigit(text[pos]); ++pos) {
        int digit = text[pos] - '0';
        // Checks before multiplying: value * 10 + digit stays within LLONG_MAX exactly when value
        // <= (LLONG_MAX - digit) / 10.
        if (value > (LLONG_MAX - digit) / 10) {
            ZLOG("common", kLogError, "Conversion from string to Long Long Int reached out of range.");
            return LLONG_MAX;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::int32_t LeadingInt(const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    // strtoll skips leading blanks, accepts a sign and stops at the first non-digit: "3-beta"
    // gives 3, and text without digits gives 0.
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

}  // namespace

void AppendDecimal(std::string& text, std::uint64_t value)
{
    // Values below 256 come straight from the table. This also covers 0, so the digit loop below
    // never yields an empty text.
    if (value < 256) {
        text.append(kDecimalTable.texts[value]);
        return;
    }
    // 20 characters hold the largest 64-bit value. Digits come out least significant first and are
    // pushed back in reverse.
    char buffer[20];
    int n = 0;
    while (value > 0) {
        buffer[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    while (n > 0)
        text.push_back(buffer[--n]);
}

bool ReplaceAllInPlace(std::string& text, std::string_view search, std::string_view replacement)
{
    // An empty search would match at every position without advancing.
    if (search.empty())
        ZENTARA_THROW("ReplaceAll: empty search text");
    bool replaced = false;
    std::size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        // Searching resumes after the inserted text, so a replacement that contains the search
        // text is not expanded again: replacing "a" by "aa" in "a" gives "aa".
        pos += replacement.size();
        replaced = true;
    }
    return replaced;
}

std::string ReplaceAll(std::string text, std::string_view search, std::string_view replacement)
{
    ReplaceAllInPlace(text, search, replacement);
    return text;
}

void SplitAny(const std::string& text, std::vector<std::string>& out, std::string_view separators,
              bool wholeSeparator)
{
    out.clear();
    if (!wholeSeparator) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            // Skipping separator runs first is what drops empty pieces: ",,a,b" with "," gives
            // {"a", "b"}.
            pos = text.find_first_not_of(separators, pos);
            if (pos == std::string::npos)
                break;
            std::size_t end = text.find_first_of(separators, pos);
            if (end == std::string::npos)
                end = text.size();
            out.emplace_back(text, pos, end - pos);
            pos = end;
        }
        return;
    }
    // An empty separator text would be found at every position, so the whole text becomes one
    // piece.
    if (separators.empty()) {
        out.push_back(text);
        return;
    }
    // Only one leading separator is skipped: "--a" split on "-" gives {"", "a"}, and "a,,b" split
    // on "," gives {"a", "", "b"}.
    std::size_t pos = text.starts_with(separators) ? separators.size() : 0;
    for (;;) {
        std::size_t end = text.find(separators, pos);
        if (end == std::string::npos) {
            out.emplace_back(text, pos);
            return;
        }
        out.emplace_back(text, pos, end - pos);
        pos = end + separators.size();
    }
}

// The views point into the caller's text and stay valid only while it does.
void Split(std::string_view text, std::vector<std::string_view>& out, std::string_view separators)
{
    out.clear();
    std::size_t pos = 0;
    while (pos < text.size()) {
        pos = text.find_first_not_of(separators, pos);
        if (pos == std::string_view::npos)
            break;
        std::size_t end = text.find_first_of(separators, pos);
        if (end == std::string_view::npos)
            end = text.size();
        out.push_back(text.substr(pos, end - pos));
        pos = end;
    }
}

bool IsFloatText(const std::string& text)
{
    std::istringstream in(text);
    // The classic locale keeps "." as the decimal point whatever the global locale is.
    in.imbue(std::locale::classic());
    double value = 0;
    in >> value;
    // eof is set only when the extraction ran into the end of the text, so "1.5x" and "1.5 " both
    // fail.
    return !in.fail() && in.eof();
}

std::string ReplaceConstantNames(std::string text, const NumericConstants& constants,
                                 const std::vector<std::string>& skip)
{
    for (const auto& [name, value] : constants) {
        // Empty names are skipped because ReplaceAllInPlace throws on an empty search text.
        if (name.empty() || std::find(skip.begin(), skip.end(), name) != skip.end())
            continue;
        // The value is formatted only when the name occurs.
        if (text.find(name) == std::string::npos)
            continue;
        std::ostringstream s;
        s.imbue(std::locale::classic());
        // The stream default gives six significant digits: 3.14159265 becomes "3.14159".
        s << value;
        ReplaceAllInPlace(text, name, s.str());
    }
    return text;
}

std::string FillRandomHexDigits(std::string pattern)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    // Every call seeds a new generator from random_device.
    std::random_device device;
    std::mt19937 generator(device());
    for (char& c : pattern)
        if (c == '%')
            c = kDigits[generator() % 16];
    return pattern;
}

std::string HexTextToBytes(std::string_view text)
{
    std::string bytes;
    if (text.size() % 2 != 0)
        return bytes;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        c = Lower(c);
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]);
        int lo = nibble(text[i + 1]);
        // A pair that is not hexadecimal reads as far as its digits go, as strtol would.
        int value = hi < 0 ? 0 : (lo < 0 ? hi : hi * 16 + lo);
        bytes.push_back(static_cast<char>(value));
    }
    return bytes;
}

VersionNumbers ParseVersion(const std::string& text)
{
    // Missing numbers stay 0: "2.1" gives {2, 1, 0}.
    VersionNumbers v{0, 0, 0};
    if (text.empty()) {
        ZLOG("common", kLogNotice, "Empty version");
        return v;
    }
    std::vector<std::string_view> pieces;
    // Split drops empty pieces, so "1..2" gives {1, 2, 0}.
    Split(text, pieces, ".");
    for (std::size_t i = 0; i < pieces.size() && i < 3; ++i)
        v[i] = LeadingInt(std::string(pieces[i]));
    if (pieces.size() > 3)
        ZLOG("common", kLogNotice,
             "Version provided with more than 3 numbers. Be careful, comparison is only performed on the 3 first "
             "numbers");
    return v;
}

bool IsVersionAtMost(const VersionNumbers& version, const VersionNumbers& other)
{
    return version <= other;   // lexicographic: major, minor, patch
}

bool IsVersionAtMost(const VersionNumbers& version, const std::string& other)
{
    return IsVersionAtMost(version, ParseVersion(other));
}

std::string ToLowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char& c : lower)
        c = Lower(c);
    return lower;
}

bool NaturalLess(std::string_view a, std::string_view b)
{
    // Letters are compared case-folded up to the shorter length. At the first difference, two
    // digits compare the numbers read from that position; anything else compares the bytes.
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        char ca = Lower(a[i]);
        char cb = Lower(b[i]);
        if (ca == cb)
            continue;
        if (IsDigit(ca) && IsDigit(cb)) {
            // Runs are read from the differing position: "file2" against "file10" differs at '2'
            // and '1', and 2 < 10.
            long long va = DigitRunValue(a, i);
            long long vb = DigitRunValue(b, i);
            if (va != vb)
                return va < vb;
            // Equal numbers with different digits arise from leading zeros: "x05" against "x5"
            // reads 5 and 5, and then '0' < '5' puts "x05" first.
            return static_cast<signed char>(a[i]) < static_cast<signed char>(b[i]);
        }
        // Bytes from 0x80 up become negative as signed char, so UTF-8 bytes sort before ASCII.
        return static_cast<signed char>(ca) < static_cast<signed char>(cb);
    }
    // With an equal common part, the shorter text comes first.
    return a.size() < b.size();
}

}  // namespace Zentara

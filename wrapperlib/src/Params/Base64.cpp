/*
 * Standard Base64 with the '+' and '/' alphabet and '=' padding. Encoding packs each 3 bytes into
 * four 6-bit digits and pads a 1- or 2-byte tail. Decoding accepts only text whose length is a
 * multiple of 4, allows fill characters only at the end of the last group, and fails on any other
 * character.
 */
#include "Base64.h"

#include <array>

namespace Zentara::WrapperLib {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kInvalid = -1;

constexpr std::array<int, 256> MakeDecodeTable()
{
    // The table is built at compile time. Every byte outside the alphabet maps to -1, including
    // '=', which DecodeBase64 handles before the lookup.
    std::array<int, 256> table{};
    for (int& entry : table)
        entry = kInvalid;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = i;
    return table;
}

constexpr std::array<int, 256> kDecode = MakeDecodeTable();

} // namespace

std::string EncodeBase64(const std::uint8_t* data, std::size_t length)
{
    std::string text;
    // Each started group of 3 bytes gives 4 characters, e.g. 5 bytes reserve 8.
    text.reserve((length + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= length; i += 3) {
        const std::uint32_t v = (std::uint32_t{data[i]} << 16) | (std::uint32_t{data[i + 1]} << 8) | data[i + 2];
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += kAlphabet[(v >> 6) & 63];
        text += kAlphabet[v & 63];
    }
    const std::size_t rest = length - i;
    if (rest > 0) {
        // A 1-byte tail gives 2 digits and "=="; a 2-byte tail gives 3 digits and "=". E.g. "M"
        // encodes as "TQ==" and "Ma" as "TWE=".
        std::uint32_t v = std::uint32_t{data[i]} << 16;
        if (rest == 2)
            v |= std::uint32_t{data[i + 1]} << 8;
        text += kAlphabet[(v >> 18) & 63];
        text += kAlphabet[(v >> 12) & 63];
        text += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        text += '=';
    }
    return text;
}

bool DecodeBase64(std::string_view text, std::vector<std::uint8_t>& bytes)
{
    // bytes is cleared first, so after a failure it may hold the groups decoded before the bad
    // one.
    bytes.clear();
    bytes.reserve(text.size() / 4 * 3);
    // A length not divisible by 4 fails at once; empty text succeeds with no bytes.
    if (text.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int digits[4];
        int fill = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=') {
                // Fill only in the last two places of the last group.
                if (!last || k < 2)
                    return false;
                ++fill;
                digits[k] = 0;
                continue;
            }
            if (fill > 0)
                return false;   // a digit after a fill character
            digits[k] = kDecode[static_cast<unsigned char>(c)];
            if (digits[k] == kInvalid)
                return false;
        }
        // Fill positions count as digit 0, so they add only zero bits to v.
        const std::uint32_t v = (static_cast<std::uint32_t>(digits[0]) << 18) |
                                (static_cast<std::uint32_t>(digits[1]) << 12) |
                                (static_cast<std::uint32_t>(digits[2]) << 6) | static_cast<std::uint32_t>(digits[3]);
        bytes.push_back(static_cast<std::uint8_t>(v >> 16));
        // One '=' drops the group's last byte and two drop the last two; e.g. "TQ==" yields the
        // single byte 0x4D.
        if (fill < 2)
            bytes.push_back(static_cast<std::uint8_t>(v >> 8));
        if (fill < 1)
            bytes.push_back(static_cast<std::uint8_t>(v));
    }
    return true;
}

} // namespace Zentara::WrapperLib

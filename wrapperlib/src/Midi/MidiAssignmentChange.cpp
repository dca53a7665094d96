/*
 * Converts the record to its fixed 24-byte form and back. Six 32-bit fields sit at offsets 0, 4,
 * 8, 12, 16 and 20, each little-endian whatever the host's byte order. The float minimum travels
 * as its bit pattern through std::bit_cast, so it round-trips exactly.
 */
#include "MidiAssignmentChange.h"

#include <bit>
#include <cstring>

namespace Zentara::WrapperLib {

namespace {

// Byte i holds bits 8i to 8i+7, so 0x01020304 is written as 04 03 02 01.
void PutLE(std::uint8_t* at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetLE(const std::uint8_t* at)
{
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(at[i]) << (8 * i);
    return v;
}

} // namespace

std::array<std::uint8_t, MidiAssignmentChange::kSize> MidiAssignmentChange::ToBytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    // A negative int such as the -1 of a removal is written as 0xFFFFFFFF and reads back as -1 in
    // FromBytes.
    PutLE(&bytes[0], static_cast<std::uint32_t>(paramId));
    PutLE(&bytes[4], static_cast<std::uint32_t>(controller));
    PutLE(&bytes[8], static_cast<std::uint32_t>(channel));
    PutLE(&bytes[12], std::bit_cast<std::uint32_t>(minimum));
    PutLE(&bytes[16], static_cast<std::uint32_t>(takeover));
    PutLE(&bytes[20], static_cast<std::uint32_t>(selector));
    return bytes;
}

std::optional<MidiAssignmentChange> MidiAssignmentChange::FromBytes(std::span<const std::uint8_t> bytes)
{
    // Any other length, shorter or longer, is rejected rather than partly read.
    if (bytes.size() != kSize)
        return std::nullopt;
    MidiAssignmentChange change;
    change.paramId = static_cast<std::int32_t>(GetLE(&bytes[0]));
    change.controller = static_cast<std::int32_t>(GetLE(&bytes[4]));
    change.channel = static_cast<std::int32_t>(GetLE(&bytes[8]));
    change.minimum = std::bit_cast<float>(GetLE(&bytes[12]));
    change.takeover = static_cast<std::int32_t>(GetLE(&bytes[16]));
    change.selector = static_cast<std::int32_t>(GetLE(&bytes[20]));
    return change;
}

} // namespace Zentara::WrapperLib

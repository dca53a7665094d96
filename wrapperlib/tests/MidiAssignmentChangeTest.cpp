// The 24-byte announcement of a MIDI-learn assignment change.

#include "Midi/MidiAssignmentChange.h"

#include <gtest/gtest.h>

#include <array>

namespace Zentara::WrapperLib {
namespace {

TEST(MidiAssignmentChangeTest, FieldsAreLittleEndianAtTheirOffsets)
{
    const MidiAssignmentChange change{0x01020304, 74, 2, 0.5f, 3, 1};
    // Six 4-byte fields in declaration order, each with its least significant byte first: id
    // 0x01020304 is written 04 03 02 01, and controller 74 as 74 0 0 0.
    const std::array<std::uint8_t, 24> expected{
        0x04, 0x03, 0x02, 0x01,   // id
        74, 0, 0, 0,              // controller
        2, 0, 0, 0,               // channel
        0x00, 0x00, 0x00, 0x3F,   // 0.5f
        3, 0, 0, 0,               // takeover
        1, 0, 0, 0};              // selector
    EXPECT_EQ(change.ToBytes(), expected);
    // Reading the bytes back must give an equal record, so both directions agree on the layout.
    EXPECT_EQ(MidiAssignmentChange::FromBytes(expected), change);
}

TEST(MidiAssignmentChangeTest, RemovalCarriesMinusOnesAndZeros)
{
    const auto bytes = MidiAssignmentChange::Removal(0x80000005u, 0).ToBytes();
    const auto back = MidiAssignmentChange::FromBytes(bytes);
    ASSERT_TRUE(back);
    EXPECT_EQ(static_cast<std::uint32_t>(back->paramId), 0x80000005u);
    EXPECT_EQ(back->controller, -1);
    EXPECT_EQ(back->channel, -1);
    EXPECT_EQ(back->minimum, 0.0f);
    EXPECT_EQ(back->takeover, 0);
}

TEST(MidiAssignmentChangeTest, OtherSizesAreRefused)
{
    // One byte short of the 24-byte record, so FromBytes gives an empty result.
    const std::array<std::uint8_t, 23> shortRecord{};
    EXPECT_FALSE(MidiAssignmentChange::FromBytes(shortRecord));
}

} // namespace
} // namespace Zentara::WrapperLib

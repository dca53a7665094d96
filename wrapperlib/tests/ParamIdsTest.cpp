// Parameter ids across slots, the MIDI-controller helper block and slot-qualified names.

#include "Params/ParamIds.h"

#include <gtest/gtest.h>

using namespace Zentara::WrapperLib;

// Slot-qualified ids are slot * 1000000 plus the local id, with the internal top bit carried over:
// slot 3 and internal 7 give 0x80000000 | 3000007, and splitting that id returns the local id with
// the bit still set.
TEST(ParamIds, GlobalIdsKeepSlotLocalIdAndInternalBit)
{
    const ParamId internal7 = MakeInternalParamId(7);
    const ParamId global = MakeGlobalParamId(3, internal7);
    EXPECT_EQ(global, 0x80000000u | 3000007u);
    EXPECT_EQ(GetSlotFromParamId(global), 3u);
    EXPECT_EQ(GetLocalParamId(global), 0x80000007u);
    EXPECT_TRUE(IsInternalParamId(global));

    EXPECT_EQ(MakeGlobalParamId(2, MakeInternalParamId(5)), 0x80000000u | 2000005u);
    // Slot 0 leaves an id unchanged, and a plain 1999999 splits into slot 1 and local 999999.
    EXPECT_EQ(MakeGlobalParamId(0, 42), 42u);
    EXPECT_EQ(GetSlotFromParamId(1999999), 1u);
    EXPECT_EQ(GetLocalParamId(1999999), 999999u);
    EXPECT_FALSE(IsInternalParamId(1999999));
}

// 2147 * 1000000 + 483647 is 0x7FFFFFFF, the largest value below the internal bit; one more, or a
// slot of 5000, has no valid id and yields an empty optional.
TEST(ParamIds, CheckedGlobalIdRefusesOverflow)
{
    EXPECT_EQ(MakeCheckedGlobalParamId(2, MakeInternalParamId(5)), 0x80000000u | 2000005u);
    EXPECT_EQ(MakeCheckedGlobalParamId(2147, 483647), 0x7FFFFFFFu);
    EXPECT_FALSE(MakeCheckedGlobalParamId(2147, 483648).has_value());
    EXPECT_FALSE(MakeCheckedGlobalParamId(5000, 0).has_value());
}

TEST(ParamIds, MidiControllerHelpers)
{
    // Helper ids come in blocks of 130 per channel after the first id: 1200 + 2 * 130 + 129 =
    // 1589, and the whole helper range spans 2080 ids, so 1200..3279 count as helpers.
    EXPECT_EQ(GetMidiHelperParamId(1200, 2, 129), 1589u); // channel 2, pitch bend
    const struct {
        std::uint32_t first;
        ParamId id;
        bool helper;
    } cases[] = {
        {1200, 1199, false}, {1200, 1200, true},  {1200, 3279, true},
        {1200, 3280, false}, {kMidiHelperUnset, 0, false}, {kMidiHelperUnset, 0xFFFFFFFFu, true},
        {0xFFFFFC00u, 5, false}, // first + 2,080 wraps in 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " / " + std::to_string(c.id));
        EXPECT_EQ(IsMIDICCHelperParam(c.first, c.id), c.helper);
    }
}

// Nonzero slots get a _Slot<n>_ prefix, while slot 0 keeps the bare name.
TEST(ParamIds, SlotQualifiedNames)
{
    EXPECT_EQ(MakeSlotParamName(0, "Cutoff"), "Cutoff");
    EXPECT_EQ(MakeSlotParamName(1, "Cutoff"), "_Slot1_Cutoff");

    // Parsing splits only at the first underscore after the digits. A missing or non-digit number,
    // a missing underscore, or a number too large for 32 bits leaves the whole name with slot 0.
    const struct {
        const char* name;
        std::uint32_t slot;
        const char* bare;
    } cases[] = {
        {"_Slot12_Gain", 12, "Gain"},
        {"_Slot1_Cutoff", 1, "Cutoff"},
        {"_Slot0_A_B", 0, "A_B"},
        {"_Slot3_", 3, ""},
        {"_SlotX_Gain", 0, "_SlotX_Gain"},
        {"_Slot3Gain", 0, "_Slot3Gain"},
        {"_Slot3", 0, "_Slot3"},
        {"_Slot", 0, "_Slot"},
        {"_Slot99999999999_Gain", 0, "_Slot99999999999_Gain"},
        {"Gain", 0, "Gain"},
        {"", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SlotParamName parsed = ParseSlotParamName(c.name);
        EXPECT_EQ(parsed.slot, c.slot);
        EXPECT_EQ(parsed.name, c.bare);
    }
}

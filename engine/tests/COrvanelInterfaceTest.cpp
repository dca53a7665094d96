// The engine interface is a contract between two separately built modules:
// its slot numbers and record layouts must never move.

#include <gtest/gtest.h>

#include <cstring>

#include "COrvanel.h"

namespace {

// Itanium C++ ABI: a pointer to a virtual member function holds 1 + the byte
// offset of its entry in the table.
template <typename MemberFunction>
long SlotOf(MemberFunction function)
{
    // A member-function pointer is two words: the function word and a this-adjustment. With 8-byte
    // pointers, a table offset of 16 is stored as 17, and (17 − 1) / 8 gives slot 2.
    struct Representation {
        std::uintptr_t pointer;
        std::ptrdiff_t adjustment;
    } r{};
    // Fails to compile unless the pointer has exactly that two-word size.
    static_assert(sizeof(function) == sizeof(r));
    std::memcpy(&r, &function, sizeof r);
    // A clear low bit marks a non-virtual function, whose slot number would be meaningless.
    EXPECT_EQ(r.pointer & 1u, 1u) << "not a virtual function";
    return static_cast<long>((r.pointer - 1) / sizeof(void*));
}

TEST(COrvanelInterfaceTest, SlotNumbersFollowTheInterfaceTable)
{
    using FormatLong = void (COrvanel::*)(std::int32_t, char*, float, std::int32_t, std::int32_t, bool);
    using FormatShort = void (COrvanel::*)(std::int32_t, char*, float);
    EXPECT_EQ(SlotOf(&COrvanel::GetParameterCount), 0);
    EXPECT_EQ(SlotOf(&COrvanel::GetParameterDescriptor), 1);
    EXPECT_EQ(SlotOf(&COrvanel::GetParameterIndex), 2);
    EXPECT_EQ(SlotOf(&COrvanel::GetParameterName), 3);
    EXPECT_EQ(SlotOf(&COrvanel::GetParameterValue), 4);
    EXPECT_EQ(SlotOf(&COrvanel::GetParameterData), 5);
    EXPECT_EQ(SlotOf(&COrvanel::SetParameterValue), 6);
    EXPECT_EQ(SlotOf(&COrvanel::SetParameterData), 7);
    EXPECT_EQ(SlotOf(&COrvanel::GetChangedValues), 8);
    EXPECT_EQ(SlotOf(&COrvanel::GetChangedData), 9);
    EXPECT_EQ(SlotOf(&COrvanel::GetState), 10);
    EXPECT_EQ(SlotOf(&COrvanel::SetState), 11);
    EXPECT_EQ(SlotOf(&COrvanel::SetTempo), 12);
    EXPECT_EQ(SlotOf(&COrvanel::NormalizedToDisplay), 13);
    EXPECT_EQ(SlotOf(&COrvanel::DisplayToNormalized), 14);
    EXPECT_EQ(SlotOf(static_cast<FormatLong>(&COrvanel::FormatDisplayValue)), 15);
    EXPECT_EQ(SlotOf(static_cast<FormatShort>(&COrvanel::FormatDisplayValue)), 16);
    EXPECT_EQ(SlotOf(&COrvanel::FormatParameterValue), 17);
    EXPECT_EQ(SlotOf(&COrvanel::TakeMidiOutEvents), 18);
    EXPECT_EQ(SlotOf(&COrvanel::SetSampleRate), 19);
    EXPECT_EQ(SlotOf(&COrvanel::Detach), 20);
    EXPECT_EQ(SlotOf(&COrvanel::Render), 21);
    EXPECT_EQ(SlotOf(&COrvanel::ProcessMidiEvent), 22);
}

TEST(COrvanelInterfaceTest, InterfaceHoldsOnlyTheTablePointerAndThePublicFields)
{
    // On a 64-bit build: 8 bytes of table pointer, 20 bytes of fields and 4 bytes of padding make
    // 32.
    EXPECT_EQ(sizeof(COrvanel), sizeof(void*) + sizeof(COrvanelPublicFields) + 4);  // padded to 8
    EXPECT_EQ(sizeof(COrvanelPublicFields), 20u);
}

}  // namespace

// A plug-in object's view of the tables over its instrument slots.

#include "Params/InstrumentParamDescArray.h"
#include "Params/InstrumentParamDescProxy.h"

#include "LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace Zentara::WrapperLib;
using ::testing::HasSubstr;

TEST(InstrumentParamDescProxy, SlotOfGlobalId)
{
    Testing::LogCapture log;
    // The constructor's argument is the slot count; the log below reports it as mSlotNb = 2.
    const InstrumentParamDescProxy proxy(2);
    std::uint32_t slot = 99;
    // The slot is the global id divided by 1000000: 1000005 gives slot 1, and the top bit set on
    // the internal form does not change it.
    EXPECT_TRUE(proxy.GetSlotIdFromParamId(1000005, slot));
    EXPECT_EQ(slot, 1u);
    EXPECT_TRUE(proxy.GetSlotIdFromParamId(0x80000000u | 1000005u, slot));
    EXPECT_EQ(slot, 1u);
    EXPECT_TRUE(log.Lines().empty());

    // Slot 2 is not below the count of 2, so the call fails and logs one error.
    EXPECT_FALSE(proxy.GetSlotIdFromParamId(2000000, slot));
    EXPECT_EQ(slot, 2u); // written even when refused
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("| internal    | error   |"));
    EXPECT_THAT(lines[0], HasSubstr("out of range slot id \n    outSlotId = 2\n    mSlotNb = 2\n"));
}

TEST(InstrumentParamDescProxy, DescriptorOfGlobalId)
{
    Testing::LogCapture log;
    InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->AddInstrument(2001);
    ParamDescriptor gain;
    gain.mName = "Gain";
    table.AddDescriptor(gain, 0);
    ParamDescriptor mode;
    mode.mName = "Mode";
    table.AddDescriptor(mode, MakeInternalParamId(0));

    // With three slots, 2000000 is local id 0 in slot 2 (Gain), and the internal form of 1000000
    // is internal index 0 in slot 1 (Mode). The separate instrument id picks the table.
    const InstrumentParamDescProxy proxy(3);
    EXPECT_EQ(proxy.GetDescriptor(2000000, 2001).mName, "Gain");
    EXPECT_EQ(proxy.GetDescriptor(0x80000000u | 1000000u, 2001).mName, "Mode");
    EXPECT_EQ(&proxy.GetDescriptor(1000000, 2002), &proxy.GetEmptyDescriptor()); // no table
    EXPECT_TRUE(log.Lines().empty());

    // 3000000 deduces slot 3, past the three slots, so the empty descriptor comes back with one
    // error line; the missing table above logged nothing.
    EXPECT_EQ(&proxy.GetDescriptor(3000000, 2001), &proxy.GetEmptyDescriptor());
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("out of range param id 3000000. Deduced slot id :3\n"));
}

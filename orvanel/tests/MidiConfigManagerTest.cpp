// The MIDI-learn configuration's assignment table and controller pick-up.

#include "VST3/Services/MidiConfigManager.h"

#include <gtest/gtest.h>

namespace Zentara::WrapperLib {
namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

TEST(MidiConfigManagerTest, AssigningAPairReplacesWhatItDroveAndRemovalClearsAllOfAParam)
{
    IMidiAssignmentManager manager;
    ASSERT_TRUE(manager.SetMIDICCAssigned(10u, 74, 0, 0));
    ASSERT_TRUE(manager.SetMIDICCAssigned(10u, 1, 2, 0));
    // A parameter can hold several (controller, channel) pairs, returned in the order they were
    // assigned.
    EXPECT_EQ(manager.GetControllersForParam(10u), (Pairs{{74, 0}, {1, 2}}));

    // Giving pair (74, 0) to parameter 11 takes it away from 10, so each pair drives one parameter
    // at a time.
    ASSERT_TRUE(manager.SetMIDICCAssigned(11u, 74, 0, 0));
    EXPECT_EQ(manager.GetParamIdForControllerInConfig(74, 0, 0), 11);
    EXPECT_EQ(manager.GetControllersForParam(10u), (Pairs{{1, 2}}));

    // Controller -1 with channel -1 clears every pair of parameter 10, while 11 keeps the pair it
    // took.
    ASSERT_TRUE(manager.SetMIDICCAssigned(10u, -1, -1, 0));
    EXPECT_TRUE(manager.GetControllersForParam(10u).empty());
    EXPECT_EQ(manager.GetParamIdForControllerInConfig(74, 0, 0), 11);

    // Controller 130 lies outside the MIDI controller range 0–127, and channel 16 outside 0–15.
    // Both are refused, and nothing is stored for them.
    EXPECT_FALSE(manager.SetMIDICCAssigned(10u, 130, 0, 0));
    EXPECT_FALSE(manager.SetMIDICCAssigned(10u, 0, 16, 0));
    EXPECT_EQ(manager.GetParamIdForControllerInConfig(0, 16, 0), -1);
}

TEST(MidiConfigManagerTest, PickUpWaitsUntilTheControlReachesTheValue)
{
    IMidiAssignmentManager manager;
    float value = 0.5f;
    // With 1 as the fourth argument, the control must first reach the stored value. Both 0.1 and
    // 0.3 lie below 0.5, so false is returned and the value stays 0.5.
    EXPECT_FALSE(manager.ApplyTakeover(0, 7, 0, 1, 0.1f, value));
    EXPECT_EQ(value, 0.5f);
    EXPECT_FALSE(manager.ApplyTakeover(0, 7, 0, 1, 0.3f, value));
    // 0.3 -> 0.7 crosses 0.5: picked up, and followed from then on.
    EXPECT_TRUE(manager.ApplyTakeover(0, 7, 0, 1, 0.7f, value));
    EXPECT_EQ(value, 0.7f);
    EXPECT_TRUE(manager.ApplyTakeover(0, 7, 0, 1, 0.2f, value));
    EXPECT_EQ(value, 0.2f);

    float jump = 0.9f;
    // With 0 as the fourth argument, the value jumps to the control at once. Controller 8 carries
    // no pick-up state from controller 7.
    EXPECT_TRUE(manager.ApplyTakeover(0, 8, 0, 0, 0.1f, jump));
    EXPECT_EQ(jump, 0.1f);
}

} // namespace
} // namespace Zentara::WrapperLib

// Hardware controller values as parameter steps and increments, and the reserved
// parameter shortcuts of the parameter manager.

#include "EditRoadFixture.h"

#include <gmock/gmock.h>

namespace Zentara::Orvanel::Testing {
namespace {

using namespace EditRoadIds;

// Four values go in order to one id, so each result depends on the value seen before it. The
// expected list fixes the result for a first value, an equal repeat, a rise from 0.3 to 0.7 and a
// fall from 0.7 to 0.2.
TEST_F(EditRoadTest, GenericKnobValuesBecomeStepsAgainstTheLastValue)
{
    OnMessageThread([&] {
        controller->SetControllerType("Generic 9 Knobs");
        const ParamId knob = 12345;   // any id: the last value is kept per id
        std::vector<std::int32_t> steps;
        for (const float value : {0.3f, 0.3f, 0.7f, 0.2f})
            steps.push_back(controller->ConvertAbsoluteToSteps(knob, value).step);
        EXPECT_EQ(steps, (std::vector<std::int32_t>{0, -1, 1, -1}));
    });
}

// For a controller type other than the generic one, values are read as relative codes around
// 64/127. 65/127 gives +1, 63/127 gives -1 and 64/127 gives 0. After each step the parameter is
// set back to the centre, so the next detent is read against 64 again.
TEST_F(EditRoadTest, RelativeCodeRecentresTheControlAndGivesOneStep)
{
    OnMessageThread([&] {
        controller->SetControllerType("Some Encoder Box");
        EXPECT_EQ(controller->ConvertAbsoluteToSteps(kResonance, 65.0f / 127.0f).step, 1);
        // This checks the re-centring: the stored value is 64/127 after the +1 step, not the
        // 65/127 that was sent.
        EXPECT_FLOAT_EQ(Value(kResonance), 64.0f / 127.0f);
        EXPECT_EQ(controller->ConvertAbsoluteToSteps(kResonance, 63.0f / 127.0f).step, -1);
        EXPECT_EQ(controller->ConvertAbsoluteToSteps(kResonance, 64.0f / 127.0f).step, 0);

        // The compact keyboard's encoders move one step per five detents.
        controller->SetHardwareModelTypes("Compact Keys", "");
        // The type is switched after the hardware models are set. This test then depends on the
        // compact keyboard's step size rather than the one-step-per-detent behaviour above.
        controller->SetControllerType("Compact Keys");
        std::vector<std::int32_t> steps;
        // The five +1 codes add up, and only the fifth gives a step. The first four return 0, as
        // the expected list shows.
        for (int i = 0; i < 5; ++i)
            steps.push_back(controller->ConvertAbsoluteToSteps(kResonance, 65.0f / 127.0f).step);
        EXPECT_EQ(steps, (std::vector<std::int32_t>{0, 0, 0, 0, 1}));
    });
}

// The first member of the increment is added in 127ths to the stored value, which starts at the
// fixture's 0.5. So {10, 0} gives 0.5 + 10/127, about 0.5787. The second call would go past the
// top, so the value stops at exactly 1.0.
TEST_F(EditRoadTest, HardwareIncrementAddsAndClamps)
{
    OnMessageThread([&] {
        controller->ApplyHardwareIncrement(kCutoff, {10, 0});
        EXPECT_FLOAT_EQ(Value(kCutoff), 0.5f + 10.0f / 127.0f);
        controller->ApplyHardwareIncrement(kCutoff, {127, 127});
        EXPECT_EQ(Value(kCutoff), 1.0f);
    });
}

// A reserved shortcut is addressed by row and index. Row 2, index 0 resolves to the MIDI-assign
// parameter. Row 6 has no parameter in this instrument, and index 3 does not exist on row 2, so
// adding a listener fails in both cases.
TEST_F(EditRoadTest, ReservedShortcutsFindTheSlotsReservedParameters)
{
    OnMessageThread([&] {
        RecordingListener listener;
        constexpr std::uint32_t kMidiAssignRow = 2;
        constexpr std::uint32_t kCpuRow = 6;   // the test instrument has none
        EXPECT_TRUE(controller->AddReservedInternalParamListener(kMidiAssignRow, 0, &listener));
        EXPECT_FALSE(controller->AddReservedInternalParamListener(kCpuRow, 0, &listener));
        EXPECT_FALSE(controller->AddReservedInternalParamListener(kMidiAssignRow, 3, &listener));
        // Turning MIDI learn on writes the MIDI-assign parameter. The listener added through the
        // shortcut therefore hears exactly one change, carrying that parameter's id.
        controller->SetMidiLearnActive(true);
        ASSERT_EQ(listener.seen.size(), 1u);
        EXPECT_EQ(listener.seen[0].id, kMidiAssign);
        EXPECT_TRUE(controller->RemoveReservedInternalParamListener(kMidiAssignRow, 0, &listener));

        // The shortcut gives a reference to the same parameter object that a lookup by id returns,
        // not a copy.
        EXPECT_EQ(&controller->GetReservedInternalParamInterface(kMidiAssignRow, 0),
                  controller->FindParamInterface(kMidiAssign));
        // A missing reserved parameter is reported by throwing std::out_of_range. The message
        // names the reserved role that could not be found.
        try {
            controller->GetReservedInternalParamInterface(kCpuRow, 0);
            ADD_FAILURE() << "no exception";
        } catch (const std::out_of_range& e) {
            EXPECT_STREQ(e.what(), "ParamInterface for reserved internal CPU not found");
        }

        bool discrete = true;
        std::int32_t items = -1;
        std::string name;
        // For a continuous parameter, GetParamInfo returns true and fills all three outputs: not
        // discrete, zero items and the display name. The outputs start at opposite values so that
        // each write is visible. For kDrive and for the invalid id it returns false.
        EXPECT_TRUE(controller->GetParamInfo(kCutoff, discrete, items, name));
        EXPECT_FALSE(discrete);
        EXPECT_EQ(items, 0);
        EXPECT_EQ(name, "Cutoff");
        EXPECT_FALSE(controller->GetParamInfo(kDrive, discrete, items, name));
        EXPECT_FALSE(controller->GetParamInfo(kInvalidParamId, discrete, items, name));
    });
}

} // namespace
} // namespace Zentara::Orvanel::Testing

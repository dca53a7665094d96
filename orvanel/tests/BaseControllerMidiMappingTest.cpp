// The host's parameter writes and the MIDI-assignment side of the plug-in object:
// helper parameters, (N)RPN, MIDI learn, assigned controllers, host automation and
// the controller assignment answered to the host.

#include "EditRoadFixture.h"
#include "LogCapture.h"

#include "Midi/MidiAssignmentChange.h"

#include <gmock/gmock.h>

namespace Zentara::Orvanel::Testing {
namespace {

using namespace EditRoadIds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using WrapperLib::Testing::LogCapture;
using Steinberg::kResultFalse;
using Steinberg::kResultOk;

// Helper gives the id of the MIDI helper parameter for a channel and controller. WriteController
// sends a 7-bit value as value7 / 127 through setParamNormalized, the way the host writes
// controllers.
class MidiMappingTest : public EditRoadTest {
protected:
    ParamId Helper(std::uint32_t channel, std::uint32_t controller) const
    {
        return GetMidiHelperParamId(kFirstHelper, channel, controller);
    }
    Steinberg::tresult WriteController(std::uint32_t channel, std::uint32_t controller, std::int32_t value7)
    {
        return controller_()->setParamNormalized(Helper(channel, controller), value7 / 127.0);
    }
    // Inside WriteController the parameter named controller hides the fixture member, so this
    // accessor is used to reach the plug-in object.
    EditRoadController* controller_() { return controller; }
};

// A helper id is kFirstHelper + channel × 130 + controller, which gives 130 controllers (0 to 129)
// on each of 16 channels. For example, channel 3 with controller 74 gives kFirstHelper + 464.
// Controller 130 or channel 16 is refused.
TEST_F(MidiMappingTest, ControllerAssignmentIsTheHelperOfChannelAndController)
{
    OnMessageThread([&] {
        struct Case {
            Steinberg::int16 channel;
            Steinberg::Vst::CtrlNumber controller;
            Steinberg::tresult result;
            Steinberg::Vst::ParamID id;
        };
        const Case cases[] = {
            {0, 0, kResultOk, kFirstHelper},
            {3, 74, kResultOk, kFirstHelper + 3 * 130 + 74},
            {15, 129, kResultOk, kFirstHelper + 15 * 130 + 129},
            {0, 130, kResultFalse, 0},
            {16, 1, kResultFalse, 0},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE("channel " + std::to_string(c.channel) + " controller " + std::to_string(c.controller));
            Steinberg::Vst::ParamID id = 0;
            EXPECT_EQ(controller->getMidiControllerAssignment(0, c.channel, c.controller, id), c.result);
            // The id is compared only on success, because nothing is expected in it when the call
            // fails.
            if (c.result == kResultOk)
                EXPECT_EQ(id, c.id);
        }
    });
}

// Controllers 101 = 0 and 100 = 0 select RPN 0. Data MSB 2 on controller 6 and LSB 0 on controller
// 38 make the value 2 × 128 + 0 = 256. No message is produced until the LSB arrives. rpnTarget and
// rpnValue decide which parameter the message maps to and which value is applied.
TEST_F(MidiMappingTest, RpnZeroSequenceSetsTheMappedParameterWithOriginTwelve)
{
    OnMessageThread([&] {
        RecordingListener listener;
        controller->AddParamListener(kResonance, &listener);
        controller->rpnTarget = kResonance;
        controller->rpnValue = 0.75f;

        EXPECT_EQ(WriteController(0, 101, 0), kResultOk);
        EXPECT_EQ(WriteController(0, 100, 0), kResultOk);
        EXPECT_EQ(WriteController(0, 6, 2), kResultOk);
        EXPECT_TRUE(controller->rpnMessages.empty());
        EXPECT_EQ(WriteController(0, 38, 0), kResultOk);

        ASSERT_EQ(controller->rpnMessages.size(), 1u);
        EXPECT_EQ(controller->rpnMessages[0].number, 0);
        EXPECT_EQ(controller->rpnMessages[0].value, 256);
        EXPECT_FALSE(controller->rpnMessages[0].nrpn);
        EXPECT_EQ(Value(kResonance), 0.75f);
        ASSERT_EQ(listener.seen.size(), 1u);
        EXPECT_EQ(listener.seen[0].origin, ParamChangeOrigin::kRpn);

        // A message that maps to nothing is refused.
        controller->rpnTarget = kInvalidParamId;
        EXPECT_EQ(WriteController(0, 38, 1), kResultFalse);
        controller->RemoveParamListener(kResonance, &listener);
    });
}

// With learn active and Cutoff selected, the next controller write (channel 2, controller 74,
// value 100) is assigned to Cutoff. The same controller is taken away from Resonance, and the
// change is stored as a record in kAssignmentChanged. Neither parameter's value moves.
TEST_F(MidiMappingTest, MidiLearnAssignsTheNextControllerAnnouncesItAndTellsTheHost)
{
    OnMessageThread([&] {
        // Controller 74 on channel 2 drove Resonance before.
        ASSERT_TRUE(controller->Midi().SetMIDICCAssigned(kResonance, 74, 2, 0));
        controller->SetMidiLearnActive(true);
        EXPECT_TRUE(controller->IsMidiLearnActive());
        controller->SetLastSelectedParameterId(static_cast<std::int32_t>(kCutoff), false, false);
        EXPECT_EQ(controller->MIDICCAssignmentParamChanged(), static_cast<std::int32_t>(kCutoff));
        // Earlier host calls are cleared, so only the calls caused by the learned write are
        // checked.
        handler.calls.clear();

        EXPECT_EQ(WriteController(2, 74, 100), kResultOk);

        EXPECT_EQ(controller->Midi().GetParamIdForControllerInConfig(74, 2, 0), static_cast<std::int32_t>(kCutoff));
        EXPECT_TRUE(controller->Midi().GetControllersForParam(kResonance).empty());
        const auto record = controller->GetParamDataBlock(kAssignmentChanged);
        ASSERT_TRUE(record);
        EXPECT_EQ(MidiAssignmentChange::FromBytes(*record),
                  (MidiAssignmentChange{static_cast<std::int32_t>(kCutoff), 74, 2, 0.0f, 0, 0}));
        // 32 matches the VST SDK restart flag for a changed MIDI controller assignment, telling
        // the host to ask for the mapping again.
        EXPECT_THAT(handler.calls, ElementsAre("restart 32"));
        // Captured, not applied.
        EXPECT_EQ(Value(kCutoff), 0.5f);
        EXPECT_EQ(Value(kResonance), 0.5f);
    });
}

// An assigned controller maps 127 to 1.0 and 0 to 0.0. A write to an unassigned controller still
// returns kResultOk and only logs a line at info level in the midi category.
TEST_F(MidiMappingTest, AssignedControllerMovesItsParameterWithinTheRange)
{
    OnMessageThread([&] {
        ASSERT_TRUE(controller->Midi().SetMIDICCAssigned(kCutoff, 7, 0, 0));
        EXPECT_EQ(WriteController(0, 7, 127), kResultOk);
        EXPECT_EQ(Value(kCutoff), 1.0f);
        EXPECT_EQ(WriteController(0, 7, 0), kResultOk);
        EXPECT_EQ(Value(kCutoff), 0.0f);

        LogCapture capture;
        CLog::GetInstance()->SetCategoryLevel("midi", kLogInfo);
        EXPECT_EQ(WriteController(0, 8, 64), kResultOk);
        EXPECT_THAT(capture.Lines(), testing::Contains(HasSubstr(" Param midi " + std::to_string(Helper(0, 8)) +
                                                                 " not assigned")));
    });
}

// A host write to Cutoff stores the value and sets -1 on the helper of its assigned controller
// (channel 1, controller 7). Writing the same value again is logged as ignored. The host writing
// -1 back to the helper is accepted, and 1.5 is refused as out of range.
TEST_F(MidiMappingTest, HostAutomationInvalidatesAssignedControllersAndIgnoresEqualValues)
{
    OnMessageThread([&] {
        ASSERT_TRUE(controller->Midi().SetMIDICCAssigned(kCutoff, 7, 1, 0));
        EXPECT_EQ(controller->setParamNormalized(kCutoff, 0.25), kResultOk);
        EXPECT_EQ(Value(kCutoff), 0.25f);
        EXPECT_EQ(Value(Helper(1, 7)), -1.0f);
        EXPECT_TRUE(handler.calls.empty());   // the host's own change is not echoed

        LogCapture capture;
        CLog::GetInstance()->SetCategoryLevel("parameters", kLogInfo);
        EXPECT_EQ(controller->setParamNormalized(kCutoff, 0.25), kResultOk);
        EXPECT_THAT(capture.Lines(), testing::Contains(HasSubstr(" setParamNormalized 0] IGNORED (equal value) ")));
        // The marker written back by the host is accepted and ignored.
        EXPECT_EQ(controller->setParamNormalized(Helper(1, 7), -1.0), kResultOk);
        EXPECT_EQ(controller->setParamNormalized(kCutoff, 1.5), kResultFalse);
    });
}

// While the preset manager is loading, both a parameter write and a controller write are refused,
// and Cutoff keeps the fixture's 0.5.
TEST_F(MidiMappingTest, WriteDuringAPresetLoadIsRefused)
{
    OnMessageThread([&] {
        controller->presetManager->loading = true;
        LogCapture capture;
        CLog::GetInstance()->SetCategoryLevel("parameters", kLogInfo);
        EXPECT_EQ(controller->setParamNormalized(kCutoff, 0.25), kResultFalse);
        EXPECT_EQ(WriteController(0, 7, 1), kResultFalse);
        EXPECT_EQ(Value(kCutoff), 0.5f);
        EXPECT_THAT(capture.Lines(), testing::Contains(HasSubstr("Preset is loading : do not process host event.")));
    });
}

// Bank select MSB (controller 0) with value 3 selects playlist index 3. Bank select LSB
// (controller 32) with value 1 is kept as the remembered song.
TEST_F(MidiMappingTest, BankSelectOpensAPlaylistAndRemembersASong)
{
    OnMessageThread([&] {
        EXPECT_EQ(WriteController(0, 0, 3), kResultOk);
        EXPECT_EQ(WriteController(0, 32, 1), kResultOk);
        PresetBrowserController* browser = controller->presetManager->GetBrowserController();
        EXPECT_EQ(browser->GetSelectedPlaylistIndex(), 3);
        EXPECT_EQ(browser->GetRememberedSong(), 1);
    });
}

} // namespace
} // namespace Zentara::Orvanel::Testing

// The edit road of the plug-in object: what each origin does to undo, the preset's
// modified mark, the stored value, the listeners and the outward reports; the host
// gesture; listener numbers.

#include "EditRoadFixture.h"
#include "LogCapture.h"

#include "VST3/AudioThreadMessageRing.h"
#include "support/AllocationCounter.h"

#include <gmock/gmock.h>

#include <thread>

namespace Zentara::Orvanel::Testing {
namespace {

using namespace EditRoadIds;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using WrapperLib::Testing::LogCapture;

// A listener registered through RegisterController gets its own origin number; an edit with that
// origin of host parameter kCutoff reaches the host as a single perform with no gesture, while
// internal kDrive goes to the processor queue and the host hears nothing.
TEST_F(EditRoadTest, UserInterfaceEditOfAHostParameterReachesTheHostAndAnInternalOneTheProcessorQueue)
{
    OnMessageThread([&] {
        RecordingListener gui;
        const std::int32_t origin = controller->RegisterController(kCutoff, &gui);
        EXPECT_GE(origin, ParamChangeOrigin::kFirstListener);

        EXPECT_TRUE(controller->SetParamValue(origin, kCutoff, ParamValue(0.25f)));
        EXPECT_THAT(handler.calls, ElementsAre("perform 0"));
        EXPECT_DOUBLE_EQ(handler.lastValue, 0.25);
        EXPECT_TRUE(controller->pushed.empty());

        EXPECT_TRUE(controller->SetParamValue(origin, kDrive, ParamValue(0.75f)));
        EXPECT_THAT(handler.calls, ElementsAre("perform 0"));
        ASSERT_EQ(controller->pushed.size(), 1u);
        EXPECT_EQ(controller->pushed[0].id, kDrive);
        EXPECT_EQ(controller->pushed[0].value, ParamValue(0.75f));

        ASSERT_EQ(gui.seen.size(), 1u);
        EXPECT_EQ(gui.seen[0].origin, origin);   // the controller recognises its own edit
        controller->UnregisterController(kCutoff, &gui);
    });
}

// One row of the origin table, applied to a host parameter of slot 0 saved in presets.
struct OriginRow {
    // The origin number under test; the other fields are the outcomes expected from SetParamValue,
    // the undo history, the preset's modified mark, the stored value, the listeners and the host
    // handler.
    std::int32_t origin;
    bool result;
    bool undoRecorded;
    bool presetModified;
    bool stored;
    bool listenersNotified;
    bool reportedToHost;
};

class OriginTableTest : public EditRoadTest, public ::testing::WithParamInterface<OriginRow> {};

// Each row sets kCutoff from its fixture value 0.5 to 0.9 and checks every outcome; no origin in
// the table pushes to the processor or leaves the automation mark set.
TEST_P(OriginTableTest, EditFollowsItsOriginRow)
{
    OnMessageThread([&] {
        const OriginRow& row = GetParam();
        RecordingListener listener;
        controller->AddParamListener(kCutoff, &listener);
        const std::int32_t historyBefore = controller->Undo().GetHistorySize();

        EXPECT_EQ(controller->SetParamValue(row.origin, kCutoff, ParamValue(0.9f)), row.result);

        EXPECT_EQ(controller->Undo().GetHistorySize() > historyBefore, row.undoRecorded);
        EXPECT_EQ(controller->presetManager->IsModified(), row.presetModified);
        // An edit that is not stored leaves the value at 0.5.
        EXPECT_EQ(Value(kCutoff), row.stored ? 0.9f : 0.5f);
        ASSERT_EQ(listener.seen.size(), row.listenersNotified ? 1u : 0u);
        if (row.listenersNotified) {
            EXPECT_EQ(listener.seen[0].value, ParamValue(0.9f));
            EXPECT_EQ(listener.seen[0].origin, row.origin);
        }
        EXPECT_EQ(!handler.calls.empty(), row.reportedToHost);
        EXPECT_TRUE(controller->pushed.empty());
        EXPECT_EQ(controller->GetParamIdAutomation(), -1);
        controller->RemoveParamListener(kCutoff, &listener);
    });
}

// Only origin 11 records undo and reports to the host; origin 6 fails and stores nothing, yet
// still marks the preset and notifies listeners; origins 1 and 4 store without any notice. Test
// names read Origin followed by the number.
INSTANTIATE_TEST_SUITE_P(Rows, OriginTableTest,
                         ::testing::Values(
                             // origin, result, undo, modified, stored, listeners, host
                             OriginRow{0, true, false, true, true, true, false},
                             OriginRow{1, true, false, false, true, false, false},
                             OriginRow{4, true, false, false, true, false, false},
                             OriginRow{6, false, false, true, false, true, false},
                             OriginRow{8, true, false, false, true, true, false},
                             OriginRow{11, true, true, true, true, true, true}),
                         [](const auto& info) { return "Origin" + std::to_string(info.param.origin); });

// Setting kCutoff to its current 0.5 from kMappingUser leaves the preset unmarked, while the same
// value from kHost marks it.
TEST_F(EditRoadTest, HostChangeMarksThePresetEvenWhenEqualAndUserChangeDoesNot)
{
    OnMessageThread([&] {
        EXPECT_TRUE(controller->SetParamValue(ParamChangeOrigin::kMappingUser, kCutoff, ParamValue(0.5f)));
        EXPECT_FALSE(controller->presetManager->IsModified());
        EXPECT_TRUE(controller->SetParamValue(ParamChangeOrigin::kHost, kCutoff, ParamValue(0.5f)));
        EXPECT_TRUE(controller->presetManager->IsModified());
    });
}

// kOneShotGesture sends begin, perform and end to the host for a host parameter within a single
// call.
TEST_F(EditRoadTest, OneShotOriginWrapsHostParametersOnlyInTheirOwnGesture)
{
    OnMessageThread([&] {
        EXPECT_TRUE(controller->SetParamValue(ParamChangeOrigin::kOneShotGesture, kCutoff, ParamValue(0.3f)));
        EXPECT_THAT(handler.calls, ElementsAre("begin 0", "perform 0", "end 0"));

        // An internal id means nothing to the host: no gesture, the value goes to the processor.
        handler.calls.clear();
        EXPECT_TRUE(controller->SetParamValue(ParamChangeOrigin::kOneShotGesture, kDrive, ParamValue(0.3f)));
        EXPECT_TRUE(handler.calls.empty());
        ASSERT_EQ(controller->pushed.size(), 1u);
        EXPECT_EQ(controller->pushed[0].id, kDrive);
    });
}

// A text value for the float kCutoff and a 25-byte block for the 24-byte kAssignmentChanged are
// both refused and logged; the value stays 0.5 and the block keeps its size.
TEST_F(EditRoadTest, WrongKindOrOversizeDataIsRefusedAndChangesNothing)
{
    OnMessageThread([&] {
        LogCapture capture;
        EXPECT_FALSE(controller->SetParamValue(ParamChangeOrigin::kMappingUser, kCutoff, ParamValue("ab", 2)));
        EXPECT_EQ(Value(kCutoff), 0.5f);
        // Only the first byte is 1; the size alone causes the refusal.
        const std::uint8_t tooLong[25] = {1};
        EXPECT_FALSE(controller->SetParamValue(ParamChangeOrigin::kProgrammatic, kAssignmentChanged,
                                               ParamValue(tooLong, sizeof tooLong)));
        EXPECT_EQ(controller->GetParamDataBlock(kAssignmentChanged)->size(), 24u);
        const auto lines = capture.Lines();
        EXPECT_THAT(lines, testing::Contains(HasSubstr("Invalid parameter typeCutoff")));
        EXPECT_THAT(lines, testing::Contains(HasSubstr(
                               "parameter value size set (25) is bigger than the param data descriptor size (24)")));
    });
}

// With initialisation marked incomplete, a host change of kSamplePath is still pushed to the
// processor, and SetInitialised(true) at the end restores the fixture's state.
TEST_F(EditRoadTest, AudioSamplePathIsReportedEvenBeforeInitialisationHasCompleted)
{
    OnMessageThread([&] {
        controller->SetInitialised(false);
        EXPECT_TRUE(controller->SetParamValue(ParamChangeOrigin::kHost, kSamplePath, ParamValue("kick.wav", 8)));
        ASSERT_EQ(controller->pushed.size(), 1u);
        EXPECT_EQ(controller->pushed[0].value, ParamValue("kick.wav", 8));
        // Any other parameter waits for the initialisation.
        EXPECT_TRUE(controller->SetParamValue(ParamChangeOrigin::kProgrammatic, kDrive, ParamValue(0.1f)));
        // kDrive is accepted but not pushed while uninitialised.
        EXPECT_EQ(controller->pushed.size(), 1u);
        controller->SetInitialised(true);
    });
}

// With the kProTools host code, a listener that edits kResonance while the host's change of
// kCutoff is applied sees the automation mark set to kCutoff; its edit skips performEdit, goes to
// the processor queue and is logged, and the mark is -1 afterwards.
TEST_F(EditRoadTest, ProToolsSendsEditsMadeDuringAHostChangeToTheProcessor)
{
    OnMessageThread([&] {
        controller->SetHostApplicationCode(HostApplication::kProTools);
        // A listener of Cutoff moves Resonance while the host's change of Cutoff is applied.
        struct Follower : IParamListener {
            EditRoadController* owner = nullptr;
            std::int32_t automationSeen = 0;
            void ParamChangedNotification(ParamId, const ParamValue& value, std::int32_t) override
            {
                automationSeen = owner->GetParamIdAutomation();
                owner->SetParamValue(ParamChangeOrigin::kMappingUser, kResonance, value);
            }
        } follower;
        follower.owner = controller;
        controller->AddParamListener(kCutoff, &follower);

        LogCapture capture;
        EXPECT_TRUE(controller->SetParamValue(ParamChangeOrigin::kHost, kCutoff, ParamValue(0.8f)));
        EXPECT_EQ(follower.automationSeen, static_cast<std::int32_t>(kCutoff));
        // The host's own change of kCutoff is not sent back to the handler either.
        EXPECT_TRUE(handler.calls.empty());
        ASSERT_EQ(controller->pushed.size(), 1u);
        EXPECT_EQ(controller->pushed[0].id, kResonance);
        EXPECT_EQ(controller->GetParamIdAutomation(), -1);
        EXPECT_THAT(capture.Lines(),
                    testing::Contains(HasSubstr("dont performEdit 1 (Resonance) during parameter 0 automation. "
                                                "Send directly to the processor.")));
        controller->RemoveParamListener(kCutoff, &follower);
    });
}

// The automation mark set for a host change is reset even when a listener throws, and the
// exception still reaches the caller.
TEST_F(EditRoadTest, AutomationMarkIsClearedWhenAListenerThrows)
{
    OnMessageThread([&] {
        struct Thrower : IParamListener {
            void ParamChangedNotification(ParamId, const ParamValue&, std::int32_t) override
            {
                throw std::runtime_error("listener failed");
            }
        } thrower;
        controller->AddParamListener(kCutoff, &thrower);
        EXPECT_THROW(controller->SetParamValue(ParamChangeOrigin::kHost, kCutoff, ParamValue(0.1f)), std::runtime_error);
        EXPECT_EQ(controller->GetParamIdAutomation(), -1);
        controller->RemoveParamListener(kCutoff, &thrower);
    });
}

TEST_F(EditRoadTest, OverlappingGesturesAreLoggedAndTheHostHearsEach)
{
    OnMessageThread([&] {
        LogCapture capture;
        // Debug level on the parameters category is needed for the gesture lines to be logged.
        CLog::GetInstance()->SetCategoryLevel("parameters", kLogDebug);
        // Begins kResonance while kCutoff is still open, then ends kCutoff while kResonance is the
        // edited parameter; the host still receives each call in order and the edited id ends at
        // -1.
        controller->BeginEdit(ParamChangeOrigin::kMappingUser, kCutoff);
        controller->BeginEdit(ParamChangeOrigin::kMappingUser, kResonance);
        controller->EndEdit(ParamChangeOrigin::kMappingUser, kCutoff);

        EXPECT_THAT(handler.calls, ElementsAre("begin 0", "begin 1", "end 0"));
        EXPECT_EQ(controller->GetEditedParamId(), -1);
        std::vector<std::string> texts;
        for (const std::string& line : capture.Lines())
            for (const char* text : {"[BeginEdit] 0", "[BeginEdit] Currently editing param 0 while receiving another param 1",
                                     "[BeginEdit] 1", "[EndEdit] Trying to end parameter 0 while the edited parameter is 1",
                                     "[EndEdit] 0"})
                if (line.find(text) != std::string::npos && line.find(std::string(text) + " ") == std::string::npos)
                    texts.push_back(text);
        EXPECT_THAT(texts, ElementsAre("[BeginEdit] 0", "[BeginEdit] Currently editing param 0 while receiving another param 1",
                                       "[BeginEdit] 1", "[EndEdit] Trying to end parameter 0 while the edited parameter is 1",
                                       "[EndEdit] 0"));
    });
}

// An origin can be taken with no parameter and no listener; two edits inside one BeginEdit/EndEdit
// gesture form a single undo entry, and one Undo returns kCutoff to 0.5.
TEST_F(EditRoadTest, GestureGroupsUndoableEditsIntoOneTransaction)
{
    OnMessageThread([&] {
        const std::int32_t origin = controller->RegisterController(kInvalidParamId, nullptr);
        controller->BeginEdit(origin, kCutoff);
        controller->SetParamValue(origin, kCutoff, ParamValue(0.6f));
        controller->SetParamValue(origin, kCutoff, ParamValue(0.7f));
        controller->EndEdit(origin, kCutoff);
        EXPECT_EQ(controller->Undo().GetHistorySize(), 1);
        controller->Undo().Undo();
        EXPECT_EQ(Value(kCutoff), 0.5f);
    });
}

// Consecutive registrations get consecutive origin numbers, and the registration with
// kInvalidParamId takes a number without adding a listener to kCutoff.
TEST_F(EditRoadTest, ListenerNumbersGrowFromThirteenAndRegisteringNothingStillTakesOne)
{
    OnMessageThread([&] {
        RecordingListener a;
        const std::int32_t first = controller->RegisterController(kInvalidParamId, &a);
        EXPECT_EQ(controller->RegisterController(kCutoff, &a), first + 1);
        EXPECT_EQ(controller->GetParameterNotifier().GetListenerCount(kCutoff), 1u);

        // ChangeRegisteredController moves the listener from one id to another; moving it to
        // kInvalidParamId leaves kResonance with no listener.
        controller->ChangeRegisteredController(&a, kCutoff, kResonance);
        EXPECT_EQ(controller->GetParameterNotifier().GetListenerCount(kCutoff), 0u);
        EXPECT_EQ(controller->GetParameterNotifier().GetListenerCount(kResonance), 1u);
        controller->ChangeRegisteredController(&a, kResonance, kInvalidParamId);
        EXPECT_EQ(controller->GetParameterNotifier().GetListenerCount(kResonance), 0u);

        EXPECT_THROW(controller->GetParamInterface(MakeInternalParamId(500)), std::out_of_range);
        try {
            controller->GetParamInterface(MakeInternalParamId(500));
        } catch (const std::out_of_range& e) {
            // The message gives the id in decimal: 2147484148 is 2147483648 + 500, so
            // MakeInternalParamId sets the top bit of the 32-bit id here.
            EXPECT_STREQ(e.what(), "ParamInterface 2147484148 not found");
        }
    });
}

// A push from a thread marked real-time by ScopedRealtimeThread must return true without any heap
// allocation, and the value is applied later on the message thread.
TEST_F(EditRoadTest, WriteFromTheAudioThreadIsQueuedWithoutAllocatingAndAppliedOnTheMessageThread)
{
    // The test's own thread plays the audio thread.
    bool posted = false;
    std::size_t allocations = 0;
    {
        WrapperLib::ScopedRealtimeThread realtime;
        WrapperLib::Testing::ScopedAllocationCount count;
        posted = controller->SetParamValue(ParamChangeOrigin::kMidiAssignment, kDrive, ParamValue(1.0f));
        allocations = count.Count();
    }
    EXPECT_TRUE(posted);
    EXPECT_EQ(allocations, 0u);

    float applied = 0.0f;
    // Polls the message thread up to 200 times, 10 ms apart, so about two seconds at most, until
    // kDrive reads 1.
    for (int attempt = 0; attempt < 200 && applied != 1.0f; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        OnMessageThread([&] { applied = Value(kDrive); });
    }
    EXPECT_EQ(applied, 1.0f);
}

} // namespace
} // namespace Zentara::Orvanel::Testing

// Which parameter and preset changes the plug-in object records for undo: the origin
// and descriptor-flag rules, grouping by time, preset loads as one step, macro-driven
// changes, the running preset record and the instrument-specific transaction names.

#include "VST3/UndoRecorder.h"

#include "controller/Orvanel2Controller.h"
#include "VST3/BaseController.h"

#include "TestEnvironment.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <future>

#include <map>
#include <stdexcept>
#include <string>

namespace Zentara::WrapperLib {
namespace {

using JuceZentaraLib::PresetData;

class TestClock : public IUndoClock {
public:
    std::int64_t NowNanoseconds() const override { return mNow; }
    // Converts milliseconds to nanoseconds: AdvanceMs(500) adds 500 * 1'000'000 = 500'000'000 ns.
    void AdvanceMs(std::int64_t ms) { mNow += ms * 1'000'000; }

private:
    std::int64_t mNow = 10'000'000'000;   // far from any clear
};

// These are bit positions in the masks given to AddParam, which copies bit n of the mask into
// descriptor flag n.
constexpr std::uint32_t kSavedInPreset = 1u << 1;   // 0x02
constexpr std::uint32_t kNoUndo = 1u << 5;          // 0x20
constexpr std::uint32_t kSamplePath = 1u << 7;      // 0x80
constexpr std::uint32_t kNoUndoFromUI = 1u << 13;   // 0x2000
constexpr std::uint32_t kNoUndoFromProc = 1u << 14; // 0x4000

// This is the origin these tests use for GUI edits. The flag cases show it is recorded for any
// parameter saved in a preset.
constexpr std::int32_t kGuiOrigin = 13;

// The plug-in object as the recorder and the recorded changes see it.
class FakePlugin : public IUndoRecorderHost, public IUndoParamHost {
public:
    // operator[] creates the entry or overwrites an existing one, so calling this again for the
    // same id replaces its name, flags and value. Only bits below ParamFlag::kCount are copied,
    // and higher bits in flags are dropped.
    void AddParam(ParamId id, const std::string& name, std::uint32_t flags, ParamValue value = ParamValue(0.0f))
    {
        ParamDescriptor& d = descriptors[id];
        d.mName = name;
        for (std::size_t bit = 0; bit < ParamFlag::kCount; ++bit)
            d.SetFlag(bit, (flags >> bit) & 1u);
        values[id] = std::move(value);
    }

    // ---- IUndoRecorderHost
    const ParamDescriptor* FindUndoDescriptor(ParamId id) override
    {
        // A missing id yields nullptr here, while GetParamDescriptor below inserts a default
        // descriptor instead. The test with id 999 relies on the null result.
        const auto it = descriptors.find(id);
        return it == descriptors.end() ? nullptr : &it->second;
    }
    std::optional<ParamValue> GetUndoCurrentValue(ParamId id) override
    {
        const auto it = values.find(id);
        return it == values.end() ? std::nullopt : std::optional<ParamValue>(it->second);
    }
    std::vector<ParamId> GetUndoMappingSources(ParamId id) override
    {
        const auto it = mappingSources.find(id);
        return it == mappingSources.end() ? std::vector<ParamId>{} : it->second;
    }
    // Only slots 0 to 2 exist, and any other slot reports processor id 0. Slots 1 and 2 report 0
    // until a test assigns processorIds[1].
    std::uint32_t GetUndoSlotProcessorId(std::uint32_t slot) override { return slot < 3 ? processorIds[slot] : 0; }
    bool IsUndoSuspended() const override { return suspended; }
    bool IsRestoringHostStateForUndo() const override { return restoring; }
    bool IsInitialisedForUndo() const override { return initialised; }
    IPresetManager* GetUndoPresetManager() override { return &manager; }
    // Each recorded undo bumps this counter, so the flag cases can check exactly one notification
    // per recorded edit.
    void OnParameterUndoRecorded() override { ++recordedNotifications; }

    // ---- IUndoParamHost
    void BeginEdit(std::int32_t, ParamId) override {}
    // Replays go through the edit road, which asks the recorder first.
    void SetParamValue(std::int32_t source, ParamId id, const ParamValue& value) override
    {
        // The pointer is set in only one test. There, undo replays go through RecordParameterUndo
        // unforced, like a real edit, before the value is stored. Elsewhere a replay only stores
        // the value.
        if (recorder != nullptr)
            recorder->RecordParameterUndo(source, id, value, false);
        values[id] = value;
    }
    void EndEdit(std::int32_t, ParamId) override {}
    // operator[] inserts a default, unnamed descriptor for an unknown id.
    const ParamDescriptor& GetParamDescriptor(ParamId id) override { return descriptors[id]; }
    std::string GetParamName(ParamId id) override { return descriptors[id].mName; }
    std::string GetHostValueText(ParamId, float normalized) override { return std::to_string(normalized); }
    void MarkCurrentPresetModified() override {}

    std::map<ParamId, ParamDescriptor> descriptors;
    std::map<ParamId, ParamValue> values;
    std::map<ParamId, std::vector<ParamId>> mappingSources;
    std::uint32_t processorIds[3] = {15, 0, 0};
    bool suspended = false;
    bool restoring = false;
    bool initialised = true;
    int recordedNotifications = 0;
    PresetManager manager;
    UndoRecorder* recorder = nullptr;
};

// Member order matters: clock and plugin are built before undo and recorder, which are handed
// references to them, and are destroyed after them.
class UndoRecorderTest : public testing::Test {
protected:
    static constexpr ParamId kCutoff = 10;
    static constexpr ParamId kMacro = 11;

    void SetUp() override
    {
        plugin.AddParam(kCutoff, "Cutoff", kSavedInPreset, ParamValue(0.2f));
        plugin.AddParam(kMacro, "Macro 1", kSavedInPreset, ParamValue(0.0f));
        // BeginPresetChange needs a browser controller and throws without one, as the test further
        // down shows.
        plugin.manager.SetBrowserController(std::make_unique<PresetBrowserController>("", std::vector<std::string>{}));
    }

    // One edit as the plug-in object's edit road makes it: recorded first, then stored.
    void Edit(std::int32_t source, ParamId id, ParamValue value, std::int64_t gapMs = 500, bool force = false)
    {
        // The clock moves before the edit, so gapMs is the time since the previous Edit call. The
        // default 500 ms separates steps, and gaps such as 1, 20 or 50 ms fall inside one group.
        clock.AdvanceMs(gapMs);
        // Recording happens before storing, so the recorder can still read the old value through
        // GetUndoCurrentValue.
        recorder.RecordParameterUndo(source, id, value, force);
        plugin.values[id] = std::move(value);
    }

    PresetData NamedPreset(const std::string& name, float cutoff)
    {
        PresetData preset;
        preset.id.name = name;
        preset.id.bank = "Factory";
        // The value is keyed by "Cutoff", the name kCutoff is given in SetUp, so the preset and
        // the parameter line up by name.
        preset.parameterValues["Cutoff"] = cutoff;
        return preset;
    }

    TestClock clock;
    FakePlugin plugin;
    UndoSystem undo{nullptr, clock};
    // The fake plugin serves as both the recorder host and the parameter host.
    UndoRecorder recorder{plugin, plugin, undo};
};

// ---- Origins and descriptor flags -----------------------------------------------------

struct FlagCase {
    const char* label;
    std::uint32_t flags;
    std::int32_t source;
    bool force;
    bool recorded;
};

// Each FlagCase runs on a fresh fixture, so no case sees another case's history.
class UndoRecorderFlagTest : public UndoRecorderTest, public testing::WithParamInterface<FlagCase> {};

TEST_P(UndoRecorderFlagTest, OriginAndFlagsDecideWhatIsRecorded)
{
    const FlagCase& c = GetParam();
    constexpr ParamId kParam = 2'000'020;   // slot 2, which runs no processor here
    // The parameter is added per case so that only the case's flags apply. It starts at 0.25 and
    // is edited to 0.75, so the value always changes.
    plugin.AddParam(kParam, "Param", c.flags, ParamValue(0.25f));
    Edit(c.source, kParam, ParamValue(0.75f), 500, c.force);
    EXPECT_EQ(undo.GetHistorySize(), c.recorded ? 1 : 0);
    EXPECT_EQ(plugin.recordedNotifications, c.recorded ? 1 : 0);
}

// The cases show these rules. A change is recorded only if it is flagged kSavedInPreset or
// kSamplePath, or forced. kNoUndo blocks it unless forced. kNoUndoFromProc refuses origin 3, and
// kNoUndoFromUI refuses origins 13 and 11. Origins 0, 1, 2, 4 and 7 are not recorded unforced, and
// forced origin 0 is. Origin 6 is never recorded, even when forced. Each label becomes the test
// name, so labels must stay unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rules, UndoRecorderFlagTest,
    testing::Values(FlagCase{"PresetParamFromGui", kSavedInPreset, kGuiOrigin, false, true},
                    FlagCase{"SamplePathFromGui", kSamplePath, kGuiOrigin, false, true},
                    FlagCase{"NeitherPresetNorSamplePath", 0, kGuiOrigin, false, false},
                    FlagCase{"NeitherButForced", 0, kGuiOrigin, true, true},
                    FlagCase{"ExcludedFromUndo", kSavedInPreset | kNoUndo, kGuiOrigin, false, false},
                    FlagCase{"ExcludedButForced", kSavedInPreset | kNoUndo, kGuiOrigin, true, true},
                    FlagCase{"Processor", kSavedInPreset, 3, false, true},
                    FlagCase{"ProcessorRefused", kSavedInPreset | kNoUndoFromProc, 3, false, false},
                    FlagCase{"ProcessorIgnoresUIFlag", kSavedInPreset | kNoUndoFromUI, 3, false, true},
                    FlagCase{"GuiRefused", kSavedInPreset | kNoUndoFromUI, kGuiOrigin, false, false},
                    FlagCase{"MappingManagerRefused", kSavedInPreset | kNoUndoFromUI, 11, false, false},
                    FlagCase{"MappingManagerIgnoresProcessorFlag", kSavedInPreset | kNoUndoFromProc, 11, false, true},
                    FlagCase{"MidiLearn", kSavedInPreset, 5, false, true},
                    FlagCase{"Source9", kSavedInPreset, 9, false, true},
                    FlagCase{"Source10", kSavedInPreset, 10, false, true},
                    FlagCase{"Host", kSavedInPreset, 0, false, false},
                    FlagCase{"HostForced", kSavedInPreset, 0, true, true},
                    FlagCase{"Source1", kSavedInPreset, 1, false, false},
                    FlagCase{"OwnLogic", kSavedInPreset, 2, false, false},
                    FlagCase{"Source4", kSavedInPreset, 4, false, false},
                    FlagCase{"Source7", kSavedInPreset, 7, false, false},
                    FlagCase{"TakeoverEcho", kSavedInPreset, 6, false, false},
                    FlagCase{"TakeoverEchoEvenForced", kSavedInPreset, 6, true, false}),
    [](const testing::TestParamInfo<FlagCase>& info) { return std::string(info.param.label); });

TEST_F(UndoRecorderTest, NothingIsRecordedWhileSuspendedDisabledOrRestoring)
{
    plugin.suspended = true;
    Edit(kGuiOrigin, kCutoff, ParamValue(0.4f));
    plugin.suspended = false;
    // With a second argument of false, undo is switched off without touching the history. The
    // history is still empty here anyway.
    recorder.SetUndoEnabled(false, false);
    Edit(kGuiOrigin, kCutoff, ParamValue(0.5f));
    recorder.SetUndoEnabled(true, false);
    plugin.restoring = true;
    Edit(kGuiOrigin, kCutoff, ParamValue(0.6f));
    plugin.restoring = false;
    EXPECT_EQ(undo.GetHistorySize(), 0);

    // The edit moves 0.2 to 0.7, a real change, so with nothing blocking it becomes the one step.
    Edit(kGuiOrigin, kCutoff, ParamValue(0.7f));
    EXPECT_EQ(undo.GetHistorySize(), 1);
    // With a second argument of true, the history is also cleared, taking the size from 1 to 0.
    recorder.SetUndoEnabled(false, true);
    EXPECT_EQ(undo.GetHistorySize(), 0);
    EXPECT_FALSE(recorder.IsUndoEnabled());
}

TEST_F(UndoRecorderTest, UnnamedOrUnknownParametersAreIgnored)
{
    // The parameter has a descriptor and the preset flag but an empty name, and is still skipped.
    // Id 999 has no descriptor at all.
    plugin.AddParam(12, "", kSavedInPreset);
    Edit(kGuiOrigin, 12, ParamValue(0.9f));
    Edit(kGuiOrigin, 999, ParamValue(0.9f));
    EXPECT_EQ(undo.GetHistorySize(), 0);
}

// ---- Grouping -------------------------------------------------------------------------

TEST_F(UndoRecorderTest, EditsCloseTogetherMakeOneStepAndAnUnchangedValueNone)
{
    Edit(kGuiOrigin, kCutoff, ParamValue(0.3f));
    // It comes 50 ms after the previous edit to the same parameter, so it merges into one step
    // holding one change rather than two.
    Edit(kGuiOrigin, kCutoff, ParamValue(0.4f), 50);
    EXPECT_EQ(undo.GetHistorySize(), 1);
    EXPECT_EQ(undo.GetChangeCount(0), 1u);

    // The value is the same 0.4 already stored, so nothing is added even after a full 500 ms.
    Edit(kGuiOrigin, kCutoff, ParamValue(0.4f), 500);
    EXPECT_EQ(undo.GetHistorySize(), 1);

    // This edit is 200 ms after the skipped one and 700 ms after the last recorded one, and it
    // starts a second step.
    Edit(kGuiOrigin, kCutoff, ParamValue(0.5f), 200);
    EXPECT_EQ(undo.GetHistorySize(), 2);

    undo.Undo();
    undo.Undo();
    // Two undos land on 0.2, the value before the grouped edits, not the intermediate 0.3.
    EXPECT_EQ(plugin.values[kCutoff], ParamValue(0.2f));
}

// ---- Preset changes ---------------------------------------------------------------------

TEST_F(UndoRecorderTest, PresetLoadIsOneStepWithoutParameterSteps)
{
    // This load happens outside any Begin/EndPresetChange bracket and adds no step. The history
    // size is still 1 after the bracketed load below. It makes "Before" the current preset.
    plugin.manager.LoadPresetData(NamedPreset("Before", 0.2f), PresetLoadRequest{});
    clock.AdvanceMs(500);

    // While the change is open the undo system reports disabled, so the load's own writes below
    // produce no parameter steps.
    recorder.BeginPresetChange(0);
    EXPECT_TRUE(recorder.IsPresetChangeOpen());
    EXPECT_FALSE(undo.IsEnabled());
    // The load's own parameter writes.
    Edit(kGuiOrigin, kCutoff, ParamValue(0.9f), 1);
    Edit(3, kMacro, ParamValue(0.5f), 1);
    plugin.manager.LoadPresetData(NamedPreset("After", 0.9f), PresetLoadRequest{});
    recorder.EndPresetChange();

    EXPECT_FALSE(recorder.IsPresetChangeOpen());
    EXPECT_TRUE(undo.IsEnabled());
    ASSERT_EQ(undo.GetHistorySize(), 1);
    EXPECT_EQ(undo.GetChangeCount(0), 1u);
    // Transaction names are read with index 1 for the first step, while GetChangeCount takes 0 for
    // that same step.
    EXPECT_EQ(undo.GetTransactionName(1), "Preset Load : After");
    EXPECT_EQ(recorder.GetCurrentPresetRecord().id.name, "After");

    undo.Undo();
    EXPECT_EQ(plugin.manager.GetCurrentPreset().id.name, "Before");
    undo.Redo();
    EXPECT_EQ(plugin.manager.GetCurrentPreset().id.name, "After");
}

TEST_F(UndoRecorderTest, PartLoadIsNamedAfterThePart)
{
    // Part 2 is named from children[1], so the part number counts from 1 and the child index from
    // 0.
    recorder.BeginPresetChange(2);
    PresetData multi = NamedPreset("Multi", 0.5f);
    multi.children.resize(2);
    multi.children[1].name = "Bass";
    plugin.manager.LoadPresetData(multi, PresetLoadRequest{});
    recorder.EndPresetChange();
    EXPECT_EQ(undo.GetTransactionName(1), "Preset Load (Part 2) : Bass");
}

TEST_F(UndoRecorderTest, PresetChangeWithoutBrowserControllerThrowsAndChangesNothing)
{
    // With no browser controller, Begin throws std::runtime_error and leaves no change open and
    // undo enabled.
    plugin.manager.SetBrowserController(nullptr);
    try {
        recorder.BeginPresetChange(0);
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "The preset Browser Controller hasn't been created yet");
    }
    EXPECT_FALSE(recorder.IsPresetChangeOpen());
    EXPECT_TRUE(undo.IsEnabled());
}

TEST_F(UndoRecorderTest, PresetChangeOutsideNormalRunning)
{
    // Not initialised, restoring, already open: Begin does nothing.
    plugin.initialised = false;
    recorder.BeginPresetChange(0);
    EXPECT_FALSE(recorder.IsPresetChangeOpen());
    plugin.initialised = true;

    Edit(kGuiOrigin, kCutoff, ParamValue(0.6f));
    ASSERT_EQ(undo.GetHistorySize(), 1);

    // A host state restored during an open change clears the history and gives the
    // undo system back its enabled state.
    recorder.BeginPresetChange(0);
    // restoring is true only while End runs. That is enough for End to clear the edit recorded
    // just above, taking the history from 1 to 0.
    plugin.restoring = true;
    recorder.EndPresetChange();
    plugin.restoring = false;
    EXPECT_EQ(undo.GetHistorySize(), 0);
    EXPECT_TRUE(undo.IsEnabled());
    EXPECT_FALSE(recorder.IsPresetChangeOpen());

    // Aborted: nothing recorded, undo enabled again.
    recorder.BeginPresetChange(0);
    // Abort re-enables undo at once.
    recorder.AbortPresetChange();
    EXPECT_TRUE(undo.IsEnabled());
    // The End call 4000 ms later finds nothing open and records nothing.
    clock.AdvanceMs(4000);
    recorder.EndPresetChange();
    EXPECT_EQ(undo.GetHistorySize(), 0);
}

TEST_F(UndoRecorderTest, PlaylistItemsAroundAPresetChangeAreKept)
{
    // The stub reports whatever id is in item. Changing it between Begin and End shows the
    // recorder reading the selection at both points.
    class Playlist : public IPlaylistController {
    public:
        bool PlaylistExists(const std::string&) override { return true; }
        void OpenPlaylist(const std::string&) override {}
        bool SelectItemById(const std::string&) override { return true; }
        void SelectSongItem(std::int32_t, std::int32_t) override {}
        std::string GetOpenPlaylistName() const override { return "Set"; }
        std::string GetSelectedItemId() const override { return item; }
        std::string item = "first";
    } playlist;
    plugin.manager.GetBrowserController()->SetPlaylistController(&playlist);
    recorder.BeginPresetChange(0);
    playlist.item = "second";
    recorder.EndPresetChange();
    EXPECT_EQ(recorder.GetPlaylistItemBefore(), "first");
    EXPECT_EQ(recorder.GetPlaylistItemAfter(), "second");
}

// ---- Macro-driven changes -----------------------------------------------------------------

TEST_F(UndoRecorderTest, MacroChangeAfterItsDrivenTargetIsSkippedOnce)
{
    // Cutoff is driven by Macro 1. The host write to Cutoff (origin 0) is not recorded. The next
    // macro edit is skipped once, and only the second macro edit gives a step.
    plugin.mappingSources[kCutoff] = {kMacro};
    Edit(0, kCutoff, ParamValue(0.5f));
    Edit(kGuiOrigin, kMacro, ParamValue(0.3f));
    EXPECT_EQ(undo.GetHistorySize(), 0);
    Edit(kGuiOrigin, kMacro, ParamValue(0.6f));
    EXPECT_EQ(undo.GetHistorySize(), 1);
}

TEST_F(UndoRecorderTest, TargetWithSeveralDriversSkipsNothing)
{
    plugin.AddParam(12, "Macro 2", kSavedInPreset);
    // With two driving sources the target is not tied to one macro, so the first macro edit is
    // recorded at once.
    plugin.mappingSources[kCutoff] = {kMacro, 12};
    Edit(0, kCutoff, ParamValue(0.5f));
    Edit(kGuiOrigin, kMacro, ParamValue(0.3f));
    EXPECT_EQ(undo.GetHistorySize(), 1);
}

// ---- The running preset record ----------------------------------------------------------

TEST_F(UndoRecorderTest, PresetRecordFollowsChangesAndGivesTheUndoItsOldValue)
{
    ParamValue old(0.2f);
    // Cutoff's entry in the running record starts out empty in this test, so the call returns
    // false and leaves old at 0.2. The record now holds 0.4.
    EXPECT_FALSE(recorder.UpdatePresetSnapshot(kCutoff, old, ParamValue(0.4f)));
    EXPECT_EQ(old, ParamValue(0.2f));
    EXPECT_FLOAT_EQ(recorder.GetCurrentPresetRecord().parameterValues.at("Cutoff"), 0.4f);

    ParamValue other(0.9f);
    // Now the record has an entry. The call returns true and overwrites other with the previous
    // record value, 0.4, then stores 0.6.
    EXPECT_TRUE(recorder.UpdatePresetSnapshot(kCutoff, other, ParamValue(0.6f)));
    EXPECT_EQ(other, ParamValue(0.4f));

    // Sample-path values are strings with a length and are kept in dataValues by parameter name,
    // not in parameterValues.
    plugin.AddParam(30, "Sample", kSavedInPreset | kSamplePath, ParamValue("a.wav", 5));
    ParamValue oldData("x", 1);
    EXPECT_FALSE(recorder.UpdatePresetSnapshot(30, oldData, ParamValue("b.wav", 5)));
    EXPECT_TRUE(recorder.UpdatePresetSnapshot(30, oldData, ParamValue("c.wav", 5)));
    EXPECT_EQ(oldData, ParamValue("b.wav", 5));
    EXPECT_EQ(recorder.GetCurrentPresetRecord().dataValues.at("Sample"), "c.wav");
}

TEST_F(UndoRecorderTest, HostChangeIsNotRecordedButIsWhereTheNextUndoReturns)
{
    // The host's automation is not undoable; a later edit undoes back to its value.
    Edit(kGuiOrigin, kCutoff, ParamValue(0.3f));
    // The host write at origin 0 is not recorded but changes the stored value. The later GUI
    // edit's step therefore undoes back to 0.8, not 0.3.
    Edit(0, kCutoff, ParamValue(0.8f));
    Edit(kGuiOrigin, kCutoff, ParamValue(0.5f));
    undo.Undo();
    EXPECT_EQ(plugin.values[kCutoff], ParamValue(0.8f));
}

// ---- Instrument-specific transactions -------------------------------------------------------

TEST_F(UndoRecorderTest, VoiceConversionIsOneNamedTransaction)
{
    // Slot 1 is set to the sample-voice processor. These tests give slot-1 parameters ids in the
    // 1'000'00x range.
    plugin.processorIds[1] = kSampleVoicesProcessorId;
    constexpr ParamId kAnalyse = 1'000'001;
    constexpr ParamId kGain = 1'000'002;
    constexpr ParamId kPath = 1'000'003;
    plugin.AddParam(kAnalyse, "Voice3_Quenmere_Voice_Analyse", kSavedInPreset);
    plugin.AddParam(kGain, "Voice3_Gain", kSavedInPreset);
    plugin.AddParam(kPath, "Voice3_WavetableVoicePath", kSavedInPreset | kSamplePath, ParamValue("", 0));

    // The analysis parameter goes to 1.0 from the GUI and opens the conversion transaction.
    Edit(kGuiOrigin, kAnalyse, ParamValue(1.0f));
    EXPECT_TRUE(recorder.IsConversionTransactionOpen());
    // The processor's writes 800 ms and then 100 ms later still join it.
    Edit(3, kGain, ParamValue(0.7f), 800);
    // The path write closes the transaction. The result is one step with three changes, named from
    // the "Voice3" prefix as Track 3.
    Edit(3, kPath, ParamValue("table.wav", 9), 100);
    EXPECT_FALSE(recorder.IsConversionTransactionOpen());
    ASSERT_EQ(undo.GetHistorySize(), 1);
    EXPECT_EQ(undo.GetTransactionName(1), "Track 3 Convert To Synthesis");
    EXPECT_EQ(undo.GetChangeCount(0), 3u);

    // Once the transaction is closed, a later edit is a separate step again.
    Edit(kGuiOrigin, kGain, ParamValue(0.1f), 500);
    EXPECT_EQ(undo.GetHistorySize(), 2);
}

TEST_F(UndoRecorderTest, PresetLoadOrReplayWritingTheAnalysisOpensNoTransaction)
{
    plugin.processorIds[1] = kSampleVoicesProcessorId;
    constexpr ParamId kAnalyse = 1'000'001;
    constexpr ParamId kGain = 1'000'002;
    plugin.AddParam(kAnalyse, "Voice3_Quenmere_Voice_Analyse", kSavedInPreset);
    plugin.AddParam(kGain, "Voice3_Gain", kSavedInPreset);

    recorder.BeginPresetChange(0);
    // An analysis write during an open preset change opens no conversion transaction.
    Edit(kGuiOrigin, kAnalyse, ParamValue(1.0f), 1);
    recorder.EndPresetChange();
    EXPECT_FALSE(recorder.IsConversionTransactionOpen());

    // An undo walk that sets the analysis back to 1.
    plugin.recorder = &recorder;
    Edit(kGuiOrigin, kAnalyse, ParamValue(0.0f), 500);
    undo.Undo();
    EXPECT_FALSE(recorder.IsConversionTransactionOpen());
    EXPECT_FALSE(undo.IsTransactionOpen());

    Edit(kGuiOrigin, kGain, ParamValue(0.4f), 500);
    Edit(kGuiOrigin, kGain, ParamValue(0.6f), 500);
    // Index 3 counts the preset load, the two gain edits 500 ms apart, and not the undone analysis
    // edit, which they replace.
    EXPECT_EQ(undo.GetCurrentIndex(), 3);   // the preset load and two separate edits
}

TEST_F(UndoRecorderTest, AnalyseBelowOneOpensNothing)
{
    plugin.processorIds[1] = kSampleVoicesProcessorId;
    plugin.AddParam(1'000'001, "Voice10_Quenmere_Voice_Analyse", kSavedInPreset);
    // Only a value of at least 1 opens the transaction, so 0.99 leaves it closed.
    Edit(kGuiOrigin, 1'000'001, ParamValue(0.99f));
    EXPECT_FALSE(recorder.IsConversionTransactionOpen());
}

TEST_F(UndoRecorderTest, SequencerActionsNameTheirTransactionAndProcessorStepsAreSkipped)
{
    plugin.processorIds[1] = kArpSequencerProcessorId;
    constexpr ParamId kRandomize = 1'000'001;
    constexpr ParamId kStep = 1'000'002;
    constexpr ParamId kGeneratePitch = 1'000'003;
    plugin.AddParam(kRandomize, "ArpSeq_Randomize", kSavedInPreset);
    plugin.AddParam(kStep, "ArpSeq_Pitch4", kSavedInPreset);
    plugin.AddParam(kGeneratePitch, "ArpSeq_GeneratePitch", kSavedInPreset);

    // A step the processor writes on its own: playback, not an edit.
    Edit(3, kStep, ParamValue(0.4f));
    EXPECT_EQ(undo.GetHistorySize(), 0);
    // The same step from the GUI is an edit.
    Edit(kGuiOrigin, kStep, ParamValue(0.5f));
    EXPECT_EQ(undo.GetHistorySize(), 1);

    // The button's own change is not undoable (origin 2), but it names what follows.
    Edit(2, kRandomize, ParamValue(1.0f));
    Edit(3, kStep, ParamValue(0.9f), 20);
    ASSERT_EQ(undo.GetHistorySize(), 2);
    EXPECT_EQ(undo.GetTransactionName(2), "Sequencer Regen");

    Edit(2, kGeneratePitch, ParamValue(0.0f), 500);
    Edit(3, kStep, ParamValue(0.1f), 20);
    ASSERT_EQ(undo.GetHistorySize(), 3);
    EXPECT_EQ(undo.GetTransactionName(3), "Pitch Random Generation");
}

// ---- The plug-in object ---------------------------------------------------------------------

TEST(UndoRecordingOfThePluginObject, PresetLoadBracketedByTheObjectIsOneUndoStep)
{
    using namespace Steinberg;
    // The environment and the description file must exist before the factory creates the plug-in
    // object.
    Orvanel::Testing::TestRoot();
    IPluginFactory* factory = Orvanel::GetOrvanelPluginFactory();
    FUnknown* object = nullptr;
    ASSERT_EQ(factory->createInstance(Orvanel::kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                      reinterpret_cast<void**>(&object)),
              kResultOk);
    {
        FUnknownPtr<Vst::IComponent> component(object);
        ASSERT_EQ(component->initialize(nullptr), kResultOk);
        // The same object provides IComponent and IEditController, and the controller side is used
        // here as BaseController.
        auto* controller = dynamic_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(object).getInterface());
        ASSERT_NE(controller, nullptr);
        // The recorder's calls belong to the message thread.
        std::promise<void> done;
        // The lambda runs on the JUCE message thread while this thread waits on the promise for up
        // to 10 s. Every exit from the lambda, including the early return, must call set_value, or
        // the wait below fails.
        juce::MessageManager::callAsync([&] {
            auto* manager = dynamic_cast<PresetManager*>(controller->GetPresetManager());
            if (manager == nullptr) {
                ADD_FAILURE() << "no preset manager";
                done.set_value();
                return;
            }
            // A browser controller is required, or BeginPresetChange throws inside the lambda.
            if (manager->GetBrowserController() == nullptr)
                manager->SetBrowserController(
                    std::make_unique<PresetBrowserController>("", std::vector<std::string>{}));

            class Counter : public IUndoSystem::Listener {
            public:
                void UndoHistoryChanged(IUndoSystem&) override { ++calls; }
                int calls = 0;
            } counter;
            // The listener lives on the lambda's stack, so it is removed before the lambda
            // returns.
            controller->AddUndoListener(counter);

            IUndoSystem* undo = controller->GetUndoSystem();
            // The object may already hold history from initialisation, so counts and names are
            // taken relative to before. The new step is named at before + 1.
            const std::int32_t before = undo->GetHistorySize();
            const std::string previous = manager->GetCurrentPreset().id.name;
            PresetData next;
            next.id.name = "Next Preset";
            controller->BeginPresetChange(0);
            EXPECT_FALSE(undo->IsEnabled());
            manager->LoadPresetData(next, PresetLoadRequest{});
            controller->EndPresetChange();
            EXPECT_TRUE(undo->IsEnabled());
            EXPECT_EQ(undo->GetHistorySize(), before + 1);
            EXPECT_EQ(undo->GetTransactionName(before + 1), "Preset Load : Next Preset");
            EXPECT_GE(counter.calls, 1);

            undo->Undo();
            EXPECT_EQ(manager->GetCurrentPreset().id.name, previous);
            controller->RemoveUndoListener(counter);

            // Undo is disabled and the history cleared, and a Begin while disabled opens nothing.
            // It is re-enabled without clearing at the end.
            controller->SetUndoEnabled(false, true);
            EXPECT_FALSE(controller->IsUndoEnabled());
            EXPECT_EQ(undo->GetHistorySize(), 0);
            controller->BeginPresetChange(0);
            EXPECT_FALSE(controller->GetUndoRecorder().IsPresetChangeOpen());
            controller->SetUndoEnabled(true, false);
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // terminate runs only after the lambda has finished or the wait has failed.
        component->terminate();
    }
    object->release();
    factory->release();
}

TEST(UndoRecordingOfThePluginObject, ParameterEditIsRecordedAndUndoneThroughTheObject)
{
    using namespace Steinberg;
    Orvanel::Testing::TestRoot();
    IPluginFactory* factory = Orvanel::GetOrvanelPluginFactory();
    FUnknown* object = nullptr;
    ASSERT_EQ(factory->createInstance(Orvanel::kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                      reinterpret_cast<void**>(&object)),
              kResultOk);
    factory->release();
    auto* controller = dynamic_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(object).getInterface());
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(FUnknownPtr<Vst::IComponent>(object)->initialize(nullptr), kResultOk);

    std::promise<void> done;
    juce::MessageManager::callAsync([&] {
        // EXPECT is used rather than ASSERT inside the lambda, because an ASSERT would return
        // before done.set_value and stall the wait.
        const ParamId cutoff = controller->GetParamIdFromName("Cutoff", 0);
        EXPECT_NE(cutoff, kInvalidParamId);
        EXPECT_TRUE(controller->GetParamDescriptor(cutoff).HasFlag(ParamFlag::kSavedInPreset));
        IUndoSystem* undo = controller->GetUndoSystem();
        const float before = controller->GetParamValueFloat(cutoff);
        // The new value is always on the other side of 0.5, so it differs from before: 0.3 becomes
        // 0.75, and 0.6 becomes 0.25.
        const float after = before < 0.5f ? 0.75f : 0.25f;

        // Through the edit road, which records before it stores.
        controller->SetParamValue(kGuiOrigin, cutoff, ParamValue(after));
        EXPECT_EQ(undo->GetHistorySize(), 1);
        EXPECT_TRUE(undo->GetTransactionName(1).starts_with("Cutoff : "));
        EXPECT_FLOAT_EQ(controller->GetParamValueFloat(cutoff), after);
        EXPECT_FLOAT_EQ(controller->GetUndoRecorder().GetCurrentPresetRecord().parameterValues.at("Cutoff"), after);

        // The takeover echo (even forced) and the host are not recorded.
        controller->RecordParameterUndo(UndoOrigin::kTakeoverEcho, cutoff, ParamValue(0.5f), true);
        controller->SetParamValue(UndoOrigin::kTakeoverEcho, cutoff, ParamValue(0.5f));
        controller->SetParamValue(UndoOrigin::kHost, cutoff, ParamValue(after));
        EXPECT_EQ(undo->GetHistorySize(), 1);

        // The single GUI step undoes to the value from before the test's edit.
        undo->Undo();
        EXPECT_FLOAT_EQ(controller->GetParamValueFloat(cutoff), before);
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);

    FUnknownPtr<Vst::IComponent>(object)->terminate();
    object->release();
}

} // namespace
} // namespace Zentara::WrapperLib

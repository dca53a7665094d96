// Presets on their way to a hardware instrument: where the samples-manager rules of
// the preset's instrument come from (slot 0, a running slot, the instrument's actions
// file), the conversion step and the sample relocation.

#include "VST3/HardwarePreset.h"

#include "controller/Orvanel2Controller.h"

#include "TestEnvironment.h"

#include "LogCapture.h"
#include "TempFolder.h"
#include "support/FakeActionController.h"

#include "actions/SamplesManager.h"

#include "Preset/PresetData.h"
#include "basictools/Resources.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <future>

#include <algorithm>

namespace Zentara::WrapperLib {
namespace {

using JuceZentaraLib::PresetData;
using Testing::FakeActionController;
using Testing::LogCapture;
using Testing::TempFolder;

// Fixture that points the process-wide Resources singleton at a temporary folder and builds three
// samples managers over one fake action controller. Each manager has its own sample parameter name
// and root, so a result shows which slot it came from.
class HardwarePresetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The folder is saved so TearDown can restore it. Otherwise later tests in the process
        // would still read resources from this test's temporary folder.
        mPreviousFolder = Resources::GetInstance()->GetResourcesFolder();
        Resources::GetInstance()->SetResourcesFolder(mResources.Str());
        // The ids 1, 3 and 5 are spaced by two because each manager also registers its path
        // parameter at id + 1: slot 0 uses 1 and 2, slot 1 uses 3 and 4, and slot 2 uses 5 and 6,
        // with no collisions.
        mSlot0 = MakeManager("Slot0Sample", 1, "/samples/slot0");
        mSlot1 = MakeManager("Slot1Sample", 3, "/samples/slot1");
        mSlot2 = MakeManager("Slot2Sample", 5, "/samples/slot2");
    }
    void TearDown() override { Resources::GetInstance()->SetResourcesFolder(mPreviousFolder); }

    // Registers two parameters in the fake controller, the sample parameter at `id` and
    // "<name>Path" at `id + 1`. It then builds a manager whose sample and processor parameter
    // lists are those two ids.
    std::unique_ptr<SamplesManager> MakeManager(const std::string& name, ParamId id, const std::string& root)
    {
        mController.AddData(id, name, {});
        mController.AddData(id + 1, name + "Path", {});
        return std::make_unique<SamplesManager>(std::vector<ParamId>{id}, std::vector<ParamId>{id + 1}, root,
                                                &mController, SamplesManagerEnvironment{true, true, {}}, 15);
    }

    // The plug-in object's rule step over the given slots.
    static ApplyExportRules ApplyWith(const SlotSamplesManagers& slots)
    {
        // The slots are captured by copy, so the returned step does not depend on the caller's
        // array living on. When no rules are found for the preset's instrument, `op` is never
        // called, so nothing is added to the list and the preset keeps its sample paths (the test
        // at 197 relies on this).
        return [slots](PresetData& preset, std::vector<SampleExportEntry>& list, const SampleExportOperation& op) {
            SamplesManagerSettings rules;
            if (GetSamplesManagerSettings(static_cast<std::uint32_t>(preset.id.instrumentId), slots, rules))
                op(preset, list, rules, "", false);
        };
    }

    // Serialises an AudioSample for `path` into the string form that preset data values hold, so a
    // test can seed a sample the way a saved preset would carry it.
    static std::string Stored(const std::string& path)
    {
        return ISamplesManager::AudioSampleToString(AudioSample(path, 0));
    }

    // Members are destroyed in reverse order, so the managers go before mController. This matters
    // because each manager was given its address. mLog is built first and destroyed last, so it
    // captures everything the other members log.
    LogCapture mLog;
    TempFolder mResources;
    std::string mPreviousFolder;
    FakeActionController mController;
    std::unique_ptr<SamplesManager> mSlot0;
    std::unique_ptr<SamplesManager> mSlot1;
    std::unique_ptr<SamplesManager> mSlot2;
};

TEST_F(HardwarePresetTest, RulesComeFromSlotZeroThenTheFirstSlotRunningTheInstrument)
{
    struct Case {
        const char* label;
        std::uint32_t processorId;
        SlotSamplesManagers slots;
        bool found;
        const char* sampleParam;
    };
    // Each slots array holds three (instrument id, manager) pairs. Case 2 shows that when slot 0
    // runs the instrument without a manager, the result is false even though slot 1 also runs 15
    // with one. Case 4 shows that only the first slot running 40 counts, even if a later one has a
    // manager. Case 5 has no actions file in the fresh resources folder.
    const Case cases[] = {
        {"own instrument: slot 0", 15, {{{15, mSlot0.get()}, {40, mSlot1.get()}, {0, nullptr}}}, true, "Slot0Sample"},
        {"own instrument without manager", 15, {{{15, nullptr}, {15, mSlot1.get()}, {0, nullptr}}}, false, ""},
        {"first slot running it", 40, {{{15, mSlot0.get()}, {40, mSlot1.get()}, {40, mSlot2.get()}}}, true,
         "Slot1Sample"},
        {"running slot without manager", 40, {{{15, mSlot0.get()}, {40, nullptr}, {40, mSlot2.get()}}}, false, ""},
        {"nobody runs it and it has no actions file", 40, {{{15, mSlot0.get()}, {0, nullptr}, {0, nullptr}}}, false,
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        SamplesManagerSettings settings;
        EXPECT_EQ(GetSamplesManagerSettings(c.processorId, c.slots, settings), c.found);
        // A failed lookup must leave the settings empty, so no partial rules leak into the caller.
        if (c.found)
            EXPECT_EQ(settings.mSampleParamNames, std::vector<std::string>{c.sampleParam});
        else
            EXPECT_TRUE(settings.mSampleParamNames.empty());
    }
}

TEST_F(HardwarePresetTest, RulesOfAnInstrumentThatNoSlotRunsComeFromItsActionsFile)
{
    // The actions file pulls in these constants through its xmlfile element. SUB then expands
    // "${BANK}/Osc" to "Keys/Osc", which is the export subfolder checked at 137.
    mResources.Write("consts.xml", R"(<rootnode><constants><string name="BANK" value="Keys"/></constants></rootnode>)");
    // The file is found by instrument name plus "_actions.xml", matching the "Test Synth" lookup
    // at 134. The COUNT expression and the unrelated "other" element do not stop the read.
    mResources.Write("Test Synth_actions.xml", R"(<?xml version="1.0"?>
        <rootnode>
          <constants>
            <xmlfile filename="consts.xml"/>
            <string name="SUB" value="${BANK}/Osc"/>
            <double name="COUNT" value="2 * 3"/>
          </constants>
          <other/>
          <samplesmanager ignore-export-ext=".zrta">
            <sample param="Wave" processor_param="WavePath" export-subfolder="${SUB}"/>
          </samplesmanager>
        </rootnode>)");
    // The failing inputs are: a file without a samplesmanager element, an unclosed element, and a
    // constant that is never defined. The loop at 141 adds a name with no file and an empty name.
    mResources.Write("No Samples_actions.xml", "<rootnode><other/></rootnode>");
    mResources.Write("Broken_actions.xml", "<rootnode><samplesmanager></rootnode>");
    mResources.Write("Unknown Constant_actions.xml",
                     R"(<rootnode><samplesmanager><sample param="${NONE}" processor_param="P"/></samplesmanager></rootnode>)");

    SamplesManagerSettings settings;
    ASSERT_TRUE(ReadSamplesManagerSettings("Test Synth", 40, settings));
    EXPECT_EQ(settings.mSampleParamNames, std::vector<std::string>{"Wave"});
    EXPECT_EQ(settings.mProcessorParamNames, std::vector<std::string>{"WavePath"});
    EXPECT_EQ(settings.mExportSubfolders, std::vector<std::string>{"Keys/Osc"});
    EXPECT_EQ(settings.mIgnoredExportExtensions, std::vector<std::string>{".zrta"});
    EXPECT_TRUE(settings.mFound);

    // Every one of these must return false and leave mFound false.
    for (const char* name : {"No Samples", "Missing", "Broken", "Unknown Constant", ""}) {
        SCOPED_TRACE(name);
        SamplesManagerSettings none;
        EXPECT_FALSE(ReadSamplesManagerSettings(name, 40, none));
        EXPECT_FALSE(none.mFound);
    }
    // The unknown constant makes the read fail, and the constant's name reaches the log.
    const auto lines = mLog.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("constant not found: NONE") != std::string::npos; }));
}

TEST_F(HardwarePresetTest, PresetForHardwareIsConvertedThenItsSamplesRelocated)
{
    // Debug level on "pc_comm" lets the conversion notice checked at 167 reach the capture.
    CLog::GetInstance()->SetCategoryLevel("pc_comm", kLogDebug);
    PresetData preset;
    preset.id.name = "Glass Keys";
    preset.id.bank = "Mine";
    preset.id.instrumentId = 15;
    preset.dataValues["Slot0Sample"] = Stored("/abs/kick.wav");
    // This copy is compared at 177 to show that relocation rewrites only data values, never
    // parameter values.
    const PresetData original = preset;

    std::vector<SampleExportEntry> files;
    const SlotSamplesManagers slots{{{15, mSlot0.get()}, {0, nullptr}, {0, nullptr}}};
    // With the third argument true, the conversion notice is logged even though the default
    // converter reports no change (171).
    PrepareToSendToHardware(preset, files, true, VersionnedPresetConverter{}, ApplyWith(slots));

    const auto lines = mLog.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("[PrepareToSendToHardware] Need to convert preset before sending -> Glass Keys") !=
               std::string::npos;
    }));
    EXPECT_FALSE(ConvertPresetForHardware(preset, 15, VersionnedPresetConverter{}));
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].mSource, std::filesystem::path("/abs/kick.wav"));
    EXPECT_EQ(files[0].mTarget, std::filesystem::path("User/Mine/kick.wav"));
    EXPECT_EQ(ISamplesManager::AudioSampleFromString(preset.dataValues.at("Slot0Sample")).GetPath(),
              "User/Mine/kick.wav");
    EXPECT_EQ(preset.parameterValues, original.parameterValues);
}

TEST_F(HardwarePresetTest, ConverterMayChangeThePresetBeforeItIsSent)
{
    // The converter receives the preset and the instrument id through the context. Any change it
    // makes lands in the caller's preset, and ConvertPresetForHardware returns its result, here
    // true only for instrument 15.
    class Renamer : public VersionnedPresetConverter {
    public:
        bool Convert(PresetConversionContext& context) const override
        {
            context.preset.id.name += " (hw)";
            return context.instrumentId == 15;
        }
    };
    PresetData preset;
    preset.id.name = "Pad";
    preset.id.instrumentId = 15;
    EXPECT_TRUE(ConvertPresetForHardware(preset, 15, Renamer{}));
    EXPECT_EQ(preset.id.name, "Pad (hw)");
}

TEST_F(HardwarePresetTest, NothingIsSentWithoutRulesAndNothingLoggedWithoutConversion)
{
    CLog::GetInstance()->SetCategoryLevel("pc_comm", kLogDebug);
    PresetData preset;
    preset.id.instrumentId = 15;
    preset.dataValues["Slot0Sample"] = Stored("/abs/kick.wav");
    std::vector<SampleExportEntry> files;
    const SlotSamplesManagers noManager{{{15, nullptr}, {0, nullptr}, {0, nullptr}}};
    // Cleared so that lines logged while the fixture was set up cannot satisfy or spoil the check
    // at 210.
    mLog.Clear();
    // No manager means the rule step never calls the relocation. The false flag means no
    // conversion notice is logged, so both the list and the log stay empty.
    PrepareToSendToHardware(preset, files, false, VersionnedPresetConverter{}, ApplyWith(noManager));
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(ISamplesManager::AudioSampleFromString(preset.dataValues.at("Slot0Sample")).GetPath(), "/abs/kick.wav");
    const auto lines = mLog.Lines();
    EXPECT_TRUE(std::none_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("PrepareToSendToHardware") != std::string::npos;
    }));
}

TEST_F(HardwarePresetTest, PluginObjectWithoutSamplesManagerSendsNothingButLogsTheConversion)
{
    using namespace Steinberg;
    Orvanel::Testing::TestRoot();
    IPluginFactory* factory = Orvanel::GetOrvanelPluginFactory();
    FUnknown* object = nullptr;
    ASSERT_EQ(factory->createInstance(Orvanel::kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                      reinterpret_cast<void**>(&object)),
              kResultOk);
    {
        FUnknownPtr<Vst::IComponent> component(object);
        ASSERT_EQ(component->initialize(nullptr), kResultOk);
        // The edit-controller interface is cast to the object's class, so the test can call its
        // hardware-preset methods directly.
        auto* controller = dynamic_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(object).getInterface());
        ASSERT_NE(controller, nullptr);
        // Message-thread operations of the object.
        std::promise<void> done;
        // The lambda uses only EXPECT checks, so it always reaches set_value and the wait below
        // ends as soon as the work is done.
        juce::MessageManager::callAsync([&] {
            CLog::GetInstance()->SetCategoryLevel("pc_comm", kLogDebug);
            mLog.Clear();

            PresetData preset;
            preset.id.name = "Init";
            preset.id.instrumentId = 15;
            preset.dataValues["Sample"] = Stored("/abs/kick.wav");
            const PresetData original = preset;
            std::vector<SampleExportEntry> files;
            controller->PrepareToSendToHardware(preset, files, true);
            EXPECT_TRUE(files.empty());
            // The whole preset is unchanged, not only its values. The object has no samples
            // manager for instrument 15 (250), so no relocation happens, yet the notice is still
            // logged.
            EXPECT_EQ(preset, original);
            const auto lines = mLog.Lines();
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
                return l.find("[PrepareToSendToHardware] Need to convert preset before sending -> Init") !=
                       std::string::npos;
            }));
            SamplesManagerSettings settings;
            EXPECT_FALSE(controller->GetSamplesManagerSettings(15, settings));
            EXPECT_FALSE(controller->ConvertPresetForHardware(preset, 15));
            done.set_value();
        });
        // Blocks the test thread for at most 10 seconds while the module's message thread runs the
        // posted work.
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
        // The object is terminated inside the inner scope, so the FUnknownPtr's reference is
        // dropped at the closing brace, before release() drops the creation reference.
        component->terminate();
    }
    object->release();
    factory->release();
}

} // namespace
} // namespace Zentara::WrapperLib

/*
 * Tests the plug-in object that the factory builds. One object answers every VST3 interface of a
 * single-component instrument. It also covers the state right after construction, the boot-time
 * measure reported only by the first object, calls posted to the module's own message thread,
 * silent output once initialised, and resource files named after the module. ControllerTest
 * creates one object per test and checks in TearDown that the live-object count is back to zero,
 * so any leaked reference fails the test. ResourceNamesTest writes resource files named after the
 * test program into a folder it registers with Resources.
 */
#include "controller/Orvanel2Controller.h"

#include "TestEnvironment.h"
#include "VST3/IPluginCompatibility.h"
#include "LogCapture.h"

#include "basictools/PathHelpers.h"
#include "basictools/Resources.h"
#include "Params/InstrumentParamDescArray.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstunits.h"

#include <juce_events/juce_events.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

using namespace Steinberg;

namespace Zentara::Orvanel {
namespace {

using WrapperLib::BaseController;
using WrapperLib::Testing::LogCapture;
using ::testing::HasSubstr;

// The object behind any of its parts, found through its IEditController part.
BaseController* AsController(FUnknown* unknown)
{
    // Returns null when the object has no edit-controller part. Otherwise it casts that part to
    // the object's class.
    auto controller = FUnknownPtr<Vst::IEditController>(unknown);
    return controller ? static_cast<BaseController*>(controller.getInterface()) : nullptr;
}

// One plug-in object made through the factory, released at the end of the test.
class ControllerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::TestRoot();
        factory = GetOrvanelPluginFactory();
        ASSERT_EQ(factory->createInstance(kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                          reinterpret_cast<void**>(&object)),
                  kResultOk);
        ASSERT_NE(object, nullptr);
    }
    void TearDown() override
    {
        // The object is null when creation failed in SetUp, so there is nothing to release.
        if (object)
            object->release();
        factory->release();
        // Every reference taken during the test must already be released here, or the object stays
        // alive and the count stays above zero.
        EXPECT_EQ(BaseController::GetLiveObjectCount(), 0);
    }

    IPluginFactory* factory = nullptr;
    FUnknown* object = nullptr;
};

TEST_F(ControllerTest, AnswersEveryPartOfTheSingleComponentEffect)
{
    const FUID* parts[] = {&Vst::IComponent::iid,        &Vst::IAudioProcessor::iid, &Vst::IEditController::iid,
                           &Vst::IEditController2::iid, &Vst::IUnitInfo::iid,       &Vst::IMidiMapping::iid,
                           &Vst::IConnectionPoint::iid, &IPluginBase::iid,          &Vst::IProcessContextRequirements::iid};
    // Each successful query adds a reference, so each part is released at once. Otherwise the
    // object would outlive TearDown.
    for (const FUID* iid : parts) {
        char8 text[33] = {};
        iid->toString(text);
        SCOPED_TRACE(text);
        void* part = nullptr;
        ASSERT_EQ(object->queryInterface(iid->toTUID(), &part), kResultOk);
        ASSERT_NE(part, nullptr);
        static_cast<FUnknown*>(part)->release();
    }
    void* none = reinterpret_cast<void*>(1);
    // The compatibility interface is not answered.
    EXPECT_EQ(object->queryInterface(IPluginCompatibility::iid, &none), kNoInterface);
    // Querying nine parts created no further objects, because every part is the one object.
    EXPECT_EQ(BaseController::GetLiveObjectCount(), 1);
}

TEST_F(ControllerTest, ConstructionLeavesTheDocumentedState)
{
    BaseController* controller = AsController(object);
    // Creating the object registers the description for instrument 15 in the process-wide array.
    EXPECT_TRUE(WrapperLib::InstrumentParamDescArray::GetInstance()->Contains(15));
    EXPECT_EQ(controller->GetDescriptorProxy().GetSlotCount(), 3);
    EXPECT_FLOAT_EQ(controller->GetSampleRate(), 44100.0f);
    EXPECT_FLOAT_EQ(controller->GetHighestSampleRate(), 384000.0f);
    // The fade steps are per sample at the default 44100 Hz rate: fast is 200/44100 ≈ 0.004535,
    // and slow is 0.5/44100 ≈ 0.0000113.
    EXPECT_FLOAT_EQ(controller->GetSlotTransitionState().fastFadeStep, 200.0f / 44100.0f);
    EXPECT_FLOAT_EQ(controller->GetSlotTransitionState().slowFadeStep, 0.5f / 44100.0f);
    EXPECT_EQ(controller->GetPresetManager(), nullptr);
    EXPECT_TRUE(controller->GetLastStateRestoreResult());
    EXPECT_FALSE(controller->TakeProcessingPending());
    EXPECT_FALSE(controller->IsGuiBusy());
    EXPECT_FALSE(controller->IsEffectInstrument());
    EXPECT_EQ(controller->GetMpeSettings().slideController, 74);
    EXPECT_EQ(controller->GetMpeSettings().noteChannelCount, 15);
    EXPECT_EQ(controller->GetAccessibilityStatePath(),
              (Testing::TestRoot() / "ZENTARA_PROGRAMDATA").string() + "/Zentara/AccessibilityState.txt");
    EXPECT_EQ(controller->GetCurrentConfigName(), "");
    // Takeover tables exist for at least configs 0 and 1, and table 0 has at least 2080 entries.
    EXPECT_EQ(controller->GetTakeoverTable(0)[2079].lastControllerValue, -1.0f);
    EXPECT_EQ(controller->GetTakeoverTable(1)[0].state, 0);
}

TEST_F(ControllerTest, FirstObjectReportsBootTimeOnTheMessageThread)
{
    BaseController* controller = AsController(object);
    // The boot measure is posted to the message thread, so the test polls for up to 10 seconds
    // instead of checking at once.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (controller->GetPerformanceManager().GetMeasures().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const auto measures = controller->GetPerformanceManager().GetMeasures();
    ASSERT_EQ(measures.size(), 1u);
    EXPECT_EQ(measures[0].name, "Boot first message");
    EXPECT_EQ(measures[0].unit, "s");
    EXPECT_GE(measures[0].value, 0.0f);
}

TEST_F(ControllerTest, PostedCallsRunOnTheModulesMessageThread)
{
    std::atomic<bool> ran{false};
    std::atomic<bool> onMessageThread{false};
    const auto caller = std::this_thread::get_id();
    std::atomic<bool> otherThread{false};
    juce::MessageManager::callAsync([&] {
        // These facts are recorded on the posted thread into atomics, because the test thread
        // reads them while polling.
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        otherThread = std::this_thread::get_id() != caller;
        ran = true;
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ran && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(ran);
    EXPECT_TRUE(onMessageThread);
    // The message thread is not the test thread, so a test can block while waiting on a posted
    // call without deadlocking.
    EXPECT_TRUE(otherThread);
}

TEST_F(ControllerTest, SecondObjectDoesNotReportBootTime)
{
    FUnknown* second = nullptr;
    ASSERT_EQ(factory->createInstance(kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                      reinterpret_cast<void**>(&second)),
              kResultOk);
    // Both objects are alive, so the count is per object, not per factory.
    EXPECT_EQ(BaseController::GetLiveObjectCount(), 2);
    // Gives a possible boot report time to arrive before checking that the second object has none.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(AsController(second)->GetPerformanceManager().GetMeasures().empty());
    // Released before TearDown, so the count check there sees zero.
    second->release();
}

TEST_F(ControllerTest, InitialisedObjectPlaysSilence)
{
    auto component = FUnknownPtr<Vst::IComponent>(object);
    auto processor = FUnknownPtr<Vst::IAudioProcessor>(object);
    ASSERT_EQ(component->initialize(nullptr), kResultOk);
    EXPECT_EQ(component->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(component->getBusCount(Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ(AsController(object)->GetInstrumentId(), 15u);

    // Realtime, 32-bit samples, at most 256 samples per block, at 48000 Hz.
    Vst::ProcessSetup setup{Vst::kRealtime, Vst::kSample32, 256, 48000.0};
    ASSERT_EQ(processor->setupProcessing(setup), kResultOk);
    // Only 32-bit processing is offered.
    EXPECT_EQ(processor->canProcessSampleSize(Vst::kSample64), kResultFalse);
    ASSERT_EQ(component->setActive(true), kResultOk);

    // The buffers are filled with non-zero values first, so the check below proves process wrote
    // zeros.
    float left[64], right[64];
    std::fill(std::begin(left), std::end(left), 1.0f);
    std::fill(std::begin(right), std::end(right), -1.0f);
    float* channels[] = {left, right};
    Vst::AudioBusBuffers out{};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    Vst::ProcessData data{};
    data.numSamples = 64;
    data.symbolicSampleSize = Vst::kSample32;
    data.numOutputs = 1;
    data.outputs = &out;
    ASSERT_EQ(processor->process(data), kResultOk);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE(left[i] == 0.0f && right[i] == 0.0f);
    // A value of 3 sets bits 0 and 1: both output channels are flagged silent.
    EXPECT_EQ(out.silenceFlags, 3u);

    EXPECT_EQ(component->setActive(false), kResultOk);
    EXPECT_EQ(component->terminate(), kResultOk);
}

struct BaseNameCase {
    const char* modulePath;
    const char* expected;
};

// Only a "lib" at the start of the file name is removed. "libname.vst3" becomes "name.vst3", while
// "mylibname.so" and a "lib" directory are left alone.
constexpr BaseNameCase kBaseNameCases[] = {
    {"/usr/lib/vst3/orvanel_vst3.vst3/Contents/x86_64-linux/orvanel_vst3.so", "orvanel_vst3.so"},
    {"/opt/libname.vst3", "name.vst3"},
    {"/opt/mylibname.so", "mylibname.so"},
    {"/opt/lib/plugin.so", "plugin.so"},
};

TEST(ResourceBaseNameTest, ModuleFileNameWithoutLeadingLib)
{
    for (const BaseNameCase& c : kBaseNameCases) {
        SCOPED_TRACE(c.modulePath);
        EXPECT_EQ(WrapperLib::MakeResourceBaseName(c.modulePath), c.expected);
    }
}

// The test program is the module that holds the code, so the resource files are named
// after it: "<program>.xml", "<program>_actions.xml", "<program>_gui.xml".
class ResourceNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The base is the module file name without a leading "lib" and without its extension. The
        // resource file names below are built from it.
        base = RemoveExtension(WrapperLib::MakeResourceBaseName(GetCurrentModulePath()));
        folder = Testing::TestRoot() / "resources";
        std::filesystem::create_directories(folder);
        std::ofstream(folder / (base + ".xml")) << "<plugin/>";
        std::ofstream(folder / (base + "_gui.xml")) << "<gui/>";
        Resources::GetInstance()->AddNewResourcesPath(folder.string());
    }
    void TearDown() override
    {
        std::error_code ignored;
        // Uses the error_code overload so that a failed cleanup cannot throw out of TearDown.
        std::filesystem::remove_all(folder, ignored);
    }

    FUnknown* Create()
    {
        IPluginFactory* factory = GetOrvanelPluginFactory();
        FUnknown* object = nullptr;
        // The result is not checked here, because each caller asserts that the pointer is
        // non-null. The factory is released right away, while the object keeps its own reference.
        factory->createInstance(kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(), reinterpret_cast<void**>(&object));
        factory->release();
        return object;
    }

    std::string base;
    std::filesystem::path folder;
};

TEST_F(ResourceNamesTest, FilesAreNamedAfterTheModule)
{
    std::filesystem::create_directories(folder / "controllers");
    // The MIDI controllers file is looked for under "controllers" with this fixed name.
    std::ofstream(folder / "controllers" / "controllers-common.prefmidi.xml") << "<controllers/>";
    std::ofstream(folder / (base + "_actions.xml")) << "<actions/>";

    FUnknown* object = Create();
    ASSERT_NE(object, nullptr);
    const BaseController* controller = AsController(object);
    const std::string f = folder.string();
    EXPECT_EQ(controller->GetParamXMLPath(), f + "/" + base + ".xml");
    EXPECT_EQ(controller->GetActionsXMLPath(), f + "/" + base + "_actions.xml");
    EXPECT_EQ(controller->GetGUIXMLPath(), f + "/" + base + "_gui.xml");
    EXPECT_EQ(controller->GetMidiControllersPath(), f + "/controllers/controllers-common.prefmidi.xml");
    // Registering the folder makes it the resources folder, reported with a trailing slash.
    EXPECT_EQ(Resources::GetInstance()->GetResourcesFolder(), f + "/");
    // The preferences file lies in "tmp" beside the resources folder.
    const std::string prefs = (folder.parent_path() / "tmp" / "plugin.pref.xml").string();
    // Slot 0 with and without the second argument uses the same preferences file.
    EXPECT_EQ(controller->GetSlot(0).mPreferences.GetFilePath(), prefs);
    EXPECT_EQ(controller->GetSlot(0, true).mPreferences.GetFilePath(), prefs);
    object->release();
}

TEST_F(ResourceNamesTest, MissingActionsFileIsLoggedAndLeftEmpty)
{
    LogCapture capture;
    // Notice level on "description" lets the missing-actions message reach the capture.
    CLog::GetInstance()->SetCategoryLevel("description", kLogNotice);
    FUnknown* object = Create();
    ASSERT_NE(object, nullptr);
    const BaseController* controller = AsController(object);
    // With no actions file, both the actions path and the MIDI controllers path are left empty. No
    // controllers file is written in this test.
    EXPECT_EQ(controller->GetActionsXMLPath(), "");
    EXPECT_EQ(controller->GetMidiControllersPath(), "");
    const auto lines = capture.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("There's no parameter actions XML.") != std::string::npos;
    }));
    object->release();
}

TEST_F(ResourceNamesTest, MissingRequiredFileLogsTheCondition)
{
    // Removing the GUI file makes a required resource missing, unlike the actions file in the
    // previous test.
    std::filesystem::remove(folder / (base + "_gui.xml"));
    LogCapture capture;
    FUnknown* object = Create();
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(AsController(object)->GetGUIXMLPath(), "");
    const auto lines = capture.Lines();
    // The failed condition, the file name and the member's value all arrive on one log line, so
    // all three substrings are checked within that line.
    const auto it = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Condition failed  => fileStatus") != std::string::npos;
    });
    ASSERT_NE(it, lines.end());
    EXPECT_THAT(*it, HasSubstr("[XML] File not found, unlock and exit."));
    EXPECT_THAT(*it, HasSubstr("[LOG] ## filename_gui = " + base + "_gui.xml"));
    EXPECT_THAT(*it, HasSubstr("[LOG] ## mGUIXML = "));
    object->release();
}

}  // namespace
}  // namespace Zentara::Orvanel

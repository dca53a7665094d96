// The parameter objects of the plug-in object as the host and the framework reach
// them: the host's parameter list of slot 0, reads by id, and edits made on other
// threads, including real-time threads, arriving on the message thread.

#include "controller/Orvanel2Controller.h"

#include "TestEnvironment.h"
#include "LogCapture.h"

#include "GUI/GuiParamController.h"
#include "VST3/AudioThreadMessageRing.h"
#include "Preset/PresetData.h"

#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

using namespace Steinberg;

namespace Zentara::Orvanel {
namespace {

using WrapperLib::BaseController;
using WrapperLib::ParamId;
using WrapperLib::ParamValue;

// Posts the job to the message thread and blocks for up to ten seconds until it has run. It must
// be called from a thread other than the message thread, since that thread is the one that would
// have to run the job while this call waits.
void RunOnMessageThread(const std::function<void()>& job)
{
    std::promise<void> done;
    juce::MessageManager::callAsync([&] {
        job();
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Records where and what it heard.
struct ThreadListener : WrapperLib::IParamListener {
    void ParamChangedNotification(ParamId, const ParamValue& value, std::int32_t origin) override
    {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        lastValue = value.IsFloat() ? value.GetFloat() : -1.0f;
        lastOrigin = origin;
        calls.fetch_add(1);
    }
    std::atomic<int> calls{0};
    std::atomic<bool> onMessageThread{false};
    std::atomic<float> lastValue{-2.0f};
    std::atomic<std::int32_t> lastOrigin{-1};
};

// Each test gets an object that has already been initialised with no host. TearDown destroys the
// listener on the message thread first, then terminates and releases the object.
class ParamsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::TestRoot();
        IPluginFactory* factory = GetOrvanelPluginFactory();
        ASSERT_EQ(factory->createInstance(kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                          reinterpret_cast<void**>(&object)),
                  kResultOk);
        factory->release();
        controller = static_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(object).getInterface());
        ASSERT_EQ(FUnknownPtr<Vst::IComponent>(object)->initialize(nullptr), kResultOk);
    }
    void TearDown() override
    {
        RunOnMessageThread([&] { listener.reset(); });
        FUnknownPtr<Vst::IComponent>(object)->terminate();
        object->release();
    }

    ParamId Id(const char* name) const { return controller->GetParamIdFromName(name, 0); }

    // Registers a listener on the message thread, where listeners live.
    void Listen(ParamId id)
    {
        RunOnMessageThread([&] {
            listener = std::make_unique<ThreadListener>();
            controller->AddParamListener(id, listener.get());
        });
    }
    // Polls every millisecond for up to ten seconds, then requires the exact count. An extra
    // notification fails the test just as a missing one does.
    void WaitForCall(int count)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (listener->calls.load() < count && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ASSERT_EQ(listener->calls.load(), count);
    }

    FUnknown* object = nullptr;
    BaseController* controller = nullptr;
    std::unique_ptr<ThreadListener> listener;
};

// 7 + 94 + 2080 = 2181 parameters, where 2080 is 16 channels × 130 controllers of MIDI helpers.
// Every id in slot 0 equals its index in the list.
TEST_F(ParamsTest, HostSeesSlotZerosHostParameters)
{
    auto edit = FUnknownPtr<Vst::IEditController>(object);
    // The fixture's seven, the 94 the description reader adds and the 2,080 MIDI helpers.
    ASSERT_EQ(edit->getParameterCount(), 7 + 94 + 2080);
    for (int32 i = 0; i < edit->getParameterCount(); ++i) {
        Vst::ParameterInfo info{};
        ASSERT_EQ(edit->getParameterInfo(i, info), kResultOk);
        ASSERT_EQ(info.id, static_cast<Vst::ParamID>(i));   // slot 0 x 1,000,000 + index
    }
    Vst::ParameterInfo wave{};
    ASSERT_EQ(edit->getParameterInfo(4, wave), kResultOk);
    EXPECT_EQ(WrapperLib::Utf16ToUtf8(reinterpret_cast<const char16_t*>(wave.title)), "Wave");
    // A step count of 2 means three choices, so normalised 0.5 is the middle one, "Saw".
    EXPECT_EQ(wave.stepCount, 2);
    Vst::ParameterInfo release{};
    ASSERT_EQ(edit->getParameterInfo(3, release), kResultOk);
    EXPECT_EQ(WrapperLib::Utf16ToUtf8(reinterpret_cast<const char16_t*>(release.units)), "s");
    EXPECT_DOUBLE_EQ(release.defaultNormalizedValue, 0.25);

    Vst::String128 text{};
    ASSERT_EQ(edit->getParamStringByValue(4, 0.5, text), kResultOk);
    EXPECT_EQ(WrapperLib::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)), "Saw");
    ASSERT_EQ(edit->getParamStringByValue(0, 0.4, text), kResultOk);   // Orv50Herz table: 5.00
    EXPECT_EQ(WrapperLib::Utf16ToUtf8(reinterpret_cast<const char16_t*>(text)), "5.00");
}

TEST_F(ParamsTest, ReadsById)
{
    EXPECT_FLOAT_EQ(controller->GetParamValueFloat(Id("Volume")), 1.0f);   // 0 dB of -50..0
    const ParamId title = Id("Title");
    // Title is an internal data parameter. Reading it as a float gives -1, and its contents come
    // back as bytes.
    ASSERT_TRUE(WrapperLib::IsInternalParamId(title));
    EXPECT_EQ(controller->GetParamValueFloat(title), -1.0f);   // data
    const auto bytes = controller->GetParamDataBlock(title);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "Init");
    // Both the invalid id and an id that matches no parameter read as -1.0. A float parameter has
    // no data block.
    EXPECT_EQ(controller->GetParamValueFloat(WrapperLib::kInvalidParamId), -1.0f);
    EXPECT_EQ(controller->GetParamValueFloat(2999999u), -1.0f);
    EXPECT_FALSE(controller->GetParamDataBlock(Id("Volume")).has_value());
    EXPECT_EQ(controller->GetPanicParamId(), Id("Panic"));

    float defaultValue = -1.0f;
    EXPECT_TRUE(controller->HasParam("Cutoff", 0));
    EXPECT_FALSE(controller->HasParam("Nothing", 0));
    controller->IsOptimizeSaveParam("PrefValue", defaultValue, 0);   // the default is given either way
    EXPECT_FLOAT_EQ(defaultValue, 0.25f);
    EXPECT_FALSE(controller->IsResetOnLoadParam("Cutoff", 0));
    EXPECT_FALSE(controller->IsSavedInStateParam("Nothing", defaultValue, 0));

    // A second AddParams for the same instrument keeps the objects.
    const WrapperLib::BaseParameter* before = controller->FindParamInterface(title);
    RunOnMessageThread([&] { EXPECT_TRUE(controller->AddParams(controller->GetSlotData(0), 15)); });
    EXPECT_EQ(controller->FindParamInterface(title), before);
}

TEST_F(ParamsTest, EditsFromOtherThreadsArriveOnTheMessageThread)
{
    const ParamId volume = Id("Volume");
    Listen(volume);

    // From this (host) thread: posted, answered at once.
    EXPECT_TRUE(controller->SetParamValue(13, volume, ParamValue(0.25f)));
    WaitForCall(1);
    EXPECT_TRUE(listener->onMessageThread.load());
    EXPECT_EQ(listener->lastOrigin.load(), 13);
    EXPECT_FLOAT_EQ(controller->GetParamValueFloat(volume), 0.25f);

    // On the message thread: stored before the call returns.
    RunOnMessageThread([&] {
        EXPECT_TRUE(controller->SetParamValue(14, volume, ParamValue(0.5f)));
        EXPECT_FLOAT_EQ(controller->GetParamValueFloat(volume), 0.5f);
        EXPECT_EQ(listener->calls.load(), 2);
        // An equal value through SetParamValueOnMessageThread: true, and nobody hears it.
        EXPECT_TRUE(controller->SetParamValueOnMessageThread(14, volume, ParamValue(0.5f)));
        EXPECT_EQ(listener->calls.load(), 2);
        const char bytes[] = "x";
        // A data-block value is refused for a float parameter, and any write to the invalid id is
        // refused.
        EXPECT_FALSE(controller->SetParamValueOnMessageThread(14, volume, ParamValue(bytes, 1)));
        EXPECT_FALSE(controller->SetParamValue(14, WrapperLib::kInvalidParamId, ParamValue(0.5f)));
    });
}

TEST_F(ParamsTest, RealtimeThreadsPostWithoutAllocating)
{
    const ParamId volume = Id("Volume");
    Listen(volume);
    std::thread audio([&] {
        // While this guard is alive, the thread counts as real-time. A float edit is posted
        // through a preallocated record.
        const WrapperLib::ScopedRealtimeThread realtime;
        EXPECT_TRUE(controller->SetParamValue(2, volume, ParamValue(0.125f)));
        const char bytes[] = "x";
        // Data blocks do not fit the preallocated records.
        EXPECT_FALSE(controller->SetParamValue(2, Id("Title"), ParamValue(bytes, 1)));
    });
    // The thread is joined before waiting, so both calls have been made before the listener count
    // is checked.
    audio.join();
    WaitForCall(1);
    EXPECT_TRUE(listener->onMessageThread.load());
    EXPECT_FLOAT_EQ(listener->lastValue.load(), 0.125f);
}

// A GUI element's controller hears other origins, previews origin 6, and leaves the
// parameter manager when destroyed.
struct Element : WrapperLib::GuiParamController {
    using GuiParamController::GuiParamController;
    // Only float values are expected here, so GetFloat is called without checking the type.
    void ValueChanged(const ParamValue& value, std::int32_t) override { changed.push_back(value.GetFloat()); }
    void ValuePreviewed(const ParamValue& value) override { previewed.push_back(value.GetFloat()); }
    std::vector<float> changed;
    std::vector<float> previewed;
};

// The element is created with origin 20. Its own edit (origin 20) is not sent back to it, origin 6
// goes only to ValuePreviewed, and origin 13 goes to ValueChanged.
TEST_F(ParamsTest, GuiParamControllerFollowsOneParameter)
{
    const ParamId volume = Id("Volume");
    RunOnMessageThread([&] {
        auto element = std::make_unique<Element>(controller, volume, 20);
        controller->AddParamListener(volume, element.get());
        controller->SetParamValue(20, volume, ParamValue(0.1f));   // its own edit
        controller->SetParamValue(6, volume, ParamValue(0.2f));
        controller->SetParamValue(13, volume, ParamValue(0.3f));
        EXPECT_EQ(element->changed, std::vector<float>{0.3f});
        EXPECT_EQ(element->previewed, std::vector<float>{0.2f});
        // Destroying the element removes its listener from the parameter manager, even though it
        // was added with AddParamListener.
        element.reset();
        EXPECT_EQ(controller->GetParameterNotifier().GetListenerCount(volume), 0u);
    });
}

} // namespace
} // namespace Zentara::Orvanel

namespace Zentara::Orvanel {
namespace {

TEST_F(ParamsTest, RefreshReplaysValuesByTheirLoadFlags)
{
    // Counts calls and keeps the last origin. It is used only on the message thread, so plain
    // fields are enough.
    struct Counting : WrapperLib::IParamListener {
        void ParamChangedNotification(ParamId, const ParamValue&, std::int32_t origin) override
        {
            ++calls;
            lastOrigin = origin;
        }
        int calls = 0;
        std::int32_t lastOrigin = -1;
    };
    RunOnMessageThread([&] {
        Counting volume, optimized, ignored;
        controller->AddParamListener(Id("Volume"), &volume);
        controller->AddParamListener(Id("OptLoad"), &optimized);
        controller->AddParamListener(Id("Ignored"), &ignored);
        bool called = false;
        // The refresh and its callback both run before this call returns. The refresh type, 4, is
        // passed to listeners as the origin.
        controller->RequestListenerRefresh(0, 4, [&] { called = true; });
        EXPECT_TRUE(called);
        EXPECT_EQ(volume.calls, 1);
        EXPECT_EQ(volume.lastOrigin, 4);   // the refresh type is the origin
        EXPECT_EQ(optimized.calls, 0);     // "optimizeload" and unchanged
        EXPECT_EQ(ignored.calls, 0);       // "ignoreonload"
        EXPECT_FALSE(controller->GetSlot(0).mRefreshPending.load());

        // Marking OptLoad as changed makes the next requested refresh replay it as well. Volume is
        // replayed again, giving a second call.
        controller->FindParamInterface(Id("OptLoad"))->SetChanged(true);
        controller->RequestListenerRefresh(0, 2, {});
        EXPECT_EQ(optimized.calls, 1);
        EXPECT_EQ(volume.calls, 2);
        // Without a request the flags are clear: nothing is replayed.
        controller->RefreshParamListeners(0, 2, {});
        EXPECT_EQ(volume.calls, 2);
        controller->RemoveParamListener(Id("Volume"), &volume);
        controller->RemoveParamListener(Id("OptLoad"), &optimized);
        controller->RemoveParamListener(Id("Ignored"), &ignored);
    });
    // A refresh posted from another thread runs on the message thread.
    controller->PostListenerRefresh(2);
    RunOnMessageThread([&] { EXPECT_FALSE(controller->GetSlot(0).mRefreshPending.load()); });
}

TEST_F(ParamsTest, PreferenceValuesAreSavedAndAppliedByTheNextObject)
{
    // The preference is set and saved on the message thread, and the saved file is checked on
    // disk.
    const ParamId pref = Id("PrefValue");
    RunOnMessageThread([&] {
        controller->SetParamValue(13, pref, ParamValue(0.75f));
        EXPECT_TRUE(controller->SavePreferenceParams(0, pref));
    });
    EXPECT_TRUE(std::filesystem::exists(controller->GetSlot(0).mPreferences.GetFilePath()));

    // A second object is created and initialised after the save. It reads 0.75 instead of the 0.25
    // default, which shows the preference file is applied on initialize.
    IPluginFactory* factory = GetOrvanelPluginFactory();
    FUnknown* second = nullptr;
    ASSERT_EQ(factory->createInstance(kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(),
                                      reinterpret_cast<void**>(&second)),
              kResultOk);
    factory->release();
    auto* next = static_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(second).getInterface());
    ASSERT_EQ(FUnknownPtr<Vst::IComponent>(second)->initialize(nullptr), kResultOk);
    EXPECT_FLOAT_EQ(next->GetParamValueFloat(pref), 0.75f);
    FUnknownPtr<Vst::IComponent>(second)->terminate();
    second->release();
    // The file is removed so that later objects start from the 0.25 default again.
    std::filesystem::remove(controller->GetSlot(0).mPreferences.GetFilePath());
}

} // namespace
} // namespace Zentara::Orvanel

namespace Zentara::Orvanel {
namespace {

TEST_F(ParamsTest, MonoStereoDefaultFallsBackFromMonoToStereo)
{
    // The presets root is "preset" beside the resources folder.
    const std::filesystem::path bank = Testing::TestRoot() / "preset" / "Orvanel V" / "Factory" / "Stereo";
    // One preset named "Wide" is written into the "Stereo" bank of the factory presets.
    std::filesystem::create_directories(bank);
    JuceZentaraLib::PresetData preset;
    preset.id.name = "Wide";
    preset.id.bank = "Stereo";
    std::ofstream(bank / "Wide.preset") << JuceZentaraLib::PresetData::WriteArchive(preset);

    // The capture is started before the job runs, so lines logged on the message thread are
    // caught.
    WrapperLib::Testing::LogCapture capture;
    RunOnMessageThread([&] {
        // After the unrecognised value is logged, the default preset still has an empty name.
        controller->PostControlMessage(5, 0, 0.3f);   // not a recognised value
        EXPECT_EQ(controller->GetDefaultPreset().id.name, "");
        controller->PostControlMessage(5, 0, 0.5f);   // "MonoToStereo" has nothing: "Stereo"
        EXPECT_EQ(controller->GetDefaultPreset().id.name, "Wide");
        EXPECT_EQ(controller->GetDefaultPreset().id.bank, "Stereo");
    });
    const auto lines = capture.Lines();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.find("Unknown value sent to message eLoadMonoStereoDefaultPreset in BaseController") !=
               std::string::npos;
    }));
    // The whole preset tree is removed so the written preset does not affect later tests.
    std::filesystem::remove_all(Testing::TestRoot() / "preset");
}

} // namespace
} // namespace Zentara::Orvanel

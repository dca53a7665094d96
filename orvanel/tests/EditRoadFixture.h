/*
 * Test instrument 98 is registered once in the process-wide descriptor table, and each
 * EditRoadController builds slot 0 from it in its constructor, in place of initialize, then marks
 * itself initialised. EditRoadTest creates one controller per test, attaches its RecordingHandler
 * before the body runs and detaches it before releasing the controller. Test bodies go through
 * OnMessageThread, which posts them and blocks the test thread until they finish. Processor pushes
 * and RPN mapping requests are caught in the controller's own vectors, so a test reads them
 * directly.
 */
#pragma once
// A plug-in object whose slot 0 plays a small instrument of the tests' own, with a
// host that records what it is told, a preset manager whose loading flag the test sets,
// listeners that record their notifications, and the processor queue replaced by a
// record of what was pushed.

#include "TestEnvironment.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ParamChangeOrigin.h"
#include "VST3/BaseController.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace Zentara::Orvanel::Testing {

using namespace WrapperLib;

// Local ids of the test instrument.
namespace EditRoadIds {
inline constexpr ParamId kCutoff = 0;      // host, saved in presets, MIDI-assignable
inline constexpr ParamId kResonance = 1;   // host, saved in presets, MIDI-assignable
inline constexpr ParamId kFirstHelper = 2; // 2,080 MIDI-controller helpers follow
inline constexpr ParamId kDrive = MakeInternalParamId(0);   // internal, saved in presets
inline constexpr ParamId kMidiAssign = MakeInternalParamId(1);
inline constexpr ParamId kSelectedForMidiCC = MakeInternalParamId(2);
inline constexpr ParamId kAssignmentChanged = MakeInternalParamId(3);
inline constexpr ParamId kSamplePath = MakeInternalParamId(4);   // audio-sample path, 16 bytes
inline constexpr std::uint32_t kInstrumentId = 98;
} // namespace EditRoadIds

inline void EnsureEditRoadInstrument()
{
    using namespace EditRoadIds;
    // A static local is initialised once per process, and the descriptor table is a singleton
    // shared by all tests, so instrument 98 is added only on the first call.
    static const bool once = [] {
        InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->AddInstrument(kInstrumentId);
        // Builds one descriptor from the name, default value, host flags and descriptor flags, and
        // adds it under the given id.
        auto add = [&](const std::string& name, ParamId id, ParamValue initial, std::initializer_list<std::size_t> flags,
                       std::uint32_t vstFlags) {
            ParamDescriptor d;
            d.mName = name;
            d.mDefaultValue = initial;
            d.mVstFlags = vstFlags;
            for (const std::size_t flag : flags)
                d.SetFlag(flag);
            table.AddDescriptor(std::move(d), id);
        };
        add("Cutoff", kCutoff, ParamValue(0.5f), {ParamFlag::kSavedInPreset, ParamFlag::kMidiAssignable},
            VstFlag::kCanAutomate);
        add("Resonance", kResonance, ParamValue(0.5f), {ParamFlag::kSavedInPreset, ParamFlag::kMidiAssignable},
            VstFlag::kCanAutomate);
        // Helper ids run row by row: channel ch, controller cc gets kFirstHelper + ch ×
        // kMidiHelperControllers + cc, so channel 1, controller 0 gets 2 + kMidiHelperControllers.
        for (std::uint32_t ch = 0; ch < kMidiHelperChannels; ++ch)
            for (std::uint32_t cc = 0; cc < kMidiHelperControllers; ++cc)
                add("MIDI CC " + std::to_string(ch) + "_" + std::to_string(cc),
                    kFirstHelper + ch * kMidiHelperControllers + cc, ParamValue(0.0f), {}, VstFlag::kMidiHelper);
        // Once the helpers exist, the table is told where they start.
        table.SetFirstMIDICCHelperVstIndex(kFirstHelper);
        add("Drive", kDrive, ParamValue(0.5f), {ParamFlag::kSavedInPreset}, 0);
        add("MIDI Assign", kMidiAssign, ParamValue(0.0f), {}, 0);
        add("CurrentParamIdSelectedForMidiCCAssignment", kSelectedForMidiCC, ParamValue(-1.0f), {}, 0);
        // Blob defaults: 24 zero bytes for the assignment-changed value, and the first 16 of them
        // for the sample path.
        const std::uint8_t zeros[24] = {};
        add("ParamIdMidiAssignmentChanged", kAssignmentChanged, ParamValue(zeros, sizeof zeros), {}, 0);
        add("SamplePath", kSamplePath, ParamValue(zeros, 16), {ParamFlag::kAudioSamplePath}, 0);
        return true;
    }();
    (void)once;
}

// Every call of the host's component handler as a line of text.
class RecordingHandler : public Steinberg::Vst::IComponentHandler {
public:
    Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override
    {
        // Each call is logged as the verb and the id, e.g. "begin 0".
        calls.push_back("begin " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override
    {
        calls.push_back("perform " + std::to_string(id));
        // lastValue keeps the value of the latest performEdit; it stays -1 until the first one.
        lastValue = value;
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override
    {
        calls.push_back("end " + std::to_string(id));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override
    {
        calls.push_back("restart " + std::to_string(flags));
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) override
    {
        // Answers only for the handler and FUnknown interfaces; no reference is added, since
        // counting is constant.
        if (Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::Vst::IComponentHandler::iid) ||
            Steinberg::FUnknownPrivate::iidEqual(iid, Steinberg::FUnknown::iid)) {
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    // Lives on the test's stack.
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    std::vector<std::string> calls;
    double lastValue = -1.0;
};

class LoadingPresetManager : public PresetManager {
public:
    // The test sets loading to stand for a preset load in progress.
    bool IsLoading() const override { return loading; }
    bool loading = false;
};

struct Notification {
    ParamId id;
    ParamValue value;
    std::int32_t origin;
};

class RecordingListener : public IParamListener {
public:
    void ParamChangedNotification(ParamId id, const ParamValue& value, std::int32_t origin) override
    {
        seen.push_back({id, value, origin});
    }
    std::vector<Notification> seen;
};

// The plug-in object with the test instrument in slot 0, initialised as far as the
// edit road cares.
class EditRoadController : public BaseController {
public:
    EditRoadController()
    {
        // Order matters: the instrument must be registered before AddParams reads its descriptors
        // for slot 0; the reserved ids and the preset manager with its browser follow, and
        // mInitialised is set last.
        EnsureEditRoadInstrument();
        mSlots[0].mInstrumentId = EditRoadIds::kInstrumentId;
        mInstrumentId = EditRoadIds::kInstrumentId;
        mMessageListener = std::make_unique<BaseControllerMessageListener>(this);
        AddParams(GetSlotData(0), EditRoadIds::kInstrumentId);
        FillReservedIds(EditRoadIds::kInstrumentId, 0);
        auto presets = std::make_unique<LoadingPresetManager>();
        presets->SetBrowserController(std::make_unique<PresetBrowserController>("", std::vector<std::string>{}));
        // The raw pointer is kept before ownership moves into mPresetManager, so tests can reach
        // loading.
        presetManager = presets.get();
        mPresetManager = std::move(presets);
        mInitialised = true;
    }

    // Stands in for the processor queue: each push is stored with origin 0.
    void SendParamToProcessor(ParamId id, const ParamValue& value) override { pushed.push_back({id, value, 0}); }
    bool MapRpnToParam(ParamId& id, float& value, const MidiRpnMessage& message) override
    {
        // Records the message and maps it to rpnTarget and rpnValue; with the default
        // kInvalidParamId the mapping fails.
        rpnMessages.push_back(message);
        id = rpnTarget;
        value = rpnValue;
        return rpnTarget != kInvalidParamId;
    }

    void SetHostApplicationCode(std::uint8_t code) { mHostApplicationCode = code; }
    void SetHostName(const std::string& name) { mHostName = name; }
    void SetInitialised(bool initialised) { mInitialised = initialised; }
    void SetControllerType(const std::string& type)
    {
        // The output hardware manager is created on first use, then given the controller type
        // name.
        if (!mOutputHWManager)
            mOutputHWManager = std::make_unique<OutputHWManager>();
        mOutputHWManager->SetControllerTypeName(type);
    }
    UndoSystem& Undo() { return mUndoSystem; }
    // The controller serves as its own MIDI assignment manager.
    IMidiAssignmentManager& Midi() { return *this; }
    std::uint32_t FirstHelper() const { return EditRoadIds::kFirstHelper; }

    LoadingPresetManager* presetManager = nullptr;
    std::vector<Notification> pushed;
    std::vector<MidiRpnMessage> rpnMessages;
    ParamId rpnTarget = kInvalidParamId;
    float rpnValue = 0.0f;
};

// Owns one object (reference-counted) with its host attached.
class EditRoadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::TestRoot();
        // Created with new and released in TearDown, not deleted.
        controller = new EditRoadController();
        controller->setComponentHandler(&handler);
    }
    void TearDown() override
    {
        // The handler is detached before the release, so the controller keeps no pointer to it.
        controller->setComponentHandler(nullptr);
        controller->release();
    }

    float Value(ParamId id) const { return controller->GetParamValueFloat(id); }

    // The edit road runs on the message thread: each test body runs there.
    template <typename Body>
    void OnMessageThread(Body&& body)
    {
        // Posts the body to the message thread and blocks the test thread until it finishes,
        // failing after 20 seconds.
        std::promise<void> done;
        juce::MessageManager::callAsync([&] {
            body();
            done.set_value();
        });
        ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
    }

    RecordingHandler handler;
    EditRoadController* controller = nullptr;
};

} // namespace Zentara::Orvanel::Testing

// Preset values through the real parameter objects: the host state of the product's own
// parameter description carries every saved-in-state value into a new instance, and a
// preset load through the loading set of a part keeps what is stored nowhere.

#include "controller/Orvanel2Controller.h"

#include "EditRoadFixture.h"
#include "TestEnvironment.h"

#include "Preset/PresetData.h"
#include "VST3/PresetParamWrapper.h"

#include "public.sdk/source/common/memorystream.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <future>
#include <string>

using namespace Steinberg;

namespace Zentara::Orvanel {
namespace {

using JuceZentaraLib::PresetData;
using namespace WrapperLib;

void FlushMessageThread()
{
    std::promise<void> done;
    juce::MessageManager::callAsync([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

template <typename Body>
void OnMessageThread(Body&& body)
{
    std::promise<void> done;
    juce::MessageManager::callAsync([&] {
        body();
        done.set_value();
    });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

// One initialised plug-in object of the product, with its real parameter description.
class ProductInstance {
public:
    explicit ProductInstance(IPluginFactory* factory)
    {
        factory->createInstance(kInstrumentClassId.toTUID(), FUnknown::iid.toTUID(), reinterpret_cast<void**>(&object));
        component = FUnknownPtr<Vst::IComponent>(object);
        controller = static_cast<BaseController*>(FUnknownPtr<Vst::IEditController>(object).getInterface());
        EXPECT_EQ(component->initialize(nullptr), kResultOk);
        FlushMessageThread();
    }
    ~ProductInstance()
    {
        component->terminate();
        component = nullptr;
        object->release();
    }

    ParamId Id(const std::string& name) const { return controller->GetParamIdFromName(name, 0); }
    float Value(const std::string& name) const { return controller->GetParamValueFloat(Id(name)); }
    void Set(const std::string& name, float value)
    {
        OnMessageThread([&] { controller->SetParamValue(ParamChangeOrigin::kProgrammatic, Id(name), ParamValue(value)); });
    }
    std::string GetState()
    {
        MemoryStream stream;
        EXPECT_EQ(component->getState(&stream), kResultOk);
        return std::string(stream.getData(), static_cast<std::size_t>(stream.getSize()));
    }
    // From the test's thread, as a host does: the values arrive on the message thread.
    tresult SetState(const std::string& bytes)
    {
        MemoryStream stream;
        int32 written = 0;
        stream.write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
        stream.seek(0, IBStream::kIBSeekSet, nullptr);
        const tresult result = component->setState(&stream);
        FlushMessageThread();
        return result;
    }

    FUnknown* object = nullptr;
    FUnknownPtr<Vst::IComponent> component;
    BaseController* controller = nullptr;
};

class ProductStateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Testing::TestRoot();
        factory = GetOrvanelPluginFactory();
    }
    void TearDown() override { factory->release(); }
    IPluginFactory* factory = nullptr;
};

// Parameters of the tests' description away from their defaults: host values, a list
// and an internal value.
struct SavedValue {
    const char* name;
    float value;
};
constexpr SavedValue kSavedValues[] = {
    {"Volume", 0.5f},
    {"Release", 0.75f},
    {"Wave", 1.0f},
    {"OptLoad", 0.625f},
};

} // namespace

TEST_F(ProductStateTest, NewInstanceRestoresTheSavedParameterValues)
{
    ProductInstance source(factory);
    for (const SavedValue& v : kSavedValues) {
        ASSERT_NE(source.Id(v.name), kInvalidParamId) << v.name;
        source.Set(v.name, v.value);
    }
    OnMessageThread([&] {
        source.controller->SetParamValue(ParamChangeOrigin::kProgrammatic, source.Id("Title"), ParamValue("Pad", 3));
        source.controller->SetParamValue(ParamChangeOrigin::kProgrammatic, source.Id("Ignored"), ParamValue(0.875f));
    });
    const std::string state = source.GetState();

    // The record holds the values under the parameters' names.
    const PresetData record = PresetData::ReadArchive(state);
    for (const SavedValue& v : kSavedValues) {
        SCOPED_TRACE(v.name);
        ASSERT_EQ(record.parameterValues.count(v.name), 1u);
        EXPECT_FLOAT_EQ(record.parameterValues.at(v.name), v.value);
    }
    EXPECT_EQ(record.dataValues.at("Title"), "Pad");

    ProductInstance target(factory);
    for (const SavedValue& v : kSavedValues)
        ASSERT_NE(target.Value(v.name), v.value) << v.name;
    const float ignored = target.Value("Ignored");
    ASSERT_NE(ignored, 0.875f);
    ASSERT_EQ(target.SetState(state), kResultOk);
    // Saving again reads the values only after the apply (both hold the object's mutex).
    const std::string again = target.GetState();
    for (const SavedValue& v : kSavedValues) {
        SCOPED_TRACE(v.name);
        EXPECT_FLOAT_EQ(target.Value(v.name), v.value);
    }
    const auto title = target.controller->GetParamDataBlock(target.Id("Title"));
    ASSERT_TRUE(title.has_value());
    EXPECT_EQ(std::string(title->begin(), title->end()), "Pad");
    // Ignored on load: keeps its own value.
    EXPECT_EQ(target.Value("Ignored"), ignored);
    const PresetData restored = PresetData::ReadArchive(again);
    for (const SavedValue& v : kSavedValues)
        EXPECT_FLOAT_EQ(restored.parameterValues.at(v.name), v.value) << v.name;
}

TEST_F(ProductStateTest, DamagedStateLeavesTheValuesAlone)
{
    ProductInstance source(factory);
    source.Set("Volume", 0.5f);
    const std::string state = source.GetState();
    ProductInstance target(factory);
    const float before = target.Value("Volume");
    ASSERT_NE(before, 0.5f);
    EXPECT_EQ(target.SetState(state.substr(0, state.size() / 2)), kResultFalse);
    EXPECT_EQ(target.Value("Volume"), before);
}

// ------------------------------------------------------------------------ loading set of a part

namespace {

// Local ids of a small part instrument: internal parameters with each storage kind.
namespace PartIds {
inline constexpr std::uint32_t kInstrumentId = 97;
inline constexpr ParamId kLevel = 0;                            // host, state and presets
inline constexpr ParamId kBoth = MakeInternalParamId(0);        // state and presets
inline constexpr ParamId kStateOnly = MakeInternalParamId(1);   // state only
inline constexpr ParamId kNowhere = MakeInternalParamId(2);     // stored nowhere
inline constexpr ParamId kReset = MakeInternalParamId(3);       // stored nowhere, reset on load
} // namespace PartIds

void EnsurePartInstrument()
{
    using namespace PartIds;
    static const bool once = [] {
        InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->AddInstrument(kInstrumentId);
        auto add = [&](const std::string& name, ParamId id, bool state, bool preset, bool reset) {
            ParamDescriptor d;
            d.mName = name;
            d.mDefaultValue = ParamValue(0.5f);
            d.SetFlag(ParamFlag::kSavedInState, state);
            d.SetFlag(ParamFlag::kSavedInPreset, preset);
            d.SetFlag(ParamFlag::kResetOnPresetLoad, reset);
            table.AddDescriptor(std::move(d), id);
        };
        add("Level", kLevel, true, true, false);
        add("Both", kBoth, true, true, false);
        add("StateOnly", kStateOnly, true, false, false);
        add("Nowhere", kNowhere, false, false, false);
        add("Reset", kReset, false, false, true);
        return true;
    }();
    (void)once;
}

// The edit-road object whose "loader thread" is switched by the test.
class PartController : public Testing::EditRoadController {
public:
    PartController() { EnsurePartInstrument(); }
    bool IsApplyingPresetOnLoaderThread() const override { return loaderThread; }
    void SetRestoring(bool restoring) { mRestoringHostState = restoring; }
    bool loaderThread = false;
};

class LoadingSetTest : public Testing::EditRoadTest {
protected:
    void SetUp() override
    {
        Testing::TestRoot();
        part = new PartController();
        controller = part;
        controller->setComponentHandler(&handler);
    }

    ParamId Global(ParamId local) const { return MakeGlobalParamId(1, local); }
    void SetLive(ParamId local, float value)
    {
        controller->FindParamInterface(Global(local))->StoreValue(ParamValue(value), 1, NotifyMode::kSilent);
    }

    // The live part holds edited values; a preset of the same instrument is applied to
    // the loading set, carried over and committed.
    void LoadPresetIntoSameInstrument(bool restoringState)
    {
        part->AddParams(part->GetSlotData(1), PartIds::kInstrumentId);
        SetLive(PartIds::kLevel, 0.9f);
        SetLive(PartIds::kBoth, 0.9f);
        SetLive(PartIds::kStateOnly, 0.9f);
        SetLive(PartIds::kNowhere, 0.9f);
        SetLive(PartIds::kReset, 0.9f);

        PresetData preset;
        preset.parameterValues = {{"Level", 0.25f}, {"Both", 0.25f}, {"StateOnly", 0.25f}, {"Nowhere", 0.25f}};
        part->loaderThread = true;
        part->AddParams(part->GetSlotData(1), PartIds::kInstrumentId);
        ASSERT_TRUE(part->GetPresetParamWrapper().ApplyValues(1, preset));
        part->loaderThread = false;
        // Nothing live changed while the preset was applied.
        EXPECT_EQ(Value(Global(PartIds::kBoth)), 0.9f);

        part->SetRestoring(restoringState);
        part->CarryOverParams(1);
        part->CommitLoadedSlot(1, 1);
        part->SetRestoring(false);
    }

    PartController* part = nullptr;
};

} // namespace

TEST_F(LoadingSetTest, PresetLoadIntoTheSameInstrumentKeepsWhatIsStoredNowhere)
{
    struct Case {
        bool restoringState;
        float stateOnly;   // kept, except while a host state is restored
    };
    for (const Case c : {Case{false, 0.9f}, Case{true, 0.25f}}) {
        SCOPED_TRACE(c.restoringState ? "host state" : "preset");
        TearDown();
        SetUp();
        OnMessageThread([&] { LoadPresetIntoSameInstrument(c.restoringState); });
        EXPECT_EQ(part->GetSlot(1).mInstrumentId, PartIds::kInstrumentId);
        EXPECT_EQ(Value(Global(PartIds::kLevel)), 0.25f);
        EXPECT_EQ(Value(Global(PartIds::kBoth)), 0.25f);
        EXPECT_EQ(Value(Global(PartIds::kStateOnly)), c.stateOnly);
        EXPECT_EQ(Value(Global(PartIds::kNowhere)), 0.9f);
        EXPECT_EQ(Value(Global(PartIds::kReset)), 0.5f);
        // The previous live objects now wait in the loading set.
        EXPECT_EQ(part->GetSlot(1, true).mInternalParams.at(0)->GetValue().GetFloat(), 0.9f);
    }
}

TEST_F(LoadingSetTest, CommitWithModeZeroKeepsTheLiveParameters)
{
    OnMessageThread([&] {
        part->AddParams(part->GetSlotData(1), PartIds::kInstrumentId);
        SetLive(PartIds::kBoth, 0.9f);
        part->loaderThread = true;
        part->AddParams(part->GetSlotData(1), PartIds::kInstrumentId);
        part->loaderThread = false;
        part->CommitLoadedSlot(1, 0);
    });
    EXPECT_EQ(Value(Global(PartIds::kBoth)), 0.9f);
    EXPECT_EQ(part->GetSlot(1, true).mInstrumentId, PartIds::kInstrumentId);
}

TEST_F(LoadingSetTest, InstrumentWithoutDescriptionLeavesThePartEmpty)
{
    OnMessageThread([&] {
        // Instrument 1 of the table has no description in the test's resources.
        EXPECT_FALSE(part->LoadInstrumentDescription(1).first);
        EXPECT_FALSE(part->LoadInstrumentDescription(0).first);
        part->AssignSlotInstrument(1, 1);
    });
    EXPECT_EQ(part->GetSlot(1).mInstrumentId, 0u);
    EXPECT_TRUE(part->GetSlot(1).mInternalParams.empty());
    EXPECT_FALSE(part->HasPartGui(0));
    EXPECT_FALSE(part->HasPartGui(4));
}

} // namespace Zentara::Orvanel

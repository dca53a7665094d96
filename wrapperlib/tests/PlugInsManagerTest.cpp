// Processor slots, the cache of ready processors, the collector thread, parameter
// binding and the snapshots read back on the audio thread.

#include "ZentaraProcessor/PlugInsManager.h"

#include "LogCapture.h"
#include "support/FakeProcessor.h"
#include "support/TestModule.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ProcessorDescriptors.h"
#include "basictools/Resources.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;
using ::testing::HasSubstr;

namespace {

// Answers the manager's parameter queries from `values`: unknown ids read 0.5, data values are
// never available, and read-back answers readBackB. Only the preset-loading role has an id, and
// there are no values to restore.
class FakeController : public IParametersModifier {
public:
    std::optional<float> GetParamFloatValue(ParamId id) override
    {
        const auto it = values.find(id);
        return it == values.end() ? std::optional<float>(0.5f) : std::optional<float>(it->second);
    }
    bool GetParamDataValue(ParamId, const std::uint8_t*&, std::size_t&) override { return false; }
    bool GetSnapshotReadBack(std::uint32_t) override { return readBackB; }
    ParamId GetSlotRoleParamId(std::uint32_t, std::uint32_t role) override
    {
        return role == kRolePresetLoading ? presetLoading : kInvalidParamId;
    }
    const RestoredValues* GetValuesToRestore(std::uint32_t) override { return nullptr; }

    std::map<ParamId, float> values;
    ParamId presetLoading = kInvalidParamId;
    bool readBackB = false;
};

// Scans the comm file of every thread of this process under /proc/self/task for an exact name, so
// it works only on Linux.
bool ThreadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        // getline stops at the newline that ends comm, so the bare name compares equal.
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            return true;
    }
    return false;
}

// Polls once per millisecond for up to 2000 tries and then answers the condition's final value. A
// background thread therefore gets about two seconds before a check fails.
template <class Condition>
bool WaitFor(Condition condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

class PlugInsManagerTest : public ::testing::Test {
protected:
    // Destroying both singletons first keeps descriptors and instrument tables from earlier tests
    // out of this one. Resources are pointed at the directory holding the fake processor module.
    void SetUp() override
    {
        CSingleton<ProcessorDescriptors>::Destroy();
        CSingleton<InstrumentParamDescArray>::Destroy();
        Resources::GetInstance()->EnsureInitialised();
        Resources::GetInstance()->SetResourcesFolder(ORVANEL_FAKE_PROCESSOR_DIR);
        for (const char* category : {"process", "timing", "init", "internal", "parameters", "description"})
            CLog::GetInstance()->SetCategoryLevel(category, kLogDebug);
    }
    void TearDown() override
    {
        // The manager is released before the singletons are destroyed, so it goes away while the
        // descriptors it was built from still exist.
        manager.reset();
        CSingleton<ProcessorDescriptors>::Destroy();
        CSingleton<InstrumentParamDescArray>::Destroy();
    }
    // `count` descriptors of the fake module; the first is the main processor.
    void Describe(int count)
    {
        // Every descriptor names the same fake module, so each processor id loads it; only the
        // first is marked main.
        for (int i = 0; i < count; ++i)
            ProcessorDescriptors::GetInstance()->Add("fakeProcessor.dll", "proc" + std::to_string(i), i == 0);
    }
    // Descriptors must exist before Init, and Init must run before LoadPlugInsFactories. Failures
    // are recorded with EXPECT, so the manager is returned either way.
    PlugInsManager& Start(int count)
    {
        Describe(count);
        manager = std::make_unique<PlugInsManager>();
        EXPECT_TRUE(manager->Init(&controller, nullptr));
        EXPECT_TRUE(manager->LoadPlugInsFactories());
        return *manager;
    }
    // Unlike the handler tests, nothing flushes the audio-thread log here, so only lines already
    // delivered to the capture are found.
    bool Logged(const std::string& text)
    {
        for (const auto& line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    LogCapture log;
    // Tracks instances of the fake module: how many are live and which thread destroyed the last
    // one. It also has a switch that gives new instances duplicate parameter names.
    FakeModuleProbe probe;
    FakeController controller;
    std::unique_ptr<PlugInsManager> manager;
};

// Valid only when the slot's handler was built from the fake module, which is the case in every
// test here.
FakeProcessor& Fake(PluginSlot& entry) { return *static_cast<FakeProcessor*>(entry.mHandler->GetProcessor()); }

} // namespace

// Exactly one descriptor gives a single slot; zero or two descriptors give three.
TEST_F(PlugInsManagerTest, OneDescriptorGivesOneSlotOtherwiseThree)
{
    for (const auto& [descriptors, slots] : {std::pair{0, 3u}, std::pair{1, 1u}, std::pair{2, 3u}}) {
        SCOPED_TRACE(descriptors);
        CSingleton<ProcessorDescriptors>::Destroy();
        Describe(descriptors);
        PlugInsManager m;
        EXPECT_TRUE(m.Init(&controller, nullptr));
        EXPECT_EQ(m.GetSlotCount(), slots);
    }
}

// The main processor lands in main entry 0 with instrument 15, binding pending and 44100 applied.
// Main entry 1 stays empty. A second factory load succeeds as a logged no-op.
TEST_F(PlugInsManagerTest, MainInstanceGoesToSlotZeroWithInstrument15)
{
    PlugInsManager& m = Start(2);
    PluginSlot& main = m.GetEntry(PlugInsManager::Entry::Main, 0);
    ASSERT_TRUE(main.mHandler);
    EXPECT_EQ(main.mProcessorId, 0);
    EXPECT_EQ(main.mHandler->GetInstrumentId(), 15);
    EXPECT_EQ(main.mHandler->GetName(), "FakeModuleProcessor");
    EXPECT_TRUE(main.mBindingPending);
    EXPECT_EQ(main.mAppliedSampleRate, 44100.0f);
    EXPECT_FALSE(m.GetEntry(PlugInsManager::Entry::Main, 1).mHandler);   // only the main processor is made
    EXPECT_TRUE(m.LoadPlugInsFactories());
    EXPECT_TRUE(Logged("Plugins already loaded, no need to reload"));
}

// Init still succeeds, but loading fails. Two lines are logged, the second naming the processor as
// proc0.
TEST_F(PlugInsManagerTest, MissingLibraryIsReported)
{
    ProcessorDescriptors::GetInstance()->Add("./missing/none.dll", "proc0", true);
    PlugInsManager m;
    ASSERT_TRUE(m.Init(&controller, nullptr));
    EXPECT_FALSE(m.LoadPlugInsFactories());
    EXPECT_TRUE(Logged("unable to find lib: ./missing/none.dll"));
    EXPECT_TRUE(Logged("could not load the engine \n[LOG] ## processor_name.c_str() = proc0"));
}

// Placing processor 1 with instrument 16 gives a handler whose info reads version 0. Instrument 17
// keeps the module's version 9.
TEST_F(PlugInsManagerTest, InstrumentSixteenIsDrivenAsVersionOne)
{
    PlugInsManager& m = Start(2);
    PluginSlot& prepared = m.GetEntry(PlugInsManager::Entry::Prepared, 1);
    ASSERT_TRUE(m.PutProcessorInstanceInSlot(prepared, 1, 16));
    EXPECT_EQ(prepared.mHandler->GetInfo().mInterfaceVersion, 0);
    PluginSlot& other = m.GetEntry(PlugInsManager::Entry::Prepared, 2);
    ASSERT_TRUE(m.PutProcessorInstanceInSlot(other, 1, 17));
    EXPECT_EQ(other.mHandler->GetInfo().mInterfaceVersion, 9);
}

// With a minimum count of 2 for processors 0 and 1, the cache adds one instance of 0, since the
// main entry already holds one, and two of 1. That makes 3 cached and 4 in all.
TEST_F(PlugInsManagerTest, CacheIsFilledToTheMinimumCounts)
{
    PlugInsManager& m = Start(2);
    m.SetEngineCacheSettings({{0, {0, 2, 3}}, {1, {1, 2, 2}}}, 6);
    m.InitEngineCache();
    EXPECT_EQ(m.CountInstances(0), 2u);   // the main entry and one cached
    EXPECT_EQ(m.CountInstances(1), 2u);
    EXPECT_EQ(m.GetCache().Size(), 3u);
    EXPECT_EQ(m.CountAllInstances(), 4u);

    // Taking from the cache reuses a ready instance.
    const int created = probe.LiveCount();
    PluginSlot& prepared = m.GetEntry(PlugInsManager::Entry::Prepared, 1);
    ASSERT_TRUE(m.PutProcessorInstanceInSlot(prepared, 1, 0));
    EXPECT_EQ(probe.LiveCount(), created);
    EXPECT_EQ(m.GetCache().Size(), 2u);
}

// Instances created for the cache while duplicate names are forced fail to initialise. Each
// failure is logged with the processor's name and the handler's message, nothing escapes
// InitEngineCache, and the cache stays empty.
TEST_F(PlugInsManagerTest, AFailedCreationOnAPoolThreadIsLoggedNotThrown)
{
    PlugInsManager& m = Start(2);
    probe.SetDuplicateNames(true);
    m.SetEngineCacheSettings({{1, {1, 2, 2}}}, 4);
    m.InitEngineCache();
    probe.SetDuplicateNames(false);
    EXPECT_EQ(m.GetCache().Size(), 0u);
    EXPECT_TRUE(Logged("Failed to create processor for proc1"));
    EXPECT_TRUE(Logged("[PluginHandler] Duplicate param name found in processor during initialisation"));
}

TEST_F(PlugInsManagerTest, ReleasedInstancesAreKeptOrDestroyedOnTheCollectorThread)
{
    PlugInsManager& m = Start(2);
    // The collector thread gives itself the name "PluginGC" once it runs, so the test waits for
    // the name to appear.
    EXPECT_TRUE(WaitFor([] { return ThreadNamed("PluginGC"); }));   // named by itself once running
    PluginSlot& main = m.GetEntry(PlugInsManager::Entry::Main, 0);
    PluginSlot& part = m.GetEntry(PlugInsManager::Entry::Main, 1);
    ASSERT_TRUE(m.PutProcessorInstanceInSlot(part, 1, 0));
    const int live = probe.LiveCount();

    // Capacity 0: the main processor's instance is still kept, the other goes to the collector.
    EXPECT_TRUE(m.AddToCacheOrDestroy(std::move(main)));
    EXPECT_FALSE(main.mHandler);
    EXPECT_EQ(main.mProcessorId, -1);
    EXPECT_FALSE(m.AddToCacheOrDestroy(std::move(part)));
    // Destruction happens on the collector thread later, so the test waits for the live count to
    // drop by one before checking which thread did it.
    EXPECT_TRUE(WaitFor([&] { return probe.LiveCount() == live - 1; }));
    EXPECT_EQ(probe.LastDestroyThread(), "PluginGC");
    EXPECT_EQ(m.GetCache().Size(), 1u);

    // Putting -1 empties an entry and releases what it held.
    ASSERT_TRUE(m.PutProcessorInstanceInSlot(main, 0, 15));   // taken back from the cache
    EXPECT_EQ(m.GetCache().Size(), 0u);
    // Putting -1 clears the entry. The instance it held goes back into the cache, raising the size
    // from 0 to 1.
    EXPECT_TRUE(m.PutProcessorInstanceInSlot(main, -1, 15));
    EXPECT_EQ(main.mProcessorId, -1);
    EXPECT_EQ(m.GetCache().Size(), 1u);
}

// Processor 1 gets minimum 1 and maximum 2 with a capacity of 3. The cache plus two created
// entries make three instances of processor 1.
TEST_F(PlugInsManagerTest, MaxCountAndEvictionOrderDecideWhatStays)
{
    PlugInsManager& m = Start(2);
    m.SetEngineCacheSettings({{1, {1, 1, 2}}}, 3);
    m.InitEngineCache();   // one cached instance of processor 1
    ASSERT_EQ(m.GetCache().Size(), 1u);
    PluginSlot& a = m.GetEntry(PlugInsManager::Entry::Main, 1);
    PluginSlot& b = m.GetEntry(PlugInsManager::Entry::Main, 2);
    ASSERT_TRUE(m.CreateInstanceInSlot(a, 1, 0, false));
    ASSERT_TRUE(m.CreateInstanceInSlot(b, 1, 0, false));
    // Three instances of processor 1 exist (max 2): a release is destroyed although the cache has room.
    EXPECT_FALSE(m.AddToCacheOrDestroy(std::move(a)));
    EXPECT_EQ(m.GetCache().Size(), 1u);
    // Without b, one instance exists: b is kept.
    EXPECT_TRUE(m.AddToCacheOrDestroy(std::move(b)));
    EXPECT_EQ(m.GetCache().Size(), 2u);
    // Eviction takes the oldest instance above its processor's minimum count, never below it.
    EXPECT_TRUE(m.EvictOneFromCache());
    EXPECT_EQ(m.GetCache().Size(), 1u);
    EXPECT_FALSE(m.EvictOneFromCache());
    EXPECT_EQ(m.GetCache().Size(), 1u);
}

// The audio side takes slot 0 with a try-lock. The other thread then blocks in
// LockProcessorSlot(true, 0) until the audio side releases it. While it holds the slot, the audio
// try-lock fails; LockProcessorSlot(false, 0) releases it again.
TEST_F(PlugInsManagerTest, SlotLocksGivePriorityToTheNonAudioSide)
{
    PlugInsManager& m = Start(1);
    EXPECT_TRUE(m.TryLockSlotForAudio(0));
    std::atomic<bool> locked{false};
    std::thread other([&] {
        m.LockProcessorSlot(true, 0);
        locked = true;
    });
    // While the other side waits, the audio side cannot take the slot again.
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    m.UnlockSlotForAudio(0);
    ASSERT_TRUE(WaitFor([&] { return locked.load(); }));
    other.join();
    EXPECT_FALSE(m.TryLockSlotForAudio(0));
    m.LockProcessorSlot(false, 0);
    EXPECT_TRUE(m.TryLockSlotForAudio(0));
    m.UnlockSlotForAudio(0);
}

// ---- Binding and snapshots ---------------------------------------------------------------------

namespace {

// Binds by processor parameter name to processor 0 with default 0.5, saved in presets unless told
// otherwise.
ParamDescriptor Bound(const std::string& name, const std::string& processorName, bool inPreset = true)
{
    ParamDescriptor d;
    d.mName = name;
    d.mProcessorParamName = processorName;
    d.mProcessorId = 0;
    d.mDefaultValue = ParamValue(0.5f);
    d.SetFlag(ParamFlag::kSavedInPreset, inPreset);
    return d;
}

} // namespace

// Builds instrument 15's table with host parameters 0 to 4 and two internal ones. All host values
// are 0.5 except index 0 (0.25) and index 3 (0.75). The controller reports the same values and
// names internal 0 as the preset-loading role.
class BindingTest : public PlugInsManagerTest {
protected:
    void Build(bool withUnknown)
    {
        InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->AddInstrument(15);
        table.AddDescriptor(Bound("Gain", "Gain"), 0);
        ParamDescriptor mode = Bound("Mode", "Mode");
        table.AddDescriptor(mode, 1);
        table.AddDescriptor(Bound("VST3_CtrlAllSoundsOff", "AllSoundsOff", false), 2);
        table.AddDescriptor(Bound("Level", "Level"), 3);
        if (withUnknown)
            table.AddDescriptor(Bound("Unknown", "NoSuchParam"), 4);
        table.SetFirstMIDICCHelperVstIndex(200);
        table.AddDescriptor(Bound("PresetLoading", "PresetLoading", false), MakeInternalParamId(0));
        table.AddDescriptor(Bound("InternalExtra", "NotInProcessor", false), MakeInternalParamId(1));
        host.resize(table.GetVstParamCount());
        internal.resize(table.GetInternalParamCount());
        for (auto& p : host)
            p.mValue = ParamValue(0.5f);
        host[0].mValue = ParamValue(0.25f);
        host[3].mValue = ParamValue(0.75f);
        controller.values[0] = 0.25f;
        controller.values[3] = 0.75f;
        controller.presetLoading = MakeInternalParamId(0);
        parameters = SlotParameterSet{15, 0, internal, host};
    }

    std::vector<SlotParameter> host, internal;
    SlotParameterSet parameters;
};

TEST_F(BindingTest, SendsAllValuesInsideTheLoadingStateWithTheSoundsOffPulse)
{
    Build(false);
    PlugInsManager& m = Start(1);
    PluginSlot& main = m.GetEntry(PlugInsManager::Entry::Main, 0);
    FakeProcessor& fake = Fake(main);
    fake.mSetLog.clear();
    std::vector<int> hookCalls;
    // Records each step the hook is called with, so their order can be checked.
    NotificationHook hook{[&](int step) { hookCalls.push_back(step); }, true};
    EXPECT_TRUE(m.BindVstToEngineParameters(main, true, parameters, hook));
    EXPECT_TRUE(Logged("[XML] Binding between vst3 and engine parameters OK"));
    EXPECT_EQ(hookCalls, (std::vector<int>{0, 1, 2}));

    std::vector<std::pair<std::uint32_t, float>> seen;
    for (const auto& c : fake.mSetLog)
        seen.emplace_back(c.mId, c.mValue);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.front(), (std::pair<std::uint32_t, float>{2, 1.0f}));   // PresetLoading on
    EXPECT_EQ(seen.back(), (std::pair<std::uint32_t, float>{2, 0.0f}));    // and off last
    // Answers the position of a call, or seen.size() when it is absent. Comparing below size
    // therefore checks presence, and below size minus one means it came before the closing
    // preset-loading off.
    const auto at = [&](std::pair<std::uint32_t, float> call) {
        return std::find(seen.begin(), seen.end(), call) - seen.begin();
    };
    EXPECT_LT(at({3, 1.0f}), at({3, 0.0f}));   // all sounds off pulse
    EXPECT_LT(at({3, 0.0f}), static_cast<long>(seen.size()));
    EXPECT_LT(at({0, 0.25f}), static_cast<long>(seen.size()) - 1);
    EXPECT_LT(at({4, 0.75f}), static_cast<long>(seen.size()) - 1);
    EXPECT_EQ(fake.mValues[0], 0.25f);
    EXPECT_EQ(fake.mValues[4], 0.75f);
    // After binding, the preset-loading parameter is left at 0.
    EXPECT_EQ(fake.mValues[2], 0.0f);

    // The tolerated internal parameter missing from the processor is no longer sent.
    const InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->Get(15);
    EXPECT_EQ(table.GetDescriptor(MakeInternalParamId(1)).mTransmission, Transmission::kNone);
    EXPECT_EQ(table.GetDescriptor(0).mProcessorParamIndex, 0);
    EXPECT_EQ(table.GetDescriptor(3).mProcessorParamIndex, 4);
    EXPECT_FALSE(main.mBindingPending);
}

// An unknown processor name for host parameter 4 fails the binding with two log lines. The other
// parameters are still bound; Level keeps index 4.
TEST_F(BindingTest, UnknownProcessorParameterFailsTheBinding)
{
    Build(true);
    PlugInsManager& m = Start(1);
    PluginSlot& main = m.GetEntry(PlugInsManager::Entry::Main, 0);
    EXPECT_FALSE(m.BindVstToEngineParameters(main, true, parameters));
    EXPECT_TRUE(Logged("param `NoSuchParam` not found in the engine `FakeModuleProcessor`. Meaning VST not recognized"));
    EXPECT_TRUE(Logged("[XML] Binding between vst3 and engine parameters FAILED for slot 0"));
    // The others were still bound.
    EXPECT_EQ(InstrumentParamDescArray::GetInstance()->Get(15).GetDescriptor(3).mProcessorParamIndex, 4);
}

TEST_F(BindingTest, SnapshotsAreReadBackWithoutWaiting)
{
    Build(false);
    PlugInsManager& m = Start(1);
    PluginSlot& main = m.GetEntry(PlugInsManager::Entry::Main, 0);
    ASSERT_TRUE(m.BindVstToEngineParameters(main, true, parameters));
    // Index 0 ("Gain") is not snapshotted; "Mode" (1), "AllSoundsOff" (3) and "Level" (4) are.
    const SnapshotRecord& built = m.GetMessageSnapshot(0);
    EXPECT_EQ(built.mProcessorId, 0);
    std::vector<std::int32_t> indices;
    for (const auto* list : {&built.mListA, &built.mListB})
        for (const auto& e : *list)
            indices.push_back(e.mProcessorIndex);
    EXPECT_THAT(indices, ::testing::UnorderedElementsAre(1, 3, 4));
    ASSERT_EQ(built.mListA.back().mProcessorIndex, 4);

    // Changing Level in the processor and reading back, then exchanging the tables, publishes
    // 0.125. A second exchange with nothing new answers false.
    Fake(main).mValues[4] = 0.125f;
    ASSERT_TRUE(m.ReadBackParameterSnapshot(0));
    ASSERT_TRUE(m.ExchangeSnapshotTables());
    EXPECT_EQ(m.GetMessageSnapshot(0).mListA.back().mValue.GetFloat(), 0.125f);
    EXPECT_FALSE(m.ExchangeSnapshotTables());   // nothing new

    // Another thread holds the snapshot locks: the audio side gives up at once.
    std::atomic<bool> held{false};
    std::thread holder([&] {
        m.LockSnapshotTables();
        held = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        m.UnlockSnapshotTables();
    });
    ASSERT_TRUE(WaitFor([&] { return held.load(); }));
    const auto start = std::chrono::steady_clock::now();
    const bool read = m.ReadBackParameterSnapshot(0);
    const auto waited = std::chrono::steady_clock::now() - start;
    holder.join();
    EXPECT_FALSE(read);
    EXPECT_LT(waited, std::chrono::milliseconds(100));
    // Start(1) made a single slot, so slot 2 does not exist and read-back answers false.
    EXPECT_FALSE(m.ReadBackParameterSnapshot(2));   // no such slot
}

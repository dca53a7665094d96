// The slot mixer: block limits, slot routing, transitions and fades, the part worker,
// the CPU-load report and the read-back schedule.

#include "ZentaraProcessor/PlugInsMixer.h"

#include "ZentaraProcessor/AudioThreadLog.h"
#include "ZentaraProcessor/PlugInsManager.h"
#include "ZentaraProcessor/ProcessDataManager.h"

#include "LogCapture.h"
#include "support/AllocationCounter.h"
#include "support/HandlerFixture.h"
#include "support/Vst3Fakes.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ProcessorDescriptors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;
namespace Vst = Steinberg::Vst;

namespace {

// Drives PlugInsMixer against a PlugInsManager and a ProcessDataManager whose slots hold
// in-process fake processors. Results are checked through the host output buffers, the pieces the
// fakes record, the SlotTransitionState passed to each Process call, and the mixer's getters. The
// fixture registers one instrument's parameter table in the singletons. Start then builds the
// manager, the data manager and the mixer in that order, because the mixer takes both managers by
// reference. Tests set state, events and parameter changes, then call Block to run one host block
// of a chosen size.
constexpr std::uint32_t kInstrument = 15;
constexpr ParamId kGain = 0, kLevel = 1;
constexpr ParamId kFirstNote = MakeInternalParamId(0);

// Answers every slot with the test instrument. Local ids resolve in its table for slots below 4
// and to the table's empty descriptor otherwise. Only FirstKeyboardNote has a reserved id, and it
// is placed at kFirstNote of the requested slot.
class MixerHost : public IProcessDataHost {
public:
    const ParamDescriptor& GetParamDescriptor(ParamId id) override
    {
        const InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->Get(kInstrument);
        return GetSlotFromParamId(id) < 4 ? table.GetDescriptor(GetLocalParamId(id)) : table.GetEmptyDescriptor();
    }
    std::uint32_t GetSlotInstrumentId(std::uint32_t) override { return kInstrument; }
    float GetParamFloat(ParamId) override { return 0.0f; }
    bool GetMidiAssignment(std::uint32_t, std::uint32_t, MidiAssignment&) override { return false; }
    bool IsMidiLearnActive() override { return false; }
    std::optional<ParamId> GetReservedParamId(ReservedParam kind, std::uint32_t slot) override
    {
        if (kind == ReservedParam::FirstKeyboardNote)
            return MakeGlobalParamId(slot, kFirstNote);
        return std::nullopt;
    }
    bool IsAudioProcessing() override { return true; }
    void SetParamValueFromProcessor(ParamId, const ParamValue&) override {}
};

// Returns 0.5 for every float parameter and no data, snapshot, role or restore values, so the
// manager initialises without stored state.
class NoModifier : public IParametersModifier {
public:
    std::optional<float> GetParamFloatValue(ParamId) override { return 0.5f; }
    bool GetParamDataValue(ParamId, const std::uint8_t*&, std::size_t&) override { return false; }
    bool GetSnapshotReadBack(std::uint32_t) override { return false; }
    ParamId GetSlotRoleParamId(std::uint32_t, std::uint32_t) override { return kInvalidParamId; }
    const RestoredValues* GetValuesToRestore(std::uint32_t) override { return nullptr; }
};

// Keeps the transport flag the mixer sets and counts takeover resets;
// TransportStartResetsTheControllerTakeover checks both.
class Takeover : public IMidiTakeoverState {
public:
    bool IsTransportStarted() const override { return started; }
    void SetTransportStarted(bool s) override { started = s; }
    void ResetTakeoverTables() override { ++resets; }
    bool started = false;
    int resets = 0;
};

// The parameter names and indexes match the Gain and Level descriptors registered in SetUp, so a
// change addressed to kLevel reaches index 1 of the fake.
FakeConfig Config(std::int32_t inputs = 0, bool record = true, std::int32_t feedback = 0)
{
    FakeConfig c;
    c.inputs = inputs;
    c.feedback = feedback;
    c.parameters = {{"Gain", 0}, {"Level", 1}};
    c.record = record;
    return c;
}

// A mixer over `slots` slots (1 or 3) whose processors are in-process fakes.
class PlugInsMixerTest : public ::testing::Test {
protected:
    // Destroying the singletons first keeps each test from seeing descriptors left by another. The
    // 128 keyboard-note descriptors start at kFirstNote and have no transmission. The process and
    // init log categories are raised to debug so that Logged can find the mixer's messages.
    void SetUp() override
    {
        CSingleton<InstrumentParamDescArray>::Destroy();
        CSingleton<ProcessorDescriptors>::Destroy();
        InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->AddInstrument(kInstrument);
        for (const auto& [name, id] : {std::pair{"Gain", kGain}, std::pair{"Level", kLevel}}) {
            ParamDescriptor d;
            d.mName = d.mProcessorParamName = name;
            d.mProcessorId = 0;
            d.mProcessorParamIndex = static_cast<std::int32_t>(id);
            table.AddDescriptor(d, id);
            table.SetDescriptorPlugInsBinding(id, std::nullopt, id);
        }
        for (std::uint32_t n = 0; n < 128; ++n) {
            ParamDescriptor note;
            note.mName = "KeyboardNote" + std::to_string(n + 1);
            note.mTransmission = Transmission::kNone;
            table.AddDescriptor(note, kFirstNote + n);
        }
        for (const char* category : {"process", "init"})
            CLog::GetInstance()->SetCategoryLevel(category, kLogDebug);

        // The host output bus has two channels pointing at left and right, which Block refills
        // before every call.
        outs = {left.data(), right.data()};
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outs.data();
        data.numOutputs = 1;
        data.outputs = &outputBus;
        data.inputParameterChanges = &changes;
        data.inputEvents = &events;
        data.processContext = &context;
        context.sampleRate = 48000.0;
        context.tempo = 120.0;
        context.state = Vst::ProcessContext::kTempoValid;
    }
    // Resets the mixer, then the data manager, then the manager, the reverse of construction,
    // because the mixer refers to both managers.
    void TearDown() override
    {
        mixer.reset();
        manager.reset();
        slots.reset();
        CSingleton<InstrumentParamDescArray>::Destroy();
        CSingleton<ProcessorDescriptors>::Destroy();
    }
    // Slots of the manager (one descriptor gives one slot, two give three); each slot
    // gets a main fake processor made from `configs[slot]`.
    void Start(std::vector<FakeConfig> configs, float rate = 48000.0f)
    {
        const int descriptors = configs.size() == 1 ? 1 : 2;
        for (int i = 0; i < descriptors; ++i)
            ProcessorDescriptors::GetInstance()->Add("fakeProcessor.dll", "proc" + std::to_string(i), i == 0);
        // Init must succeed before the slots receive handlers. RefreshSlot runs for each filled
        // slot before the mixer is built from the two managers.
        slots = std::make_unique<PlugInsManager>();
        ASSERT_TRUE(slots->Init(&modifier, nullptr));
        for (std::size_t s = 0; s < configs.size(); ++s)
            Place(PlugInsManager::Entry::Main, static_cast<std::uint32_t>(s), configs[s]);
        manager = std::make_unique<ProcessDataManager>();
        manager->SetUp(&host, slots.get());
        for (std::uint32_t s = 0; s < configs.size(); ++s)
            manager->RefreshSlot(s);
        mixer = std::make_unique<PlugInsMixer>(*slots, *manager);
        mixer->SetMidiTakeover(&takeover);
        mixer->SetSampleRate(rate);
        context.sampleRate = rate;
    }
    // Moves a new fake's handler into the chosen entry. The FakeHandler stays in fakes, so the
    // returned processor reference can still be read after the move. Start places the slot mains
    // first, so Fake(s) is slot s's main, and later Place calls get higher indexes.
    FakeProcessor& Place(PlugInsManager::Entry which, std::uint32_t slot, FakeConfig config)
    {
        fakes.push_back(std::make_unique<FakeHandler>(std::move(config)));
        FakeHandler& fake = *fakes.back();
        EXPECT_TRUE(fake.setUpDone);
        PluginSlot& entry = slots->GetEntry(which, slot);
        entry.mHandler = std::move(fake.handler);
        return *fake.processor;
    }
    FakeProcessor& Fake(std::size_t index) { return *fakes[index]->processor; }
    // Fills every sample with -7 so frames the mixer leaves untouched stand out, then returns
    // Process's result.
    bool Block(std::uint32_t frames)
    {
        data.numSamples = static_cast<Steinberg::int32>(frames);
        std::fill(left.begin(), left.end(), -7.0f);
        std::fill(right.begin(), right.end(), -7.0f);
        return mixer->Process(data, state);
    }
    // Empties slot 0's parameter output queue, where the mixer posts its load report.
    std::vector<ParameterPacket> DrainSlot0()
    {
        std::vector<ParameterPacket> packets;
        manager->GetQueues(0).mParamOutputQueue.consume_all([&](const ParameterPacket& p) { packets.push_back(p); });
        return packets;
    }
    // Flushes the audio-thread log first so messages written during Process reach the capture
    // before the lines are searched.
    bool Logged(const std::string& text)
    {
        AudioThreadLog::Get().Flush();
        for (const auto& line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    LogCapture log;
    MixerHost host;
    NoModifier modifier;
    Takeover takeover;
    std::vector<std::unique_ptr<FakeHandler>> fakes;
    std::unique_ptr<PlugInsManager> slots;
    std::unique_ptr<ProcessDataManager> manager;
    std::unique_ptr<PlugInsMixer> mixer;
    SlotTransitionState state;
    // Sized one frame beyond the 4096 limit, so the refused 4097-frame block still points at valid
    // memory.
    std::vector<float> left = std::vector<float>(4097), right = std::vector<float>(4097);
    std::vector<float*> outs;
    Vst::AudioBusBuffers outputBus{};
    Vst::ProcessContext context{};
    FakeParameterChanges changes;
    FakeEventList events;
    Vst::ProcessData data{};
};

// Reads the comm file of each thread of this process under /proc, so it works only where that file
// system exists.
bool ThreadNamed(const std::string& name)
{
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        if (comm == name)
            return true;
    }
    return false;
}

} // namespace

// A 4097-frame block returns false and logs its size without running any processor, so the piece
// count stays as it was after the 4096-frame block.
TEST_F(PlugInsMixerTest, BlocksUpTo4096FramesAreProcessedLongerOnesRefused)
{
    Start({Config()});
    EXPECT_TRUE(Block(4096));
    EXPECT_FALSE(Logged("the requested buffer period is too high"));
    const std::int32_t pieces = Fake(0).mPieceCount;
    EXPECT_FALSE(Block(4097));
    EXPECT_TRUE(Logged("PlugInsMixer : the requested buffer period is too high : 4097"));
    EXPECT_EQ(Fake(0).mPieceCount, pieces);
}

TEST_F(PlugInsMixerTest, SingleSlotWritesTheHostOutputsOneProcessorBlockLate)
{
    Start({Config()});
    ASSERT_TRUE(Block(64));
    ASSERT_TRUE(Block(64));
    // The fake writes its running frame count; the rebufferizer delays it by 32 frames.
    for (std::uint32_t i = 0; i < 64; ++i) {
        ASSERT_EQ(left[i], static_cast<float>(64 + i - 32)) << i;
        ASSERT_EQ(right[i], static_cast<float>(64 + i - 32)) << i;
    }
    EXPECT_EQ(left[64], -7.0f);   // nothing beyond the block
    // The measure name joins the processing phase with the sample rate given to Start.
    EXPECT_EQ(mixer->GetMeasure().GetName(), "process@48000");
}

TEST_F(PlugInsMixerTest, PartSlotsFeedTheInputsOfSlotZero)
{
    Start({Config(4), Config(), Config()});
    Fake(1).mOutputOffset = 1000.0f;
    Fake(2).mOutputOffset = 2000.0f;
    for (int b = 0; b < 3; ++b)
        ASSERT_TRUE(Block(64));
    // Slot 1 at host frame t gives t - 32 + 1000; slot 0 echoes its input 0 32 frames later.
    for (std::uint32_t i = 0; i < 64; ++i) {
        // In the third block t = 128 + i. For i = 0, slot 1 produced 96 + 1000 at host frame 128,
        // and slot 0 echoes it 32 frames later, so left[0] is 64 + 1000.
        const float t = static_cast<float>(128 + i);
        ASSERT_EQ(left[i], t - 64.0f + 1000.0f) << i;
    }
    // Record 0 belongs to slot 0. Its input 2 holds slot 2's signal, delayed once by 32 frames, so
    // for i = 0 it is 96 + 2000.
    const ZentaraProcessData& d = mixer->GetRecord(0).mData->mData;
    ASSERT_EQ(d.mNumInputs, 4);
    for (std::uint32_t i = 0; i < 64; ++i)
        ASSERT_EQ(d.mInputs[2][i], static_cast<float>(128 + i) - 32.0f + 2000.0f) << i;
}

TEST_F(PlugInsMixerTest, APartSlotPlayingItsAlternateLeavesItsMainProcessorSilentButInformed)
{
    Start({Config(4), Config(), Config()});
    FakeProcessor& alternate = Place(PlugInsManager::Entry::Alternate, 1, Config());
    alternate.mOutputOffset = 500.0f;
    // Slot 1 plays only its alternate. The Level change for slot 1 still reaches the main
    // processor as a set call, but the main runs no piece while the alternate does. ran[1] counts
    // the one block the slot ran.
    state.slotStates[1] = SlotPlayState::kAlternate;
    changes.Add(MakeGlobalParamId(1, kLevel), {{0, 0.5}});
    ASSERT_TRUE(Block(64));
    EXPECT_EQ(Fake(1).mPieceCount, 0);   // prepared only
    ASSERT_FALSE(Fake(1).mSetLog.empty());
    EXPECT_EQ(Fake(1).mSetLog.back().mId, kLevel);
    EXPECT_GT(alternate.mPieceCount, 0);
    EXPECT_EQ(state.ran[1], 1);
}

TEST_F(PlugInsMixerTest, SlotZeroInTransitionGivesItsFadingProcessorOnlyNoteOffs)
{
    Start({Config()});
    FakeProcessor& fading = Place(PlugInsManager::Entry::Alternate, 0, Config());
    fading.mOutputOffset = 10000.0f;
    // Mode 1 with slot 0 playing both processors; bit 40 of heldNotes marks note 40 as held, with
    // a count of one. The fading processor must get the note-off for 40 but not the new note-on
    // for 41, and releasing the note clears both the bit and the count.
    state.mode = 1;
    state.slotStates[0] = SlotPlayState::kBoth;
    state.heldNotes[0] = 1ull << 40;
    state.heldNoteCount = 1;
    events.NoteOn(0, 41, 0.5f, 3);
    Vst::Event off{};
    off.type = Vst::Event::kNoteOffEvent;
    off.noteOff.pitch = 40;
    off.sampleOffset = 7;
    events.addEvent(off);
    ASSERT_TRUE(Block(64));

    std::vector<std::uint8_t> heard;
    for (const FakePiece& piece : fading.mPieces)
        for (const auto& m : piece.midi)
            heard.push_back(m.mBytes[1]);
    EXPECT_EQ(heard, std::vector<std::uint8_t>{40});
    EXPECT_EQ(state.heldNoteCount, 0);
    EXPECT_EQ(state.heldNotes[0], 0u);
    // Main and fading outputs are summed on the host bus (both fakes count frames).
    EXPECT_EQ(left[40], 2.0f * (40 - 32) + 10000.0f);
}

TEST_F(PlugInsMixerTest, FadeRampsDownWithoutTouchingTheStoredGain)
{
    struct Case {
        float gain, step;
        std::vector<float> expected;
    };
    // Each sample is scaled by gain minus index times step, clamped to 0..1. With gain 2 and step
    // 0.5 the factors 2, 1.5, 1, 0.5, 0, 0 clamp to 1, 1, 1, 0.5, 0, 0. A gain of zero or below
    // gives silence throughout.
    const Case cases[] = {{1.0f, 0.25f, {1.0f, 0.75f, 0.5f, 0.25f, 0.0f, 0.0f}},
                          {2.0f, 0.5f, {1.0f, 1.0f, 1.0f, 0.5f, 0.0f, 0.0f}},
                          {0.0f, 0.1f, {0, 0, 0, 0, 0, 0}},
                          {-1.0f, 0.1f, {0, 0, 0, 0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gain);
        std::vector<float> samples(6, 1.0f);
        PlugInsMixer::Fade(samples.data(), 6, c.gain, c.step);
        for (std::size_t i = 0; i < 6; ++i)
            EXPECT_FLOAT_EQ(samples[i], c.expected[i]) << i;
    }

    Start({Config()});
    FakeProcessor& fading = Place(PlugInsManager::Entry::Alternate, 0, Config());
    fading.mOutputOffset = 1.0f;
    state.mode = 1;
    state.slotStates[0] = SlotPlayState::kAlternate;   // only the alternate plays
    // A fast ramp starts from the stored gain 0.5 and falls by fastFadeStep per frame. The fading
    // fake adds 1 to its frame count, so frame i holds (i - 32 + 1) times the clamped factor. The
    // stored gain must still be 0.5 afterwards.
    state.rampKinds[0] = RampKind::kFast;
    state.slotGains[0] = 0.5f;
    ASSERT_TRUE(Block(64));
    const float step = static_cast<float>(state.fastFadeStep);
    for (std::uint32_t i = 32; i < 64; ++i)
        ASSERT_NEAR(left[i], static_cast<float>(i - 32 + 1) * std::clamp(0.5f - i * step, 0.0f, 1.0f), 1e-4f) << i;
    EXPECT_EQ(state.slotGains[0], 0.5f);
}

TEST_F(PlugInsMixerTest, CpuLoadReachesTheUserInterfaceAboutEveryHalfSecond)
{
    struct Case {
        float rate;
        std::uint32_t frames;
        int reportBlock;   // first block whose frames reach rate / 2
    };
    // At 44100 half a second is 22050 frames. Forty-three blocks of 512 give 22016 and forty-four
    // give 22528, so block 44 reports. At 48000, 375 blocks of 64 reach 24000 exactly.
    for (const Case& c : {Case{44100.0f, 512, 44}, Case{48000.0f, 64, 375}}) {
        SCOPED_TRACE(c.rate);
        // Each case rebuilds the managers and descriptors so the report accumulator starts from
        // zero.
        mixer.reset();
        manager.reset();
        slots.reset();
        fakes.clear();
        CSingleton<ProcessorDescriptors>::Destroy();
        Start({Config(0, false)}, c.rate);
        for (int b = 1; b <= c.reportBlock; ++b) {
            ASSERT_TRUE(Block(c.frames));
            bool reported = false;
            for (const ParameterPacket& p : DrainSlot0())
                if (p.mId == 0xFFFFFFFFu) {
                    reported = true;
                    EXPECT_EQ(p.mSampleOffset, 0);
                    EXPECT_GT(p.mValue, 0.0f);
                    EXPECT_EQ(p.mValue, mixer->GetSmoothedLoad());
                }
            ASSERT_EQ(reported, b == c.reportBlock) << b;
        }
        // After a report the accumulator is zero, not the 478-frame excess left in the 44100 case.
        EXPECT_EQ(mixer->GetReportAccumulator(), 0.0f);
    }
}

TEST_F(PlugInsMixerTest, ReadBackIsRequestedEvery30Milliseconds)
{
    Start({Config()}, 48000.0f);
    // 30 ms at 48000 is 1440 frames.
    EXPECT_EQ(mixer->GetReadBackInterval(), 1440);
    struct Step {
        std::int32_t mode;
        std::int32_t hostKind;
        std::int32_t counter;
    };
    // Offline blocks count only under Cubase (host code 4).
    const Step steps[] = {{Vst::kRealtime, 0, 512}, {Vst::kOffline, 0, 512}, {Vst::kOffline, 4, 1024},
                          {Vst::kRealtime, 0, 96}};
    // Counter trace: a realtime block adds 512; an offline block with host kind 0 adds nothing; an
    // offline block with kind 4 brings it to 1024. The last realtime block reaches 1536, passes
    // 1440 and keeps the remainder 96.
    for (const Step& s : steps) {
        data.processMode = s.mode;
        state.hostKind = s.hostKind;
        ASSERT_TRUE(Block(512));
        EXPECT_EQ(mixer->GetReadBackCounter(), s.counter);
    }
}

TEST_F(PlugInsMixerTest, TransportStartResetsTheControllerTakeover)
{
    Start({Config()});
    // The first playing block resets the takeover tables once. The second playing block does not
    // reset them again, and clearing kPlaying reports the transport as stopped.
    ASSERT_TRUE(Block(32));
    EXPECT_EQ(takeover.resets, 0);
    context.state |= Vst::ProcessContext::kPlaying;
    ASSERT_TRUE(Block(32));
    ASSERT_TRUE(Block(32));
    EXPECT_EQ(takeover.resets, 1);
    EXPECT_TRUE(takeover.started);
    context.state &= ~Vst::ProcessContext::kPlaying;
    ASSERT_TRUE(Block(32));
    EXPECT_FALSE(takeover.started);
}

TEST_F(PlugInsMixerTest, ABusySlotIsSkippedWithoutWaiting)
{
    Start({Config()});
    // With slot 0 locked the block returns false at once and ran[0] stays 0. After unlocking, the
    // next block runs the slot.
    slots->LockProcessorSlot(true, 0);
    EXPECT_FALSE(Block(64));
    EXPECT_EQ(state.ran[0], 0);
    slots->LockProcessorSlot(false, 0);
    EXPECT_TRUE(Block(64));
    EXPECT_EQ(state.ran[0], 1);
}

TEST_F(PlugInsMixerTest, PartWorkerServesRecordTwoAndSurvivesRestarts)
{
    Start({Config(4), Config(), Config()});
    // Each round starts the worker, calls the setter a second time and checks the named thread. It
    // then checks that slot 2 gets four pieces per 128-frame block and stops the worker; three
    // rounds show the worker can restart.
    state.parallelRequested = true;
    for (int round = 0; round < 3; ++round) {
        mixer->SetParallelProcessing(true);
        mixer->SetParallelProcessing(true);   // already on: only the flag
        ASSERT_TRUE(mixer->HasWorker());
        EXPECT_TRUE(ThreadNamed("Slot B"));
        const std::int32_t before = Fake(2).mPieceCount;
        for (int b = 0; b < 20; ++b)
            ASSERT_TRUE(Block(128));
        EXPECT_EQ(Fake(2).mPieceCount, before + 20 * 4);
        mixer->SetParallelProcessing(false);
        EXPECT_FALSE(mixer->HasWorker());
    }
    // A record that ends a block holds no slot lock.
    mixer->SetParallelProcessing(true);
    ASSERT_TRUE(Block(64));
    slots->LockProcessorSlot(true, 2);   // would wait forever on a leaked lock
    slots->LockProcessorSlot(false, 2);
}

TEST_F(PlugInsMixerTest, StatisticsSinkReceivesOneRecordPerBlock)
{
    // Accepts the first push and refuses from the second on. The mixer still pushes every block,
    // so three records arrive and the refusal is logged.
    class Sink : public IPerformanceManager {
    public:
        bool IsEnabled() const override { return true; }
        bool PushStatistics(const MixerStatistics& s) override
        {
            records.push_back(s);
            return records.size() < 2;
        }
        void RecordDuration(std::string_view, std::string_view, double, std::string_view) override {}
        std::vector<MixerStatistics> records;
    } sink;
    Start({Config()});
    mixer->SetPerformanceManager(&sink);
    for (int b = 0; b < 3; ++b)
        ASSERT_TRUE(Block(256));
    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[0].mFrames, 256);
    EXPECT_EQ(sink.records[0].mSampleRate, 48000.0f);
    EXPECT_GT(sink.records[0].mCost[0], 0.0f);
    // With a single slot, cost entry 0 is expected to be positive and entry 3 to stay zero.
    EXPECT_EQ(sink.records[0].mCost[3], 0.0f);
    EXPECT_TRUE(Logged("PlugInsMixer: Statistics queue is full."));
}

TEST_F(PlugInsMixerTest, TheBlockPathDoesNotAllocate)
{
    // Sets up three slots, with four inputs and one feedback stream on slot 0, parallel
    // processing, a note and two parameter changes. The first 512-frame block and the log flush
    // run before counting starts, so one-off setup work is excluded.
    Start({Config(4, false, 1), Config(0, false), Config(0, false)});
    manager->SetFeedbackStreamCount(0, 1, 48000.0f);
    state.parallelRequested = true;
    mixer->SetParallelProcessing(true);
    events.NoteOn(0, 60, 0.8f, 5);
    changes.Add(kLevel, {{0, 0.2}, {50, 0.8}});
    ASSERT_TRUE(Block(512));
    AudioThreadLog::Get().Flush();
    {
        ScopedAllocationCount count;
        // Block sizes cycle from 64 to 448 frames in steps of 64, and the output queue is drained
        // every 50 blocks while allocations are counted.
        for (int b = 0; b < 200; ++b) {
            ASSERT_TRUE(Block(64 + static_cast<std::uint32_t>(b % 7) * 64));
            if (b % 50 == 0)
                manager->GetQueues(0).mParamOutputQueue.consume_all([](const ParameterPacket&) {});
        }
        EXPECT_EQ(count.Count(), 0u);
    }
    // Stops the worker thread at the end of the test.
    mixer->SetParallelProcessing(false);
}

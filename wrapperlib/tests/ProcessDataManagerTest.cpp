// The per-block translation of host process data and the queues between the
// user-interface and audio threads.

#include "ZentaraProcessor/AudioThreadLog.h"
#include "ZentaraProcessor/PlugInsManager.h"
#include "ZentaraProcessor/ProcessDataManager.h"

#include "LogCapture.h"
#include "support/AllocationCounter.h"
#include "support/HandlerFixture.h"
#include "support/Vst3Fakes.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ProcessorDescriptors.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <numeric>

using namespace Zentara;
using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;
namespace Vst = Steinberg::Vst;

namespace {

// The table of slot 0's instrument binds parameter ids 0 to 4 to processor indices with the same
// numbers.
constexpr std::uint32_t kInstrument = 15;
constexpr std::uint32_t kFirstHelper = 10;   // hidden MIDI-controller parameters start here
constexpr ParamId kGain = 0, kMode = 1, kAllNotesOff = 2, kLevel = 3, kData = 4;
// The MIDI channel and the 128 keyboard notes use internal ids. Note n sits at kFirstNote + n.
constexpr ParamId kMidiChannel = MakeInternalParamId(0);
constexpr ParamId kFirstNote = MakeInternalParamId(1);

ParamDescriptor Described(const std::string& name, std::int32_t processorIndex)
{
    ParamDescriptor d;
    d.mName = name;
    d.mProcessorParamName = name;
    d.mProcessorId = 0;
    d.mProcessorParamIndex = processorIndex;
    return d;
}

// The host answers descriptors from the singleton table for slots below 4 and gives the empty
// descriptor for any other slot. Slot 0 plays kInstrument, and slots 1 to 3 play partInstrument.
class FakeHost : public IProcessDataHost {
public:
    const ParamDescriptor& GetParamDescriptor(ParamId id) override
    {
        const InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->Get(kInstrument);
        return GetSlotFromParamId(id) < 4 ? table.GetDescriptor(GetLocalParamId(id)) : table.GetEmptyDescriptor();
    }
    std::uint32_t GetSlotInstrumentId(std::uint32_t slot) override { return slot == 0 ? kInstrument : partInstrument; }
    float GetParamFloat(ParamId id) override
    {
        const auto it = values.find(id);
        // A value that was never set reads as 0. For the MIDI channel parameter that is the
        // setting that lets every channel through.
        return it == values.end() ? 0.0f : it->second;
    }
    bool GetMidiAssignment(std::uint32_t channel, std::uint32_t controller, MidiAssignment& a) override
    {
        const auto it = assignments.find({channel, controller});
        if (it == assignments.end())
            return false;
        a = it->second;
        return true;
    }
    bool IsMidiLearnActive() override { return false; }
    std::optional<ParamId> GetReservedParamId(ReservedParam kind, std::uint32_t slot) override
    {
        if (kind == ReservedParam::MidiChannel)
            return kMidiChannel;
        // Any kind other than MidiChannel gets the slot's global id of keyboard note 0.
        return MakeGlobalParamId(slot, kFirstNote);
    }
    bool IsAudioProcessing() override { return processing; }
    // Values the manager delivers on the message thread are stored in arrival order, so tests can
    // check their order after TimerCallback.
    void SetParamValueFromProcessor(ParamId id, const ParamValue& value) override { received.emplace_back(id, value); }

    std::map<ParamId, float> values;   // std::map: lookups do not allocate
    std::map<std::pair<std::uint32_t, std::uint32_t>, MidiAssignment> assignments;
    bool processing = true;
    std::uint32_t partInstrument = 0;   // instrument of slots 1 to 3
    std::vector<std::pair<ParamId, ParamValue>> received;
};

FakeConfig ProcessorConfig(bool record = true)
{
    FakeConfig c;
    c.parameters = {{"Gain", 0}, {"Mode", 1, 4}, {"AllNotesOff", 2}, {"Level", 3}, {"Data", 4, 0, false}};
    // The allocation test builds its handler with record set to false.
    c.record = record;
    return c;
}

// This fixture rebuilds the singleton tables for every test. It fills descriptors 0 to 9, starts
// the controller helpers at 10, and adds the channel and note descriptors with no transmission. It
// then connects the manager to slot 0 and sets up a 64-sample stereo block at 48 kHz and 100 bpm
// with playback running.
class ProcessDataManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The singletons outlive a single test, so they are destroyed both here and in TearDown.
        // Otherwise descriptors from another test could leak in.
        CSingleton<InstrumentParamDescArray>::Destroy();
        CSingleton<ProcessorDescriptors>::Destroy();
        InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->AddInstrument(kInstrument);
        table.AddDescriptor(Described("Gain", 0), kGain);
        table.AddDescriptor(Described("Mode", 1), kMode);
        table.AddDescriptor(Described("VST3_CtrlAllNotesOff", 2), kAllNotesOff);
        table.AddDescriptor(Described("Level", 3), kLevel);
        ParamDescriptor data = Described("Data", 4);
        data.mDefaultValue = ParamValue("abcd", 4);
        table.AddDescriptor(data, kData);
        // Ids 5 to 9 fill the gap so that the helper range begins exactly at kFirstHelper.
        for (ParamId id = 5; id < kFirstHelper; ++id)
            table.AddDescriptor(Described("Spare" + std::to_string(id), -1), id);
        table.SetFirstMIDICCHelperVstIndex(kFirstHelper);
        ParamDescriptor channel = Described("MIDI Channel", -1);
        channel.mTransmission = Transmission::kNone;
        table.AddDescriptor(channel, kMidiChannel);
        for (std::uint32_t n = 0; n < 128; ++n) {
            ParamDescriptor note = Described("KeyboardNote" + std::to_string(n + 1), -1);
            note.mTransmission = Transmission::kNone;
            table.AddDescriptor(note, kFirstNote + n);
        }
        // The manager must be set up before RefreshSlot(0), which reads slot 0's table through the
        // host.
        manager.SetUp(&host, &slots);
        manager.RefreshSlot(0);

        // outs points into left and right, and the bus points into outs. These are members so the
        // pointers stay valid for the whole test.
        outs = {left.data(), right.data()};
        outputBus.numChannels = 2;
        outputBus.channelBuffers32 = outs.data();
        data_.numSamples = 64;
        data_.numOutputs = 1;
        data_.outputs = &outputBus;
        data_.inputParameterChanges = &changes;
        data_.inputEvents = &events;
        data_.processContext = &context;
        context.sampleRate = 48000.0;
        context.tempo = 100.0;
        context.state = Vst::ProcessContext::kTempoValid | Vst::ProcessContext::kPlaying;
    }
    void TearDown() override
    {
        CSingleton<InstrumentParamDescArray>::Destroy();
        CSingleton<ProcessorDescriptors>::Destroy();
    }
    // One block: the record filled from the host data, then MIDI.
    bool Block(ProcessDataWithBuffers& record, PlugInHandler& handler, std::int32_t code = MidiCode::kNormal)
    {
        // Block passes its own copy of the MIDI code, so a hold state that SetUpMidi writes back
        // is lost. FirstNoteOnCanBeHeldForTheNextBlock calls the two steps directly for that
        // reason.
        const bool result = manager.SetUpZentaraProcessData(data_, record, 0, handler, true);
        manager.SetUpMidi(data_.inputEvents, record, 0, handler, code);
        return result;
    }
    std::vector<ParameterPacket> Values(const ProcessDataWithBuffers& record)
    {
        const ZentaraProcessData& d = record.mData;
        return {d.mValueChanges, d.mValueChanges + d.mNumValueChanges};
    }
    bool Logged(const std::string& text)
    {
        // Messages from the audio path are buffered until Flush, so they must be flushed before
        // the captured lines are searched.
        AudioThreadLog::Get().Flush();
        for (const auto& line : log.Lines())
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    LogCapture log;
    FakeHost host;
    PlugInsManager slots;
    ProcessDataManager manager;
    FakeHandler fake{ProcessorConfig()};
    // 4096 samples is more than any block length used here, including the 216 samples of the
    // allocation test.
    std::vector<float> left = std::vector<float>(4096), right = std::vector<float>(4096);
    std::vector<float*> outs;
    Vst::AudioBusBuffers outputBus{};
    Vst::ProcessContext context{};
    FakeParameterChanges changes;
    FakeEventList events;
    Vst::ProcessData data_{};
    // The same record is reused from block to block within a test, which is how leftovers from
    // earlier blocks can be noticed.
    ProcessDataWithBuffers record;
};

} // namespace

// The input queue for values accepts 16384 pushes and refuses the next one with a log line.
// Emptying it may take more than one block, and three blocks bring every value through in push
// order.
TEST_F(ProcessDataManagerTest, UserInterfaceValuesKeepTheirOrderAndTheOverflowIsRefused)
{
    for (std::uint32_t i = 0; i < 16384; ++i) {
        const float v = static_cast<float>(i) / 16384.0f;
        ASSERT_TRUE(manager.PushParamDataToProcessorFromUIThread(kGain, &v, sizeof v)) << i;
    }
    const float last = 1.0f;
    EXPECT_FALSE(manager.PushParamDataToProcessorFromUIThread(kGain, &last, sizeof last));
    EXPECT_TRUE(Logged(" Push failed in mParamInputQueue for param Gain"));

    std::vector<float> arrived;
    for (int b = 0; b < 3; ++b) {
        // Removing the host's changes leaves the queue from the user interface as the only source
        // of values.
        data_.inputParameterChanges = nullptr;
        Block(record, *fake.handler);
        for (const auto& p : Values(record)) {
            EXPECT_EQ(p.mId, 0u);
            arrived.push_back(p.mValue);
        }
    }
    ASSERT_EQ(arrived.size(), 16384u);
    for (std::size_t i = 0; i < arrived.size(); ++i)
        ASSERT_EQ(arrived[i], static_cast<float>(i) / 16384.0f) << i;
}

TEST_F(ProcessDataManagerTest, UnsupportedOutputBusLeavesNoChannelTableFromTheLastBlock)
{
    // The first, stereo block records the bus's channel table.
    ASSERT_TRUE(Block(record, *fake.handler));
    ASSERT_EQ(record.mData.mOutputs, outs.data());
    ASSERT_EQ(record.mData.mNumOutputs, 2);

    // Six channels are refused; the record must not keep the stereo table, whose two
    // entries a six-channel clear would read past.
    std::vector<float*> six(6, left.data());
    outputBus.numChannels = 6;
    outputBus.channelBuffers32 = six.data();
    Block(record, *fake.handler);
    EXPECT_EQ(record.mData.mOutputs, nullptr);
    EXPECT_EQ(record.mData.mNumOutputs, 0);
}

// An all-notes-off value of 1 at offset 17 becomes a pulse: 1 and then 0 at the same offset,
// placed before Level's two changes, for four packets in all. The mirrored value of Level is the
// last one seen, 0.75.
TEST_F(ProcessDataManagerTest, AllNotesOffOnSlotZeroIsAPulseAtTheSameOffset)
{
    changes.Add(kAllNotesOff, {{17, 1.0}});
    changes.Add(kLevel, {{0, 0.25}, {40, 0.75}});
    ASSERT_TRUE(Block(record, *fake.handler));
    const auto values = Values(record);
    ASSERT_EQ(values.size(), 4u);
    EXPECT_EQ(values[0].mId, 2u);
    EXPECT_EQ(values[0].mSampleOffset, 17);
    EXPECT_EQ(values[0].mValue, 1.0f);
    EXPECT_EQ(values[1].mId, 2u);
    EXPECT_EQ(values[1].mSampleOffset, 17);
    EXPECT_EQ(values[1].mValue, 0.0f);
    EXPECT_EQ(values[3].mSampleOffset, 40);
    EXPECT_EQ(values[3].mValue, 0.75f);
    EXPECT_EQ(manager.GetMirroredValue(kLevel), 0.75f);
}

// A channel value of 0 lets all sixteen channels through. A value of n/16 lets only channel n - 1
// through, so 1/16 gives channel 0 and 5/16 gives channel 4. The low four bits of the status byte
// carry the channel.
TEST_F(ProcessDataManagerTest, MidiChannelParameterFiltersHostEvents)
{
    struct Case {
        float channelValue;
        std::vector<int> passed;   // channels of the 16 events that pass
    };
    std::vector<int> all(16);
    for (int c = 0; c < 16; ++c)
        all[static_cast<std::size_t>(c)] = c;
    for (const Case& c : {Case{0.0f, all}, Case{1.0f / 16.0f, {0}}, Case{5.0f / 16.0f, {4}}}) {
        SCOPED_TRACE(c.channelValue);
        host.values[kMidiChannel] = c.channelValue;
        events.mEvents.clear();
        for (int channel = 0; channel < 16; ++channel)
            events.NoteOn(channel, 60, 0.5f, channel);
        data_.inputParameterChanges = nullptr;
        Block(record, *fake.handler);
        std::vector<int> seen;
        for (std::uint32_t i = 0; i < record.mData.mNumMidiPackets; ++i)
            seen.push_back(record.mData.mMidiPackets[i].mBytes[0] & 0x0F);
        EXPECT_EQ(seen, c.passed);
    }
    // Velocity 0.5 becomes int(0.5 x 127).
    EXPECT_EQ(record.mData.mMidiPackets[0].mBytes[2], 63);
}

// Helper ids run kFirstHelper + 130 × channel index + controller, so channel 1, controller 7 is +7
// and channel 2, controller 74 is +130 + 74. The absolute assignment maps 0.5 into [0.2, 0.6],
// giving 0.2 + 0.5 × 0.4 = 0.4. The relative centre value 64/127 leaves Level at 0.3, and
// unassigned controller 8 produces nothing.
TEST_F(ProcessDataManagerTest, HiddenControllerHelpersFollowTheirAssignments)
{
    host.assignments[{0, 7}] = MidiAssignment{kGain, 0.2f, 0.6f, false, 0};
    host.assignments[{1, 74}] = MidiAssignment{kLevel, 0.0f, 1.0f, true, 0};
    host.values[kLevel] = 0.3f;
    // The refresh happens after Level is set, so the relative assignment starts from 0.3 and not
    // 0.
    manager.RefreshSlot(0);   // mirrors the current values
    changes.Add(kFirstHelper + 7, {{5, 0.5}});                      // channel 1, controller 7: assigned
    changes.Add(kFirstHelper + 8, {{6, 0.5}});                      // controller 8: unassigned
    changes.Add(kFirstHelper + 130 + 74, {{9, 64.0 / 127.0}});      // channel 2, relative centre
    ASSERT_TRUE(Block(record, *fake.handler));
    const auto values = Values(record);
    ASSERT_EQ(values.size(), 2u);
    EXPECT_EQ(values[0].mId, 0u);
    EXPECT_EQ(values[0].mSampleOffset, 5);
    EXPECT_FLOAT_EQ(values[0].mValue, 0.4f);
    EXPECT_EQ(values[1].mId, 3u);
    EXPECT_NEAR(values[1].mValue, 0.3f, 1e-6f);
}

// 1030 note-ons are cut to 1024, and the overflow is logged once, not once per dropped event. The
// pitches cycle through all 128 values, so the held-note count is 128.
TEST_F(ProcessDataManagerTest, MoreThan1024NotesAreCutWithOneLog)
{
    for (int i = 0; i < 1030; ++i)
        events.NoteOn(0, i % 128, 1.0f, i % 64);
    data_.inputParameterChanges = nullptr;
    Block(record, *fake.handler);
    EXPECT_EQ(record.mData.mNumMidiPackets, 1024u);
    AudioThreadLog::Get().Flush();
    int overflow = 0;
    for (const auto& line : log.Lines())
        overflow += line.find("too many midi messages in input, overflow, some message are ignored") != std::string::npos;
    EXPECT_EQ(overflow, 1);
    EXPECT_EQ(manager.GetHeldNoteCount(0), 128u);
}

// With kHoldFirstNoteOn, SetUpMidi switches the code to kHolding and delivers no packets. The next
// normal block, which has no new host events, delivers both held notes, with the first moved from
// offset 3 to 0.
TEST_F(ProcessDataManagerTest, FirstNoteOnCanBeHeldForTheNextBlock)
{
    events.NoteOn(0, 60, 1.0f, 3);
    events.NoteOn(0, 62, 1.0f, 5);
    data_.inputParameterChanges = nullptr;
    std::int32_t code = MidiCode::kHoldFirstNoteOn;
    manager.SetUpZentaraProcessData(data_, record, 0, *fake.handler, true);
    manager.SetUpMidi(data_.inputEvents, record, 0, *fake.handler, code);
    EXPECT_EQ(code, MidiCode::kHolding);
    EXPECT_EQ(record.mData.mNumMidiPackets, 0u);
    events.mEvents.clear();
    ASSERT_TRUE(Block(record, *fake.handler));
    ASSERT_EQ(record.mData.mNumMidiPackets, 2u);
    EXPECT_EQ(record.mData.mMidiPackets[0].mBytes[1], 60);
    EXPECT_EQ(record.mData.mMidiPackets[0].mSampleOffset, 0);
    EXPECT_EQ(record.mData.mMidiPackets[1].mBytes[1], 62);
}

// Setting slot 0's note 60 parameter to velocity 100/127 puts a note-on (0x90, 60, 100) into the
// MIDI queue from the user interface of each of the four slots.
TEST_F(ProcessDataManagerTest, KeyboardNotesOfSlotZeroReachEverySlot)
{
    const float velocity = 100.0f / 127.0f;
    ASSERT_TRUE(manager.PushParamDataToProcessorFromUIThread(kFirstNote + 60, &velocity, sizeof velocity));
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        ZentaraMIDIPacket p{};
        ASSERT_TRUE(manager.GetQueues(slot).mUiMidiQueue.pop(p)) << slot;
        EXPECT_EQ(p.mBytes[0], 0x90);
        EXPECT_EQ(p.mBytes[1], 60);
        EXPECT_EQ(p.mBytes[2], 100);
    }
}

// The message input queue holds 4096 data blocks and refuses the 4097th. Round 0 delivers 4096
// blocks and the later rounds deliver 3000 each. ReleaseConsumedData moves consumed blocks to the
// release queue and zeroes the record's count. TimerCallback frees what has collected there.
TEST_F(ProcessDataManagerTest, DataBlocksAreFreedThroughTheReleaseQueue)
{
    const char bytes[6] = "block";
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE(manager.PushParamDataToProcessorFromUIThread(kData, bytes, sizeof bytes)) << i;
    EXPECT_FALSE(manager.PushParamDataToProcessorFromUIThread(kData, bytes, sizeof bytes));
    EXPECT_TRUE(Logged(" Push failed in mMessageInputQueue for param Data"));
    // Rounds of consumed blocks larger than half the release queue: each one is freed
    // on the message thread (checked by the leak sanitizer), none is refused.
    for (int round = 0; round < 3; ++round) {
        data_.inputParameterChanges = nullptr;
        Block(record, *fake.handler);
        EXPECT_EQ(record.mData.mNumDataChanges, round == 0 ? 4096u : 3000u);
        EXPECT_EQ(record.mData.mDataChanges[0].mSize, sizeof bytes);
        manager.ReleaseConsumedData(record, 0);
        EXPECT_EQ(record.mData.mNumDataChanges, 0u);
        for (int i = 0; i < 3000; ++i)
            ASSERT_TRUE(manager.PushParamDataToProcessorFromUIThread(kData, bytes, sizeof bytes)) << round;
        if (round == 1)
            manager.TimerCallback();
    }
    // This hands back the 3000 blocks pushed in the last round, which no block consumed.
    manager.ClearSlotQueues(0, true);
}

// The 100-byte message is copied into the slot's arena, which moves the write index to 100. The
// 10000-byte message goes around the arena, and the same large message is refused when the last
// argument is false. TimerCallback delivers the data messages before the value and moves the read
// index up to the write index.
TEST_F(ProcessDataManagerTest, ProcessorOutputValuesAndDataReachTheMessageThread)
{
    ASSERT_TRUE(manager.AddParameterPacketOnOutputQueue(ParameterPacket{kLevel, 0, 0.5f}, 0));
    const std::vector<std::uint8_t> small(100, 7), large(10000, 9);
    ASSERT_TRUE(manager.AddDataMessageOnOutputQueue(0, kData, small.data(), small.size(), true));
    ASSERT_TRUE(manager.AddDataMessageOnOutputQueue(0, kData, large.data(), large.size(), true));
    EXPECT_EQ(manager.GetQueues(0).mArenaWrite.load(), 100u);   // the large one never uses the arena
    EXPECT_FALSE(manager.AddDataMessageOnOutputQueue(0, kData, large.data(), large.size(), false));
    manager.TimerCallback();
    ASSERT_EQ(host.received.size(), 3u);
    EXPECT_EQ(host.received[0].second.GetSize(), 100u);
    EXPECT_EQ(host.received[1].second.GetSize(), 10000u);
    EXPECT_EQ(host.received[2].first, kLevel);
    EXPECT_EQ(host.received[2].second.GetFloat(), 0.5f);
    EXPECT_EQ(manager.GetQueues(0).mArenaRead.load(), 100u);
}

// An allocation counter wraps 2000 blocks whose lengths vary from 17 to 216 samples. The same
// events and changes are re-read in every block, including note-ons, an assigned controller helper
// and an all-notes-off pulse.
TEST_F(ProcessDataManagerTest, TheAudioPathDoesNotAllocate)
{
    FakeHandler quiet(ProcessorConfig(false));
    ProcessDataWithBuffers hostRecord;
    host.assignments[{0, 7}] = MidiAssignment{kGain, 0.0f, 1.0f, false, 0};
    for (int i = 0; i < 40; ++i)
        events.NoteOn(i % 16, 40 + i, 0.8f, i);
    changes.Add(kLevel, {{0, 0.1}, {63, 0.9}});
    changes.Add(kFirstHelper + 7, {{12, 0.5}});
    changes.Add(kAllNotesOff, {{3, 1.0}});
    AudioThreadLog::Get().Flush();
    {
        ScopedAllocationCount count;
        for (int block = 0; block < 2000; ++block) {
            data_.numSamples = 17 + block % 200;
            manager.SetUpZentaraProcessData(data_, hostRecord, 0, *quiet.handler, true);
            std::int32_t code = MidiCode::kNormal;
            manager.SetUpMidi(data_.inputEvents, hostRecord, 0, *quiet.handler, code);
            hostRecord.mData.mOutputs = outs.data();
            quiet.handler->Process(hostRecord.mData);
            manager.AddParameterPacketOnOutputQueue(ParameterPacket{kLevel, 0, 0.5f}, 0);
            manager.ReleaseConsumedData(hostRecord, 0);
            // The output queue is emptied every 500 blocks so it does not stay full while each
            // block pushes one packet.
            if (block % 500 == 0)
                manager.GetQueues(0).mParamOutputQueue.consume_all([](const ParameterPacket&) {});
        }
        EXPECT_EQ(count.Count(), 0u);
    }
}

// ---- Block tear-down ----------------------------------------------------------------

namespace {

// Gain, Level and Data are bound to processor parameter ids 0, 3 and 4, so output changes from the
// processor map back to them. Debug logging is turned on for three categories, and hostOut
// collects the MIDI the processor sends to the host.
class TearDownTest : public ProcessDataManagerTest {
protected:
    void SetUp() override
    {
        ProcessDataManagerTest::SetUp();
        InstrumentParamDesc& table = InstrumentParamDescArray::GetInstance()->Get(kInstrument);
        table.SetDescriptorPlugInsBinding(kGain, std::nullopt, 0);
        table.SetDescriptorPlugInsBinding(kLevel, std::nullopt, 3);
        table.SetDescriptorPlugInsBinding(kData, std::nullopt, 4);
        for (const char* category : {"process", "param", "parameters"})
            CLog::GetInstance()->SetCategoryLevel(category, kLogDebug);
        data_.outputEvents = &hostOut;
    }
    std::vector<ParameterPacket> Drain(std::uint32_t slot)
    {
        std::vector<ParameterPacket> packets;
        manager.GetQueues(slot).mParamOutputQueue.consume_all([&](const ParameterPacket& p) { packets.push_back(p); });
        return packets;
    }
    static ZentaraMIDIPacket Midi(std::uint8_t status, std::uint8_t a, std::uint8_t b, std::int32_t offset = 0)
    {
        // Every packet built here is three bytes long, with the fourth byte zero.
        return ZentaraMIDIPacket{{status, a, b, 0}, offset, 3};
    }

    FakeEventList hostOut;
};

MATCHER_P2(PacketIs, id, value, "")
{
    return arg.mId == static_cast<std::uint32_t>(id) && arg.mValue == value;
}

} // namespace

// Processor id 3 maps to Level and id 0 to Gain, while id 77 is unbound and only logged. Data id 4
// maps to Data. Tear-down empties both output lists, and TimerCallback delivers the data message
// first, followed by the values in their original order.
TEST_F(TearDownTest, OutputValuesAndDataReachTheUserInterfaceQueues)
{
    ZentaraProcessData& d = record.mData;
    d.mOutputValues[0] = OutputParameterChange{3, 0, 0.25f};
    d.mOutputValues[1] = OutputParameterChange{77, 0, 0.5f};   // no parameter is bound to it
    d.mOutputValues[2] = OutputParameterChange{0, 0, 0.75f};
    d.mNumOutputValues = 3;
    OutputParameterDataChange data{4, 5, "hello"};
    d.mOutputData = &data;
    d.mNumOutputData = 1;

    ASSERT_TRUE(manager.TearDownZentaraProcessData(record, data_, 0, *fake.handler, true));
    EXPECT_EQ(d.mNumOutputValues, 0u);
    EXPECT_EQ(d.mNumOutputData, 0u);
    EXPECT_TRUE(Logged("Audio Engine parameter not found on processor (ProcessorParamId =77)"));

    manager.TimerCallback();
    ASSERT_EQ(host.received.size(), 3u);
    EXPECT_EQ(host.received[0].first, kData);
    const std::uint8_t* bytes = nullptr;
    std::size_t size = 0;
    host.received[0].second.GetData(bytes, size);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), size), "hello");
    EXPECT_EQ(host.received[1].first, kLevel);
    EXPECT_FLOAT_EQ(host.received[1].second.GetFloat(), 0.25f);
    EXPECT_EQ(host.received[2].first, kGain);
    EXPECT_FLOAT_EQ(host.received[2].second.GetFloat(), 0.75f);

    // An alternate processor's outputs are not the slot's values; its lists still empty.
    d.mOutputValues[0] = OutputParameterChange{3, 0, 0.5f};
    d.mNumOutputValues = 1;
    // Passing false marks the processor as an alternate one.
    ASSERT_TRUE(manager.TearDownZentaraProcessData(record, data_, 0, *fake.handler, false));
    EXPECT_EQ(d.mNumOutputValues, 0u);
    EXPECT_TRUE(Drain(0).empty());
}

// A note-on from part slot 1 (0x92, velocity 127, giving 1.0) sets note 60 of both the part and
// slot 0. The matching note-off (0x82) sets both back to 0.
TEST_F(TearDownTest, NotesOfAPartSetItsKeyboardNotesAndThoseOfSlotZero)
{
    host.partInstrument = kInstrument;
    manager.RefreshSlot(1);
    const ParamId part = MakeGlobalParamId(1, kFirstNote + 60);
    const ParamId main = MakeGlobalParamId(0, kFirstNote + 60);
    record.AppendMidi(Midi(0x92, 60, 127));
    ASSERT_TRUE(manager.TearDownZentaraProcessData(record, data_, 1, *fake.handler, true));
    EXPECT_THAT(Drain(1), ::testing::ElementsAre(PacketIs(part, 1.0f)));
    EXPECT_THAT(Drain(0), ::testing::ElementsAre(PacketIs(main, 1.0f)));

    // Resetting the count means the second tear-down sees only the note-off.
    record.mData.mNumMidiPackets = 0;
    record.AppendMidi(Midi(0x82, 60, 64));
    ASSERT_TRUE(manager.TearDownZentaraProcessData(record, data_, 1, *fake.handler, true));
    EXPECT_THAT(Drain(1), ::testing::ElementsAre(PacketIs(part, 0.0f)));
    EXPECT_THAT(Drain(0), ::testing::ElementsAre(PacketIs(main, 0.0f)));
}

// The note-on on channel 1 keeps its offset of 5, and controller 7 becomes a legacy controller
// output event. The program change is dropped, and so is the 0xF0 packet, leaving two host events.
TEST_F(TearDownTest, ProcessorMidiOutReachesTheHostWithoutProgramChanges)
{
    const ZentaraMIDIPacket out[] = {Midi(0x91, 64, 127, 5), Midi(0xC1, 3, 0), Midi(0xB0, 7, 100), Midi(0xF0, 0, 0)};
    for (const auto& p : out)
        record.mData.mMidiOut[record.mData.mNumMidiOut++] = p;
    ASSERT_TRUE(manager.TearDownZentaraProcessData(record, data_, 0, *fake.handler, true));
    ASSERT_EQ(hostOut.mEvents.size(), 2u);
    EXPECT_EQ(hostOut.mEvents[0].type, Vst::Event::kNoteOnEvent);
    EXPECT_EQ(hostOut.mEvents[0].sampleOffset, 5);
    EXPECT_EQ(hostOut.mEvents[0].noteOn.channel, 1);
    EXPECT_EQ(hostOut.mEvents[1].type, Vst::Event::kLegacyMIDICCOutEvent);
    EXPECT_EQ(hostOut.mEvents[1].midiCCOut.controlNumber, 7);
}

// One stream at 48000 Hz gives a buffer of 0.2 s, which is 9600 samples. Six blocks of 4096
// samples (24576 in all) are written with no reads, and only the first 9600 samples are kept, in
// order. A second pass sends two streams against a list of one and feeds none of them.
TEST_F(TearDownTest, FeedbackStreamKeepsTheFirstPointTwoSecondsUntilRead)
{
    manager.SetFeedbackStreamCount(0, 1, 48000.0f);
    std::vector<float> block(4096);
    float* streams[] = {block.data()};
    ZentaraProcessData& d = record.mData;
    d.mFeedbackStreams = streams;
    d.mNumFeedbackStreams = 1;
    d.mNumFrames = 4096;
    // Half a second of a ramp, never read meanwhile.
    for (int b = 0; b < 6; ++b) {
        // iota continues the count from block to block, so each sample's value equals its index in
        // the stream, which the read-back check relies on.
        std::iota(block.begin(), block.end(), static_cast<float>(b * 4096));
        ASSERT_TRUE(manager.TearDownZentaraProcessData(record, data_, 0, *fake.handler, true));
    }
    AudioStreamFifo* fifo = manager.GetFeedbackFifo(0, 0);
    ASSERT_NE(fifo, nullptr);
    std::vector<float> read(20000, -1.0f);
    ASSERT_EQ(fifo->Read(read.data(), read.size()), 9600u);
    for (std::size_t i = 0; i < 9600; ++i)
        ASSERT_EQ(read[i], static_cast<float>(i)) << i;

    // A processor with more streams than the slot's list feeds none.
    float* two[] = {block.data(), block.data()};
    d.mFeedbackStreams = two;
    d.mNumFeedbackStreams = 2;
    ASSERT_TRUE(manager.TearDownZentaraProcessData(record, data_, 0, *fake.handler, true));
    EXPECT_TRUE(Logged("Too many feedback streams in the engine"));
    EXPECT_EQ(fifo->Read(read.data(), read.size()), 0u);
}

// Even when tear-down is refused, the block's data blocks must be handed back to the release
// queue. Here a handler whose instrument does not match is refused first, and then slot 4, which
// is beyond the four slots the host knows.
TEST_F(TearDownTest, RefusedBlocksStillHandTheirDataBlocksBack)
{
    const char bytes[4] = "abc";
    ASSERT_TRUE(manager.PushParamDataToProcessorFromUIThread(kData, bytes, sizeof bytes));
    data_.inputParameterChanges = nullptr;
    Block(record, *fake.handler);
    ASSERT_EQ(record.mData.mNumDataChanges, 1u);

    FakeFactory factory(ProcessorConfig());
    PlugInHandler nameless("Nameless", 99, &factory, nullptr);
    EXPECT_FALSE(manager.TearDownZentaraProcessData(record, data_, 0, nameless, true));
    EXPECT_TRUE(Logged("Wrong InstrumentId in TearDownZentaraProcessData: Nameless"));
    EXPECT_EQ(record.mData.mNumDataChanges, 0u);   // in the release queue, freed below

    EXPECT_FALSE(manager.TearDownZentaraProcessData(record, data_, 4, *fake.handler, true));
    EXPECT_TRUE(Logged("Wrong slot id in TearDownZentaraProcessData: 4"));
    // This frees the data block that the refused tear-down placed in the release queue.
    manager.TimerCallback();
}

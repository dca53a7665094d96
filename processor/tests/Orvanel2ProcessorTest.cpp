// The processor through the interface the processor host uses, over the fake engine:
// its parameter list, parameter operations, block processing and output lists.
#include "FxProcessor.h"
#include "ProcessorParameterTable.h"
#include "support/AllocationCounter.h"
#include "support/ModuleHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>
#include <string>

using namespace Harness;
using namespace Zentara::Processor;

namespace {

// Checks the processor through its host-facing calls over the fake engine. The fixture builds one
// processor, initialises it at 44100 Hz and keeps the engine's record, and tests read that record
// to see which values, MIDI, tempos and renders reached the engine. Indices below E belong to the
// engine, and the processor's own 150 parameters follow from E: three slots of 49 starting at E +
// 0, E + 49 and E + 98, then PresetLoading, AllNotesOffZero and HostBPM at E + 147 to E + 149.
// SlotOneRun pairs a processor with an FxProcessor reference so effect output can be compared
// frame for frame. Several tests rely on each output list emptying once it has been read.
constexpr std::uint32_t E = FakeEngine::kParameterCount;
constexpr std::uint32_t kFxType1 = E + 0;
constexpr std::uint32_t kPresetLoading = E + 147;
constexpr std::uint32_t kAllNotesOffZero = E + 148;
constexpr std::uint32_t kHostBpm = E + 149;

// Each test gets a fresh module and processor. SetUp stops the test if the module isn't ready, if
// Init or SetSampleRate fails, or if no engine record exists.
class Orvanel2ProcessorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(module.Ready());
        p = module.Create();
        ASSERT_TRUE(p->Init(nullptr));
        const float rate = 44100.0f;
        ASSERT_TRUE(p->SetSampleRate(&rate));
        // The record is taken after set-up, so counters such as sampleRateCount already include
        // the set-up call. Tests that compare counts first read a baseline.
        record = module.LastRecord();
        ASSERT_NE(record, nullptr);
    }

    // Returns the descriptor's name for an index. A failing descriptor call records a non-fatal
    // failure tagged with the index, and the value-initialised descriptor's name is returned.
    std::string Name(std::uint32_t index)
    {
        ParameterDescriptor d{};
        EXPECT_TRUE(p->GetParameterDescriptor(index, &d)) << index;
        return d.mName;
    }

    // Values the engine was given for one of its parameters, in order.
    std::vector<float> EngineSets(std::int32_t index) const
    {
        std::vector<float> values;
        // Only the first setValueCount entries are valid. Indices and values are parallel arrays,
        // so filtering by index keeps the order in which the processor sent them.
        for (int i = 0; i < record->setValueCount; ++i) {
            if (record->setIndices[i] == index)
                values.push_back(record->setValues[i]);
        }
        return values;
    }

    // The fake engine's output is predictable through FakeEngine::Left and FakeEngine::Right,
    // which the block tests compare against.
    ModuleHarness module{EngineKind::Fake};
    ProcessorPtr p;
    FakeEngine::Record* record = nullptr;
};

}  // namespace

// ---- Parameter list ---------------------------------------------------------------------

TEST_F(Orvanel2ProcessorTest, ParameterListIsTheEnginesThenOwnHundredFifty)
{
    // The count is the engine's parameters plus exactly 150 of the processor's own. The cases
    // check engine names first, including one the processor renames, then the first and last
    // entries of each slot and the three control parameters.
    ASSERT_EQ(p->GetParameterCount(), static_cast<std::int32_t>(E + 150));
    const struct {
        std::uint32_t index;
        const char* name;
    } cases[] = {
        {0, "No_Parameter"},
        {FakeEngine::kPanic, "Panic"},   // the engine's "OrvanelPanic"
        {FakeEngine::kModWheel, "OrvanelModWheel"},
        {E + 0, "Effect1_FXTYPE"},
        {E + 1, "Effect1_ACTIVE"},
        {E + 2, "Effect1_DRYWET"},
        {E + 3, "Effect1_Chorus_TypeEffet"},
        {E + 48, "Effect1_DubDelay_dry_wet"},
        {E + 49, "Effect2_FXTYPE"},
        {E + 52, "Effect2_Chorus_TypeEffet"},
        {E + 101, "Effect3_Chorus_TypeEffet"},
        {E + 98 + 26, "Effect3_Delay_time_ch1"},
        {E + 146, "Effect3_DubDelay_dry_wet"},
        {E + 147, "PresetLoading"},
        {E + 148, "AllNotesOffZero"},
        {E + 149, "HostBPM"},
    };
    for (const auto& c : cases) {
        // Tags each failure with the expected name.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Name(c.index), c.name);
    }
    // Putting every name into a set and comparing sizes catches any duplicate across engine and
    // own parameters.
    std::set<std::string> names;
    for (std::uint32_t i = 0; i < E + 150; ++i)
        names.insert(Name(i));
    EXPECT_EQ(names.size(), E + 150u) << "names are unique";

    ParameterDescriptor d{};
    // One past the last index and the largest unsigned index both fail.
    EXPECT_FALSE(p->GetParameterDescriptor(E + 150, &d));
    EXPECT_FALSE(p->GetParameterDescriptor(std::numeric_limits<std::uint32_t>::max(), &d));
    // The id starts at a sentinel to show that a failing lookup leaves it untouched. A valid own
    // index reports an id equal to the index.
    std::int32_t id = -5;
    EXPECT_FALSE(p->GetParameterDescriptorAndId(E + 150, &id, &d));
    EXPECT_EQ(id, -5);
    EXPECT_TRUE(p->GetParameterDescriptorAndId(E + 3, &id, &d));
    EXPECT_EQ(id, static_cast<std::int32_t>(E + 3));
}

TEST_F(Orvanel2ProcessorTest, DescriptorFields)
{
    ParameterDescriptor d{};
    // FXTYPE is numeric over 0..1 with 7 steps, matching the seven type numbers 0 to 6 that the
    // slot tests select.
    ASSERT_TRUE(p->GetParameterDescriptor(kFxType1, &d));
    EXPECT_EQ(d.mSteps, 7);
    EXPECT_EQ(d.mIsNumeric, 1);
    EXPECT_FLOAT_EQ(d.mMin, 0.0f);
    EXPECT_FLOAT_EQ(d.mMax, 1.0f);

    // HostBPM is a data parameter carrying 4 bytes, which the output-list test reads as a float.
    ASSERT_TRUE(p->GetParameterDescriptor(kHostBpm, &d));
    EXPECT_EQ(d.mIsNumeric, 0);
    EXPECT_EQ(d.mMaxDataSize, 4u);

    // A plain module parameter is continuous (0 steps) and carries no data.
    ASSERT_TRUE(p->GetParameterDescriptor(E + 10, &d));   // a module parameter
    EXPECT_EQ(d.mSteps, 0);
    EXPECT_EQ(d.mIsNumeric, 1);
    EXPECT_EQ(d.mMaxDataSize, 0u);

    // Engine records: kind data gives the numeric flag 0, and fields outside the
    // processor's tables are bounded instead of read past them.
    ASSERT_TRUE(p->GetParameterDescriptor(FakeEngine::kTimbreName, &d));
    EXPECT_EQ(d.mIsNumeric, 0);
    EXPECT_EQ(d.mType, 2);
    EXPECT_EQ(d.mMaxDataSize, static_cast<std::uint64_t>(FakeEngine::kTimbreNameBytes));
    // Volume keeps the engine's own range of 0..127 with 128 steps.
    ASSERT_TRUE(p->GetParameterDescriptor(FakeEngine::kVolume, &d));
    EXPECT_EQ(d.mType, 0);
    EXPECT_EQ(d.mSteps, 128);
    EXPECT_FLOAT_EQ(d.mMax, 127.0f);
    // An engine kind other than data still reports the numeric flag 1.
    ASSERT_TRUE(p->GetParameterDescriptor(FakeEngine::kOddKind, &d));
    EXPECT_EQ(d.mIsNumeric, 1);
}

// ---- Parameter values ---------------------------------------------------------------------

TEST_F(Orvanel2ProcessorTest, EngineParametersForwardWithReadBackExceptions)
{
    // The value starts at -1 so that a call which wrote nothing would show.
    float value = -1.0f;
    // A set is forwarded to the engine exactly once, and the get returns the same value.
    ASSERT_TRUE(p->SetParameter(FakeEngine::kVolume, 0.25f));
    ASSERT_TRUE(p->GetParameter(FakeEngine::kVolume, &value));
    EXPECT_FLOAT_EQ(value, 0.25f);
    EXPECT_EQ(EngineSets(FakeEngine::kVolume), std::vector<float>{0.25f});

    // Requests read back as 0.
    ASSERT_TRUE(p->SetParameter(FakeEngine::kTuneRequest, 1.0f));
    ASSERT_TRUE(p->GetParameter(FakeEngine::kTuneRequest, &value));
    EXPECT_EQ(value, 0.0f);
    EXPECT_EQ(EngineSets(FakeEngine::kTuneRequest), std::vector<float>{1.0f});

    // Performance controls read back what was last set, not what the engine holds.
    Block block(32);
    block.midi.push_back(Midi(0xB0, 1, 127));   // the engine moves its mod wheel itself
    ASSERT_TRUE(block.RunThrough(*p));
    // The engine moved its mod wheel to 127, but no value was set through the processor yet, so 0
    // is read back.
    ASSERT_TRUE(p->GetParameter(FakeEngine::kModWheel, &value));
    EXPECT_EQ(value, 0.0f);
    ASSERT_TRUE(p->SetParameter(FakeEngine::kModWheel, 0.7f));
    ASSERT_TRUE(p->GetParameter(FakeEngine::kModWheel, &value));
    EXPECT_FLOAT_EQ(value, 0.7f);

    // An index one past the end fails for both get and set.
    EXPECT_FALSE(p->GetParameter(E + 150, &value));
    EXPECT_FALSE(p->SetParameter(E + 150, 1.0f));
}

TEST_F(Orvanel2ProcessorTest, OwnParametersStoreTheValueAsSent)
{
    // These are parameters of slot 1 and slot 2 plus two control parameters. Each keeps 0.55
    // exactly, even where it falls between steps, as for the 7-step type.
    const std::uint32_t indices[] = {kFxType1, E + 1, E + 2, E + 3, E + 60, kPresetLoading, kAllNotesOffZero};
    for (std::uint32_t index : indices) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(p->SetParameter(index, 0.55f));
        float value = 0.0f;
        ASSERT_TRUE(p->GetParameter(index, &value));
        EXPECT_FLOAT_EQ(value, 0.55f);
    }
    // "HostBPM" is output only: stored, but refused.
    EXPECT_FALSE(p->SetParameter(kHostBpm, 90.0f));
}

TEST_F(Orvanel2ProcessorTest, PresetLoadingAndAllNotesOffReachAllSoundsOff)
{
    // The expected engine sets are 1 for PresetLoading 1, 0 for PresetLoading 0, and 1 for
    // AllNotesOffZero at 0.3. So the last value is not passed through as sent.
    ASSERT_TRUE(p->SetParameter(kPresetLoading, 1.0f));
    ASSERT_TRUE(p->SetParameter(kPresetLoading, 0.0f));
    ASSERT_TRUE(p->SetParameter(kAllNotesOffZero, 0.3f));
    EXPECT_EQ(EngineSets(FakeEngine::kAllSoundsOff), (std::vector<float>{1.0f, 0.0f, 1.0f}));
}

// This test runs without the fixture because the omit variable must be in place while the module
// is built and creates its processor. It is cleared before Init so later tests see the full
// engine.
TEST(Orvanel2ProcessorNamesTest, MissingAllSoundsOffNeverWritesParameterZero)
{
    setenv(FakeEngine::kOmitVariable, "OrvanelAllSoundsOff", 1);
    ModuleHarness module(EngineKind::Fake);
    ASSERT_TRUE(module.Ready());
    ProcessorPtr p = module.Create();
    unsetenv(FakeEngine::kOmitVariable);
    ASSERT_TRUE(p->Init(nullptr));
    ASSERT_TRUE(p->SetParameter(kPresetLoading, 1.0f));
    ASSERT_TRUE(p->SetParameter(kAllNotesOffZero, 1.0f));
    const FakeEngine::Record* record = module.LastRecord();
    // With the engine's AllSoundsOff parameter absent, neither control sets any engine value at
    // all.
    EXPECT_EQ(record->setValueCount, 0);
}

TEST_F(Orvanel2ProcessorTest, DataParameters)
{
    const char name[] = "Bright Pad";
    // sizeof includes the terminating zero, so 11 bytes are sent and the size read back is 11, not
    // the 64-byte buffer capacity.
    std::int32_t size = sizeof name;
    ASSERT_TRUE(p->SetParameterData(FakeEngine::kTimbreName, name, &size));
    char buffer[64] = {};
    // size goes in as the buffer's capacity and comes out as the number of bytes written.
    size = sizeof buffer;
    ASSERT_TRUE(p->GetParameterData(FakeEngine::kTimbreName, buffer, &size));
    EXPECT_EQ(size, static_cast<std::int32_t>(sizeof name));
    EXPECT_STREQ(buffer, name);

    // HostBPM accepts both a 4-byte get and a 4-byte set. A numeric own parameter and an index
    // past the end both fail and report size 0.
    size = 4;
    EXPECT_TRUE(p->GetParameterData(kHostBpm, buffer, &size));
    EXPECT_EQ(size, 4);
    EXPECT_TRUE(p->SetParameterData(kHostBpm, buffer, &size));
    size = 4;
    EXPECT_FALSE(p->GetParameterData(E + 3, buffer, &size));
    EXPECT_EQ(size, 0);
    size = 4;
    EXPECT_FALSE(p->SetParameterData(E + 150, buffer, &size));
    EXPECT_EQ(size, 0);
}

// ---- Blocks ----------------------------------------------------------------------------------

TEST_F(Orvanel2ProcessorTest, EmptySlotsGiveTheEnginesRenderSampleForSample)
{
    // One note held; blocks of the host's size and longer ones, cut into 32-frame pieces.
    Block first(32);
    first.midi.push_back(Midi(0x90, 60, 100));
    ASSERT_TRUE(first.RunThrough(*p));
    // t counts frames across all blocks, so each block must continue the engine's signal with no
    // gap or repeat.
    std::int64_t t = 0;
    for (std::size_t i = 0; i < first.left.size(); ++i, ++t) {
        ASSERT_EQ(first.left[i], FakeEngine::Left(t, 1)) << i;
        ASSERT_EQ(first.right[i], FakeEngine::Right(t, 1)) << i;
    }
    // Sizes below, at and above 32, up to 4096, check that the pieces and the last partial piece
    // keep the stream continuous.
    for (std::uint32_t frames : {1u, 31u, 33u, 100u, 4096u}) {
        SCOPED_TRACE(frames);
        Block block(frames);
        ASSERT_TRUE(block.RunThrough(*p));
        for (std::size_t i = 0; i < frames; ++i, ++t) {
            ASSERT_EQ(block.left[i], FakeEngine::Left(t, 1)) << i;
            ASSERT_EQ(block.right[i], FakeEngine::Right(t, 1)) << i;
        }
    }
    // The engine rendered exactly the frames that were output: 32 + 1 + 31 + 33 + 100 + 4096 =
    // 4293.
    EXPECT_EQ(record->framesRendered, t);
}

TEST_F(Orvanel2ProcessorTest, MidiAndTempoReachTheEngineOncePerChange)
{
    Block block(32);
    block.tempo = 130.0f;
    // Note on and note off go in one block. The second run with cleared MIDI checks that MIDI is
    // not replayed.
    block.midi = {Midi(0x90, 60, 100), Midi(0x80, 60, 0)};
    ASSERT_TRUE(block.RunThrough(*p));
    block.midi.clear();
    ASSERT_TRUE(block.RunThrough(*p));   // same tempo: not sent again
    ASSERT_EQ(record->midiCount, 2);
    EXPECT_EQ(record->midi[0][0], 0x90);
    EXPECT_EQ(record->midi[1][0], 0x80);
    ASSERT_EQ(record->tempoCount, 1);
    EXPECT_FLOAT_EQ(record->tempos[0], 130.0f);

    // A NaN tempo is not forwarded, so the tempo count stays at 1.
    block.tempo = std::nanf("");
    ASSERT_TRUE(block.RunThrough(*p));
    EXPECT_EQ(record->tempoCount, 1);

    // A block of 0 frames still passes its MIDI and tempo, and renders nothing.
    const int renders = record->renderCalls;
    Block empty(0);
    empty.tempo = 90.0f;
    empty.midi.push_back(Midi(0x90, 64, 90));
    ASSERT_TRUE(empty.RunThrough(*p));
    // The counts rise by the one note and the new tempo 90, while renderCalls stays unchanged.
    EXPECT_EQ(record->midiCount, 3);
    EXPECT_EQ(record->tempoCount, 2);
    EXPECT_EQ(record->renderCalls, renders);
}

TEST_F(Orvanel2ProcessorTest, MissingOutputsRenderNothing)
{
    // Only a left buffer exists and the right pointer is null. The call still succeeds but renders
    // nothing.
    float left[32];
    float* outputs[2] = {left, nullptr};
    ZentaraProcessData data{};
    data.mOutputs = outputs;
    data.mNumOutputs = 2;
    data.mNumFrames = 32;
    data.mSampleRate = 44100.0f;
    data.mTempo = 120.0f;
    EXPECT_TRUE(p->Process(&data));
    outputs[1] = left;
    data.mNumOutputs = 1;   // a second channel pointer beyond the count is not read
    EXPECT_TRUE(p->Process(&data));
    // Neither call rendered, because neither gave two usable channels.
    EXPECT_EQ(record->renderCalls, 0);
    // Null process data is refused.
    EXPECT_FALSE(p->Process(static_cast<ZentaraProcessData*>(nullptr)));
}

namespace {

namespace O = Zentara::Orvanel;
using O::FxProcessor;

// A processor whose slot 1 has every module parameter at 0.5, beside a reference chain
// in this program bound and set up in the same order; both see the fake engine's signal.
struct SlotOneRun {
    // Each reference parameter is bound to values[k] under the slot-relative index k, slot 0 on
    // the reference standing for slot 1. Setting values[k] and the processor's E + k to 0.5 gives
    // both chains the same state, and slot 1 is then made active on both. Slot types are left for
    // each test to set.
    explicit SlotOneRun(ModuleHarness& module) : q(module.Create())
    {
        EXPECT_TRUE(q->Init(nullptr));
        EXPECT_TRUE(q->SetSampleRate(&rate));
        reference.Initialise();
        for (int j = 0; j < O::kModuleParameterCount; ++j) {
            const int k = O::kFirstModuleParameter + j;
            reference.Bind(O::kModuleParameters[j].module, 0, O::kModuleParameters[j].key, &values[k], k);
        }
        reference.SetSampleRate(rate);
        // This covers entries from kFirstModuleParameter to the end of slot 1. Entries below that
        // are set separately, such as E + 1 for active.
        for (int k = O::kFirstModuleParameter; k < O::kParametersPerSlot; ++k) {
            values[k] = 0.5f;
            EXPECT_TRUE(q->SetParameter(E + static_cast<std::uint32_t>(k), 0.5f));
        }
        EXPECT_TRUE(q->SetParameter(E + 1, 1.0f));
        reference.SetSlotActive(0, true);
    }

    // Runs blocks through both; answers whether the output ever differed from the engine's.
    bool RunAndCompare(int blocks)
    {
        bool differsFromEngine = false;
        for (int b = 0; b < blocks; ++b) {
            Block block(32);
            // The processor renders the fake engine's signal itself. The reference is fed the same
            // signal by absolute frame t, so t must advance in step with the frames the processor
            // has rendered.
            EXPECT_TRUE(block.RunThrough(*q));
            for (int i = 0; i < 32; ++i, ++t) {
                reference.InputLeft()[i] = FakeEngine::Left(t, 0);
                reference.InputRight()[i] = FakeEngine::Right(t, 0);
            }
            reference.Process(FxProcessor::BlockInfo{120.0f, rate, 32});
            for (int i = 0; i < 32; ++i) {
                // The first mismatch fails the run and returns early. Otherwise differsFromEngine
                // records whether any left sample differs from the dry engine signal, so a type
                // that leaves the signal alone returns false.
                if (block.left[i] != reference.OutputLeft()[i] || block.right[i] != reference.OutputRight()[i]) {
                    ADD_FAILURE() << "block " << b << " frame " << i;
                    return differsFromEngine;
                }
                differsFromEngine |= block.left[i] != reference.InputLeft()[i];
            }
        }
        return differsFromEngine;
    }

    ProcessorPtr q;
    const float rate = 44100.0f;
    FxProcessor reference;
    // Storage for the reference's bound parameters, indexed by slot-relative parameter number.
    float values[O::kOwnParameterCount] = {};
    // An absolute frame counter kept across calls, so a second RunAndCompare continues the same
    // signal.
    std::int64_t t = 0;
};

}  // namespace

TEST_F(Orvanel2ProcessorTest, FxTypeValueSelectsTheSlotType)
{
    const struct {
        float value;
        int type;
    } cases[] = {{1.0f, 6}, {0.999f, 6}, {0.5f, 3}, {-1.0f, 0}, {0.3f, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        SlotOneRun run(module);
        ASSERT_TRUE(run.q->SetParameter(kFxType1, c.value));
        run.reference.SetSlotType(0, c.type);
        // The run must match a reference of that type, and only a non-zero type may change the
        // engine's signal.
        EXPECT_EQ(run.RunAndCompare(64), c.type != 0);
    }
}

TEST_F(Orvanel2ProcessorTest, PanicAndPresetLoadingResetTheEffects)
{
    const struct {
        std::uint32_t index;
        float value;
        bool resets;
    } cases[] = {
        {FakeEngine::kPanic, 1.0f, true},
        {kPresetLoading, 1.0f, true},
        {kPresetLoading, 0.5f, false},   // above 0.5 only
        {kAllNotesOffZero, 1.0f, false},
    };
    // A stereo delay is filled for 200 blocks before the control is set. Where a reset is expected
    // the reference is reset at the same point, so the next 800 blocks match only if the processor
    // cleared its lines exactly then.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.value);
        SlotOneRun run(module);
        ASSERT_TRUE(run.q->SetParameter(kFxType1, 0.6f));   // stereo delay
        run.reference.SetSlotType(0, FxProcessor::kDelay);
        run.RunAndCompare(200);   // longer than the delay time: the lines hold a tail
        ASSERT_TRUE(run.q->SetParameter(c.index, c.value));
        if (c.resets)
            run.reference.Reset();
        run.RunAndCompare(800);
    }
}

// ---- Output lists ------------------------------------------------------------------------

TEST_F(Orvanel2ProcessorTest, MidiOutComesBackOnce)
{
    Block block(32);
    // A channel 2 note on comes back with offset 0 and its three bytes.
    block.midi.push_back(Midi(0x91, 62, 77));
    ASSERT_TRUE(block.RunThrough(*p));
    ZentaraMIDIPacket* list = nullptr;
    std::int32_t count = 0;
    ASSERT_TRUE(p->GetMidiOutEvents(&list, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].mBytes[0], 0x91);
    EXPECT_EQ(list[0].mBytes[1], 62);
    EXPECT_EQ(list[0].mBytes[2], 77);
    EXPECT_EQ(list[0].mSampleOffset, 0);
    EXPECT_EQ(list[0].mByteCount, 3u);

    // A second read after draining gives count 0 and a null list.
    list = nullptr;
    count = 0;
    ASSERT_TRUE(p->GetMidiOutEvents(&list, &count));
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, nullptr);
}

TEST_F(Orvanel2ProcessorTest, ValueChangesComeBackOnce)
{
    Block block(32);
    // The mod wheel controller makes the engine move its mod wheel. That comes back as a single
    // value change of 1.0, with a zero reserved field.
    block.midi.push_back(Midi(0xB0, 1, 127));
    ASSERT_TRUE(block.RunThrough(*p));
    OutputParameterChange* list = nullptr;
    std::int32_t count = 0;
    ASSERT_TRUE(p->GetOutputParameterChanges(&list, &count));
    ASSERT_EQ(count, 1);
    EXPECT_EQ(list[0].mIndex, FakeEngine::kModWheel);
    EXPECT_EQ(list[0].mReserved, 0);
    EXPECT_FLOAT_EQ(list[0].mValue, 1.0f);

    list = nullptr;
    count = 0;
    // The list was emptied by the first read.
    ASSERT_TRUE(p->GetOutputParameterChanges(&list, &count));
    EXPECT_EQ(count, 0);
}

TEST_F(Orvanel2ProcessorTest, HostBpmIsReportedAfterEveryTempoChange)
{
    // Reads and empties the data-change list. It returns the total count plus each HostBPM entry's
    // position and its float value copied from 4 bytes.
    auto drain = [&] {
        OutputParameterDataChange* list = nullptr;
        std::int32_t count = 0;
        EXPECT_TRUE(p->GetOutputParameterDataChanges(&list, &count));
        std::vector<std::pair<std::int32_t, float>> bpm;
        for (std::int32_t i = 0; i < count; ++i) {
            if (list[i].mIndex == static_cast<std::int32_t>(kHostBpm)) {
                EXPECT_EQ(list[i].mSize, 4u);
                float value = 0.0f;
                std::memcpy(&value, list[i].mData, 4);
                bpm.emplace_back(i, value);
            }
        }
        return std::make_pair(count, bpm);
    };

    // The engine starts at 120; nothing was reported yet.
    auto [count, bpm] = drain();
    ASSERT_EQ(bpm.size(), 1u);
    EXPECT_FLOAT_EQ(bpm[0].second, 120.0f);
    // A second drain returns nothing, because each change is reported once.
    EXPECT_EQ(drain().first, 0);

    // A tempo change is reported though the engine flags no data change of its own.
    Block block(32);
    block.tempo = 97.5f;
    ASSERT_TRUE(block.RunThrough(*p));
    std::tie(count, bpm) = drain();
    // HostBPM is the only entry and holds the new tempo.
    ASSERT_EQ(count, 1);
    ASSERT_EQ(bpm.size(), 1u);
    EXPECT_FLOAT_EQ(bpm[0].second, 97.5f);
    EXPECT_EQ(drain().first, 0);

    // With an engine data change, "HostBPM" follows the engine's records.
    const char name[] = "X";
    std::int32_t size = sizeof name;
    // Setting the timbre name makes the engine report a data change of its own. HostBPM then
    // follows the engine's entry, at position 1.
    ASSERT_TRUE(p->SetParameterData(FakeEngine::kTimbreName, name, &size));
    block.tempo = 100.0f;
    ASSERT_TRUE(block.RunThrough(*p));
    OutputParameterDataChange* list = nullptr;
    count = 0;
    ASSERT_TRUE(p->GetOutputParameterDataChanges(&list, &count));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(list[0].mIndex, FakeEngine::kTimbreName);
    EXPECT_EQ(list[0].mSize, sizeof name);
    EXPECT_STREQ(static_cast<const char*>(list[0].mData), "X");
    EXPECT_EQ(list[1].mIndex, static_cast<std::int32_t>(kHostBpm));
}

// ---- Set-up and state --------------------------------------------------------------------

TEST_F(Orvanel2ProcessorTest, SampleRateMustBeAPositiveNumber)
{
    // Zero, negative, NaN and infinite rates, and a null pointer, are refused before reaching the
    // engine, so the engine's count is unchanged.
    const int before = record->sampleRateCount;
    for (float rate : {0.0f, -44100.0f, std::nanf(""), std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(rate);
        EXPECT_FALSE(p->SetSampleRate(&rate));
    }
    EXPECT_FALSE(p->SetSampleRate(nullptr));
    EXPECT_EQ(record->sampleRateCount, before);
    const float rate = 48000.0f;
    EXPECT_TRUE(p->SetSampleRate(&rate));
    // A valid rate reaches the engine.
    EXPECT_FLOAT_EQ(record->sampleRate, 48000.0f);
}

TEST_F(Orvanel2ProcessorTest, StatePassesTheEnginesTimbreText)
{
    const char text[] = "FAKE timbre 42";
    // The state is the engine's text, passed without its terminating zero: 14 bytes.
    ASSERT_TRUE(p->SetState(text, sizeof text - 1));
    std::int64_t size = 0;
    ASSERT_TRUE(p->GetState(nullptr, &size));   // size query
    ASSERT_EQ(size, static_cast<std::int64_t>(sizeof text - 1));
    std::string state(static_cast<std::size_t>(size), '\0');
    ASSERT_TRUE(p->GetState(state.data(), &size));

    ProcessorPtr second = module.Create();
    // A second processor, never initialised, accepts the state and returns the same bytes.
    // secondSize goes in as the 256-byte capacity and comes back as the real size.
    ASSERT_TRUE(second->SetState(state.data(), static_cast<std::int32_t>(state.size())));
    std::int64_t secondSize = 256;
    std::string secondState(256, '\0');
    ASSERT_TRUE(second->GetState(secondState.data(), &secondSize));
    secondState.resize(static_cast<std::size_t>(secondSize));
    EXPECT_EQ(secondState, state);

    // Null data, zero or negative size, and a null size pointer are all refused.
    EXPECT_FALSE(p->SetState(nullptr, 4));
    EXPECT_FALSE(p->SetState(text, 0));
    EXPECT_FALSE(p->SetState(text, -1));
    EXPECT_FALSE(p->GetState(state.data(), nullptr));
}

TEST_F(Orvanel2ProcessorTest, TerminateDetachesTheEngine)
{
    EXPECT_TRUE(p->Terminate());
    // After Terminate, the engine record shows it detached.
    EXPECT_TRUE(record->detached);
}

// ---- Real time ----------------------------------------------------------------------------

TEST_F(Orvanel2ProcessorTest, ProcessingPathNeverAllocates)
{
    {
        // The counter sees the module's allocations: creating a processor allocates.
        Zentara::test::AllocationCounter counter;
        // This has a scope of its own so that its counter ends before the measured one starts.
        ProcessorPtr other = module.Create();
        EXPECT_GT(counter.count(), 0u);
    }
    // A fixed seed makes every run repeat the same sequence of calls.
    std::mt19937 random(20261217);
    // Values from -0.2 to 1.2 go past both ends of 0..1, and indices cover every parameter,
    // HostBPM included.
    std::uniform_real_distribution<float> unit(-0.2f, 1.2f);
    std::uniform_int_distribution<std::uint32_t> index(0, E + 149);
    std::uniform_int_distribution<std::uint32_t> frames(0, 32);
    std::vector<Block> blocks;
    // Blocks of 0 to 32 frames, each with the same three MIDI events, are built before counting
    // starts, so the loop only picks one.
    for (std::uint32_t n = 0; n <= 32; ++n) {
        blocks.emplace_back(n);
        blocks.back().midi = {Midi(0x90, 60, 100), Midi(0xB0, 1, 64), Midi(0x80, 60, 0)};
    }
    const char name[] = "Pad";

    // From here on, every allocation counts. Parameter changes, timbre sets every 97th round,
    // blocks with changing tempos and reads of all three output lists must allocate nothing.
    Zentara::test::AllocationCounter counter;
    for (int round = 0; round < 20000; ++round) {
        p->BeginParameterChanges();
        for (int k = 0; k < 4; ++k)
            p->SetParameter(index(random), unit(random));
        p->SetParameter(E + 49 * (round % 3), unit(random));   // slot types keep changing
        p->EndParameterChanges();
        if (round % 97 == 0) {
            std::int32_t size = sizeof name;
            p->SetParameterData(FakeEngine::kTimbreName, name, &size);
        }
        Block& block = blocks[frames(random)];
        // The tempo cycles through 60, 80, 100, 120 and 140.
        block.tempo = 60.0f + static_cast<float>(round % 5) * 20.0f;
        block.RunThrough(*p);
        OutputParameterChange* values = nullptr;
        OutputParameterDataChange* data = nullptr;
        ZentaraMIDIPacket* midi = nullptr;
        // The return values and the shared count are ignored, because only allocations are
        // measured.
        std::int32_t count = 0;
        p->GetOutputParameterChanges(&values, &count);
        p->GetOutputParameterDataChanges(&data, &count);
        p->GetMidiOutEvents(&midi, &count);
    }
    EXPECT_EQ(counter.count(), 0u);
}

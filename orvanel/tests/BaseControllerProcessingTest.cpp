// The audio-processor side of the plug-in object, through its VST3 interfaces: buses,
// processing set-up, the audio block, fades, engine swaps and the reserved tables.

#include "controller/Orvanel2Controller.h"

#include "TestEnvironment.h"

#include "LogCapture.h"
#include "support/HandlerFixture.h"
#include "support/Vst3Fakes.h"

#include "Params/InstrumentParamDescArray.h"
#include "ZentaraProcessor/AudioThreadLog.h"
#include "ZentaraProcessor/PlugInsManager.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"

#include <juce_events/juce_events.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

using namespace Steinberg;

namespace Zentara::Orvanel {
namespace {

using WrapperLib::ISlotMixer;
using WrapperLib::ParamId;
using WrapperLib::PlugInHandler;
using WrapperLib::PlugInsManager;
using WrapperLib::SlotTransitionState;
using WrapperLib::Testing::FakeEventList;
using WrapperLib::Testing::FakeHandler;
using WrapperLib::Testing::FakeParameterChanges;
using WrapperLib::Testing::LogCapture;
using ::testing::HasSubstr;
namespace SlotSwap = WrapperLib::SlotSwap;
namespace SlotTransition = WrapperLib::SlotTransition;

// Drives the plug-in object's audio-processor side through its VST3 calls and checks what reaches
// a fake mixer and the output buffers. The ProcessingTest fixture initialises a TestController
// whose CreateSlotMixer override installs a FakeMixer, so each test calls setupProcessing and
// process through Setup and Block and then reads back what the mixer was told and what it wrote.
// Fades are started from inside the mixer's onBlock hook through the shared transition state that
// Control exposes, and Slot and Entry reach slot records and handler entries directly.
// Reserved-table tests add descriptors to the process-wide InstrumentParamDescArray, guarded by a
// lookup so repeated runs add them once. FlushMessageThread posts a callback to the message thread
// and waits up to ten seconds for it, so work posted earlier has run before the test reads its
// result.
void FlushMessageThread()
{
    std::promise<void> done;
    juce::MessageManager::callAsync([&] { done.set_value(); });
    ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

// Writes a constant into the outputs and reports what it was asked.
class FakeMixer : public ISlotMixer {
public:
    void SetPerformanceManager(WrapperLib::IPerformanceManager*) override {}
    void SetCpuParamId(std::optional<ParamId> id) override { cpuParamId = id; }
    void SetParallelProcessing(bool on) override { parallel = on; }
    void SetSampleRate(float rate, std::optional<std::uint32_t> block) override
    {
        sampleRate = rate;
        fixedBlock = block;
    }
    // Counts the block and runs the test hook before writing, so a hook can inspect the inputs or
    // change the transition state first. It then fills every channel of output bus 0 with `level`
    // and returns `result`, which lets a test simulate a mixer failure.
    bool Process(Vst::ProcessData& data, SlotTransitionState& state) override
    {
        ++blocks;
        if (onBlock)
            onBlock(state);
        for (int32 c = 0; c < data.outputs[0].numChannels; ++c)
            std::fill_n(data.outputs[0].channelBuffers32[c], data.numSamples, level);
        return result;
    }
    // Records only the slot index it was called for, so a test can check which slots received host
    // parameter changes.
    std::int32_t DeliverHostParameters(Vst::IParameterChanges*, std::uint32_t slot, PlugInHandler&) override
    {
        delivered.push_back(slot);
        return 0;
    }

    // Constant written to every output sample; 0.5 lets a test tell mixer output from the 1.0 that
    // Block puts in the buffers.
    float level = 0.5f;
    bool result = true;
    int blocks = 0;
    bool parallel = false;
    float sampleRate = 0.0f;
    std::optional<std::uint32_t> fixedBlock;
    std::optional<ParamId> cpuParamId;
    std::vector<std::uint32_t> delivered;
    // Called at the start of Process with the state the object passes, before the outputs are
    // written.
    std::function<void(SlotTransitionState&)> onBlock;
};

// The product's object with a fake mixer and access to its slots.
class TestController : public Orvanel2Controller {
public:
    // The object owns the mixer through the returned pointer; the raw copy stays valid until the
    // object is released.
    std::unique_ptr<ISlotMixer> CreateSlotMixer() override
    {
        auto created = std::make_unique<FakeMixer>();
        mixer = created.get();
        return created;
    }
    // Writes the processor range directly, so a test can make a host rate fall outside it.
    void SetSupportedRange(float low, float high)
    {
        mProc.minSampleRate = low;
        mProc.maxSampleRate = high;
    }
    WrapperLib::SlotRecord& Slot(std::uint32_t slot) { return mSlots[slot]; }
    WrapperLib::PluginSlot& Entry(PlugInsManager::Entry which, std::uint32_t slot)
    {
        return GetPlugInsManager()->GetEntry(which, slot);
    }
    void SetHostName(const std::string& name) { mHostName = name; }
    // The same state object that the mixer receives in Process, so the test and the mixer's hook
    // both see its changes.
    SlotTransitionState& Control() { return mTransitionState; }
    void AddParameter(ParamId id)
    {
        // Registers an automatable parameter with no units, no steps and a default of 0 under the
        // given id.
        parameters.addParameter(STR16("Level"), nullptr, 0, 0.0, Vst::ParameterInfo::kCanAutomate, id);
    }

    FakeMixer* mixer = nullptr;
};

// One initialised object, released at the end; buffers for stereo blocks.
class ProcessingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Prepares the test environment before the object is built.
        Testing::TestRoot();
        controller = new TestController();
        // No host context is passed; initialise creates the mixer through the CreateSlotMixer
        // override, which the next check confirms.
        ASSERT_EQ(controller->initialize(nullptr), kResultOk);
        ASSERT_NE(controller->mixer, nullptr);
        // Edits that initialise posted to the message thread run before the test body
        // changes the object from this thread.
        std::promise<void> flushed;
        juce::MessageManager::callAsync([&] { flushed.set_value(); });
        ASSERT_EQ(flushed.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }
    void TearDown() override
    {
        // Terminate runs before release, so the object's resources are already shut down when
        // release drops the reference that `new` gave.
        controller->terminate();
        controller->release();
    }

    tresult Setup(double rate, int32 maxBlock = 512, int32 sampleSize = Vst::kSample32)
    {
        // Fields follow the VST3 ProcessSetup order: mode, sample size, maximum block length,
        // sample rate.
        Vst::ProcessSetup setup{Vst::kRealtime, sampleSize, maxBlock, rate};
        return controller->setupProcessing(setup);
    }

    // A stereo block filled with `value`.
    tresult Block(int32 frames, float value = 1.0f)
    {
        // At least one sample is allocated, so the channel pointers are non-null even for a
        // zero-frame block.
        left.assign(static_cast<std::size_t>(std::max(frames, 1)), value);
        right.assign(left.size(), value);
        channels[0] = left.data();
        channels[1] = right.data();
        // Buses and process data are rebuilt for every block, so no field left by an earlier block
        // or test body leaks into this one.
        out = {};
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        data = {};
        data.numSamples = frames;
        data.symbolicSampleSize = Vst::kSample32;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = changes;
        data.inputEvents = events;
        return controller->process(data);
    }

    // Checks only the first data.numSamples samples, the part the object was asked to fill.
    bool AllEqual(float value) const
    {
        for (int32 i = 0; i < data.numSamples; ++i)
            if (left[static_cast<std::size_t>(i)] != value || right[static_cast<std::size_t>(i)] != value)
                return false;
        return true;
    }

    // Handlers outlive the object, which may keep them in its cache.
    FakeHandler& Make()
    {
        // Each handler sits behind its own unique_ptr, so the returned reference stays valid as
        // the vector grows.
        handlers.push_back(std::make_unique<FakeHandler>());
        return *handlers.back();
    }

    std::vector<std::unique_ptr<FakeHandler>> handlers;
    TestController* controller = nullptr;
    std::vector<float> left, right;
    float* channels[2] = {};
    Vst::AudioBusBuffers out{};
    Vst::ProcessData data{};
    Vst::IParameterChanges* changes = nullptr;
    Vst::IEventList* events = nullptr;
};

std::string BusName(Vst::IComponent* component, Vst::MediaType type, Vst::BusDirection dir, Vst::BusInfo& info)
{
    EXPECT_EQ(component->getBusInfo(type, dir, 0, info), kResultTrue);
    // The VST3 bus name is a UTF-16 array; it goes through a juce::String to compare as a
    // std::string.
    return juce::String(juce::CharPointer_UTF16(reinterpret_cast<const juce::CharPointer_UTF16::CharType*>(info.name)))
        .toStdString();
}

TEST_F(ProcessingTest, InitialisationMakesTheStereoOutputAndTheSixteenChannelMidiInput)
{
    Vst::BusInfo info{};
    EXPECT_EQ(controller->getBusCount(Vst::kAudio, Vst::kOutput), 1);
    EXPECT_EQ(BusName(controller, Vst::kAudio, Vst::kOutput, info), "Stereo Out");
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, Vst::kMain);
    // Only the default-active bit is checked; other flags may be set.
    EXPECT_EQ(info.flags & Vst::BusInfo::kDefaultActive, Vst::BusInfo::kDefaultActive);
    EXPECT_EQ(controller->getBusCount(Vst::kEvent, Vst::kInput), 1);
    EXPECT_EQ(BusName(controller, Vst::kEvent, Vst::kInput, info), "Midi In");
    EXPECT_EQ(info.channelCount, 16);
    EXPECT_EQ(controller->getBusCount(Vst::kAudio, Vst::kInput), 0);
    EXPECT_EQ(controller->getBusCount(Vst::kEvent, Vst::kOutput), 0);
    // No processor in slot 0: no latency.
    EXPECT_EQ(controller->getLatencySamples(), 0u);
}

TEST_F(ProcessingTest, BusArrangementsNeedTwoSpeakersOnTheFirstBuses)
{
    using namespace Vst::SpeakerArr;
    struct Case {
        const char* name;
        std::vector<Vst::SpeakerArrangement> inputs;
        std::vector<Vst::SpeakerArrangement> outputs;
        tresult expected;
    };
    // The accepted cases have a two-speaker first output or no output at all, and a first input,
    // when present, must also be stereo. Mono and 5.1 are refused.
    const Case cases[] = {
        {"stereo out", {}, {kStereo}, kResultOk},
        {"mono out", {}, {kMono}, kResultFalse},
        {"surround pair out", {}, {kStereoSurround}, kResultOk},
        {"5.1 out", {}, {k51}, kResultFalse},
        {"no buses", {}, {}, kResultOk},
        {"mono in, stereo out", {kMono}, {kStereo}, kResultFalse},
        {"stereo in, mono out", {kStereo}, {kMono}, kResultFalse},
        {"stereo in, no outputs", {kStereo}, {}, kResultOk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto inputs = c.inputs;
        auto outputs = c.outputs;
        EXPECT_EQ(controller->setBusArrangements(inputs.data(), static_cast<int32>(inputs.size()), outputs.data(),
                                                 static_cast<int32>(outputs.size())),
                  c.expected);
    }
    // None of the cases leaves an output arrangement other than stereo, including the last one,
    // which has no outputs.
    Vst::SpeakerArrangement kept = 0;
    ASSERT_EQ(controller->getBusArrangement(Vst::kOutput, 0, kept), kResultTrue);
    EXPECT_EQ(kept, kStereo);
}

TEST_F(ProcessingTest, SixtyFourBitProcessingIsRefusedButTheRateStillApplies)
{
    EXPECT_EQ(controller->canProcessSampleSize(Vst::kSample64), kResultFalse);
    EXPECT_EQ(controller->canProcessSampleSize(Vst::kSample32), kResultOk);
    // The set-up is refused for 64-bit samples, yet the next lines show the rate still reaches the
    // object, the mixer and the fade steps.
    EXPECT_EQ(Setup(48000.0, 256, Vst::kSample64), kResultFalse);
    EXPECT_EQ(controller->getProcessSetup().symbolicSampleSize, Vst::kSample32);
    EXPECT_FLOAT_EQ(controller->GetSampleRate(), 48000.0f);
    EXPECT_FLOAT_EQ(controller->mixer->sampleRate, 48000.0f);
    // At 48 kHz the fast step is 0.0041667 per sample, so full gain reaches zero in 240 samples;
    // the slow step needs 96,000 samples.
    EXPECT_FLOAT_EQ(controller->Control().fastFadeStep, 200.0f / 48000.0f);
    EXPECT_FLOAT_EQ(controller->Control().slowFadeStep, 0.5f / 48000.0f);
}

TEST_F(ProcessingTest, AFixedBlockSizeIsPassedOnlyForTheStandaloneHost)
{
    ASSERT_EQ(Setup(44100.0, 512), kResultOk);
    EXPECT_FALSE(controller->mixer->fixedBlock.has_value());
    controller->SetHostName("Standalone Zentara");
    ASSERT_EQ(Setup(44100.0, 512), kResultOk);
    // With the standalone host name the set-up's 512-frame maximum is passed to the mixer as a
    // fixed block. The 4096 set-up below passes none.
    EXPECT_EQ(controller->mixer->fixedBlock, 512u);
    ASSERT_EQ(Setup(44100.0, 4096), kResultOk);
    EXPECT_FALSE(controller->mixer->fixedBlock.has_value());
}

TEST_F(ProcessingTest, ARateOutsideTheProcessorsRangeGivesSilenceAndOnePopupRequest)
{
    controller->SetSupportedRange(44100.0f, 192000.0f);
    ASSERT_EQ(Setup(32000.0), kResultOk);
    EXPECT_FALSE(controller->IsSampleRateSupported());
    // The mixer is given the lower bound of the supported range, 44100, instead of the host's
    // 32000, and the fast step follows that clamped rate.
    EXPECT_FLOAT_EQ(controller->mixer->sampleRate, 44100.0f);
    EXPECT_FLOAT_EQ(controller->Control().fastFadeStep, 200.0f / 44100.0f);
    ASSERT_EQ(Setup(32000.0), kResultOk);
    // A second set-up at the same unsupported rate does not add a second popup request.
    EXPECT_EQ(controller->GetUnsupportedRatePopupCount(), 1);
    FlushMessageThread();
    EXPECT_EQ(controller->GetMessagePopupText(),
              "This sample rate is not supported. Please select a sample rate between 44100 Hz and 192000 Hz.");

    // While the rate is unsupported the mixer still runs, and the test expects the output to be
    // silent.
    ASSERT_EQ(Block(256), kResultOk);
    EXPECT_EQ(controller->mixer->blocks, 1);
    EXPECT_TRUE(AllEqual(0.0f));

    // A supported rate clears the popup text once the message thread has run, and the mixer's 0.5
    // reaches the output again.
    ASSERT_EQ(Setup(48000.0), kResultOk);
    EXPECT_TRUE(controller->IsSampleRateSupported());
    FlushMessageThread();
    EXPECT_EQ(controller->GetMessagePopupText(), "");
    ASSERT_EQ(Block(256), kResultOk);
    EXPECT_TRUE(AllEqual(0.5f));
}

TEST_F(ProcessingTest, OutputPassesTheSoftClipperAndAFailedMixerGivesSilence)
{
    ASSERT_EQ(Setup(44100.0), kResultOk);
    controller->mixer->level = 3.0f;
    ASSERT_EQ(Block(64), kResultOk);
    // The mixer's 3.0 comes out slightly lower after the clipper; the tolerance is 2e-6.
    EXPECT_NEAR(left[10], 2.9594579f, 2.0e-6f);
    controller->mixer->result = false;
    ASSERT_EQ(Block(64, 0.25f), kResultOk);
    EXPECT_TRUE(AllEqual(0.0f));
    // VST3 silence flags hold one bit per channel, so 3 marks both the left and the right channel
    // as silent.
    EXPECT_EQ(out.silenceFlags, 3u);
}

TEST_F(ProcessingTest, NothingThrownLeavesProcess)
{
    LogCapture log;
    // Sets the level of the internal category to error, so the error lines from process reach the
    // capture.
    CLog::GetInstance()->SetCategoryLevel("internal", kLogError);
    ASSERT_EQ(Setup(44100.0), kResultOk);
    // A std::exception and then a thrown int check both catch paths; each must give kResultFalse
    // and silent output instead of leaving process.
    controller->mixer->onBlock = [](SlotTransitionState&) { throw std::runtime_error("mixer broke"); };
    EXPECT_EQ(Block(64, 0.25f), kResultFalse);
    EXPECT_TRUE(AllEqual(0.0f));
    controller->mixer->onBlock = [](SlotTransitionState&) { throw 42; };
    EXPECT_EQ(Block(64, 0.25f), kResultFalse);
    // Lines logged during process are queued for the audio thread and appear in the capture only
    // after this flush.
    WrapperLib::AudioThreadLog::Get().Flush();
    EXPECT_THAT(log.Lines(), ::testing::Contains(HasSubstr("Error in BaseController process : mixer broke")));
    EXPECT_THAT(log.Lines(), ::testing::Contains(HasSubstr("Unknown error in BaseController process")));
}

TEST_F(ProcessingTest, TwoStreamsWithOneIndexMakeTheSetUpFailWithoutThrowing)
{
    constexpr std::uint32_t kProcessor = 103;
    // The descriptor array is process-wide, so the FindParameterId guard adds the two streams only
    // once across test runs.
    auto& table = WrapperLib::InstrumentParamDescArray::GetInstance()->AddInstrument(kProcessor);
    if (!table.FindParameterId("ScopeA")) {
        for (const char* name : {"ScopeA", "ScopeB"}) {
            WrapperLib::ParamDescriptor d;
            d.mName = name;
            d.mIsStream = true;
            // Both descriptors use stream id 2; this duplicate is what makes the set-up fail.
            d.mStreamId = 2;
            // Each descriptor gets the next internal id, taken from the table's current count.
            table.AddDescriptor(d, WrapperLib::MakeInternalParamId(static_cast<ParamId>(table.GetInternalParamCount())));
        }
    }
    LogCapture log;
    CLog::GetInstance()->SetCategoryLevel("init", kLogError);
    // Slot 0's own instrument id is saved and restored, so the final set-up runs with a valid
    // table and succeeds.
    const std::uint32_t own = controller->Slot(0).mInstrumentId;
    controller->Slot(0).mInstrumentId = kProcessor;
    EXPECT_EQ(Setup(44100.0), kResultFalse);
    controller->Slot(0).mInstrumentId = own;
    EXPECT_THAT(log.Lines(),
                ::testing::Contains(HasSubstr("Multiple streams define the same id for their \"stream\" attribute.")));
    EXPECT_EQ(Setup(44100.0), kResultOk);
}

TEST_F(ProcessingTest, BlocksLongerThanSetUpAreRefusedWithSilence)
{
    ASSERT_EQ(Setup(44100.0, 256), kResultOk);
    // 257 frames exceed the 256 the set-up allows, so process refuses the block before the mixer
    // runs and leaves zeros in the output.
    EXPECT_EQ(Block(257), kResultFalse);
    EXPECT_TRUE(AllEqual(0.0f));
    EXPECT_EQ(controller->mixer->blocks, 0);
    ASSERT_EQ(Setup(44100.0, 8192), kResultOk);
    // Even after a set-up allowing 8192 frames, 4097 frames are refused while 4096 pass.
    EXPECT_EQ(Block(4097), kResultFalse);
    EXPECT_EQ(Block(4096), kResultOk);
}

TEST_F(ProcessingTest, AnInPlaceInputIsCopiedBeforeTheMixerWritesTheOutput)
{
    ASSERT_EQ(Setup(44100.0, 128), kResultOk);
    std::vector<float> seen;
    left.assign(64, 0.75f);
    right.assign(64, 0.75f);
    channels[0] = left.data();
    channels[1] = right.data();
    out = {};
    out.numChannels = 2;
    out.channelBuffers32 = channels;
    // The input bus copies the output bus, so input and output use the same channel buffers, as an
    // in-place host would give them.
    Vst::AudioBusBuffers in = out;   // the host's input and output buffers coincide
    data = {};
    data.numSamples = 64;
    data.symbolicSampleSize = Vst::kSample32;
    data.numInputs = 1;
    data.inputs = &in;
    data.numOutputs = 1;
    data.outputs = &out;
    // The fake mixer overwrites the outputs with 0.5 only after it read its input.
    controller->mixer->onBlock = [&](SlotTransitionState&) {
        // The mixer must see an input pointer array different from the host's, which shows the
        // input was copied before processing.
        EXPECT_NE(data.inputs[0].channelBuffers32, channels);
        seen.assign(data.inputs[0].channelBuffers32[0], data.inputs[0].channelBuffers32[0] + 4);
    };
    ASSERT_EQ(controller->process(data), kResultOk);
    EXPECT_EQ(seen, std::vector<float>(4, 0.75f));
    // After process the host's input bus points at its own buffers again.
    EXPECT_EQ(in.channelBuffers32, channels);   // the host's pointers are back
    EXPECT_TRUE(AllEqual(0.5f));
}

TEST_F(ProcessingTest, AnEmptyBlockStillForwardsParameterChangesToEveryFreeSlot)
{
    FakeHandler& first = Make();
    FakeHandler& second = Make();
    FakeHandler& third = Make();
    // Each FakeHandler has built its handler, which the test then moves into the manager's Main
    // entries for slots 0 to 2.
    ASSERT_TRUE(first.setUpDone && second.setUpDone && third.setUpDone);
    ASSERT_EQ(controller->GetPlugInsManager()->GetSlotCount(), 3u);
    controller->Entry(PlugInsManager::Entry::Main, 0).mHandler = std::move(first.handler);
    controller->Entry(PlugInsManager::Entry::Main, 1).mHandler = std::move(second.handler);
    controller->Entry(PlugInsManager::Entry::Main, 2).mHandler = std::move(third.handler);
    controller->GetPlugInsManager()->MarkSlotProcessing(1);   // being configured: skipped

    FakeParameterChanges hostChanges;
    hostChanges.Add(0, {{0, 0.5}});
    changes = &hostChanges;
    FakeEventList hostEvents;
    hostEvents.NoteOn(0, 60, 0.8f, 0);
    hostEvents.NoteOn(0, 64, 0.8f, 0);
    events = &hostEvents;
    // A zero-frame block never calls the mixer, yet host parameter changes are delivered to slots
    // 0 and 2. Slot 1 is marked as processing and is skipped.
    ASSERT_EQ(Block(0), kResultOk);
    EXPECT_EQ(controller->mixer->blocks, 0);
    EXPECT_EQ(controller->mixer->delivered, (std::vector<std::uint32_t>{0, 2}));
    // Two notes in one block pulse "MidiEvent" once.
    EXPECT_EQ(controller->GetMidiEventWriteCount(), 1);
    // Terminate, then empty each entry, so the object no longer holds handlers whose FakeHandlers
    // the fixture destroys later.
    controller->terminate();
    for (std::uint32_t slot = 0; slot < 3; ++slot)
        controller->Entry(PlugInsManager::Entry::Main, slot).Reset();
}

// From full gain: ceil(1 / (512 x step)) blocks; 512 x 200 / 44,100 > 1 and
// 1 / (512 x 0.5 / 44,100) = 172.3.
TEST_F(ProcessingTest, FadesTakeOneBlockFastAndOneHundredSeventyThreeBlocksSlow)
{
    ASSERT_EQ(Setup(44100.0, 512), kResultOk);
    struct Case {
        std::int32_t kind;
        int blocks;
    };
    // Kind 1 is the fast ramp and kind 2 the slow one; each case expects its own number of blocks
    // before slot 1 is paused.
    for (const Case c : {Case{1, 1}, Case{2, 173}}) {
        SCOPED_TRACE(c.kind);
        // Slot 1 starts running again in each case, because the previous case left it paused.
        controller->Slot(1).mTransition.store(SlotTransition::kRunning);
        bool started = false;
        controller->mixer->onBlock = [&](SlotTransitionState& state) {
            // The ramp is started only in the first block at full gain, so later blocks continue
            // the same fade.
            if (!started) {
                state.slotGains[1] = 1.0f;
                state.rampKinds[1] = c.kind;
                started = true;
            }
        };
        int blocks = 0;
        // Blocks run until the slot reaches kPaused; the cap of 1000 keeps a broken fade from
        // looping forever.
        while (controller->Slot(1).mTransition.load() != SlotTransition::kPaused && blocks < 1000) {
            ASSERT_EQ(Block(512), kResultOk);
            ++blocks;
        }
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_FLOAT_EQ(controller->Control().slotGains[1], 0.0f);
        // The ramp kind is cleared so the next case starts its fade from a clean state.
        controller->Control().rampKinds[1] = 0;
    }
}

TEST_F(ProcessingTest, APauseRequestFadesTheSlotOutFast)
{
    ASSERT_EQ(Setup(44100.0, 512), kResultOk);
    // A pause request on slot 0 must be turned into kPaused within one 512-frame block.
    controller->Slot(0).mTransition.store(SlotTransition::kPauseRequested);
    ASSERT_EQ(Block(512), kResultOk);
    EXPECT_EQ(controller->Slot(0).mTransition.load(), SlotTransition::kPaused);
}

TEST_F(ProcessingTest, ASwapBeforeTheFirstBlockIsImmediate)
{
    FakeHandler& running = Make();
    FakeHandler& loaded = Make();
    PlugInHandler* next = loaded.handler.get();
    controller->Entry(PlugInsManager::Entry::Main, 0).mHandler = std::move(running.handler);
    controller->Entry(PlugInsManager::Entry::Prepared, 0).mHandler = std::move(loaded.handler);
    // Marks slot 0 as having a new engine ready in its Prepared entry.
    controller->SetSlotNewEngine(0, true);
    const auto start = std::chrono::steady_clock::now();
    // Before any block has run, the swap must finish at once: well under 400 ms, with the prepared
    // handler moved to Main, kind 7 recorded and the swap state back to idle.
    controller->RequestEngineSwaps({7, 0, 0}, 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(400));
    EXPECT_EQ(controller->Entry(PlugInsManager::Entry::Main, 0).mHandler.get(), next);
    EXPECT_EQ(controller->Slot(0).mCurrentKind, 7);
    EXPECT_EQ(controller->Slot(0).mSwap.load(), SlotSwap::kIdle);
    controller->terminate();
    // All three entries of slot 0 are emptied after terminate, because their handlers belong to
    // the fixture's FakeHandlers.
    for (auto which : {PlugInsManager::Entry::Main, PlugInsManager::Entry::Alternate, PlugInsManager::Entry::Prepared})
        controller->Entry(which, 0).Reset();
}

TEST_F(ProcessingTest, ASwapWhileProcessingIsStoppedTimesOutAndIsCollectedLater)
{
    FakeHandler& running = Make();
    FakeHandler& loaded = Make();
    PlugInHandler* next = loaded.handler.get();
    {
        LogCapture log;
        CLog::GetInstance()->SetCategoryLevel("internal", kLogError);
        ASSERT_EQ(Setup(44100.0, 512), kResultOk);
        controller->GetPlugInsManager()->SetEngineCacheSettings({}, 0, 1, false);
        controller->Entry(PlugInsManager::Entry::Main, 1).mHandler = std::move(running.handler);
        controller->Entry(PlugInsManager::Entry::Prepared, 1).mHandler = std::move(loaded.handler);
        controller->SetSlotNewEngine(1, true);
        // One block runs so the object has processed before, then no more blocks come, as when a
        // host stops.
        ASSERT_EQ(Block(512), kResultOk);   // the host played once, then stopped

        const auto start = std::chrono::steady_clock::now();
        // With no block running the swap cannot complete. The call waits at least 450 ms, logs a
        // timeout and leaves slot 1's swap requested.
        controller->RequestEngineSwaps({0, 3, 0}, 0);
        const auto waited = std::chrono::steady_clock::now() - start;
        EXPECT_GE(waited, std::chrono::milliseconds(450));
        EXPECT_LT(waited, std::chrono::seconds(3));
        EXPECT_THAT(log.Lines(), ::testing::Contains(HasSubstr("Timeout before end of engine swap")));
        EXPECT_EQ(controller->Slot(1).mSwap.load(), SlotSwap::kRequested);
    }

    // The host plays again: the swap starts, the mixer fades the old engine out fast,
    // and the collector releases it on the message thread.
    controller->mixer->onBlock = [](SlotTransitionState& state) {
        // When slot 1 is in state 1 with no ramp yet, the hook starts a fast fade from full gain,
        // which ends within this block.
        if (state.slotStates[1] == 1 && state.rampKinds[1] == 0) {
            state.slotGains[1] = 1.0f;
            state.rampKinds[1] = 1;
        }
    };
    ASSERT_EQ(Block(512), kResultOk);
    // The first block after the timeout already puts the prepared handler into Main.
    EXPECT_EQ(controller->Entry(PlugInsManager::Entry::Main, 1).mHandler.get(), next);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // The old engine is released off the audio thread; the loop polls for the idle state for up to
    // five seconds, then the message thread is flushed.
    while (controller->Slot(1).mSwap.load() != SlotSwap::kIdle && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    FlushMessageThread();
    EXPECT_EQ(controller->Slot(1).mSwap.load(), SlotSwap::kIdle);
    // The Alternate entry that held the old engine is empty once it has been collected.
    EXPECT_EQ(controller->Entry(PlugInsManager::Entry::Alternate, 1).mHandler, nullptr);
    controller->terminate();
    controller->Entry(PlugInsManager::Entry::Main, 1).Reset();
}

TEST_F(ProcessingTest, DeactivationEndsEverySlotTransition)
{
    // Non-zero states, ramps and a slot fading out are set before activation, so deactivation has
    // something to reset.
    controller->Control().slotStates = {1, 2, 1};
    controller->Control().rampKinds = {1, 2, 0};
    controller->Slot(1).mTransition.store(SlotTransition::kFadingOut);
    ASSERT_EQ(controller->setActive(true), kResultOk);
    // Activation turns parallel processing on in the mixer, and deactivation turns it off.
    EXPECT_TRUE(controller->mixer->parallel);
    ASSERT_EQ(controller->setActive(false), kResultOk);
    EXPECT_FALSE(controller->mixer->parallel);
    for (std::uint32_t slot = 0; slot < 3; ++slot) {
        SCOPED_TRACE(slot);
        EXPECT_EQ(controller->Control().slotStates[slot], 0);
        EXPECT_EQ(controller->Control().rampKinds[slot], 0);
        EXPECT_EQ(controller->Slot(slot).mTransition.load(), SlotTransition::kRunning);
    }
}

// ---- Reserved parameters ----------------------------------------------------------------

WrapperLib::ParamDescriptor Named(const char* name)
{
    // Only the name is set; every other descriptor field keeps its default.
    WrapperLib::ParamDescriptor d;
    d.mName = name;
    return d;
}

TEST_F(ProcessingTest, AProcessorWithOnlyCpuAndMidiEventResolvesOnlyThose)
{
    constexpr std::uint32_t kProcessor = 101;
    auto& table = WrapperLib::InstrumentParamDescArray::GetInstance()->AddInstrument(kProcessor);
    if (!table.FindParameterId("CPU")) {
        table.AddDescriptor(Named("MidiEvent"), 0);
        table.AddDescriptor(Named("CPU"), WrapperLib::MakeInternalParamId(0));
    }
    // Resolves processor 101's names into the reserved rows of slot 1; slot 1's ids are offset by
    // 1,000,000, so the CPU id is its internal id 0 plus 1,000,000.
    controller->FillReservedIds(kProcessor, 1);
    EXPECT_EQ(controller->GetReservedInternalId(6, 1), WrapperLib::MakeInternalParamId(0) + 1000000u);
    EXPECT_EQ(controller->GetReservedId(68, 1), 1000000u);
    // Reserved index 68 is MidiEvent and internal index 6 is CPU; every other index in the three
    // tables must stay empty.
    for (std::uint32_t i = 0; i < 69; ++i)
        if (i != 68)
            EXPECT_FALSE(controller->GetReservedId(i, 1).has_value()) << i;
    for (std::uint32_t i = 0; i < 34; ++i)
        EXPECT_FALSE(controller->GetReservedHostId(i, 1).has_value()) << i;
    for (std::uint32_t i = 0; i < 25; ++i)
        if (i != 6)
            EXPECT_FALSE(controller->GetReservedInternalId(i, 1).has_value()) << i;
    // Index 69 of the reserved table and slot 3 of the internal table both return nothing.
    EXPECT_FALSE(controller->GetReservedId(69, 1).has_value());
    EXPECT_FALSE(controller->GetReservedInternalId(0, 3).has_value());
    // A role the processor does not define resolves to kInvalidParamId, not to an empty optional.
    EXPECT_EQ(controller->GetSlotRoleParamId(1, WrapperLib::kRolePresetLoading), WrapperLib::kInvalidParamId);

    // Filling with processor 0 clears the slot's row, so MidiEvent is gone.
    controller->FillReservedIds(0, 1);
    EXPECT_FALSE(controller->GetReservedId(68, 1).has_value());
}

TEST_F(ProcessingTest, ChannelControllerNamesFillTheirEntries)
{
    constexpr std::uint32_t kProcessor = 102;
    auto& table = WrapperLib::InstrumentParamDescArray::GetInstance()->AddInstrument(kProcessor);
    if (!table.FindParameterId("VST3_CtrlModWheel")) {
        table.AddDescriptor(Named("VST3_CtrlModWheel"), 0);
        table.AddDescriptor(Named("Channel16_VST3_CtrlModWheel"), 1);
        table.AddDescriptor(Named("Channel1_VST3_PitchBend"), 2);
    }
    // Controller names map to index row × 17 + channel: the plain name uses channel 0, and a
    // "ChannelN_" prefix uses channel N. ModWheel without a prefix goes to 102, its channel-16
    // form to 118, and channel-1 PitchBend to 1.
    controller->FillReservedIds(kProcessor, 0);
    EXPECT_EQ(controller->GetMidiControllerId(6 * 17, 0), 0u);
    EXPECT_EQ(controller->GetMidiControllerId(6 * 17 + 16, 0), 1u);
    EXPECT_EQ(controller->GetMidiControllerId(0 * 17 + 1, 0), 2u);
    // Only the names registered resolve; channel 1 of ModWheel stays empty.
    EXPECT_FALSE(controller->GetMidiControllerId(6 * 17 + 1, 0).has_value());
    EXPECT_FALSE(controller->GetMidiControllerId(238, 0).has_value());
}

TEST_F(ProcessingTest, SwappingSlotSetsExchangesTheSlotsRows)
{
    constexpr std::uint32_t kProcessor = 101;
    auto& table = WrapperLib::InstrumentParamDescArray::GetInstance()->AddInstrument(kProcessor);
    if (!table.FindParameterId("CPU")) {
        table.AddDescriptor(Named("MidiEvent"), 0);
        table.AddDescriptor(Named("CPU"), WrapperLib::MakeInternalParamId(0));
    }
    // The third argument fills the slot's other set of rows, so slot 2's visible row has no
    // MidiEvent yet.
    controller->FillReservedIds(kProcessor, 2, true);
    EXPECT_FALSE(controller->GetReservedId(68, 2).has_value());
    // A false argument leaves the rows as they are; true exchanges them, bringing MidiEvent in at
    // 0 plus the 2,000,000 offset of slot 2.
    controller->SwapSlotSets(2, false);
    EXPECT_FALSE(controller->GetReservedId(68, 2).has_value());
    controller->SwapSlotSets(2, true);
    EXPECT_EQ(controller->GetReservedId(68, 2), 2000000u);
}

// ---- Factory operations ---------------------------------------------------------------------

TEST_F(ProcessingTest, OnlyTheLatestHardwareManagerFollowsTheUndoHistory)
{
    // A second hardware manager is created; GetOutputHWManager returns that one, and it must be
    // the one notified when the undo history is cleared.
    controller->CreateOutputHWManager();
    WrapperLib::OutputHWManager* second = controller->GetOutputHWManager();
    const int before = second->GetUndoNotificationCount();
    EXPECT_GE(before, 1);
    controller->GetUndoSystem()->Clear();
    EXPECT_EQ(second->GetUndoNotificationCount(), before + 1);
    EXPECT_FALSE(controller->IsEffectProduct());
}


TEST_F(ProcessingTest, SampleExportRunsOnlyWithRulesOfThePresetsInstrument)
{
    struct Case {
        const char* name;
        std::int32_t instrument;
    };
    // Instrument 15 while slot 0 has no samples manager; an instrument without an
    // actions file; no instrument.
    for (const Case c : {Case{"own instrument", 15}, Case{"no actions file", 40}, Case{"none", 0}}) {
        SCOPED_TRACE(c.name);
        JuceZentaraLib::PresetData preset;
        preset.id.instrumentId = c.instrument;
        std::vector<WrapperLib::SampleExportEntry> list;
        int calls = 0;
        // The callback counts calls; the test expects none of the three presets to apply any rule.
        controller->ApplySampleExportRules(
            preset, list,
            [&](JuceZentaraLib::PresetData&, std::vector<WrapperLib::SampleExportEntry>&,
                const WrapperLib::SampleExportRules&, const std::string&, bool) { ++calls; },
            false);
        EXPECT_EQ(calls, 0);
    }
}


TEST_F(ProcessingTest, PartSlotsResolveControllersByNameOrThroughTheReferenceAssignment)
{
    auto* array = WrapperLib::InstrumentParamDescArray::GetInstance();
    // Instrument 104 is the reference: it names ModWheel and registers it as reserved MIDI
    // controller 1.
    auto& reference = array->AddInstrument(104);
    if (!reference.FindParameterId("VST3_CtrlModWheel")) {
        reference.AddDescriptor(Named("VST3_CtrlModWheel"), 0);
        reference.RegisterReservedMidiController("VST3_CtrlModWheel", 1);
    }
    // Instrument 105 is the part: PitchBend at id 0 and P1 to P4 at ids 1 to 4.
    auto& part = array->AddInstrument(105);
    if (!part.FindParameterId("VST3_PitchBend")) {
        part.AddDescriptor(Named("VST3_PitchBend"), 0);
        for (ParamId id = 1; id < 5; ++id)
            part.AddDescriptor(Named(("P" + std::to_string(id)).c_str()), id);
    }
    struct Case {
        const char* name;
        std::int32_t assigned;   // index the configuration gives controller 1
        std::optional<ParamId> modWheel;
    };
    for (const Case c : {Case{"assigned", 3, 1000003u}, Case{"beyond the processor", 9, std::nullopt},
                         Case{"unassigned", -1, std::nullopt}}) {
        SCOPED_TRACE(c.name);
        WrapperLib::ReservedIdTables tables;
        // The lambda gives the configured index for controller 1 and -1 for every other one. Index
        // 3 resolves to P3 at 1,000,003 in slot 1, while 9 lies past the part's ids and -1 means
        // unassigned, so neither resolves.
        WrapperLib::FillMidiControllerIds(104, 105, tables, 1, [&](std::int32_t cc) { return cc == 1 ? c.assigned : -1; });
        // PitchBend is found by its own name in the part and gets slot 1's offset: 0 + 1,000,000.
        EXPECT_EQ(tables.MidiController(0, 1), 1000000u);   // by its own name
        EXPECT_EQ(tables.MidiController(6 * 17, 1), c.modWheel);
        EXPECT_FALSE(tables.MidiController(6 * 17 + 1, 1).has_value());
        WrapperLib::FillMidiControllerIds(104, 105, tables, 0, [](std::int32_t) { return 3; });
        EXPECT_FALSE(tables.MidiController(0, 0).has_value());
    }
}

TEST_F(ProcessingTest, EngineValuesReachParametersAndSlotContextsAreNormalOnTheMessageThread)
{
    controller->AddParameter(5);
    // A value from the engine for parameter 5 must become that parameter's normalised value.
    controller->ApplyEngineValue(0, 5, WrapperLib::ParamValue(0.25f), 0);
    EXPECT_FLOAT_EQ(static_cast<float>(controller->getParamNormalized(5)), 0.25f);

    // 2,000,007 falls in slot 2's range of 1,000,000 ids and resolves to slot 2's main record, not
    // the alternate.
    const WrapperLib::SlotContext context = controller->GetSlotContextForParam(2000007u);
    EXPECT_EQ(context.mSlotIndex, 2u);
    EXPECT_FALSE(context.mAlternate);
    EXPECT_EQ(context.mSlot, &controller->Slot(2));
    // Slot 3 is past the three slots, so its context has no slot record.
    EXPECT_EQ(controller->GetSlotContext(3).mSlot, nullptr);
    EXPECT_EQ(controller->GetDescriptorForId(3000000u).mName, "");
}

} // namespace
} // namespace Zentara::Orvanel

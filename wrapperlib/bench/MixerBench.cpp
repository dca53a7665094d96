// CPU time per second of audio for the real processor module (engine and three active
// effect slots) played through the slot mixer, against the same processor called
// directly in its own 32-frame blocks, with and without effects, in the same run.
// Arguments: held notes (16, 64) and host block length (64, 512 frames) at 48 kHz.
// The counter "cpu_per_audio_s" is seconds of CPU per second of audio (1.0 would be a
// whole core); the mixer's own cost is the difference between the "mixer" and the
// "direct_effects" cases.

#include "ZentaraProcessor/PlugInHandler.h"
#include "ZentaraProcessor/PlugInsManager.h"
#include "ZentaraProcessor/PlugInsMixer.h"
#include "ZentaraProcessor/ProcessDataManager.h"

#include "Params/InstrumentParamDescArray.h"
#include "Params/ProcessorDescriptors.h"
#include "basictools/DynamicLibrary.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Zentara;
using namespace Zentara::WrapperLib;
namespace Vst = Steinberg::Vst;

namespace {

// Float because SetupProcessing takes a pointer to a float rate. Report divides frames by it to
// get seconds of audio.
constexpr float kRate = 48000.0f;
// The direct cases call Process this many frames at a time. Both block arguments (64 and 512) are
// multiples of 32, so the inner loop in Direct covers exactly one host block: 2 calls for 64
// frames and 16 for 512.
constexpr std::uint32_t kEngineBlock = 32;

// Host for the data manager that keeps it idle. Every parameter maps to the main instrument's
// empty descriptor, there are no MIDI assignments, learn or reserved ids, processing is always
// reported active, and values sent back by the processor are dropped.
class NullHost : public IProcessDataHost {
public:
    const ParamDescriptor& GetParamDescriptor(ParamId) override
    {
        return InstrumentParamDescArray::GetInstance()->Get(PlugInsManager::kMainInstrumentId).GetEmptyDescriptor();
    }
    std::uint32_t GetSlotInstrumentId(std::uint32_t) override { return PlugInsManager::kMainInstrumentId; }
    float GetParamFloat(ParamId) override { return 0.0f; }
    bool GetMidiAssignment(std::uint32_t, std::uint32_t, MidiAssignment&) override { return false; }
    bool IsMidiLearnActive() override { return false; }
    std::optional<ParamId> GetReservedParamId(ReservedParam, std::uint32_t) override { return std::nullopt; }
    bool IsAudioProcessing() override { return true; }
    void SetParamValueFromProcessor(ParamId, const ParamValue&) override {}
};

// Answers every float query with 0.5 and refuses data values, snapshot read-back, slot roles and
// values to restore.
class NoModifier : public IParametersModifier {
public:
    std::optional<float> GetParamFloatValue(ParamId) override { return 0.5f; }
    bool GetParamDataValue(ParamId, const std::uint8_t*&, std::size_t&) override { return false; }
    bool GetSnapshotReadBack(std::uint32_t) override { return false; }
    ParamId GetSlotRoleParamId(std::uint32_t, std::uint32_t) override { return kInvalidParamId; }
    const RestoredValues* GetValuesToRestore(std::uint32_t) override { return nullptr; }
};

// Event list owned by the benchmark itself, so reference counting returns 1 without counting and
// no other interface is offered. getEvent indexes the vector directly, so callers must stay below
// getEventCount.
class EventList : public Vst::IEventList {
public:
    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }
    Steinberg::int32 PLUGIN_API getEventCount() override { return static_cast<Steinberg::int32>(events.size()); }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 i, Vst::Event& e) override
    {
        e = events[static_cast<std::size_t>(i)];
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API addEvent(Vst::Event& e) override
    {
        events.push_back(e);
        return Steinberg::kResultOk;
    }
    std::vector<Vst::Event> events;
};

float TypeValue(int type) { return (static_cast<float>(type) + 0.5f) / 7.0f; }

// Sets a processor parameter by name (index lookup off the timed path).
void Set(Processor::IProcessor_V2& p, const std::string& name, float value)
{
    Processor::ParameterDescriptor d{};
    // Linear scan for the first descriptor with that name. If no name matches, the call does
    // nothing and reports nothing, so a misspelt name silently leaves the default.
    for (int i = 0; i < p.GetParameterCount(); ++i)
        if (p.GetParameterDescriptor(static_cast<std::uint32_t>(i), &d) && name == d.mName) {
            p.SetParameter(static_cast<std::uint32_t>(i), value);
            return;
        }
}

// Twelve sounding partials with sustained envelopes; chorus, stereo delay and plate
// reverb in the three effect slots when `effects`.
void Voice(Processor::IProcessor_V2& p, bool effects)
{
    for (int n = 1; n <= 12; ++n) {
        // Partial names carry a space before the number, as in "PartialVolume 1".
        const std::string s = " " + std::to_string(n);
        Set(p, "PartialVolume" + s, 0.6f);
        Set(p, "PartialVEnvPeak" + s, 1.0f);
        Set(p, "PartialVEnvSust" + s, 1.0f);
    }
    const int types[3] = {3, 4, 5};
    for (int slot = 1; slot <= 3; ++slot) {
        const std::string prefix = "Effect" + std::to_string(slot) + "_";
        Set(p, prefix + "FXTYPE", TypeValue(effects ? types[slot - 1] : 0));
        Set(p, prefix + "ACTIVE", effects ? 1.0f : 0.0f);
        // Every slot gets all five amounts at 0.8 whatever type it holds, so the three slots
        // differ only in type and active state.
        for (const char* q : {"Chorus_DryWet", "Delay_dry_wet", "Delay_feedback_ch1", "Reverb_dry_wet", "Reverb_decay"})
            Set(p, prefix + q, 0.8f);
    }
}

// The module, and one handler per case, made once for the program.
struct Rig {
    // Declared before factories, so it is destroyed after them and the module stays loaded while
    // its factories exist.
    DynamicLibrary module;
    ProcessorFactories factories;
    std::string error;

    // If the engine library is missing, the constructor stops early and leaves factories empty. If
    // the module fails to load, it still registers the instrument and descriptors; callers check
    // error before making handlers.
    Rig()
    {
        const std::filesystem::path stage = ORVANEL_STAGE_DIR;
        if (!std::filesystem::exists(stage / "x64" / "COrvanelWin64.so")) {
            error = "the engine library is not built in " + stage.string();
            return;
        }
        factories = LoadProcessorFactories(module, (stage / "orvanelProcessor.so").string());
        if (!factories.mProcessorFactory)
            error = "the processor module did not load";
        // Registered once, before any handler is built, because handlers and NullHost look up the
        // main instrument.
        InstrumentParamDescArray::GetInstance()->AddInstrument(PlugInsManager::kMainInstrumentId);
        ProcessorDescriptors::GetInstance()->Add("orvanelProcessor.dll", "main", true);
    }
    std::unique_ptr<PlugInHandler> MakeHandler(bool effects)
    {
        auto handler = std::make_unique<PlugInHandler>("orvanelProcessor", PlugInsManager::kMainInstrumentId,
                                                       factories.mProcessorFactory.get(), nullptr);
        // Gives nullptr on a failed initialise or setup; both Direct and ThroughMixer skip the
        // case on that.
        if (!handler->Initialize(false) || !handler->SetupProcessing(&kRate))
            return nullptr;
        Voice(static_cast<Processor::IProcessor_V2&>(*handler->GetProcessor()), effects);
        return handler;
    }
};

Rig& Shared()
{
    // Built on the first benchmark call and shared by every case, so the module loads once per
    // program.
    static Rig rig;
    return rig;
}

// The engine applies new settings on its worker thread: blocks keep running while it does.
template <class Block>
void Settle(Block&& block)
{
    // One hundred blocks with 3 ms pauses give the worker at least 0.3 s to apply the settings.
    for (int i = 0; i < 100; ++i) {
        block();
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
}

// Keys step by fifths, wrapping within 84 keys from 24. For example, i = 17 gives 24 + 85 % 84 =
// 25. Because 5 and 84 share no factor, the first 84 keys are distinct, so both 16 and 64 notes
// are all different keys.
std::vector<std::uint8_t> Notes(int count)
{
    std::vector<std::uint8_t> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back(static_cast<std::uint8_t>(24 + (i * 5) % 84));
    return notes;
}

// Largest absolute sample. The buffer holds only the last block, so this shows the case was
// sounding at the end.
float Peak(const std::vector<float>& samples)
{
    float peak = 0.0f;
    for (float v : samples)
        peak = std::max(peak, std::fabs(v));
    return peak;
}

// Each iteration adds framesPerIteration / 48000 seconds of audio. kIsRate divides the total by
// CPU time and kInvert flips the result into CPU seconds per audio second. For example, 512 frames
// is 10.7 ms of audio; 1.07 ms of CPU per iteration reads 0.1.
void Report(benchmark::State& state, std::uint32_t framesPerIteration)
{
    state.SetItemsProcessed(state.iterations() * framesPerIteration);
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * framesPerIteration / kRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The processor called directly, as the engine alone (no effects) or with effects.
void Direct(benchmark::State& state, bool effects)
{
    Rig& rig = Shared();
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    auto handler = rig.MakeHandler(effects);
    if (!handler) {
        state.SkipWithError("no processor");
        return;
    }
    // Process taking ZentaraProcessData is called through the V8 interface.
    auto& p = static_cast<Processor::IProcessor_V8&>(*handler->GetProcessor());
    const auto frames = static_cast<std::uint32_t>(state.range(1));
    // Only one engine block long; every Process call overwrites it.
    std::vector<float> left(kEngineBlock), right(kEngineBlock);
    float* outputs[2] = {left.data(), right.data()};
    Processor::ZentaraProcessData data{};
    data.mOutputs = outputs;
    data.mNumOutputs = 2;
    data.mNumFrames = kEngineBlock;
    data.mSampleRate = kRate;
    data.mTempo = 120.0f;
    data.mTransport.mSampleRate = kRate;
    data.mTransport.mTempo = 120.0f;
    Settle([&] { p.Process(&data); });
    // Status 0x90 with velocity 100 is a note-on on the first MIDI channel.
    std::vector<Processor::ZentaraMIDIPacket> on;
    for (std::uint8_t n : Notes(static_cast<int>(state.range(0))))
        on.push_back(Processor::ZentaraMIDIPacket{{0x90, n, 100, 0}, 0, 3});
    // The processor takes the MIDI of its record at the start of the block.
    data.mNumMidiPackets = static_cast<std::uint32_t>(on.size());
    data.mMidiPackets = on.data();
    p.Process(&data);
    // Cleared after the one block so the later blocks do not retrigger the notes.
    data.mNumMidiPackets = 0;
    data.mMidiPackets = nullptr;
    // 300 blocks of 32 frames is 0.2 s of audio, with a pause every 50 blocks so the worker thread
    // keeps up before timing starts.
    for (int warm = 0; warm < 300; ++warm) {
        p.Process(&data);
        if (warm % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Held only around the timed loop, so denormal flushing applies just to the measured blocks.
    Platform::ScopedNoDenormals noDenormals;
    for (auto _ : state) {
        // The same audio time as one host block.
        for (std::uint32_t done = 0; done < frames; done += kEngineBlock)
            p.Process(&data);
        benchmark::DoNotOptimize(left.data());
    }
    Report(state, frames);
    state.counters["peak"] = Peak(left);
}

void DirectEngineAlone(benchmark::State& state) { Direct(state, false); }
void DirectWithEffects(benchmark::State& state) { Direct(state, true); }

// The whole processor host: VST3 process data through the slot mixer, the data
// manager, the handler and its rebufferizer, and the tear-down.
void ThroughMixer(benchmark::State& state)
{
    Rig& rig = Shared();
    if (!rig.error.empty()) {
        state.SkipWithError(rig.error.c_str());
        return;
    }
    NoModifier modifier;
    NullHost host;
    PlugInsManager slots;
    slots.Init(&modifier, nullptr);
    // The handler with effects sits in main slot 0. ProcessDataManager and PlugInsMixer are built
    // only after it is in place.
    slots.GetEntry(PlugInsManager::Entry::Main, 0).mHandler = rig.MakeHandler(true);
    if (!slots.GetEntry(PlugInsManager::Entry::Main, 0).mHandler) {
        state.SkipWithError("no processor");
        return;
    }
    ProcessDataManager manager;
    manager.SetUp(&host, &slots);
    PlugInsMixer mixer(slots, manager);
    mixer.SetSampleRate(kRate);

    const auto frames = static_cast<std::uint32_t>(state.range(1));
    // Host-block-sized buffers: the mixer and the handler's rebufferizer split them into engine
    // blocks.
    std::vector<float> left(frames), right(frames);
    float* outs[2] = {left.data(), right.data()};
    Vst::AudioBusBuffers bus{};
    bus.numChannels = 2;
    bus.channelBuffers32 = outs;
    Vst::ProcessContext context{};
    context.sampleRate = kRate;
    context.tempo = 120.0;
    // Only the tempo flag is set; the sample rate is passed through the context's own field.
    context.state = Vst::ProcessContext::kTempoValid;
    EventList events, none;
    for (std::uint8_t n : Notes(static_cast<int>(state.range(0)))) {
        Vst::Event e{};
        e.type = Vst::Event::kNoteOnEvent;
        e.noteOn.pitch = n;
        e.noteOn.velocity = 100.0f / 127.0f;
        events.addEvent(e);
    }
    Vst::ProcessData data{};
    data.numSamples = static_cast<Steinberg::int32>(frames);
    data.numOutputs = 1;
    data.outputs = &bus;
    data.processContext = &context;
    data.inputEvents = &events;
    SlotTransitionState transition;
    data.inputEvents = &none;
    Settle([&] { mixer.Process(data, transition); });
    data.inputEvents = &events;
    // One block carries all the note-ons at offset 0, then the silent list is restored so notes
    // are not restarted.
    mixer.Process(data, transition);
    data.inputEvents = &none;
    for (int warm = 0; warm < 300; ++warm) {
        mixer.Process(data, transition);
        if (warm % 50 == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Each iteration is one whole host block through the mixer. The parameter output queue is
    // drained inside the loop so it cannot fill during long runs.
    for (auto _ : state) {
        mixer.Process(data, transition);
        benchmark::DoNotOptimize(left.data());
        // The message thread drains the output queues every 20 ms.
        if ((state.iterations() & 63) == 0)
            manager.GetQueues(0).mParamOutputQueue.consume_all([](const ParameterPacket&) {});
    }
    Report(state, frames);
    // The mixer's own load estimate, reported next to the measured CPU time.
    state.counters["smoothed_load"] = mixer.GetSmoothedLoad();
    state.counters["peak"] = Peak(left);
    // Called after timing, so the manager's timer work is part of the tear-down and not of the
    // figures.
    manager.TimerCallback();
}

void Args(benchmark::internal::Benchmark* b)
{
    // Four cases per benchmark: notes 16 or 64 (range 0) by block 64 or 512 (range 1).
    b->ArgNames({"notes", "block"})->ArgsProduct({{16, 64}, {64, 512}})->Unit(benchmark::kMicrosecond);
}

} // namespace

// All three take the same arguments, so their rows compare directly in one run.
BENCHMARK(DirectEngineAlone)->Apply(Args);
BENCHMARK(DirectWithEffects)->Apply(Args);
BENCHMARK(ThroughMixer)->Apply(Args);

BENCHMARK_MAIN();

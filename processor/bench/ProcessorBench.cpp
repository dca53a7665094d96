// Time of one whole processor block: the engine renders 16 held notes into 32 frames,
// then the three effect slots run, as the processor host calls it. The module is loaded
// by path from the staging tree, beside the engine library. The reference run (chain 0)
// is the same block with the three slots empty, so the difference is the effects' share.
// The "deadline" counter is the share of the block's real-time budget (32 / rate seconds).
#include "platform/Platform.h"
#include "processor/IProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace Zentara::Processor;
namespace fs = std::filesystem;

constexpr std::uint32_t kFrames = 32;

// The module and one processor, set up once for the whole program.
struct Bench {
    void* module = nullptr;
    IProcessorFactory* factory = nullptr;
    IProcessor_V9* processor = nullptr;
    std::string error;

    Bench()
    {
        const fs::path stage = ORVANEL_STAGE_DIR;
        if (!fs::exists(stage / "x64" / "COrvanelWin64.so")) {
            error = "the engine library is not built in " + stage.string();
            return;
        }
        module = Zentara::Platform::LoadModule(stage / "orvanelProcessor.so", &error);
        if (!module)
            return;
        auto entry = reinterpret_cast<GetProcessorFactoryFunction>(
            Zentara::Platform::FindSymbol(module, kGetProcessorFactoryName));
        factory = entry ? entry() : nullptr;
        processor = factory ? dynamic_cast<IProcessor_V9*>(factory->CreateProcessor()) : nullptr;
        if (!processor || processor->GetParameterCount() == 0 || !processor->Init(nullptr)) {
            error = "no processor with an engine";
            processor = nullptr;
        }
    }
    ~Bench()
    {
        delete processor;
        delete factory;
        if (module)
            Zentara::Platform::FreeModule(module);
    }

    int Find(const char* name) const
    {
        ParameterDescriptor d{};
        for (int i = 0; i < processor->GetParameterCount(); ++i) {
            if (processor->GetParameterDescriptor(static_cast<std::uint32_t>(i), &d) && std::strcmp(d.mName, name) == 0)
                return i;
        }
        return -1;
    }
    void Set(const char* name, float value) const
    {
        const int index = Find(name);
        if (index >= 0)
            processor->SetParameter(static_cast<std::uint32_t>(index), value);
    }
};

Bench& Shared()
{
    static Bench bench;
    return bench;
}

// Slot types as "Effect<n>_FXTYPE" values: type t of 7 steps is selected by (t + 0.5) / 7.
float TypeValue(int type) { return (static_cast<float>(type) + 0.5f) / 7.0f; }

// Chains: 0 all slots empty (the engine alone), 1 chorus (three voices), stereo delay and
// plate reverb, 2 three dub delays (the slowest module). Every module busy.
void SetUpSlots(const Bench& b, int chain)
{
    const int types[3][3] = {{0, 0, 0}, {3, 4, 5}, {6, 6, 6}};
    for (int s = 1; s <= 3; ++s) {
        const std::string prefix = "Effect" + std::to_string(s) + "_";
        const int type = types[chain][s - 1];
        b.Set((prefix + "FXTYPE").c_str(), TypeValue(type));
        b.Set((prefix + "ACTIVE").c_str(), type != 0 ? 1.0f : 0.0f);
        for (const char* p : {"Chorus_TypeEffet", "Chorus_LfoRate", "Chorus_LfoProfondeur", "Chorus_DryWet",
                              "Delay_time_ch1", "Delay_time_ch2", "Delay_feedback_ch1", "Delay_feedback_ch2",
                              "Delay_dry_wet", "Reverb_decay", "Reverb_gain", "Reverb_dry_wet",
                              "DubDelay_delay_time", "DubDelay_feedback", "DubDelay_LFO_depth", "DubDelay_LFO_rate",
                              "DubDelay_dry_wet"})
            b.Set((prefix + p).c_str(), 0.8f);
    }
}

void ProcessorBlock(benchmark::State& state)
{
    Bench& b = Shared();
    if (!b.processor) {
        state.SkipWithError(b.error.c_str());
        return;
    }
    const float rate = static_cast<float>(state.range(0));
    b.processor->SetSampleRate(&rate);
    SetUpSlots(b, static_cast<int>(state.range(1)));

    std::vector<float> left(kFrames), right(kFrames);
    float* outputs[2] = {left.data(), right.data()};
    ZentaraProcessData data{};
    data.mOutputs = outputs;
    data.mNumOutputs = 2;
    data.mNumFrames = kFrames;
    data.mSampleRate = rate;
    data.mTempo = 120.0f;

    // 16 held notes, spread over four octaves.
    std::vector<ZentaraMIDIPacket> notes;
    for (int n = 0; n < 16; ++n)
        notes.push_back(ZentaraMIDIPacket{{0x90, static_cast<std::uint8_t>(36 + 3 * n), 100, 0}, 0, 3});
    data.mNumMidiPackets = static_cast<std::uint32_t>(notes.size());
    data.mMidiPackets = notes.data();
    b.processor->Process(&data);
    data.mNumMidiPackets = 0;
    data.mMidiPackets = nullptr;
    for (int warm = 0; warm < 200; ++warm)
        b.processor->Process(&data);

    // The processor host runs every piece with denormals flushed.
    Zentara::Platform::ScopedNoDenormals noDenormals;
    for (auto _ : state) {
        b.processor->Process(&data);
        benchmark::DoNotOptimize(left.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
    // Seconds per block over the block's duration.
    state.counters["deadline"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * kFrames / rate,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    // Release the notes so the next case starts from silence.
    std::vector<ZentaraMIDIPacket> offs;
    for (const auto& on : notes)
        offs.push_back(ZentaraMIDIPacket{{0x80, on.mBytes[1], 0, 0}, 0, 3});
    data.mNumMidiPackets = static_cast<std::uint32_t>(offs.size());
    data.mMidiPackets = offs.data();
    b.processor->Process(&data);
    b.processor->SetParameter(static_cast<std::uint32_t>(b.Find("AllNotesOffZero")), 1.0f);
}

}  // namespace

// Args: sample rate, chain (see SetUpSlots).
BENCHMARK(ProcessorBlock)
    ->ArgNames({"rate", "chain"})
    ->ArgsProduct({{44100, 48000, 96000, 192000}, {0, 1, 2}})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();

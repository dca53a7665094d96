// CPU time per second of audio at 48 kHz for the whole plug-in, hosted through JUCE's
// VST3 hosting (twelve sounding partials per note, chorus, delay and reverb in the three
// effect slots), against the engine library alone (the same partials, no effects, called
// in the processor's 32-frame blocks), in the same run.
// Arguments: held notes (16, 64) and host block length (64, 512 frames).
// The counter "cpu_per_audio_s" is seconds of CPU per second of audio (1.0 is a whole
// core); the plug-in's overhead is the ratio of the two cases at equal arguments, and
// without effects (PluginThroughHostNoEffects) what the plug-in adds to the engine alone.

#include "COrvanel.h"
#include "HostSession.h"
#include "platform/Platform.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using Orvanel::TestHost::HostSession;
namespace P = Zentara::Platform;

namespace {

constexpr double kRate = 48000.0;
constexpr int kEngineBlock = 32;

// The settings of one voice, as normalised values, for the engine and the host alike.
struct Setting {
    std::string name;
    float value;
};

std::vector<Setting> PartialSettings()
{
    std::vector<Setting> settings;
    for (int n = 1; n <= 12; ++n) {
        const std::string s = " " + std::to_string(n);
        settings.push_back({"PartialVolume" + s, 0.6f});
        settings.push_back({"PartialVEnvPeak" + s, 1.0f});
        settings.push_back({"PartialVEnvSust" + s, 1.0f});
    }
    return settings;
}

std::vector<int> Keys(int count)
{
    std::vector<int> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back(24 + (i * 5) % 84);
    return keys;
}

void Report(benchmark::State& state, juce::int64 framesPerIteration, float peak)
{
    state.SetItemsProcessed(state.iterations() * framesPerIteration);
    state.counters["cpu_per_audio_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * static_cast<double>(framesPerIteration) / kRate,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["peak"] = peak;
}

// JUCE's message manager on the main thread, every known folder in a temporary tree.
struct Juce {
    Juce()
    {
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };
        folder = juce::File::createTempFile("orvanel_pluginbench");
        for (const char* variable : {"HOME", "ZENTARA_PROGRAMDATA", "ZENTARA_APPDATA", "ZENTARA_DOCUMENTS",
                                     "ZENTARA_DESKTOP", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
            const juce::File child = folder.getChildFile(variable);
            child.createDirectory();
            ::setenv(variable, child.getFullPathName().toRawUTF8(), 1);
        }
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }
    ~Juce()
    {
        initialiser.reset();
        folder.deleteRecursively();
    }
    juce::File folder;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};

void Plugin(benchmark::State& state, bool effects)
{
    juce::String error;
    auto session = HostSession::Open(juce::File(ORVANEL_BUNDLE_DIR), error);
    if (!session) {
        state.SkipWithError(error.toRawUTF8());
        return;
    }
    const int block = static_cast<int>(state.range(1));
    session->SetRate(kRate);
    session->SetBlockSize(block);
    bool known = true;
    for (const Setting& s : PartialSettings())
        known = session->SetParameter(s.name, s.value) && known;
    const char* types[3] = {"Chorus", "Delay", "Reverb"};
    for (int slot = 1; slot <= 3; ++slot) {
        const juce::String prefix = "Effect" + juce::String(slot) + "_";
        known = session->SetParameterText(prefix + "FXTYPE", effects ? types[slot - 1] : "None") && known;
        known = session->SetParameterText(prefix + "ACTIVE", effects ? "On" : "Off") && known;
        for (const char* q : {"Chorus_DryWet", "Delay_dry_wet", "Delay_feedback_ch1", "Reverb_dry_wet", "Reverb_decay"})
            session->SetParameter(prefix + q, 0.8f);
    }
    if (!known) {
        state.SkipWithError("the plug-in lacks a voice or effect parameter");
        return;
    }
    session->Settle(600);
    for (int key : Keys(static_cast<int>(state.range(0))))
        session->QueueMidi(juce::MidiMessage::noteOn(1, key, static_cast<juce::uint8>(100)));
    session->Render(block, false);
    session->Settle(300);
    float peak = 0.0f;
    for (auto _ : state)
        peak = std::max(peak, session->Render(block, false));
    Report(state, block, peak);
}

void PluginThroughHost(benchmark::State& state) { Plugin(state, true); }
// The plug-in's own cost over the engine: the same, with the effect slots off.
void PluginThroughHostNoEffects(benchmark::State& state) { Plugin(state, false); }

// The engine library of the bundle, loaded by path as the processor module loads it.
struct Engine {
    Engine()
    {
        const std::filesystem::path path =
            std::filesystem::path(ORVANEL_BUNDLE_DIR) / "Contents" / "x86_64-linux" / "x64" / "COrvanelWin64.so";
        module = P::LoadModule(path, &error);
        if (module == nullptr)
            return;
        factory = reinterpret_cast<COrvanelFactoryFunction>(P::FindSymbol(module, "COrvanelFactory"));
        destroy = reinterpret_cast<COrvanelDeleteFunction>(P::FindSymbol(module, "COrvanelDelete"));
        if (factory == nullptr || destroy == nullptr)
            error = "the engine library lacks its factory";
    }
    ~Engine()
    {
        if (module != nullptr)
            P::FreeModule(module);
    }
    P::ModuleHandle module = nullptr;
    COrvanelFactoryFunction factory = nullptr;
    COrvanelDeleteFunction destroy = nullptr;
    std::string error;
};

void EngineAlone(benchmark::State& state)
{
    static Engine library;
    if (!library.error.empty()) {
        state.SkipWithError(library.error.c_str());
        return;
    }
    std::unique_ptr<COrvanel, COrvanelDeleteFunction> engine(library.factory(kEngineInterfaceVersion), library.destroy);
    if (!engine) {
        state.SkipWithError("the engine factory gave no engine");
        return;
    }
    engine->SetSampleRate(static_cast<float>(kRate));
    for (const Setting& s : PartialSettings()) {
        const std::int32_t index = engine->GetParameterIndex(s.name.c_str());
        if (index == 0) {
            state.SkipWithError(("the engine lacks " + s.name).c_str());
            return;
        }
        engine->SetParameterValue(index, s.value);
    }
    std::vector<float> left(kEngineBlock), right(kEngineBlock);
    // The engine applies settings and builds tables on its worker thread.
    const auto run = [&](int blocks) {
        for (int i = 0; i < blocks; ++i)
            engine->Render(left.data(), right.data(), kEngineBlock);
    };
    for (int i = 0; i < 120; ++i) {
        run(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int key : Keys(static_cast<int>(state.range(0)))) {
        const std::uint8_t bytes[3] = {0x90, static_cast<std::uint8_t>(key), 100};
        engine->ProcessMidiEvent(3, bytes);
    }
    for (int i = 0; i < 60; ++i) {
        run(16);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const int block = static_cast<int>(state.range(1));
    float peak = 0.0f;
    P::ScopedNoDenormals noDenormals;
    for (auto _ : state) {
        // The same audio time as one host block.
        run(block / kEngineBlock);
        peak = std::max({peak, std::fabs(left[0]), std::fabs(right[0])});
        benchmark::DoNotOptimize(left.data());
    }
    Report(state, block, peak);
}

void Args(benchmark::internal::Benchmark* b)
{
    b->ArgNames({"notes", "block"})->ArgsProduct({{16, 64}, {64, 512}})->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(EngineAlone)->Apply(Args);
BENCHMARK(PluginThroughHost)->Apply(Args);
BENCHMARK(PluginThroughHostNoEffects)->Apply(Args);

int main(int argc, char** argv)
{
    Juce juce;
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

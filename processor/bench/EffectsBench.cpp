// Time of one 32-frame block through each effect module, and through three modules in series
// (the processor's three slots), at 44.1, 48, 96 and 192 kHz. The "x_realtime" counter is how
// many times faster than real time the block runs: its inverse is the share of the block's
// budget (32 / rate seconds) spent.
#include "effects/Chorus.h"
#include "effects/DualPhaser.h"
#include "effects/DubDelay.h"
#include "effects/Flanger.h"
#include "effects/PlateReverb.h"
#include "effects/StereoDelay.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace Zentara::dsp;

// Each process call fills the largest block an Effect accepts.
constexpr int kBlock = Effect::kMaxBlockFrames;
constexpr std::array<double, 4> kRates{44100.0, 48000.0, 96000.0, 192000.0};
// Indexed by the type number makeEffect switches on, from 0 (Flanger) to 5 (PlateReverb).
constexpr std::array<const char*, 6> kNames{"Flanger", "Chorus", "DualPhaser", "StereoDelay", "DubDelay", "PlateReverb"};

// Busy settings: every voice, feedback path and modulator in use.
std::unique_ptr<Effect> makeEffect(int type, double rate)
{
    std::unique_ptr<Effect> e;
    std::vector<std::pair<const char*, float>> settings;
    switch (type) {
    case 0:
        e = std::make_unique<Flanger>();
        settings = {{"delay", 0.7f}, {"feedback", 0.9f}, {"rate", 0.5f}, {"depth", 1.0f}, {"wet", 0.7f}};
        break;
    case 1:
        e = std::make_unique<Chorus>();
        settings = {{"type", 1.0f}, {"rate", 0.6f}, {"amount", 0.8f}, {"delay", 0.6f},
                    {"stereo width", 0.8f}, {"stereo rate", 0.5f}, {"dry/wet", 0.5f}};
        break;
    case 2:
        e = std::make_unique<DualPhaser>();
        settings = {{"rate1", 0.6f}, {"feedback1", 0.8f}, {"depth1", 0.8f}, {"type1", 1.0f}, {"rate2", 0.3f},
                    {"feedback2", 0.8f}, {"depth2", 0.8f}, {"type2", 1.0f}, {"dual mode", 1.0f}, {"dry/wet", 0.6f}};
        break;
    case 3:
        e = std::make_unique<StereoDelay>();
        settings = {{"time1", 0.4f}, {"feedback1", 0.7f}, {"time2", 0.5f}, {"feedback2", 0.7f},
                    {"damping", 0.5f}, {"ping pong", 1.0f}, {"dry/wet", 0.5f}};
        break;
    case 4:
        e = std::make_unique<DubDelay>();
        settings = {{"delay", 0.3f}, {"feedback", 0.8f}, {"rate", 0.5f}, {"depth", 0.5f}, {"fb_tone", 0.5f}, {"wet", 0.5f}};
        break;
    // Every type above 4 builds a PlateReverb.
    default:
        e = std::make_unique<PlateReverb>();
        settings = {{"in gain", 0.8f}, {"damping", 0.3f}, {"brightness", 0.8f}, {"diffusion", 0.6f},
                    {"decay", 0.8f}, {"feedback", 0.5f}, {"time", 0.3f}, {"dry/wet", 0.4f}};
        break;
    }
    // Parameters are set by name before prepare, which receives the bench's rate.
    for (const auto& [key, value] : settings)
        e->setParameter(key, value);
    e->prepare(rate);
    return e;
}

void runChain(benchmark::State& state, const std::vector<int>& types, double rate)
{
    std::vector<std::unique_ptr<Effect>> chain;
    for (int t : types)
        chain.push_back(makeEffect(t, rate));
    // A fixed seed means every run and every case times the same noise.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    // Holds 256 blocks of noise, fed in turn so that the input varies from call to call.
    std::vector<float> sourceL(kBlock * 256), sourceR(kBlock * 256);
    for (std::size_t i = 0; i < sourceL.size(); ++i) {
        sourceL[i] = noise(random);
        sourceR[i] = noise(random);
    }
    // Warm up past the followers' settling so that the steady state is timed.
    alignas(16) float left[kBlock];
    alignas(16) float right[kBlock];
    std::size_t offset = 0;
    auto block = [&] {
        std::copy_n(sourceL.data() + offset, kBlock, left);
        std::copy_n(sourceR.data() + offset, kBlock, right);
        // Wraps to the start after the 256th block; the buffer is a whole number of blocks, so no
        // copy runs past its end.
        offset = (offset + kBlock) % sourceL.size();
        for (auto& e : chain)
            e->process(left, right, kBlock);
        // Keeps the compiler from dropping the processing as unused.
        benchmark::DoNotOptimize(left);
        benchmark::DoNotOptimize(right);
    };
    // rate / kBlock blocks make about one second of audio, for example 1378 blocks at 44.1 kHz.
    for (int i = 0; i < static_cast<int>(rate / kBlock); ++i)
        block();
    for (auto _ : state)
        block();
    state.SetItemsProcessed(state.iterations() * kBlock);
    // kIsRate divides by elapsed time, giving seconds of audio per second of run time. At 44.1
    // kHz, 1000 blocks are 0.726 s of audio, so running them in 7.26 ms reads as 100.
    state.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kBlock / rate, benchmark::Counter::kIsRate);
}

std::string benchName(const char* prefix, const char* name, double rate)
{
    char text[96];
    // Gives names like "Chorus/48000" or "ChainOf3xChorus/48000", with the rate printed as a whole
    // number.
    std::snprintf(text, sizeof text, "%s%s/%d", prefix, name, static_cast<int>(rate));
    return text;
}

void registerAll()
{
    for (double rate : kRates) {
        // The loop itself (copying the input in) with no effect, for reference.
        benchmark::RegisterBenchmark(benchName("", "Copy", rate).c_str(),
                                     [rate](benchmark::State& s) { runChain(s, {}, rate); });
        for (int t = 0; t < 6; ++t)
            benchmark::RegisterBenchmark(benchName("", kNames[t], rate).c_str(),
                                         [t, rate](benchmark::State& s) { runChain(s, {t}, rate); });
        for (int t = 0; t < 6; ++t)
            benchmark::RegisterBenchmark(benchName("ChainOf3x", kNames[t], rate).c_str(),
                                         [t, rate](benchmark::State& s) { runChain(s, {t, t, t}, rate); });
    }
}

}  // namespace

int main(int argc, char** argv)
{
    // Benchmarks are registered before the flags are parsed, so the filters given on the command
    // line can select among them.
    registerAll();
    benchmark::Initialize(&argc, argv);
    // Any argument the library did not consume is reported and ends the program with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The processor host's share of one host block: a handler running a trivial
// processor through the rebufferizer (host blocks of several lengths, a ramp of
// automation and a few notes), and the per-block translation of VST3 process data.
// The processor does almost nothing, so the figures are the host's own cost.

#include "ZentaraProcessor/PlugInHandler.h"
#include "ZentaraProcessor/ZentaraProcessData.h"

#include "../tests/support/FakeProcessor.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

using namespace Zentara::WrapperLib;
using namespace Zentara::WrapperLib::Testing;

namespace {

void HandlerBlock(benchmark::State& state)
{
    const auto frames = static_cast<std::uint32_t>(state.range(0));
    FakeConfig config;
    config.record = false;
    FakeFactory factory(config);
    PlugInHandler handler("Bench", 15, &factory, nullptr);
    handler.Initialize(false);
    const float rate = 48000.0f;
    handler.SetupProcessing(&rate);

    std::vector<float> left(frames), right(frames);
    float* outputs[2] = {left.data(), right.data()};
    auto host = std::make_unique<ProcessDataWithBuffers>();
    ZentaraProcessData& d = host->mData;
    d.mOutputs = outputs;
    d.mNumOutputs = 2;
    for (auto _ : state) {
        d.mNumFrames = frames;
        d.mNumValueChanges = 2;
        d.mValueChanges[0] = ParameterPacket{0, 0, 0.0f};
        d.mValueChanges[1] = ParameterPacket{0, static_cast<std::int32_t>(frames / 2), 1.0f};
        d.mNumMidiPackets = 4;
        for (std::uint32_t i = 0; i < 4; ++i)
            d.mMidiPackets[i] = ZentaraMIDIPacket{{0x90, static_cast<std::uint8_t>(60 + i), 100, 0},
                                                  static_cast<std::int32_t>(i * frames / 4), 3};
        d.mNumOutputValues = 0;
        handler.Process(d);
        benchmark::DoNotOptimize(left.data());
    }
    state.SetItemsProcessed(state.iterations() * frames);
    // Share of the block's real-time duration at 48 kHz spent in the host.
    state.counters["deadline"] = benchmark::Counter(static_cast<double>(state.iterations()) * frames / 48000.0,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(HandlerBlock)->Arg(32)->Arg(48)->Arg(128)->Arg(512)->Arg(4096);

} // namespace

BENCHMARK_MAIN();

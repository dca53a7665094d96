// The table-driven pitch functions against the library calls they replace, and
// the cost of a numeric parameter write (control rate and parameter paths).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "catalogue/ParameterTable.h"
#include "voices/Pitch.h"

namespace {

using namespace Orvanel;

// Gives 1024 evenly spaced arguments from low to high inclusive; for -4 to 4 the step is 8 / 1023,
// about 0.0078.
std::vector<float> Arguments(float low, float high)
{
    std::vector<float> values(1024);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = low + (high - low) * static_cast<float>(i) / 1023.0f;
    return values;
}

// PowerOfTwo and std::exp2 get the same 1024 arguments, so their item rates compare directly.
void BM_PowerOfTwo(benchmark::State& state)
{
    const auto args = Arguments(-4.0f, 4.0f);
    for (auto _ : state)
        for (float x : args) benchmark::DoNotOptimize(PowerOfTwo(x));
    // Each iteration counts 1024 items, one per call.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_PowerOfTwo);

void BM_StdExp2(benchmark::State& state)
{
    const auto args = Arguments(-4.0f, 4.0f);
    for (auto _ : state)
        for (float x : args) benchmark::DoNotOptimize(std::exp2(x));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_StdExp2);

// The range starts at 0.01 so every argument is positive and the logarithm stays defined.
void BM_Log2(benchmark::State& state)
{
    const auto args = Arguments(0.01f, 100.0f);
    for (auto _ : state)
        for (float x : args) benchmark::DoNotOptimize(Log2(x));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_Log2);

void BM_StdLog2(benchmark::State& state)
{
    const auto args = Arguments(0.01f, 100.0f);
    for (auto _ : state)
        for (float x : args) benchmark::DoNotOptimize(std::log2(x));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(args.size()));
}
BENCHMARK(BM_StdLog2);

// One selected-partial write (store, links, update, change bits), alternating values.
void BM_SetPartialVolume(benchmark::State& state)
{
    // The index is found once, before the loop, so only the write itself is timed.
    COrvanel* engine = CreateEngine(kEngineInterfaceVersion);
    const std::int32_t index = FindParameterIndex("PartialVolume");
    float v = 0.0f;
    for (auto _ : state) {
        // Alternating 0.5 and 0.25 (starting from 0) means no write repeats the value stored
        // before it.
        v = v == 0.5f ? 0.25f : 0.5f;
        engine->SetParameterValue(index, v);
    }
    state.SetItemsProcessed(state.iterations());
    DeleteEngine(engine);
}
BENCHMARK(BM_SetPartialVolume);

}  // namespace

BENCHMARK_MAIN();

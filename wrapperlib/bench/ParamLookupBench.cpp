// Descriptor lookups by name and id at growing table sizes: name lookups must
// stay flat (hashed), whatever the number of parameters.

#include "Params/InstrumentParamDesc.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

using namespace Zentara::WrapperLib;

namespace {

// Ids equal insertion order, 0 to count-1. Names are unique through the frame index; the i % 12
// part only varies the prefix.
struct Fixture {
    explicit Fixture(std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            ParamDescriptor d;
            d.mName = "Partial" + std::to_string(i % 12) + "_Frame" + std::to_string(i) + "_Amplitude";
            names.push_back(d.mName);
            table.AddDescriptor(std::move(d), static_cast<ParamId>(i));
        }
        // A fixed seed gives every table size and run the same pattern. 4096 picks let `i++ &
        // 4095` wrap without a modulo.
        std::mt19937 random(1234);
        std::uniform_int_distribution<std::size_t> pick(0, count - 1);
        for (int i = 0; i < 4096; ++i)
            order.push_back(pick(random));
    }
    InstrumentParamDesc table;
    std::vector<std::string> names;
    std::vector<std::size_t> order; // random visiting order, so caches do not flatter small tables
};

void FindParameterIdByName(benchmark::State& state)
{
    const Fixture fixture(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state) {
        const std::string& name = fixture.names[fixture.order[i++ & 4095]];
        benchmark::DoNotOptimize(fixture.table.FindParameterId(name));
    }
    state.SetComplexityN(state.range(0));
}
// Sizes are 100, 1,000, 10,000 and 100,000. The o1 fit reports whether time grows with the table.
BENCHMARK(FindParameterIdByName)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::o1);

void GetDescriptorById(benchmark::State& state)
{
    const Fixture fixture(static_cast<std::size_t>(state.range(0)));
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(&fixture.table.GetDescriptor(static_cast<ParamId>(fixture.order[i++ & 4095])));
    state.SetComplexityN(state.range(0));
}
// Ids come from the same random order, so id and name lookups visit the same entries.
BENCHMARK(GetDescriptorById)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::o1);

} // namespace

BENCHMARK_MAIN();

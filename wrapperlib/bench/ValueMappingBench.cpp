// Curves over one block: the block form against Map per value, per curve kind.
// Items are values mapped.

#include "basictools/math/mapping/PotardMappingFactory.h"
#include "basictools/math/mapping/ValueMapping.h"

#include <benchmark/benchmark.h>

#include <vector>

using namespace Zentara::MappingTools;

namespace {

// (type id, shape): polynomial, exponential, bipolar exp, centred power, envelope times.
constexpr struct {
    // Passed to MakePotardMapping. Entries are picked by range(0), which runs 0 to 4, one per
    // entry.
    int typeId;
    float shape;
} kCurves[] = {{2, 2.7f}, {4, 3.0f}, {5, 4.0f}, {7, 2.0f}, {9, 0.0f}};

// Values i / count in [0, 1); for 32 values the last is 31/32 = 0.96875.
std::vector<float> Ramp(std::size_t count)
{
    std::vector<float> values(count);
    for (std::size_t i = 0; i < count; ++i)
        values[i] = static_cast<float>(i) / static_cast<float>(count);
    return values;
}

void MapEachValue(benchmark::State& state)
{
    const auto& curve = kCurves[state.range(0)];
    const PotardMappingHolder holder = MakePotardMapping(curve.typeId, curve.shape);
    const IPotardMapping& mapping = holder.Get();
    const std::vector<float> source = Ramp(static_cast<std::size_t>(state.range(1)));
    std::vector<float> values = source;
    for (auto _ : state) {
        for (float& v : values)
            v = mapping.Map(v);
        benchmark::ClobberMemory();
        // Restored every iteration so each pass maps the ramp and not the previous output. The
        // copy is timed in both benchmarks, so it cancels in the comparison.
        values = source;
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void MapBlockOfValues(benchmark::State& state)
{
    const auto& curve = kCurves[state.range(0)];
    const PotardMappingHolder holder = MakePotardMapping(curve.typeId, curve.shape);
    const std::vector<float> source = Ramp(static_cast<std::size_t>(state.range(1)));
    std::vector<float> values = source;
    for (auto _ : state) {
        // The whole buffer is mapped in place by one call, against one virtual Map call per value
        // above.
        holder->MapBlock(values.data(), values.size());
        benchmark::ClobberMemory();
        values = source;
    }
    state.SetItemsProcessed(state.iterations() * state.range(1));
}

void ToPlain(benchmark::State& state)
{
    const ValueMapping mapping(20.0f, 20000.0f, 4, 3.0f);
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(mapping.ToPlain(x));
        // Sweeps x upwards in 0.001 steps and restarts at 0 once it passes 1, so inputs stay near
        // the 0..1 range.
        x = x > 1.0f ? 0.0f : x + 0.001f;
    }
}

} // namespace

// Ten cases each: five curves by blocks of 32 and 1024 values.
BENCHMARK(MapEachValue)->ArgsProduct({{0, 1, 2, 3, 4}, {32, 1024}});
BENCHMARK(MapBlockOfValues)->ArgsProduct({{0, 1, 2, 3, 4}, {32, 1024}});
BENCHMARK(ToPlain);

BENCHMARK_MAIN();

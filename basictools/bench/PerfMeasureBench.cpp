// The audio-thread cost of one sample: off (a flag test), duration mode, load mode and
// the histogram column, against an empty loop. Items are samples.

#include "basictools/PerfLogger.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace Zentara;

enum Mode { kOff, kDuration, kLoad, kHistogram };

void AddSample(benchmark::State& state)
{
    const auto mode = static_cast<Mode>(state.range(0));
    ::unsetenv("PERF_LOGGER");
    ::unsetenv("PERF_HISTO");
    if (mode != kOff)
        ::setenv("PERF_LOGGER", "1", 1);
    if (mode == kHistogram) {
        ::setenv("PERF_HISTO", "h", 1);
        ::setenv("PERF_HISTO_MIN", "0us", 1);
        ::setenv("PERF_HISTO_MAX", "1ms", 1);
    }
    CRefCountedSingleton<PerfLogger>::Ref logger;
    logger->SetReportPeriod(0);   // no report thread: the buffers stay where they are
    PerfMeasure* measure = PerfLogger::CreateMeasure({"d", "l", "h"});
    measure->SetReference(1, 1'000'000);
    const std::uint32_t column = mode == kLoad ? 1 : mode == kHistogram ? 2 : 0;
    std::int64_t ns = 1000;
    for (auto _ : state) {
        measure->AddSample(column, ns);
        ns = (ns * 7 + 13) & 0xFFFFF;
    }
    state.SetItemsProcessed(state.iterations());
    PerfLogger::ReleaseMeasure(measure);
}
BENCHMARK(AddSample)->Arg(kOff)->Arg(kDuration)->Arg(kLoad)->Arg(kHistogram);

void EmptyLoop(benchmark::State& state)
{
    std::int64_t ns = 1000;
    for (auto _ : state) {
        ns = (ns * 7 + 13) & 0xFFFFF;
        benchmark::DoNotOptimize(ns);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EmptyLoop);

}  // namespace

BENCHMARK_MAIN();

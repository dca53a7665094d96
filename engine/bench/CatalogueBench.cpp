// Parameter lookup by name: the caller looks up eight request names on every
// value read, so a lookup must stay one hash probe; the table scan is the
// fallback with no engine alive.

#include <benchmark/benchmark.h>

#include "catalogue/ParameterNameIndex.h"
#include "catalogue/ParameterTable.h"

namespace {

const char* const kRequestNames[8] = {"TuneRequest", "AnalyzeCarrier", "AnalyzeModulator", "AnalyzePartialCarriers",
                                      "AnalyzePartialModulators", "ReplacePartialCarriers",
                                      "ReplacePartialModulators", "WaveDataRevision"};

void LookUpRequestNames(benchmark::State& state)
{
    const bool indexed = state.range(0) != 0;
    if (indexed)
        Orvanel::BuildParameterNameIndex();
    for (auto _ : state) {
        for (const char* name : kRequestNames)
            benchmark::DoNotOptimize(Orvanel::FindParameterIndex(name));
    }
    state.SetItemsProcessed(state.iterations() * 8);
    state.SetLabel(indexed ? "name index" : "table scan");
    Orvanel::FreeParameterNameIndex();
}
BENCHMARK(LookUpRequestNames)->Arg(1)->Arg(0);

void LookUpLastRecord(benchmark::State& state)
{
    Orvanel::BuildParameterNameIndex();
    for (auto _ : state)
        benchmark::DoNotOptimize(Orvanel::FindParameterIndex("PartialWaveData 12"));
    Orvanel::FreeParameterNameIndex();
}
BENCHMARK(LookUpLastRecord);

void BuildNameIndex(benchmark::State& state)
{
    for (auto _ : state) {
        Orvanel::BuildParameterNameIndex();
        Orvanel::FreeParameterNameIndex();
    }
    state.SetItemsProcessed(state.iterations() * Orvanel::kEngineParameterCount);
}
BENCHMARK(BuildNameIndex);

}  // namespace

BENCHMARK_MAIN();

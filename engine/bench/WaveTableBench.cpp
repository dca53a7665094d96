// Cost of computing one frame's wave table on the worker thread, by bit depth and
// size, against a plain sine-sum reference loop of the same length; and of finding
// an already computed table in the cache.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "waves/WaveTable.h"

namespace {

using namespace Orvanel;

WaveTableKey FullSpectrum(int bits, int exponent) {
    float coefficients[kHarmonicCount];
    float phases[kHarmonicCount];
    for (int k = 0; k < kHarmonicCount; ++k) {
        coefficients[k] = 1.0f / static_cast<float>(k + 1);
        phases[k] = static_cast<float>(k % 4) / 4.0f;
    }
    return MakeWaveTableKey(coefficients, phases, bits, exponent, WaveTableKey::kCarrierOffset,
                            WaveTableKey::kCarrierPeak);
}

// Arguments: bit depth, size exponent.
void BM_ComputeWaveTable(benchmark::State& state) {
    const WaveTableKey key = FullSpectrum(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    WaveRecord record;
    for (auto _ : state) {
        record.users = 0;
        ComputeWaveTable(record, key, 48000.0f);
        benchmark::DoNotOptimize(record.data);
    }
    state.SetItemsProcessed(state.iterations() * (std::int64_t{1} << state.range(1)));
}
BENCHMARK(BM_ComputeWaveTable)->Args({8, 14})->Args({12, 16})->Args({16, 16})->Args({24, 16});

// Reference: 24 harmonics summed from the same sine table into floats.
void BM_SineSumReference(benchmark::State& state) {
    const int n = 1 << state.range(0);
    std::vector<float> table(static_cast<std::size_t>(n) + 1);
    const double* sine = WaveSineTable();
    for (auto _ : state) {
        std::fill(table.begin(), table.end(), 0.0f);
        for (int k = 0; k < kHarmonicCount; ++k) {
            const unsigned step = static_cast<unsigned>(k + 1) * (65536u / static_cast<unsigned>(n));
            unsigned p = 0;
            for (int i = 0; i < n; ++i, p += step) table[i] += static_cast<float>(sine[p & 0xFFFFu]);
        }
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_SineSumReference)->Arg(14)->Arg(16);

// A cache of `range(0)` distinct tables; the looked-up key is found at the end.
void BM_FindCachedTable(benchmark::State& state) {
    WaveRecordList list;
    for (int i = 0; i < state.range(0); ++i) {
        WaveTableKey key = FullSpectrum(8, 10);
        key.amplitudes[0] = static_cast<float>(i) / 1000.0f;
        key.UpdateSignature();
        FindOrMakeWaveTable(list, key, 48000.0f);
    }
    WaveTableKey wanted = FullSpectrum(8, 10);
    wanted.amplitudes[0] = 0.0f;
    wanted.UpdateSignature();
    for (auto _ : state) {
        WaveRecord* record = FindOrMakeWaveTable(list, wanted, 48000.0f);
        --record->users;
        benchmark::DoNotOptimize(record);
    }
}
BENCHMARK(BM_FindCachedTable)->Arg(100)->Arg(1200);

}  // namespace

BENCHMARK_MAIN();

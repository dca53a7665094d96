// Forward and inverse real FFT per size, including the copies into and out of the
// holder's aligned buffers. Items are transforms.

#include "basictools/math/RealFft.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void Transform(benchmark::State& state, bool inverse)
{
    const auto n = static_cast<std::size_t>(state.range(0));
    Zentara::RealFft fft;
    fft.SetSize(n);
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
    std::vector<std::complex<float>> spectrum(fft.GetBinCount());
    fft.Forward(x.data(), spectrum.data());
    for (auto _ : state) {
        if (inverse)
            fft.Inverse(spectrum.data(), x.data());
        else
            fft.Forward(x.data(), spectrum.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void Forward(benchmark::State& state) { Transform(state, false); }
void Inverse(benchmark::State& state) { Transform(state, true); }
BENCHMARK(Forward)->RangeMultiplier(4)->Range(256, 16384);
BENCHMARK(Inverse)->RangeMultiplier(4)->Range(256, 16384);

}  // namespace

BENCHMARK_MAIN();

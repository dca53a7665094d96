// Timbre text: writing and reading the engine state of a default and of a
// heavily edited timbre (every partial with 20 frames of 24 harmonics).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "model/Timbre.h"
#include "timbre/TimbreText.h"
#include "timbre/TimbreTextKeys.h"

namespace {

// A default timbre, or one where every partial has volume 0.7 and frames 0 to 19 enabled with each
// harmonic set to ((h * 7 + f + a) % 50) / 50; for h = 3, f = 2, a = 1 that is 24 / 50 = 0.48.
std::unique_ptr<Orvanel::Timbre> MakeTimbre(bool edited)
{
    auto t = std::make_unique<Orvanel::Timbre>();
    if (!edited) return t;
    for (int p = 0; p < Orvanel::kPartialCount; ++p) {
        Orvanel::Partial& partial = t->partials[p];
        partial.values[Orvanel::PartialIndex::Volume] = 0.7f;
        for (int f = 0; f < 20; ++f) {
            partial.frames[f].values[Orvanel::FrameIndex::Enable] = 1.0f;
            for (int a = 0; a < Orvanel::HarmonicArrayCount; ++a)
                for (int h = 0; h < Orvanel::kHarmonicCount; ++h)
                    partial.frames[f].harmonics[a][h] = static_cast<float>((h * 7 + f + a) % 50) / 50.0f;
        }
    }
    return t;
}

// Two passes: the first call, with no buffer, is used only for the size it stores, then the text
// is written into a string of that size.
std::string Text(const Orvanel::Timbre& t)
{
    std::int32_t size = 0;
    Orvanel::WriteTimbreText(t, &size, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    Orvanel::WriteTimbreText(t, &size, text.data());
    return text;
}

void WriteText(benchmark::State& state)
{
    const auto t = MakeTimbre(state.range(0) != 0);
    // One 1 MiB buffer serves every iteration; size is reset each time because the call writes the
    // produced length back into it.
    std::string buffer(1 << 20, '\0');
    for (auto _ : state) {
        std::int32_t size = static_cast<std::int32_t>(buffer.size());
        benchmark::DoNotOptimize(Orvanel::WriteTimbreText(*t, &size, buffer.data()));
        // The counter keeps the length written by the last iteration.
        state.counters["bytes"] = static_cast<double>(size);
    }
}
BENCHMARK(WriteText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ReadText(benchmark::State& state)
{
    // The key indexes are built before any read and freed after the loop.
    Orvanel::BuildTimbreTextKeyIndexes();
    const std::string text = Text(*MakeTimbre(state.range(0) != 0));
    auto target = std::make_unique<Orvanel::Timbre>();
    // The same target timbre is read into on every iteration, with every partial selected by
    // kFullPartialMask.
    for (auto _ : state)
        benchmark::DoNotOptimize(Orvanel::ReadTimbreText(*target, Orvanel::kFullPartialMask, std::string_view(text)));
    // Bytes processed are the text length times the iterations.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
    Orvanel::FreeTimbreTextKeyIndexes();
}
BENCHMARK(ReadText)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

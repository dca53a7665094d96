// The engine's audio-thread cost: CPU time to render one second of audio at
// 48 kHz in 32-frame blocks (the processor module's block), with held notes of
// 12 sounding partials, FM off or on, and 1 or 4 oscillators per partial (the
// timbre's and the partials' chorus each double them). The counters give the
// share of real time and the worst single block against its 0.667 ms deadline.
//
// Arguments: notes, FM (0/1), oscillators per partial (1/4).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "model/ChangeBits.h"

namespace {

using namespace Orvanel;

constexpr float kRate = 48000.0f;
constexpr int kBlock = 32;
constexpr int kBlocksPerSecond = 1500;           // 48,000 / 32
constexpr double kDeadlineMs = 1000.0 * kBlock / kRate;  // 0.667 ms

void Set(COrvanelWorker& e, const std::string& name, float value)
{
    e.SetParameterValue(e.GetParameterIndex(name.c_str()), value);
}

bool WorkerIdle(const COrvanelWorker& e)
{
    if (e.waveJob.Wanted() || e.renderConfig.Wanted() || e.renderConfigWaiting.load() != 0 ||
        e.configReady.load() != 0 || e.partialWaveRequest.load() != 0 ||
        (e.pendingChangeBits.load() & ~ChangeBit::kReset) != 0)
        return false;
    for (const Partial& p : e.timbre.partials)
        if (p.playback.newWaveSetReady.load() != 0)
            return false;
    return true;
}

// Renders until the worker has delivered the wave sets and the configuration.
void Settle(COrvanelWorker& e)
{
    float l[kBlock], r[kBlock];
    int quiet = 0;
    for (int i = 0; i < 5000 && quiet < 25; ++i) {
        e.Render(l, r, kBlock);
        quiet = WorkerIdle(e) ? quiet + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void BM_RenderSecond(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    const bool fm = state.range(1) != 0;
    const bool chorus = state.range(2) == 4;
    auto* engine = static_cast<COrvanelWorker*>(CreateEngine(50));
    COrvanelWorker& e = *engine;
    e.SetSampleRate(kRate);
    Set(e, "OverallNoise", 0.0f);
    Set(e, "TimbreChorusF", chorus ? 0.6f : 0.5f);
    for (int p = 1; p <= 12; ++p) {
        const std::string n = " " + std::to_string(p);
        Set(e, "PartialVolume" + n, 0.6f);
        Set(e, "PartialVEnvPeak" + n, 1.0f);
        Set(e, "PartialVEnvSust" + n, 1.0f);
        Set(e, "PartialMod" + n, fm ? 0.6f : 0.0f);
        Set(e, "PartialChorusF" + n, chorus ? 0.6f : 0.5f);
    }
    Settle(e);
    for (int i = 0; i < notes; ++i) {
        const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>((i * 7) % 128), 100};
        e.ProcessMidiEvent(3, on);
    }
    float l[kBlock], r[kBlock];
    for (int i = 0; i < 300; ++i)  // past the attacks
        e.Render(l, r, kBlock);

    double worstMs = 0.0;
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            const auto start = std::chrono::steady_clock::now();
            e.Render(l, r, kBlock);
            const auto end = std::chrono::steady_clock::now();
            worstMs = std::max(worstMs, std::chrono::duration<double, std::milli>(end - start).count());
        }
        benchmark::DoNotOptimize(l[0]);
    }
    std::int64_t voices = 0;
    for (const ListNode* n = e.activeNotes.next; n != &e.activeNotes; n = n->next)
        for (const ListNode* v = n->OwnerAs<NoteVoice>()->voices.next; v != &n->OwnerAs<NoteVoice>()->voices; v = v->next)
            ++voices;
    state.counters["voices"] = static_cast<double>(voices);
    state.counters["worst_block_ms"] = worstMs;
    state.counters["worst_of_deadline"] = worstMs / kDeadlineMs;
    state.SetItemsProcessed(state.iterations() * kBlocksPerSecond * kBlock);
    DeleteEngine(engine);
}

BENCHMARK(BM_RenderSecond)
    ->ArgNames({"notes", "fm", "osc"})
    ->ArgsProduct({{1, 16, 64, 128}, {0, 1}, {1, 4}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.3);

// The block pipeline alone: no notes, noise beds on (the default floor).
void BM_RenderEmptyBlock(benchmark::State& state)
{
    auto* engine = static_cast<COrvanelWorker*>(CreateEngine(50));
    engine->SetSampleRate(kRate);
    Settle(*engine);
    float l[kBlock], r[kBlock];
    for (auto _ : state) {
        engine->Render(l, r, kBlock);
        benchmark::DoNotOptimize(l[0]);
    }
    state.SetItemsProcessed(state.iterations() * kBlock);
    DeleteEngine(engine);
}
BENCHMARK(BM_RenderEmptyBlock);

}  // namespace

BENCHMARK_MAIN();

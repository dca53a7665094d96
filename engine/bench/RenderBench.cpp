// Cost of rendering held notes at 48 kHz in 32-frame blocks (one block lasts
// 667 µs): CPU time per second of audio and the worst single block, for 1 to 128
// notes of 12 sounding partials, with FM off or on and with one or four
// oscillators per partial (chorus). Arguments: notes, FM (0/1), oscillators (1/4).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"

namespace {

using namespace Orvanel;

constexpr int kBlock = 32;
constexpr int kBlocksPerSecond = 48000 / kBlock;

void Set(COrvanelWorker& e, const std::string& name, float value)
{
    const std::int32_t index = e.GetParameterIndex(name.c_str());
    if (index > 0)
        e.SetParameterValue(index, value);
}

// Renders silent blocks until the worker has delivered every wave set and
// voice block it was asked for.
void Settle(COrvanelWorker& e)
{
    float l[kBlock], r[kBlock];
    int quiet = 0;
    for (int i = 0; i < 20000 && quiet < 50; ++i) {
        e.Render(l, r, kBlock);
        bool idle = !e.waveJob.Wanted() && e.partialWaveRequest.load() == 0 && !e.renderConfig.Wanted() &&
                    e.pendingPartialPool.load() == nullptr;
        for (const Partial& p : e.timbre.partials)
            idle = idle && p.playback.carrierWaveSet != nullptr && p.playback.newWaveSetReady.load() == 0;
        quiet = idle ? quiet + 1 : 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void BM_RenderHeldNotes(benchmark::State& state)
{
    const int notes = static_cast<int>(state.range(0));
    const bool fm = state.range(1) != 0;
    const bool chorus = state.range(2) == 4;
    auto* engine = static_cast<COrvanelWorker*>(CreateEngine(50));
    COrvanelWorker& e = *engine;
    e.SetSampleRate(48000.0f);
    Set(e, "TimbreChorusF", chorus ? 0.6f : 0.5f);
    for (int p = 1; p <= 12; ++p) {
        const std::string n = " " + std::to_string(p);
        Set(e, "PartialVolume" + n, 1.0f);
        Set(e, "PartialVEnvSust" + n, 1.0f);
        Set(e, "PartialMod" + n, fm ? 0.4f : 0.0f);
        Set(e, "PartialIEnvSust" + n, 1.0f);
        Set(e, "PartialChorusF" + n, chorus ? 0.6f : 0.5f);
    }
    Settle(e);
    for (int k = 0; k < notes; ++k) {
        const std::uint8_t on[3] = {0x90, static_cast<std::uint8_t>(k), 100};
        e.ProcessMidiEvent(3, on);
        Settle(e);  // the worker tops up the partial voices
    }

    float left[kBlock], right[kBlock];
    double worst = 0.0;
    for (auto _ : state) {
        for (int b = 0; b < kBlocksPerSecond; ++b) {
            const auto t0 = std::chrono::steady_clock::now();
            e.Render(left, right, kBlock);
            const auto t1 = std::chrono::steady_clock::now();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(t1 - t0).count());
        }
        benchmark::DoNotOptimize(left[0]);
    }
    int voices = 0, oscillators = 0;
    for (ListNode* n = e.activeNotes.next; n != &e.activeNotes; n = n->next)
        for (ListNode* v = n->OwnerAs<NoteVoice>()->voices.next; v != &n->OwnerAs<NoteVoice>()->voices; v = v->next) {
            ++voices;
            oscillators += v->OwnerAs<PartialVoice>()->oscillatorCount;
        }
    state.counters["voices"] = voices;
    state.counters["oscillators"] = oscillators;
    state.counters["worst_block_ms"] = worst;
    state.SetItemsProcessed(state.iterations() * kBlocksPerSecond * kBlock);
    DeleteEngine(engine);
}

void Arguments(benchmark::internal::Benchmark* b)
{
    for (int notes : {1, 16, 64, 128})
        for (int fm : {0, 1})
            for (int oscillators : {1, 4})
                b->Args({notes, fm, oscillators});
}

// One iteration renders one second of audio: its time is the CPU cost of a second.
BENCHMARK(BM_RenderHeldNotes)->Apply(Arguments)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

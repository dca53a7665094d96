// Per-run cost of the blend path against the fast oscillator loops: one voice
// of a held note (FM on, 1 or 4 oscillators) renders runs of 32 frames into a
// scratch ring, once through RenderOscillators and once through
// RenderBlendPath. Items are frames; the ratio of the two is what a voice pays
// while a wave-set fade, a file-gain ramp or a file-increment change lasts.
//
// Arguments: path (0 fast loops, 1 blend path), oscillators per partial (1/4).

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "model/ChangeBits.h"
#include "render/BlendPath.h"
#include "render/Oscillator.h"

namespace {

using namespace Orvanel;

constexpr int kRun = 32;

void Set(COrvanelWorker& e, const std::string& name, float value)
{
    e.SetParameterValue(e.GetParameterIndex(name.c_str()), value);
}

void BM_VoiceRun(benchmark::State& state)
{
    const bool blend = state.range(0) != 0;
    const bool chorus = state.range(1) == 4;
    auto* engine = static_cast<COrvanelWorker*>(CreateEngine(50));
    COrvanelWorker& e = *engine;
    e.SetSampleRate(48000.0f);
    Set(e, "OverallNoise", 0.0f);
    Set(e, "TimbreChorusF", chorus ? 0.6f : 0.5f);
    Set(e, "PartialVolume 1", 0.6f);
    Set(e, "PartialMod 1", 0.6f);
    Set(e, "PartialChorusF 1", chorus ? 0.6f : 0.5f);
    float l[kRun], r[kRun];
    for (int i = 0; i < 2000; ++i) {
        e.Render(l, r, kRun);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    const std::uint8_t on[3] = {0x90, 69, 100};
    e.ProcessMidiEvent(3, on);
    for (int i = 0; i < 100; ++i)
        e.Render(l, r, kRun);
    PartialVoice* v = e.activeNotes.IsEmpty() ? nullptr
                                              : e.activeNotes.next->OwnerAs<NoteVoice>()->partialVoices[0];
    if (v == nullptr) {
        state.SkipWithError("no voice");
        DeleteEngine(engine);
        return;
    }
    std::vector<float> ringLeft(kMixRingSize), ringRight(kMixRingSize);
    OscillatorRun run;
    run.frames = kRun;
    run.left0 = run.right0 = 0.1f;
    run.left1 = run.right1 = 0.1f;
    run.modulation0 = run.modulation1 = 0.5f;
    std::int32_t position = 0;
    for (auto _ : state) {
        if (blend)
            RenderBlendPath(e, *v, run, position, ringLeft.data() + position, ringRight.data() + position);
        else
            RenderOscillators(*v, run, ringLeft.data() + position, ringRight.data() + position);
        position = (position + kRun) & (kMixRingSize - 1);
        benchmark::DoNotOptimize(ringLeft[0]);
    }
    state.SetItemsProcessed(state.iterations() * kRun);
    DeleteEngine(engine);
}

BENCHMARK(BM_VoiceRun)->ArgNames({"blend", "osc"})->ArgsProduct({{0, 1}, {1, 4}});

}  // namespace

BENCHMARK_MAIN();

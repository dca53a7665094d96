// Audio-thread cost of MIDI input: a controller message, and a note started,
// released and returned to the pool (the renderer's part of a note's life is not
// included). One 32-frame block at 48 kHz lasts 667 µs.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "api/COrvanelWorker.h"
#include "api/EngineLibrary.h"
#include "voices/MidiInput.h"
#include "voices/VoicePools.h"

namespace {

using namespace Orvanel;

void BM_ControlChange(benchmark::State& state) {
    auto* engine = static_cast<COrvanelWorker*>(CreateEngine(50));
    std::uint8_t message[3] = {0xB0, 1, 0};
    for (auto _ : state) {
        message[2] = static_cast<std::uint8_t>((message[2] + 1) & 0x7F);
        HandleMidiEvent(*engine, 3, message);
    }
    benchmark::DoNotOptimize(engine->voice.sourceValues[14].Load());
    DeleteEngine(engine);
}
BENCHMARK(BM_ControlChange);

// Argument: the number of partials that sound (each takes a partial voice).
void BM_NoteOnOffFree(benchmark::State& state) {
    auto* engine = static_cast<COrvanelWorker*>(CreateEngine(50));
    for (int p = 0; p < state.range(0); ++p) {
        engine->timbre.partials[p].audible = 1;
    }
    std::uint8_t on[3] = {0x90, 60, 100};
    std::uint8_t off[3] = {0x80, 60, 64};
    for (auto _ : state) {
        HandleMidiEvent(*engine, 3, on);
        NoteVoice* note = engine->voice.keyboard.currentNote;
        HandleMidiEvent(*engine, 3, off);
        FreeNoteVoice(*engine, *note);
    }
    DeleteEngine(engine);
}
BENCHMARK(BM_NoteOnOffFree)->Arg(0)->Arg(1)->Arg(12);

}  // namespace

BENCHMARK_MAIN();

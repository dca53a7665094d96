// The oscillator core alone: one voice renders runs of 32 frames through
// RenderOscillators, with no worker thread and no voice bookkeeping, so the
// figures (and instruction counts under callgrind) repeat exactly: 20,000 runs
// (13 s of the looped file) each time. Items are frames of the voice.
//
// Arguments: carrier (0 table, 1 mono file, 2 stereo file), FM (0/1),
// oscillators (1/4), linear table reads (0/1, tables only).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "model/Partial.h"
#include "model/Timbre.h"
#include "render/Oscillator.h"
#include "voices/Pitch.h"
#include "waves/WaveRecord.h"
#include "waves/WaveSet.h"

namespace {

using namespace Orvanel;

constexpr int kRun = 32;
constexpr int kTableExponent = 11;
constexpr int kTableSize = 1 << kTableExponent;
constexpr std::int64_t kFileFrames = 48000;   // one second, looped whole
constexpr double kPi = 3.14159265358979323846;

// A carrier and a modulator table, a mono and a stereo file, and a voice over them.
struct Bench {
    std::unique_ptr<Timbre> timbre = std::make_unique<Timbre>();
    std::unique_ptr<PartialVoice> voice = std::make_unique<PartialVoice>();
    WaveSet carriers, modulators;
    WaveRecord carrierTable, modulatorTable, file;
    std::vector<float> carrierData, modulatorData, fileData;

    Bench(int carrier, int oscillators, bool linear)
    {
        carrierData.resize(kTableSize + 1);
        modulatorData.resize(kTableSize + 1);
        for (int i = 0; i <= kTableSize; ++i) {
            const double phase = 2.0 * kPi * i / kTableSize;
            carrierData[static_cast<std::size_t>(i)] = static_cast<float>(std::sin(phase) + 0.3 * std::sin(3 * phase));
            modulatorData[static_cast<std::size_t>(i)] = static_cast<float>(1.0 + std::sin(phase));  // 0..2
        }
        carrierTable.SetSizeExponent(kTableExponent);
        carrierTable.data = carrierData.data();
        modulatorTable.SetSizeExponent(kTableExponent);
        modulatorTable.data = modulatorData.data();

        // Lead-in frame, the frames, and the reader's trailing frames.
        const int channels = carrier == 2 ? 2 : 1;
        fileData.assign(static_cast<std::size_t>((kFileFrames + 4) * channels), 0.0f);
        for (std::int64_t f = 1; f <= kFileFrames; ++f)
            for (int c = 0; c < channels; ++c)
                fileData[static_cast<std::size_t>(f * channels + c)] =
                    static_cast<float>(std::sin(2.0 * kPi * 220.0 * (f + c) / 48000.0));
        file.isFile = 1;
        file.isStereo = channels == 2 ? 1 : 0;
        file.data = fileData.data();
        file.frameCount = kFileFrames;
        file.endPosition = (kFileFrames + 1) << 32;

        Partial& p = timbre->partials[0];
        p.playback.carrierWaveSet = &carriers;
        p.playback.modulatorWaveSet = &modulators;
        p.playback.carrierTableIncrement = static_cast<float>(kTableSize) * 3.90625f;
        p.playback.tableLinear = linear ? 1 : 0;
        carriers.frames[0] = carrier == 0 ? &carrierTable : &file;
        modulators.frames[0] = &modulatorTable;

        PartialVoice& v = *voice;
        v.partial = &p;
        v.timbre = timbre.get();
        v.oscillatorCount = oscillators;
        v.sampleGain = 1.0f;
        v.sampleIncrementScale = 1.0f;
        v.sampleFmScale = 4294967296.0f / p.playback.carrierTableIncrement;
        v.loopOn = 1;
        v.loopEnd = static_cast<std::uint64_t>(kFileFrames + 1) << 32;
        v.loopLength = static_cast<std::uint64_t>(kFileFrames) << 32;
        for (int i = 0; i < 4; ++i) {
            v.oscillators[i] = &v.oscillatorStates[i];
            OscillatorState& o = v.oscillatorStates[i];
            o.carrierLength = o.modulatorLength = kTableSize;
            o.carrierLengthF = o.modulatorLengthF = static_cast<float>(kTableSize);
            o.carrierLengthInverse = o.modulatorLengthInverse = 1.0f / static_cast<float>(kTableSize);
            o.carrierIncrement = 18.77f * (1.0f + 0.003f * static_cast<float>(i));   // about 440 Hz
            o.modulatorIncrement = 2.0f * o.carrierIncrement;
            o.samplePositionIncrement = static_cast<std::uint64_t>((1.0 + 0.003 * i) * 4294967296.0);
            o.samplePosition = 1ull << 32;
            o.interpolationTable = &KernelForIncrement(o.samplePositionIncrement, false);
        }
    }

    ~Bench()
    {
        for (WaveRecord* r : {&carrierTable, &modulatorTable, &file})
            r->data = nullptr;  // the vectors own the data
        carriers.frames[0] = nullptr;
        modulators.frames[0] = nullptr;
    }
};

void BM_OscillatorRun(benchmark::State& state)
{
    Bench b(static_cast<int>(state.range(0)), static_cast<int>(state.range(2)), state.range(3) != 0);
    const bool fm = state.range(1) != 0;
    std::vector<float> left(kMixRingSize), right(kMixRingSize);
    OscillatorRun run;
    run.frames = kRun;
    std::int32_t position = 0;
    std::int64_t runs = 0;
    for (auto _ : state) {
        // A slow swell, so the gains move in every run.
        const float phase = static_cast<float>(runs++ % 1500) * (1.0f / 1500.0f);
        run.left0 = run.right0 = 0.1f + 0.05f * phase;
        run.left1 = run.right1 = run.left0 + 0.0001f;
        run.modulation0 = fm ? 0.5f * phase : 0.0f;
        run.modulation1 = fm ? run.modulation0 + 0.0003f : 0.0f;
        RenderOscillators(*b.voice, run, left.data() + position, right.data() + position);
        position = (position + kRun) & (kMixRingSize - 1);
        if (position == 0) {
            benchmark::DoNotOptimize(left[0]);
            for (float& x : left) x = 0.0f;
            for (float& x : right) x = 0.0f;
        }
    }
    state.SetItemsProcessed(state.iterations() * kRun);
}

BENCHMARK(BM_OscillatorRun)
    ->ArgNames({"carrier", "fm", "osc", "linear"})
    ->ArgsProduct({{0}, {0, 1}, {1, 4}, {0, 1}})
    ->ArgsProduct({{1, 2}, {0, 1}, {1, 4}, {0}})
    ->Iterations(20000);  // a fixed count, so that instruction counts compare between builds

}  // namespace

BENCHMARK_MAIN();

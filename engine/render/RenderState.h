#pragma once
// What the block renderer keeps in the engine object: the 4,096-frame stereo
// mix ring, the change bits of the block being rendered, the two pink-noise
// generators, the wave-set fade curve and the render-configuration hand-over.
// One member of COrvanelWorker; everything here belongs to the audio thread
// unless its comment names another.

#include <atomic>
#include <cstdint>

#include "api/IntrusiveList.h"
#include "model/Partial.h"
#include "render/PinkNoise.h"
#include "voices/PitchRamps.h"

namespace Orvanel {

struct RenderConfigSnapshot;

struct RenderState {
    // The mix ring; every source adds into it from mixWriteIndex onward. The
    // caller's frames are copied out and the ring zeroed behind them.
    alignas(64) float mixLeft[kMixRingSize] = {};
    alignas(64) float mixRight[kMixRingSize] = {};
    std::int32_t mixWriteIndex = 0;

    // Change bits of the block being rendered (0 in blocks without parameter
    // changes) and the source bits taken from sourceDirty in this block.
    std::uint32_t blockChangeBits = 0;
    std::uint32_t blockSourceBits = 0;

    std::uint8_t arpeggioClockOn = 0;

    // Fade value of each frame of this block for the one partial whose new
    // wave set fades in: entry k is frame k (1..N) of the block, entry 0 its start.
    float waveSetFadeCurve[kMixRingSize + 1] = {};

    // Loop settings of a sound file waiting to become a partial's carrier: loop
    // on, spare, crossfade loop, loop decay; play end, start, loop end, loop
    // length (32.32). Copied into the partial by the carrier exchange.
    std::uint8_t pendingLoopFlags[4] = {};
    std::uint64_t pendingLoopPositions[4] = {};
    // The loop junction of that file (interleaved when stereo): frames 0..L hold
    // the 1-ms crossfade, L + 1..L + 5 the loop start's continuation; L is
    // pendingJunctionFrames (0: no junction).
    float junctionWork[kJunctionSamples] = {};
    std::int32_t pendingJunctionFrames = 0;
    std::int32_t pendingJunctionChannels = 1;

    // Scratch of the blend path: carrier phases and modulator values of one
    // oscillator's run, entry k for frame k (1..n).
    float blendCarrierPhases[kMixRingSize + 1] = {};
    float blendModulatorValues[kMixRingSize + 1] = {};

    // Left and right noise beds' sources.
    PinkNoiseGenerator noiseGenerators[2];

    // ---- Render configuration hand-over (see render/RenderConfigSnapshot.h) ----
    // Built by the worker, installed by the audio thread at a block start.
    std::atomic<RenderConfigSnapshot*> waitingConfig{nullptr};
    // The snapshot the last install replaced; the worker recycles it at its next build.
    std::atomic<RenderConfigSnapshot*> retiredConfig{nullptr};
    // The installed snapshot when it is not the static empty one (audio thread).
    RenderConfigSnapshot* installedConfig = nullptr;
    ListNode freeSnapshots;  // worker thread
    ListNode freeRoutes;     // worker thread

    RenderState() noexcept;
    RenderState(const RenderState&) = delete;
    RenderState& operator=(const RenderState&) = delete;
};

}  // namespace Orvanel

#pragma once
// A partial's tables of one kind (carrier or modulator), one per time frame,
// plus the partial's sound file for carrier sets. Built by the wave-table job on
// the worker thread, played by the audio thread after the exchange, released and
// recycled by the job.

#include <cstdint>

#include "api/IntrusiveList.h"
#include "model/ModelIndices.h"
#include "waves/WaveRecord.h"

namespace Orvanel {

struct WaveSet {
    WaveSet() = default;
    WaveSet(const WaveSet&) = delete;
    WaveSet& operator=(const WaveSet&) = delete;

    ListNode freeLink{this};  // in the engine's free list of wave sets
    std::int32_t bitDepth = 16;
    std::int32_t bitDepthSteps = 65536;
    std::int32_t sizeExponent = 16;
    std::int32_t size = 65536;
    std::int32_t sizeMask = 65535;
    float sizeFloat = 65536.0f;
    float inverseSize = 1.0f / 65536.0f;
    float sizeOver65536 = 1.0f;
    float offset = 0.0f;  // 0 carrier, 1 modulator
    float peak = 1.0f;    // -1 carrier, 1 modulator
    float sampleRate = 44100.0f;  // frame 0's record, Hz
    std::int32_t troughIndex = 0;  // frame 0's record
    WaveRecord* frames[kFrameCount] = {};  // each non-null entry holds one `users` reference
    WaveRecord* soundFile = nullptr;          // carrier sets of partials that use their file

    void SetGeometry(std::int32_t bits, std::int32_t exponent, float tableOffset, float tablePeak);
};

// Gives back the references of every frame entry and of the sound file and
// clears them. The set itself stays allocated.
void ReleaseWaveSet(WaveSet& set);

// Unlinks, releases and frees every wave set of a free list (engine tear-down).
void FreeWaveSetList(ListNode& freeList);

}  // namespace Orvanel

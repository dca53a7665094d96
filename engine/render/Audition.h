#pragma once
// The audition player: plays one sound file, outside any note, into the mix
// ring. The worker thread's file audition job loads the file and starts the
// player; the renderer plays it from its first frame to its end at the file's
// own rate and hands the record back. Starts at full level; stops with a fade
// of 1,000 frames when muted (a new path, an empty path, a reset).

#include <atomic>
#include <cstdint>

#include "voices/Pitch.h"

namespace Orvanel {

class COrvanelWorker;
struct WaveRecord;

struct AuditionState {
    std::atomic<std::uint8_t> active{0};   // set by the job (after the fields below), cleared by the player
    std::atomic<std::uint8_t> mute{0};     // the player fades out and stops
    // Owned by the player while `active` is set, by the job otherwise.
    WaveRecord* record = nullptr;
    // Handed back by the player for the job to release.
    std::atomic<WaveRecord*> finishedRecord{nullptr};
    std::uint64_t increment = 0;           // 32.32 file frames per output frame
    std::uint64_t position = 0;            // 32.32, from the start of the record's data
    const InterpolationKernel* interpolation = nullptr;
    float fadeGain = 0.0f;
    float fadeTarget = 0.0f;
    float fadeIncrement = 0.0f;
};

// A gain that moves to its target in 1,000 frames and lands on it exactly at
// a block end. Runs once per block of `frames`, before rendering.
void StepGainFade(float& gain, float& target, float& increment, float newTarget, std::int32_t frames) noexcept;

// The request-phase step of the player (audio thread): adds one block into
// the mix ring from mixWriteIndex while active; keeps renderAttention set
// while it sounds.
void RenderAudition(COrvanelWorker& engine, std::int32_t frames) noexcept;

}  // namespace Orvanel

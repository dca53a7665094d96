#pragma once
// The engine's change-bit vocabulary: one 32-bit language shared by the model's
// change words, the engine's pending-change word, the render configuration, the
// notes and the voices. A bit means the same thing at every level.

#include <atomic>
#include <cstdint>

namespace Orvanel {

namespace ChangeBit {
// Pending-change requests of the engine (posted by parameter writes).
inline constexpr std::uint32_t kReset = 0x1;               // block bits describe one block only
inline constexpr std::uint32_t kModelChanged = 0x2;        // some model change word is non-zero
inline constexpr std::uint32_t kNoise = 0x4;               // noise generator on/off, noise gains
inline constexpr std::uint32_t kScale = 0x8;               // scale tuning (always with kPitch)
inline constexpr std::uint32_t kPerformance = 0x10;        // polyphony, portamento, bend, repeat (repeat rate at note level)
inline constexpr std::uint32_t kSustain = 0x20;            // sustain (timbre level)
inline constexpr std::uint32_t kModes = 0x40;              // overall modes and switches
inline constexpr std::uint32_t kGains = 0x80;              // gains, volume and pan
inline constexpr std::uint32_t kModulation = 0x100;        // modulation depth, FM index
inline constexpr std::uint32_t kPitch = 0x200;             // pitch and tuning
inline constexpr std::uint32_t kVolumeEnvelope = 0x400;
inline constexpr std::uint32_t kIndexEnvelope = 0x800;
inline constexpr std::uint32_t kVibrato = 0x1000;
inline constexpr std::uint32_t kTremolo = 0x2000;
inline constexpr std::uint32_t kZones = 0x4000;            // keyboard and crossfade zones
inline constexpr std::uint32_t kFrameTune = 0x8000;        // frames, frame loop (with kFrameSpeed)
inline constexpr std::uint32_t kFrameSpeed = 0x10000;
inline constexpr std::uint32_t kFrames = kFrameTune | kFrameSpeed;  // 0x18000, always together
inline constexpr std::uint32_t kSampleJob = 0x20000;       // start the partial wave-table job
inline constexpr std::uint32_t kRenderConfig = 0x40000;    // rebuild the render configuration
inline constexpr std::uint32_t kFixedPartialSource = 0x80000;
inline constexpr std::uint32_t kPartialVoiceParameters = 0x1ff80;  // bits a partial's voices reload
inline constexpr std::uint32_t PartialBit(int p) { return 0x100000u << p; }  // p = 0..11
}  // namespace ChangeBit

// ORs bits into a change word between two full fences, so that every plain or
// relaxed store made before it is visible to the thread that takes the word.
inline void MarkChanged(std::atomic<std::uint32_t>& word, std::uint32_t bits) noexcept
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    word.fetch_or(bits, std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

inline void MarkChanged(std::atomic<std::int32_t>& word, std::uint32_t bits) noexcept
{
    std::atomic_thread_fence(std::memory_order_seq_cst);
    word.fetch_or(static_cast<std::int32_t>(bits), std::memory_order_seq_cst);
    std::atomic_thread_fence(std::memory_order_seq_cst);
}

// Takes a change word (the renderer, once per block).
inline std::uint32_t TakeChanged(std::atomic<std::uint32_t>& word) noexcept
{
    return word.exchange(0, std::memory_order_seq_cst);
}

}  // namespace Orvanel

#pragma once
// Control messages made on the audio thread (or another real-time thread) on their
// way to the message thread. Posting a JUCE message allocates, so these threads
// push fixed records into storage made at construction instead; the message thread
// drains them on a timer. Bounded, lock-free, many producers and one consumer
// (a bounded queue with a sequence number per cell). A full ring refuses the record
// and counts it; the consumer logs the count.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Zentara::WrapperLib {

struct RealtimeControlMessage {
    std::int32_t kind = 0;
    std::int32_t arg = 0;
    std::uint32_t id = 0xFFFFFFFFu;
    float value = 0.0f;
};

class AudioThreadMessageRing {
public:
    static constexpr std::size_t kCapacity = 1024;   // power of two

    AudioThreadMessageRing();

    // Any thread; never blocks, allocates or logs. False when the ring is full.
    bool Push(const RealtimeControlMessage& message) noexcept;
    // The single consumer (message thread).
    bool Pop(RealtimeControlMessage& message) noexcept;
    // Records refused since the last call.
    std::uint64_t TakeDroppedCount() noexcept { return mDropped.exchange(0, std::memory_order_relaxed); }

private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        RealtimeControlMessage message;
    };
    std::array<Cell, kCapacity> mCells;
    alignas(64) std::atomic<std::size_t> mEnqueue{0};
    alignas(64) std::atomic<std::size_t> mDequeue{0};
    std::atomic<std::uint64_t> mDropped{0};
};

// Marks the calling thread as a real-time thread for the life of the scope (set by
// process and the part worker), so posting takes the ring instead of allocating.
class ScopedRealtimeThread {
public:
    ScopedRealtimeThread() noexcept;
    ~ScopedRealtimeThread();
    ScopedRealtimeThread(const ScopedRealtimeThread&) = delete;
    ScopedRealtimeThread& operator=(const ScopedRealtimeThread&) = delete;

private:
    bool mPrevious;
};

bool IsRealtimeThread() noexcept;

} // namespace Zentara::WrapperLib

/*
 * Moves fixed-size control records from real-time threads to the message thread through a ring of
 * cells. Each cell has a sequence number that says whether it is free for a given producer
 * position or filled for the consumer. Producers claim positions with a compare-exchange, and the
 * single consumer reads in order and frees the cell one lap ahead. A thread-local flag, set by
 * ScopedRealtimeThread, tells callers whether they run on such a thread.
 */
#include "AudioThreadMessageRing.h"

namespace Zentara::WrapperLib {

namespace {
thread_local bool tRealtimeThread = false;
} // namespace

AudioThreadMessageRing::AudioThreadMessageRing()
{
    // The mask in position & (kCapacity - 1) maps a position to its cell only for a power of two.
    static_assert((kCapacity & (kCapacity - 1)) == 0);
    for (std::size_t i = 0; i < kCapacity; ++i)
        mCells[i].sequence.store(i, std::memory_order_relaxed);
}

bool AudioThreadMessageRing::Push(const RealtimeControlMessage& message) noexcept
{
    std::size_t position = mEnqueue.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = mCells[position & (kCapacity - 1)];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position);
        if (difference == 0) {
            // On failure the weak compare-exchange reloads position, and the loop retries with the
            // cell for it.
            if (mEnqueue.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.message = message;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            mDropped.fetch_add(1, std::memory_order_relaxed);
            return false;
        } else {
            position = mEnqueue.load(std::memory_order_relaxed);
        }
    }
}

bool AudioThreadMessageRing::Pop(RealtimeControlMessage& message) noexcept
{
    const std::size_t position = mDequeue.load(std::memory_order_relaxed);
    Cell& cell = mCells[position & (kCapacity - 1)];
    const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
    // A producer publishes by storing position + 1; a lower sequence means the cell is not filled
    // yet.
    if (static_cast<std::intptr_t>(sequence) - static_cast<std::intptr_t>(position + 1) < 0)
        return false;
    message = cell.message;
    // Frees the cell for the producer whose position is one full lap later.
    cell.sequence.store(position + kCapacity, std::memory_order_release);
    mDequeue.store(position + 1, std::memory_order_relaxed);
    return true;
}

// Keeps the previous flag, so a nested scope restores it instead of clearing it.
ScopedRealtimeThread::ScopedRealtimeThread() noexcept : mPrevious(tRealtimeThread)
{
    tRealtimeThread = true;
}

ScopedRealtimeThread::~ScopedRealtimeThread()
{
    tRealtimeThread = mPrevious;
}

bool IsRealtimeThread() noexcept
{
    return tRealtimeThread;
}

} // namespace Zentara::WrapperLib
